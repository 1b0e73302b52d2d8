#pragma once
// MSG_RECORD: one message as the program sees it (a request before it is
// sent, a reply, a pushed message or a connection notice). MSG_HEAD: the
// delivery head posted beside a pushed record. Both are plain records; the
// final receiver frees the head, then the record's data (FreeMessageData),
// then the record.

#include <cstddef>
#include <cstdint>

class CByteBuffer;

struct MSG_RECORD {
    int32_t reserved;     // 0 when built here; carried from the wire, not read
    int32_t code;         // request, reply or event code; 1/2 for the closed/error notices
    int32_t reserved2[4]; // 0 when built here; carried from the wire, not read
    int32_t length;       // number of data bytes, >= 0
    uint8_t* data;        // std::malloc'ed block of length bytes owned by the record, or nullptr
};

// The record's head: the first six ints, sent on the wire unchanged.
constexpr uint32_t kMsgRecordHeadSize = 24;
// Head plus the u32 length that precede the data in the record's wire body.
constexpr uint32_t kMsgBodyPrefixSize = 28;
static_assert(offsetof(MSG_RECORD, length) == kMsgRecordHeadSize);

struct MSG_HEAD {
    int32_t socket;      // socket handle of the receiving connection
    int32_t messageId;   // message id of the frames that carried it (0 for a notice)
    int32_t replyWanted; // the sender's reply-wanted flag (0 for a notice)
    int32_t socketId;    // id of the receiving CQelSocket at the time, to drop stale messages
    int32_t reserved[2]; // 0
};
static_assert(sizeof(MSG_HEAD) == 24);
constexpr uint32_t kMsgHeadSize = 24;

// Frees the data block and clears the pointer (length is left as it is).
// Nothing for a null record or a record without data.
void FreeMessageData(MSG_RECORD* record);

// Copies every field; when length is not 0 dst gets its own new copy of the data
// (else no block, length 0). Returns the length. dst's previous data is not freed.
// When the copy cannot be allocated dst gets no block and length 0, and -1 is
// returned. Copying a record onto itself changes nothing.
int32_t CopyMessage(MSG_RECORD* dst, const MSG_RECORD* src);

// Gives the record a new data block holding a copy of n bytes (n 0: no block).
// The record's previous data is freed first. Returns false when n is negative or the
// block cannot be allocated; the record then has no data and length 0.
bool SetMessageData(MSG_RECORD* record, const void* src, int32_t n);

// Appends the record's wire body, little-endian: [24-byte head][u32 length][data].
// Returns the number of bytes appended (0 when the buffer could not grow or the
// length is negative).
uint32_t WriteMessageBody(const MSG_RECORD& record, CByteBuffer& out);

// Reads a wire body from bytes [0, len). The record is zeroed first. Refuses (false) a
// body shorter than 28 bytes, a negative length or a length beyond the bytes present;
// the data block is allocated only after those checks. Bytes after the data are ignored.
bool ReadMessageBody(const uint8_t* body, uint32_t len, MSG_RECORD& record);

// The checks of ReadMessageBody on a body's first 28 bytes (prefix), for a body of
// len bytes in all: fills head (length 0, no data) and the data's length, which
// lies within the body. False for a body under 28 bytes, a negative length or one
// beyond the body.
bool ReadMessageBodyHead(const uint8_t* prefix, uint32_t len, MSG_RECORD& head, uint32_t& dataLength);

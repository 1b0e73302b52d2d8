#pragma once
// The frames of the game-server connection and their receiving side.
//
// A frame is [u32 L][FRAME_HEADER, 52 bytes][u32 n][n chunk bytes] with
// L = 56 + n, all integers little-endian. The receiver cuts the byte stream into
// frames, checks them, reassembles pushed messages and replies from their
// numbered fragments and hands complete ones on. It is kept apart from the
// socket so that it can be driven without one (tests, the fuzz target).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "support/ByteBuffer.h"
#include "support/MessageRecord.h"

constexpr int32_t QEL_FRAME_MESSAGE = 1; // a request, or a push from the server
constexpr int32_t QEL_FRAME_REPLY = 2;

struct FRAME_HEADER {
    int32_t kind;         // QEL_FRAME_MESSAGE or QEL_FRAME_REPLY
    int32_t serial;       // sender's frame counter; not checked
    int32_t crcFlag;      // 1 when crc holds the frame's CRC-32
    uint32_t crc;         // CRC-32 of the whole frame computed with crcFlag and crc 0
    int32_t reserved1[2]; // 0
    int32_t messageId;    // the same for every fragment; a reply carries its request's id
    int32_t fragment;     // 1, 2, ... within the message
    int32_t lastFragment; // 1 on the last fragment
    int32_t reserved2;    // 0
    int32_t replyWanted;  // 1 when the sender waits for a reply
    int32_t reserved3[2]; // 0
};
static_assert(sizeof(FRAME_HEADER) == 52);
static_assert(offsetof(FRAME_HEADER, crc) == 12 && offsetof(FRAME_HEADER, messageId) == 24 &&
              offsetof(FRAME_HEADER, replyWanted) == 40);

constexpr uint32_t kFrameHeaderSize = 52;
constexpr int32_t kFrameLengthBase = 56;   // L = 56 + n
constexpr uint32_t kFrameChunkOffset = 60; // chunk bytes start here in a frame
constexpr int32_t kShortFrameLength = 24;  // a short control frame: accepted and dropped
// Largest reassembled message or reply: a stored message of the largest size
// the pipeline inflates to (256 KiB, see kMaxInflatedSize) with its stage
// prefixes, cipher padding and chunk lengths fits with room to spare. A peer that
// never sends the last fragment cannot grow memory beyond this.
constexpr uint32_t kMaxReassembledSize = 320u << 10;

// Bytes of a frame whose chunk is n bytes long.
constexpr size_t FrameSize(uint32_t n) {
    return 4 + static_cast<size_t>(kFrameLengthBase) + n;
}
// Writes one frame for chunk at dst, which has room for FrameSize(n) bytes; with
// crc the CRC field and flag are filled (the header's own are ignored).
void WriteFrame(uint8_t* dst, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n, bool crc);
// Appends one frame for chunk to out, as WriteFrame lays it out. False when out
// cannot grow.
bool AppendFrame(CByteBuffer& out, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n, bool crc);

// Reads the header of a frame of at least 4 + 52 bytes.
FRAME_HEADER ReadFrameHeader(const uint8_t* frame);

// With the CRC flag set: zeroes the flag and the CRC field in place and compares
// the CRC-32 of the frameLen bytes with the value taken. With the flag 0: true.
bool CheckFrameCrc(uint8_t* frame, uint32_t frameLen);

// The reply side shared by the sending thread and the worker: the awaited reply
// id, its reassembly, and the stored reply with the id it answers. One lock
// covers all of it, so an old reply can never be taken for a newer request.
class CReplySlot {
  public:
    CReplySlot() = default;
    ~CReplySlot();
    CReplySlot(const CReplySlot&) = delete;
    CReplySlot& operator=(const CReplySlot&) = delete;

    // Awaits the reply to id (0 disarms): empties the reassembly and drops a stored
    // reply of any other id.
    void Arm(int32_t id);
    int32_t AwaitedId();

    // Waits until the reply to id is stored (1: moved into out, which then owns its
    // data), the deadline passes (0) or Stop is called (-1).
    int Wait(int32_t id, std::chrono::steady_clock::time_point deadline, MSG_RECORD& out);

    // Stores a decoded reply for id, taking its data block, and wakes the waiter.
    void Store(int32_t id, MSG_RECORD& decoded);

    // Wakes every waiter; later waits end at once with -1.
    void Stop();

    enum class Frame { Ignored, Appended, Complete, Refused };
    // One reply frame (the chunk is n bytes at chunk). Under the lock: compares the
    // id with the awaited one, checks the fragment number and appends; on the last
    // fragment moves the whole reply (MSG_HEAD + chunk list) into taken and disarms.
    Frame OnReplyFrame(const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n, const MSG_HEAD& head,
                       CByteBuffer& taken);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int32_t awaitedId_ = 0;
    int32_t lastFragment_ = 0;
    CByteBuffer buffer_;
    bool hasReply_ = false;
    int32_t replyId_ = 0;
    MSG_RECORD reply_{};
    bool stopped_ = false;
};

// Appends a fragment to a reassembly buffer: fragment 1 first empties it and
// writes the MSG_HEAD; then [u32 n][chunk]. False when the result would pass
// kMaxReassembledSize or the buffer cannot grow.
bool AppendFragment(CByteBuffer& buffer, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n,
                    const MSG_HEAD& head);

class CFrameReceiver {
  public:
    // Where complete messages go. Both get the reassembled form: a 24-byte MSG_HEAD
    // followed by the chunk list; they may take the bytes out of the buffer.
    class Delivery {
      public:
        virtual ~Delivery() = default;
        virtual void DeliverMessage(CByteBuffer& message) = 0;
        virtual void DeliverReply(CByteBuffer& reply, int32_t messageId) = 0;
        // Asked after every frame handled: false leaves the rest of the bytes
        // unread (the connection is closing or the delivery found
        // the stream broken).
        virtual bool GoOn() { return true; }
    };

    // maxFragment is clamped to 1..4000 (the accepted L is 57..maxFragment + 56, or 24).
    CFrameReceiver(CReplySlot& replies, uint32_t maxFragment);

    // Values written into the MSG_HEAD of every reassembled message.
    void SetHeadValues(int32_t socket, int32_t socketId);

    // Takes n bytes of the stream and handles the whole frames in them, in order,
    // until the delivery says to stop. Returns false at the first bad frame (the
    // caller reports one error notice): a peer that sent one is not to be trusted
    // with what follows, and a length word outside the accepted range cannot be
    // resynchronised from anyway, so the stream is broken and every later byte is
    // dropped.
    bool OnBytes(const uint8_t* data, size_t n, Delivery& delivery);

    // Forgets bytes not yet cut into frames (the server's first data in a mode
    // without greeting).
    void DropBuffered();
    uint32_t Buffered() const { return recv_.GetSize(); }
    bool Broken() const { return broken_; }

  private:
    bool OnFrame(uint8_t* frame, int32_t length, Delivery& delivery);

    CReplySlot& replies_;
    uint32_t maxFragment_;
    MSG_HEAD headValues_{};
    CByteBuffer recv_;
    CByteBuffer message_;
    CByteBuffer takenReply_;
    int32_t messageId_ = 0;
    int32_t messageFragment_ = 0;
    bool broken_ = false;
};

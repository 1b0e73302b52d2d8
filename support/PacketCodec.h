#pragma once
// The message pipeline: a record's body goes through a compress stage
// (stored or zlib) and then a cipher stage (stored or AES-ECB), each of which
// puts a 16-byte stage header and a u32 payload length in front of its
// output; the result is cut into length-prefixed chunks, one per frame. The
// receiver joins the chunks and undoes the stages following the headers.

#include <cstdint>
#include <memory>
#include <vector>

#include "support/Aes.h"
#include "support/ByteBuffer.h"
#include "support/MessageRecord.h"

constexpr int32_t QEL_TRANSFORM_ENCODE = 1; // added at run time when a stage encodes; not stored
constexpr int32_t QEL_TRANSFORM_DECODE = 2; // added at run time when a stage decodes; not stored
constexpr int32_t QEL_TRANSFORM_AES = 0x100;
constexpr int32_t QEL_TRANSFORM_ZLIB = 0x400;

// Stage header on the wire (little-endian), followed by the u32 payload length.
struct STAGE_HEADER {
    int32_t flags;       // 0 stored, else the stage's configured flags
    int32_t inputLength; // length of the stage's input
    int32_t zero[2];
};
static_assert(sizeof(STAGE_HEADER) == 16);
constexpr uint32_t kStageHeaderSize = 16;
constexpr uint32_t kStagePrefixSize = 20; // header + u32 stored length

// Largest inflated message accepted. The largest record the server sends is the
// 4336-byte table image (plus the players before it in the table push); chat and
// notice texts are small. 256 KiB leaves ample room for all of them while one
// hostile compressed message can no longer cost the client megabytes to inflate.
constexpr uint32_t kMaxInflatedSize = 256u << 10;
// Chunk size limit of this program (the size of the chunk buffers).
constexpr uint32_t kMaxFragment = 4000;

class CPacketCipher {
  public:
    // The one AES-ECB entry point (packet stage, lobby records, list files).
    // Only with QEL_TRANSFORM_AES in flags, and ENCODE or DECODE: sets the key on a fresh
    // CAes and runs EncryptEcb / DecryptEcb. *outLen is always (len rounded down to 16)
    // + 16; with out null only the length is given. A partial last block is zero-padded
    // when enciphering; for a multiple of 16 only the whole blocks are written.
    // False for other flags, a bad key size or len above 2 GiB.
    static bool Transform(const uint8_t* key, int keyBits, const uint8_t* in, uint32_t len, uint8_t* out,
                          uint32_t* outLen, int32_t flags);
    // The same with a key schedule already set.
    static bool Transform(const CAes& aes, const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen,
                          int32_t flags);
};

// Kept per connection (or built per message); used by one thread at a time. It keeps its
// zlib streams and work buffers with their capacity, so a connection's messages do not
// allocate in the codec once the largest has been seen.
class CPacketCodec {
  public:
    CPacketCodec();
    // key: keyBits/8 bytes, copied; cipherFlags / compressFlags are 0 or the stage flag.
    CPacketCodec(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags);
    ~CPacketCodec();
    CPacketCodec(const CPacketCodec&) = delete;
    CPacketCodec& operator=(const CPacketCodec&) = delete;

    // Sets the same four values; the key schedule is rebuilt on next use.
    void Init(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags);

    int32_t CipherFlags() const { return cipherFlags_; }
    int32_t CompressFlags() const { return compressFlags_; }
    // Whether the last decode failed because its message inflates past
    // kMaxInflatedSize: a message the peer meant, too large to take, which the
    // socket reports where it drops an undecodable one silently.
    bool LastDecodeOverCap() const { return overCap_; }
    void ClearDecodeState() { overCap_ = false; }

    // EncodeMessage and the part of DecodeMessage after the delivery head: the stages
    // written straight between the record and the chunk list, and read back from the
    // chunks where they lie. The encoder stores a record whose deflate fails. The
    // decoder follows the stage headers, whatever this codec's flags; a chunk length
    // above max logs "packet length error! len = %ld", a negative one or a chunk
    // running past the bytes "packet decompose error! len = %ld", and 1 to 4 trailing
    // bytes are ignored. On failure the record is zeroed and has no data.
    int EncodeRecord(const MSG_RECORD& record, CByteBuffer& out, uint32_t max);
    bool DecodeRecord(const uint8_t* list, uint32_t len, MSG_RECORD& record, uint32_t max);

    struct ChunkSpan {
        const uint8_t* data;
        uint32_t size;
    };

  private:
    struct ZStreams;
    const CAes* Schedule();
    // Deflates the body [head][data] behind a 20-byte gap at the front of work_; false
    // when the stream fails or gives nothing.
    bool DeflateBody(const uint8_t* head, uint32_t headLen, const uint8_t* data, uint32_t dataLen);
    // Inflates [data, data + len) into out (replaced), at most kMaxInflatedSize bytes.
    bool Inflate(const uint8_t* data, uint32_t len, CByteBuffer& out);
    // Undoes a deflated compress stage (its prefix first) in place.
    bool InflateStage(CByteBuffer& buffer);

    uint8_t key_[32] = {};
    int keyBits_ = 0;
    int32_t cipherFlags_ = 0;
    int32_t compressFlags_ = 0;
    CAes aes_;
    bool scheduled_ = false;
    bool overCap_ = false;
    std::unique_ptr<ZStreams> z_;
    CByteBuffer work_;  // a stage's output before it takes the input's place
    CByteBuffer stage_; // a received compress stage gathered from its chunks
    std::vector<ChunkSpan> spans_;
};

// Decodes a reassembled message: a 24-byte MSG_HEAD followed by the chunk list. Joins
// the chunks, undoes the stages their headers name and rebuilds the record (data
// allocated only after 0 <= length <= the bytes present is checked). On failure head
// and record are zeroed, record has no data, and false is returned.
bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags, uint32_t max);
// The same with a codec kept per connection (its key schedule is reused).
bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   CPacketCodec& codec, uint32_t max);

// Encodes a record for sending: its wire body through the compress stage and the cipher
// stage of the codec, cut into chunks of max bytes (the last holding the rest) into out.
// Returns the chunk count, 0 on failure.
int EncodeMessage(const MSG_RECORD& record, CPacketCodec& codec, CByteBuffer& out, uint32_t max);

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

// Source of a zlib pump: serves a memory block from a position.
struct CMemReadStream {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;
    // Copies min(wanted, remaining) bytes and advances; returns the count.
    uint32_t Read(void* dst, uint32_t wanted);
};

// Sink of a zlib pump: appends into a byte array up to a limit.
struct CMemWriteStream {
    std::vector<uint8_t>* out = nullptr;
    uint32_t limit = UINT32_MAX;
    // Appends n bytes; false (nothing written) when the limit would be passed.
    bool Write(const void* src, uint32_t n);
};

// Deflate at the default level, each 32 KB input block sync-flushed into 4 KB output
// pieces; the stream is never finished (no final block, no checksum). Returns Z_OK or
// the zlib error.
int ZlibDeflatePump(CMemWriteStream& sink, CMemReadStream& source);
// Inflate a sync-flushed, unfinished (or finished) zlib stream. Returns Z_OK when the
// input was consumed without error (Z_BUF_ERROR at the end of a sync-flushed piece and
// Z_STREAM_END count as success), Z_DATA_ERROR and friends on a bad stream, and
// Z_BUF_ERROR when the sink refused the output (the size cap).
int ZlibInflatePump(CMemWriteStream& sink, CMemReadStream& source);

// Compress / uncompress into out (replaced). An empty result is a failure.
// ZlibUncompress refuses output above maxOut and then sets *overCap (when given).
bool ZlibCompress(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out);
bool ZlibUncompress(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out,
                    uint32_t maxOut = kMaxInflatedSize, bool* overCap = nullptr);

class CPacketCompressor {
  public:
    // Only with QEL_TRANSFORM_ZLIB in flags: with ENCODE ZlibCompress, with DECODE
    // ZlibUncompress; otherwise false. *overCap (when given) tells a refusal for size.
    bool Transform(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out, int32_t flags,
                   bool* overCap = nullptr);
};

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

    // dir 1 (ENCODE): CompressStage then CipherStage; dir 2 (DECODE): CipherStage then
    // CompressStage. Works on the buffer in place; the first failing stage ends it with
    // false; any other dir gives false. After a failure the buffer holds nothing useful.
    bool Process(CByteBuffer& buffer, int dir);
    bool CompressStage(CByteBuffer& buffer, int dir);
    bool CipherStage(CByteBuffer& buffer, int dir);

    int32_t CipherFlags() const { return cipherFlags_; }
    int32_t CompressFlags() const { return compressFlags_; }
    // Whether the last decode failed because its message inflates past
    // kMaxInflatedSize: a message the peer meant, too large to take, which the
    // socket reports where it drops an undecodable one silently.
    bool LastDecodeOverCap() const { return overCap_; }
    void ClearDecodeState() { overCap_ = false; }

    // EncodeMessage and the part of DecodeMessage after the delivery head: the stages
    // written straight between the record and the chunk list (the same bytes as Process
    // and the chunk functions give; the same checks and log entries as JoinChunks and
    // Process; on failure the record is zeroed and has no data).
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

// Cuts in into [u32 length][bytes] chunks of max bytes, the last holding the rest.
// Empties out first and consumes in. Returns the number of chunks (0 for an empty input
// or max 0).
int SplitIntoChunks(CByteBuffer& in, CByteBuffer& out, uint32_t max);
// Joins a chunk list from in into out. Empties out first and consumes in. A chunk length
// above max logs "packet length error! len = %ld"; a negative length or a chunk running
// past the end of the input logs "packet decompose error! len = %ld"; both fail (0).
// 1 to 4 trailing bytes are ignored; no complete chunk gives 0.
int JoinChunks(CByteBuffer& in, CByteBuffer& out, uint32_t max);

// Decodes a reassembled message: a 24-byte MSG_HEAD followed by the chunk list. Joins
// the chunks, undoes the stages their headers name and rebuilds the record (data
// allocated only after 0 <= length <= the bytes present is checked). On failure head
// and record are zeroed, record has no data, and false is returned.
bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags, uint32_t max);
// The same with a codec kept per connection (its key schedule is reused).
bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   CPacketCodec& codec, uint32_t max);

// Encodes a record for sending: its wire body, Process(ENCODE) with the codec, then
// SplitIntoChunks with max into out. Returns the chunk count, 0 on failure.
int EncodeMessage(const MSG_RECORD& record, CPacketCodec& codec, CByteBuffer& out, uint32_t max);

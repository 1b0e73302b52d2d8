#include "support/PacketCodec.h"

#include <zlib.h>

#include <cstring>

#include "support/QelLog.h"

namespace {

constexpr int32_t kDirBits = QEL_TRANSFORM_ENCODE | QEL_TRANSFORM_DECODE;
// Largest stage input; keeps every length of the stage formats inside int32.
constexpr uint32_t kMaxStageInput = 0x7FFFFF00u;

bool Put(CByteBuffer& buf, const void* src, uint32_t n) {
    return n == 0 || buf.Append(src, n) == n;
}

void MakePrefix(uint8_t* p, int32_t flags, uint32_t inputLength, uint32_t stored) {
    const int32_t words[4] = {flags, int32_t(inputLength), 0, 0};
    std::memcpy(p, words, kStageHeaderSize);
    std::memcpy(p + kStageHeaderSize, &stored, 4);
}

struct Prefix {
    int32_t flags = 0;
    int32_t inputLength = 0;
    uint32_t stored = 0;
};

// Reads the 20-byte stage prefix; false when fewer bytes are held.
bool ReadPrefix(const CByteBuffer& buf, Prefix& p) {
    if (buf.GetSize() < kStagePrefixSize) return false;
    int32_t words[4];
    std::memcpy(words, buf.GetAt(0), kStageHeaderSize);
    std::memcpy(&p.stored, buf.GetAt(kStageHeaderSize), 4);
    p.flags = words[0];
    p.inputLength = words[1];
    return true;
}

// The stored form: the input itself behind {0, n, 0, 0} and n.
bool StoreStage(CByteBuffer& buf) {
    uint8_t prefix[kStagePrefixSize];
    MakePrefix(prefix, 0, buf.GetSize(), buf.GetSize());
    return buf.Prepend(prefix, kStagePrefixSize) == kStagePrefixSize;
}

// Header flags a decoder accepts for a stage: the stage's method bit, never the run-time
// direction bits (they would turn a decode into an encode).
bool MethodOk(int32_t flags, int32_t method) {
    return (flags & method) && !(flags & kDirBits);
}

} // namespace

// ---------------------------------------------------------------- streams

uint32_t CMemReadStream::Read(void* dst, uint32_t wanted) {
    uint32_t left = size - pos;
    uint32_t n = wanted < left ? wanted : left;
    if (n) std::memcpy(dst, data + pos, n);
    pos += n;
    return n;
}

bool CMemWriteStream::Write(const void* src, uint32_t n) {
    if (!out) return false;
    if (n > limit || out->size() > limit - n) return false;
    auto* p = static_cast<const uint8_t*>(src);
    out->insert(out->end(), p, p + n);
    return true;
}

// ---------------------------------------------------------------- zlib

int ZlibDeflatePump(CMemWriteStream& sink, CMemReadStream& source) {
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return Z_MEM_ERROR;
    uint8_t inBuf[32768];
    uint8_t outBuf[4096];
    int result = Z_OK;
    for (;;) {
        uint32_t got = source.Read(inBuf, sizeof inBuf);
        if (got == 0) break;
        zs.next_in = inBuf;
        zs.avail_in = got;
        int rc;
        do {
            zs.next_out = outBuf;
            zs.avail_out = sizeof outBuf;
            rc = deflate(&zs, Z_SYNC_FLUSH);
            uint32_t produced = uint32_t(sizeof outBuf - zs.avail_out);
            if (produced && !sink.Write(outBuf, produced)) {
                result = Z_BUF_ERROR;
                break;
            }
        } while (rc == Z_OK && zs.avail_out == 0);
        if (result != Z_OK) break;
        // Z_BUF_ERROR only says that a flush had nothing more to give.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = rc;
            break;
        }
    }
    // Never finished: the peer expects sync-flushed pieces without a final block.
    deflateEnd(&zs);
    return result;
}

int ZlibInflatePump(CMemWriteStream& sink, CMemReadStream& source) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Z_MEM_ERROR;
    uint8_t inBuf[4096];
    uint8_t outBuf[32768];
    int result = Z_OK;
    bool ended = false;
    while (!ended) {
        uint32_t got = source.Read(inBuf, sizeof inBuf);
        if (got == 0) break;
        zs.next_in = inBuf;
        zs.avail_in = got;
        int rc;
        do {
            zs.next_out = outBuf;
            zs.avail_out = sizeof outBuf;
            rc = inflate(&zs, Z_SYNC_FLUSH);
            // What was produced is written before the result is looked at.
            uint32_t produced = uint32_t(sizeof outBuf - zs.avail_out);
            if (produced && !sink.Write(outBuf, produced)) {
                result = Z_BUF_ERROR; // over the size cap
                break;
            }
        } while (rc == Z_OK && zs.avail_out == 0);
        if (result != Z_OK) break;
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // Z_BUF_ERROR is the normal "needs more input" of a sync-flushed stream;
            // anything else (data, stream, memory errors, a dictionary) fails.
            result = rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
            break;
        }
    }
    inflateEnd(&zs);
    return result;
}

bool ZlibCompress(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out) {
    out.clear();
    CMemReadStream source{data, len, 0};
    CMemWriteStream sink{&out, UINT32_MAX};
    if (ZlibDeflatePump(sink, source) != Z_OK || out.empty()) {
        out.clear();
        return false;
    }
    return true;
}

bool ZlibUncompress(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out, uint32_t maxOut,
                    bool* overCap) {
    out.clear();
    if (overCap) *overCap = false;
    CMemReadStream source{data, len, 0};
    CMemWriteStream sink{&out, maxOut};
    const int rc = ZlibInflatePump(sink, source);
    if (rc != Z_OK || out.empty()) {
        // The pump gives Z_BUF_ERROR only when the sink refused the output.
        if (overCap) *overCap = rc == Z_BUF_ERROR;
        out.clear();
        return false;
    }
    return true;
}

bool CPacketCompressor::Transform(const uint8_t* data, uint32_t len, std::vector<uint8_t>& out,
                                  int32_t flags, bool* overCap) {
    if (overCap) *overCap = false;
    if (!(flags & QEL_TRANSFORM_ZLIB)) return false;
    if (flags & QEL_TRANSFORM_ENCODE) return ZlibCompress(data, len, out);
    if (flags & QEL_TRANSFORM_DECODE) return ZlibUncompress(data, len, out, kMaxInflatedSize, overCap);
    return false;
}

// ---------------------------------------------------------------- cipher

bool CPacketCipher::Transform(const uint8_t* key, int keyBits, const uint8_t* in, uint32_t len, uint8_t* out,
                              uint32_t* outLen, int32_t flags) {
    if (!(flags & QEL_TRANSFORM_AES) || !(flags & kDirBits) || len > kMaxStageInput) return false;
    if (!out) {
        if (outLen) *outLen = CAes::EcbOutputLength(len);
        return true;
    }
    CAes aes;
    if (!aes.SetKey(key, keyBits)) return false;
    return Transform(aes, in, len, out, outLen, flags);
}

bool CPacketCipher::Transform(const CAes& aes, const uint8_t* in, uint32_t len, uint8_t* out,
                              uint32_t* outLen, int32_t flags) {
    if (!(flags & QEL_TRANSFORM_AES) || len > kMaxStageInput) return false;
    if (flags & QEL_TRANSFORM_ENCODE) return aes.EncryptEcb(in, len, out, outLen);
    if (flags & QEL_TRANSFORM_DECODE) return aes.DecryptEcb(in, len, out, outLen);
    return false;
}

// ---------------------------------------------------------------- codec

CPacketCodec::CPacketCodec(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags) {
    Init(key, keyBits, cipherFlags, compressFlags);
}

CPacketCodec::~CPacketCodec() {
    volatile uint8_t* v = key_;
    for (size_t i = 0; i < sizeof key_; ++i)
        v[i] = 0;
}

void CPacketCodec::Init(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags) {
    std::memset(key_, 0, sizeof key_);
    keyBits_ = 0;
    if (key && (keyBits == 128 || keyBits == 192 || keyBits == 256)) {
        std::memcpy(key_, key, size_t(keyBits / 8));
        keyBits_ = keyBits;
    }
    cipherFlags_ = cipherFlags;
    compressFlags_ = compressFlags;
    scheduled_ = false;
}

const CAes* CPacketCodec::Schedule() {
    if (!scheduled_) {
        if (!aes_.SetKey(key_, keyBits_)) return nullptr;
        scheduled_ = true;
    }
    return &aes_;
}

bool CPacketCodec::Process(CByteBuffer& buffer, int dir) {
    overCap_ = false;
    if (dir == QEL_TRANSFORM_ENCODE) return CompressStage(buffer, dir) && CipherStage(buffer, dir);
    if (dir == QEL_TRANSFORM_DECODE) return CipherStage(buffer, dir) && CompressStage(buffer, dir);
    return false;
}

bool CPacketCodec::CompressStage(CByteBuffer& buffer, int dir) {
    if (dir & QEL_TRANSFORM_ENCODE) {
        uint32_t n = buffer.GetSize();
        if (n > kMaxStageInput) return false;
        if (compressFlags_ == 0) return StoreStage(buffer);
        std::vector<uint8_t> packed; // compression is rare here: no buffer is kept for it
        // A message that does not compress is stored: that is not a failure.
        if (!compressor_.Transform(buffer.GetAt(0), n, packed, compressFlags_ | QEL_TRANSFORM_ENCODE) ||
            packed.size() > kMaxStageInput)
            return StoreStage(buffer);
        uint8_t prefix[kStagePrefixSize];
        MakePrefix(prefix, compressFlags_, n, uint32_t(packed.size()));
        buffer.Clear();
        return Put(buffer, prefix, kStagePrefixSize) && Put(buffer, packed.data(), uint32_t(packed.size()));
    }
    if (dir & QEL_TRANSFORM_DECODE) {
        Prefix p;
        if (!ReadPrefix(buffer, p)) return false;
        uint32_t rest = buffer.GetSize() - kStagePrefixSize;
        if (p.flags == 0) return buffer.Consume(kStagePrefixSize) == kStagePrefixSize;
        if (!MethodOk(p.flags, QEL_TRANSFORM_ZLIB) || rest != p.stored) return false;
        std::vector<uint8_t> plain; // up to the inflate cap: not kept between messages
        if (!compressor_.Transform(buffer.GetAt(kStagePrefixSize), rest, plain, p.flags | QEL_TRANSFORM_DECODE,
                                   &overCap_))
            return false;
        buffer.Clear();
        return Put(buffer, plain.data(), uint32_t(plain.size()));
    }
    return false;
}

bool CPacketCodec::CipherStage(CByteBuffer& buffer, int dir) {
    if (dir & QEL_TRANSFORM_ENCODE) {
        uint32_t n = buffer.GetSize();
        if (n > kMaxStageInput) return false;
        if (cipherFlags_ == 0) return StoreStage(buffer);
        const CAes* aes = Schedule();
        uint32_t size = 0;
        if (!aes || !cipher_.Transform(*aes, nullptr, n, nullptr, &size, cipherFlags_ | QEL_TRANSFORM_ENCODE))
            return false;
        // Zero-filled, so the block the cipher does not write (n a multiple of 16) is zeros.
        scratch_.assign(size, 0);
        if (!cipher_.Transform(*aes, buffer.GetAt(0), n, scratch_.data(), &size,
                               cipherFlags_ | QEL_TRANSFORM_ENCODE))
            return false;
        uint8_t prefix[kStagePrefixSize];
        MakePrefix(prefix, cipherFlags_, n, size);
        buffer.Clear();
        return Put(buffer, prefix, kStagePrefixSize) && Put(buffer, scratch_.data(), size);
    }
    if (dir & QEL_TRANSFORM_DECODE) {
        Prefix p;
        if (!ReadPrefix(buffer, p)) return false;
        uint32_t rest = buffer.GetSize() - kStagePrefixSize;
        if (p.flags == 0) return buffer.Consume(kStagePrefixSize) == kStagePrefixSize;
        // A correct sender's cipher text is whole blocks and covers the input length.
        if (!MethodOk(p.flags, QEL_TRANSFORM_AES) || p.inputLength < 0 || rest != p.stored ||
            rest % 16 != 0 || rest < uint32_t(p.inputLength) || rest > kMaxStageInput)
            return false;
        const CAes* aes = Schedule();
        uint32_t size = 0;
        if (!aes || !cipher_.Transform(*aes, nullptr, rest, nullptr, &size, p.flags | QEL_TRANSFORM_DECODE) ||
            size == 0)
            return false;
        scratch_.assign(size, 0);
        if (!cipher_.Transform(*aes, buffer.GetAt(kStagePrefixSize), rest, scratch_.data(), &size,
                               p.flags | QEL_TRANSFORM_DECODE))
            return false;
        buffer.Clear();
        // The padding after the input length is dropped.
        return Put(buffer, scratch_.data(), uint32_t(p.inputLength));
    }
    return false;
}

// ---------------------------------------------------------------- chunks

int SplitIntoChunks(CByteBuffer& in, CByteBuffer& out, uint32_t max) {
    out.Clear();
    if (max == 0 || max > uint32_t(INT32_MAX)) return 0;
    uint32_t total = in.GetSize();
    uint32_t chunks = total / max + (total % max ? 1 : 0);
    if (uint64_t(total) + 4ull * chunks > UINT32_MAX) return 0;
    out.Grow(total + 4 * chunks);
    int count = 0;
    for (uint32_t off = 0; off < total;) {
        uint32_t n = total - off > max ? max : total - off;
        if (!Put(out, &n, 4) || !Put(out, in.GetAt(off), n)) {
            out.Clear();
            return 0;
        }
        off += n;
        ++count;
    }
    in.Clear();
    return count;
}

namespace {

// Joins the chunk list in [data, data + total) into out; returns the chunk count, 0 on
// failure (with the log entry of the refused length).
int JoinChunkBytes(const uint8_t* data, uint32_t total, CByteBuffer& out, uint32_t max) {
    out.Clear();
    out.Grow(total); // the joined bytes are fewer than the list's
    uint32_t off = 0;
    int count = 0;
    while (total - off > 4) {
        int32_t n;
        std::memcpy(&n, data + off, 4);
        if (int64_t(n) > int64_t(max)) {
            LogPrintf("packet length error! len = %ld", long(n));
            out.Clear();
            return 0;
        }
        // A negative length, or a chunk running past the bytes received.
        if (n < 0 || uint32_t(n) > total - off - 4 || !Put(out, data + off + 4, uint32_t(n))) {
            LogPrintf("packet decompose error! len = %ld", long(n));
            out.Clear();
            return 0;
        }
        off += 4 + uint32_t(n);
        ++count;
    }
    return count;
}

} // namespace

int JoinChunks(CByteBuffer& in, CByteBuffer& out, uint32_t max) {
    int count = JoinChunkBytes(in.GetAt(0), in.GetSize(), out, max);
    if (count) in.Clear();
    return count;
}

// ---------------------------------------------------------------- messages

bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   CPacketCodec& codec, uint32_t max) {
    std::memset(&head, 0, sizeof head);
    std::memset(&record, 0, sizeof record);
    codec.ClearDecodeState();
    if (!buffer || len < kMsgHeadSize) return false;
    CByteBuffer joined;
    if (JoinChunkBytes(buffer + kMsgHeadSize, len - kMsgHeadSize, joined, max) == 0) return false;
    if (!codec.Process(joined, QEL_TRANSFORM_DECODE)) return false;
    if (!ReadMessageBody(joined.GetAt(0), joined.GetSize(), record)) return false;
    std::memcpy(&head, buffer, kMsgHeadSize);
    return true;
}

bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags,
                   uint32_t max) {
    CPacketCodec codec(key, keyBits, cipherFlags, compressFlags);
    return DecodeMessage(buffer, len, head, record, codec, max);
}

int EncodeMessage(const MSG_RECORD& record, CPacketCodec& codec, CByteBuffer& out, uint32_t max) {
    CByteBuffer body;
    out.Clear();
    if (WriteMessageBody(record, body) == 0) return 0;
    if (!codec.Process(body, QEL_TRANSFORM_ENCODE)) return 0;
    return SplitIntoChunks(body, out, max);
}

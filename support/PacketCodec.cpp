#include "support/PacketCodec.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/QelLog.h"

namespace {

constexpr int32_t kDirBits = QEL_TRANSFORM_ENCODE | QEL_TRANSFORM_DECODE;
// Largest stage input; keeps every length of the stage formats inside int32.
constexpr uint32_t kMaxStageInput = 0x7FFFFF00u;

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

// Header flags a decoder accepts for a stage: the stage's method bit, never the run-time
// direction bits (they would turn a decode into an encode).
bool MethodOk(int32_t flags, int32_t method) {
    return (flags & method) && !(flags & kDirBits);
}

} // namespace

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

namespace {

// The compress stage deflates its input in pieces of this size, each sync-flushed, and
// hands deflate output room of kOutWindow at a time; both are part of the bytes on the
// wire (a flush that ends right at a window's end is followed by a second empty block).
constexpr uint32_t kDeflatePiece = 32768;
constexpr uint32_t kOutWindow = 4096;

void StoreLe32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Writes stage bytes straight into their places in a chunk list: stage byte `off` is in
// chunk off / max, behind that chunk's length word. The caller has sized the list.
struct ChunkWriter {
    uint8_t* base;
    uint32_t max;

    uint8_t* At(uint32_t off) const { return base + uint64_t(off / max) * (max + 4) + 4 + off % max; }
    uint32_t Room(uint32_t off) const { return max - off % max; }

    void Put(uint32_t off, const uint8_t* src, uint32_t n) const {
        while (n) {
            uint32_t k = n < Room(off) ? n : Room(off);
            std::memcpy(At(off), src, k);
            off += k;
            src += k;
            n -= k;
        }
    }
    // Enciphers `blocks` whole blocks from src to stage offset off: runs inside one chunk
    // go straight from src; a block across a chunk end goes through a block on the stack.
    void Encrypt(const CAes& aes, uint32_t off, const uint8_t* src, uint32_t blocks) const {
        while (blocks) {
            uint32_t room = Room(off);
            if (room >= 16) {
                uint32_t k = room / 16 < blocks ? room / 16 : blocks;
                aes.EncryptEcb(src, 16 * k, At(off), nullptr);
                off += 16 * k;
                src += 16 * k;
                blocks -= k;
            } else {
                uint8_t b[16];
                aes.EncryptEcb(src, 16, b, nullptr);
                Put(off, b, 16);
                off += 16;
                src += 16;
                --blocks;
            }
        }
    }
    void Lengths(uint32_t total) const {
        for (uint32_t k = 0, off = 0; off < total; ++k, off += max) {
            uint32_t n = total - off < max ? total - off : max;
            StoreLe32(base + uint64_t(k) * (max + 4), n);
        }
    }
};

// Reads stage bytes in order from the chunks of a received list without joining them.
struct ChunkReader {
    const CPacketCodec::ChunkSpan* span;
    const CPacketCodec::ChunkSpan* end;
    uint32_t at = 0; // offset inside *span

    void Next() {
        while (span != end && at == span->size) {
            ++span;
            at = 0;
        }
    }
    // The caller has checked that n bytes remain.
    void Read(uint8_t* dst, uint32_t n) {
        while (n) {
            Next();
            uint32_t k = span->size - at < n ? span->size - at : n;
            std::memcpy(dst, span->data + at, k);
            at += k;
            dst += k;
            n -= k;
        }
    }
    // Deciphers n bytes (whole blocks, all present) into dst: straight from the chunk
    // where a run of blocks lies inside one, through a block on the stack across an end.
    void Decrypt(const CAes& aes, uint8_t* dst, uint32_t n) {
        while (n) {
            Next();
            uint32_t avail = (span->size - at) & ~15u;
            if (avail) {
                uint32_t k = avail < n ? avail : n;
                aes.DecryptEcb(span->data + at, k, dst, nullptr);
                at += k;
                dst += k;
                n -= k;
            } else {
                uint8_t b[16];
                Read(b, 16);
                aes.DecryptEcb(b, 16, dst, nullptr);
                dst += 16;
                n -= 16;
            }
        }
    }
};

} // namespace

struct CPacketCodec::ZStreams {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;
    ~ZStreams() {
        if (deflaterReady) deflateEnd(&deflater);
        if (inflaterReady) inflateEnd(&inflater);
    }
};

CPacketCodec::CPacketCodec() = default;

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

bool CPacketCodec::DeflateBody(const uint8_t* head, uint32_t headLen, const uint8_t* data, uint32_t dataLen) {
    if (!z_) z_ = std::make_unique<ZStreams>();
    z_stream& zs = z_->deflater;
    if (!z_->deflaterReady) {
        if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
        z_->deflaterReady = true;
    } else if (deflateReset(&zs) != Z_OK) {
        return false;
    }
    const uint32_t total = headLen + dataLen;
    work_.Clear();
    // Room for all of it up front: the bound, an empty block per flush and a window.
    const uint64_t want =
        kStagePrefixSize + uint64_t(deflateBound(&zs, total)) + 6ull * (total / kDeflatePiece + 1) + kOutWindow;
    if (want < kMaxStageInput) work_.Grow(uint32_t(want));
    if (!work_.Extend(kStagePrefixSize)) return false;

    uint32_t fed = 0;
    while (fed < total) {
        const uint32_t pieceEnd = total - fed > kDeflatePiece ? fed + kDeflatePiece : total;
        uint32_t windowLeft = kOutWindow;
        while (fed < pieceEnd) {
            // The head and the data are one input; only the end of a piece is flushed.
            const uint8_t* p = fed < headLen ? head + fed : data + (fed - headLen);
            uint32_t n = (fed < headLen ? headLen : pieceEnd) - fed;
            if (n > pieceEnd - fed) n = pieceEnd - fed;
            const int flush = fed + n == pieceEnd ? Z_SYNC_FLUSH : Z_NO_FLUSH;
            zs.next_in = const_cast<uint8_t*>(p);
            zs.avail_in = n;
            int rc;
            do {
                if (windowLeft == 0) windowLeft = kOutWindow;
                uint8_t* out = work_.Extend(windowLeft);
                if (!out) return false;
                zs.next_out = out;
                zs.avail_out = windowLeft;
                rc = deflate(&zs, flush);
                work_.Truncate(work_.GetSize() - zs.avail_out);
                windowLeft = zs.avail_out;
            } while (rc == Z_OK && windowLeft == 0);
            // Z_BUF_ERROR only says that a flush had nothing more to give.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            fed += n;
        }
    }
    // Never finished: the peer expects sync-flushed pieces without a final block.
    return work_.GetSize() > kStagePrefixSize;
}

bool CPacketCodec::Inflate(const uint8_t* data, uint32_t len, CByteBuffer& out) {
    if (!z_) z_ = std::make_unique<ZStreams>();
    z_stream& zs = z_->inflater;
    if (!z_->inflaterReady) {
        if (inflateInit(&zs) != Z_OK) return false;
        z_->inflaterReady = true;
    } else if (inflateReset(&zs) != Z_OK) {
        return false;
    }
    out.Clear();
    zs.next_in = const_cast<uint8_t*>(data);
    zs.avail_in = len;
    for (;;) {
        // Output room doubles as it fills, never past one byte over the cap.
        const uint32_t size = out.GetSize();
        uint32_t step = size < kOutWindow ? 4 * kOutWindow : size;
        if (step > kMaxInflatedSize + 1 - size) step = kMaxInflatedSize + 1 - size;
        uint8_t* p = out.Extend(step);
        if (!p) return false;
        zs.next_out = p;
        zs.avail_out = step;
        const int rc = inflate(&zs, Z_SYNC_FLUSH);
        out.Truncate(out.GetSize() - zs.avail_out);
        if (out.GetSize() > kMaxInflatedSize) {
            overCap_ = true;
            return false;
        }
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR is the normal "needs more input" of a sync-flushed stream; anything
        // else (data, stream, memory errors, a dictionary) fails.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        if (zs.avail_out != 0) break; // the input is used up
    }
    return out.GetSize() != 0;
}

bool CPacketCodec::InflateStage(CByteBuffer& buffer) {
    Prefix p;
    if (!ReadPrefix(buffer, p)) return false;
    uint32_t rest = buffer.GetSize() - kStagePrefixSize;
    if (!MethodOk(p.flags, QEL_TRANSFORM_ZLIB) || rest != p.stored) return false;
    if (!Inflate(buffer.GetAt(kStagePrefixSize), rest, work_)) return false;
    std::swap(buffer, work_);
    return true;
}

int CPacketCodec::EncodeRecord(const MSG_RECORD& record, CByteBuffer& out, uint32_t max) {
    out.Clear();
    if (record.length < 0 || (record.length > 0 && !record.data)) return 0;
    if (max == 0 || max > uint32_t(INT32_MAX)) return 0;
    const uint32_t n = uint32_t(record.length);
    const uint64_t body = uint64_t(kMsgBodyPrefixSize) + n;
    if (body > kMaxStageInput) return 0;

    // The compress stage's output as up to two pieces: the stored form is its prefix and
    // the record's head (48 bytes, three whole blocks) followed by the record's own data.
    alignas(16) uint8_t head[kStagePrefixSize + kMsgBodyPrefixSize];
    uint8_t* bodyHead = head + kStagePrefixSize;
    std::memcpy(bodyHead, &record, kMsgRecordHeadSize);
    StoreLe32(bodyHead + kMsgRecordHeadSize, n);
    const uint8_t* first = head;
    uint32_t firstLen = sizeof head;
    const uint8_t* second = record.data;
    uint32_t secondLen = n;
    if ((compressFlags_ & QEL_TRANSFORM_ZLIB) &&
        DeflateBody(bodyHead, kMsgBodyPrefixSize, record.data, n) &&
        work_.GetSize() - kStagePrefixSize <= kMaxStageInput) {
        MakePrefix(work_.GetAt(0), compressFlags_, uint32_t(body), work_.GetSize() - kStagePrefixSize);
        first = work_.GetAt(0);
        firstLen = work_.GetSize();
        second = nullptr;
        secondLen = 0;
    } else {
        MakePrefix(head, 0, uint32_t(body), uint32_t(body));
    }
    const uint64_t stage = uint64_t(firstLen) + secondLen;
    if (stage > kMaxStageInput) return 0;

    const CAes* aes = nullptr;
    uint32_t text = uint32_t(stage);
    if (cipherFlags_ != 0) {
        if (!(cipherFlags_ & QEL_TRANSFORM_AES) || !(aes = Schedule())) return 0;
        text = CAes::EcbOutputLength(uint32_t(stage));
    }
    const uint32_t total = kStagePrefixSize + text;
    const uint32_t chunks = total / max + (total % max ? 1 : 0);
    if (uint64_t(total) + 4ull * chunks > UINT32_MAX) return 0;
    uint8_t* base = out.Extend(total + 4 * chunks);
    if (!base) return 0;
    const ChunkWriter w{base, max};

    uint8_t prefix[kStagePrefixSize];
    MakePrefix(prefix, cipherFlags_, uint32_t(stage), text);
    w.Put(0, prefix, kStagePrefixSize);
    uint32_t at = kStagePrefixSize;
    if (!aes) {
        w.Put(at, first, firstLen);
        if (secondLen) w.Put(at + firstLen, second, secondLen);
    } else {
        // The first piece is whole blocks whenever a second follows.
        for (const auto& [p, len] : {std::pair{first, firstLen}, std::pair{second, secondLen}}) {
            w.Encrypt(*aes, at, p, len / 16);
            at += len & ~15u;
            if (uint32_t rest = len % 16) {
                uint8_t last[16] = {};
                std::memcpy(last, p + (len & ~15u), rest);
                w.Encrypt(*aes, at, last, 1);
                at += 16;
            }
        }
        // For whole blocks the cipher leaves the last reported block alone: it is zeros.
        if (stage % 16 == 0) {
            const uint8_t zeros[16] = {};
            w.Put(at, zeros, 16);
        }
    }
    w.Lengths(total);
    return int(chunks);
}

bool CPacketCodec::DecodeRecord(const uint8_t* list, uint32_t len, MSG_RECORD& record, uint32_t max) {
    std::memset(&record, 0, sizeof record);
    overCap_ = false;
    // The chunks stay where they are; only their places are noted.
    spans_.clear();
    uint64_t total = 0;
    for (uint32_t off = 0; len - off > 4;) {
        int32_t n;
        std::memcpy(&n, list + off, 4);
        if (int64_t(n) > int64_t(max)) {
            LogPrintf("packet length error! len = %ld", long(n));
            return false;
        }
        // A negative length, or a chunk running past the bytes received.
        if (n < 0 || uint32_t(n) > len - off - 4) {
            LogPrintf("packet decompose error! len = %ld", long(n));
            return false;
        }
        spans_.push_back({list + off + 4, uint32_t(n)});
        total += uint32_t(n);
        off += 4 + uint32_t(n);
    }
    if (spans_.empty() || total < kStagePrefixSize) return false;
    ChunkReader in{spans_.data(), spans_.data() + spans_.size()};

    uint8_t prefix[kStagePrefixSize];
    in.Read(prefix, kStagePrefixSize);
    int32_t words[4];
    uint32_t stored;
    std::memcpy(words, prefix, kStageHeaderSize);
    std::memcpy(&stored, prefix + kStageHeaderSize, 4);
    const uint32_t rest = uint32_t(total - kStagePrefixSize);
    const CAes* aes = nullptr;
    uint32_t stage = rest; // the compress stage's bytes
    if (words[0] != 0) {
        // A correct sender's cipher text is whole blocks and covers the input length.
        if (!MethodOk(words[0], QEL_TRANSFORM_AES) || words[1] < 0 || rest != stored || rest % 16 != 0 ||
            rest < uint32_t(words[1]) || rest > kMaxStageInput || rest == 0 || !(aes = Schedule()))
            return false;
        stage = uint32_t(words[1]);
    }
    // n bytes of the compress stage (deciphered in whole blocks: rest covers them).
    auto fetch = [&](uint8_t* dst, uint32_t n) {
        if (aes)
            in.Decrypt(*aes, dst, n);
        else
            in.Read(dst, n);
    };
    auto whole = [&](uint32_t n) { return aes ? (n + 15) & ~15u : n; };
    if (stage < kStagePrefixSize) return false;

    alignas(16) uint8_t head[kStagePrefixSize + kMsgBodyPrefixSize];
    const uint32_t headLen = stage < sizeof head ? stage : uint32_t(sizeof head);
    fetch(head, whole(headLen));
    int32_t method;
    std::memcpy(&method, head, 4);
    if (method == 0) {
        // Stored: the body is the rest of the stage; its data goes straight into the
        // record's block once its length is known to be there.
        MSG_RECORD r{};
        uint32_t n = 0;
        if (!ReadMessageBodyHead(head + kStagePrefixSize, stage - kStagePrefixSize, r, n)) return false;
        if (n > 0) {
            r.data = static_cast<uint8_t*>(std::malloc(size_t(n)));
            if (!r.data) return false;
            r.length = int32_t(n);
            const uint32_t blocks = n & ~15u;
            if (aes) {
                in.Decrypt(*aes, r.data, blocks);
                if (uint32_t tail = n - blocks) {
                    uint8_t last[16];
                    in.Decrypt(*aes, last, 16);
                    std::memcpy(r.data + blocks, last, tail);
                }
            } else {
                in.Read(r.data, n);
            }
        }
        record = r;
        return true;
    }
    // Compressed: the whole stage is gathered, then inflated (into work_).
    stage_.Clear();
    uint8_t* all = stage_.Extend(whole(stage));
    if (!all) return false;
    std::memcpy(all, head, whole(headLen));
    fetch(all + whole(headLen), whole(stage) - whole(headLen));
    stage_.Truncate(stage);
    if (!InflateStage(stage_)) return false;
    return ReadMessageBody(stage_.GetAt(0), stage_.GetSize(), record);
}

// ---------------------------------------------------------------- messages

bool DecodeMessage(const uint8_t* buffer, uint32_t len, MSG_HEAD& head, MSG_RECORD& record,
                   CPacketCodec& codec, uint32_t max) {
    std::memset(&head, 0, sizeof head);
    std::memset(&record, 0, sizeof record);
    codec.ClearDecodeState();
    if (!buffer || len < kMsgHeadSize) return false;
    if (!codec.DecodeRecord(buffer + kMsgHeadSize, len - kMsgHeadSize, record, max)) return false;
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
    return codec.EncodeRecord(record, out, max);
}

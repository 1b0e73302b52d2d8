/*
 * Follows a message through the packet pipeline and back. A record becomes a body, the body goes
 * through a compress stage and then a cipher stage, and the result is cut into length-prefixed
 * chunks. The helpers build the same layers by hand, innermost first: Body, Stage for compression,
 * Stage for the cipher, Chunks, and Reassembled for the delivery head. That gives the tests bytes
 * to compare the encoder with, and malformed layers to feed the decoder. Errors in joining chunks
 * are checked through the log, which is redirected to a temporary folder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/PacketCodec.h"
#include "support/QelLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decode uses this key whatever the golden file says, which is why the golden test first asserts
// that the file's key is the same.
const Bytes kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                    0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// Reading words from a stream cannot yield an empty one, so "-" stands for no bytes. An odd last
// digit is dropped.
Bytes FromHex(const std::string& s) {
    Bytes v;
    if (s == "-") return v;
    v.reserve(s.size() / 2);
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

Bytes Held(const CByteBuffer& b) {
    return b.GetSize() ? Bytes(b.GetAt(0), b.GetAt(0) + b.GetSize()) : Bytes{};
}

// Shifts instead of copying memory, so the bytes are little-endian on any host.
void Le32(Bytes& out, uint32_t v) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), le, le + 4);
}

// [flags][input length][0][0][stored length] followed by the payload.
Bytes Stage(int32_t flags, int32_t inputLength, uint32_t stored, const Bytes& payload) {
    // The prefix is five 4-byte fields, 20 bytes. Both lengths are parameters and are not taken
    // from the payload, so that a test can make them disagree with it.
    Bytes out;
    Le32(out, uint32_t(flags));
    Le32(out, uint32_t(inputLength));
    Le32(out, 0);
    Le32(out, 0);
    Le32(out, stored);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Flags 0 mean that the payload passes unchanged. Two of these around a 28-byte body head give the
// 68 bytes that surround the data of a fully stored message.
Bytes Stored(const Bytes& payload) {
    return Stage(0, int32_t(payload.size()), uint32_t(payload.size()), payload);
}

// Empty data gives an empty list, not a chunk of length 0. Passing a larger max builds chunks that
// the decoder has to refuse.
Bytes Chunks(const Bytes& data, uint32_t max = kMaxFragment) {
    Bytes out;
    for (size_t off = 0; off < data.size(); off += max) {
        size_t n = std::min<size_t>(max, data.size() - off);
        Le32(out, uint32_t(n));
        out.insert(out.end(), data.begin() + long(off), data.begin() + long(off + n));
    }
    return out;
}

int CountChunks(const Bytes& list) {
    int count = 0;
    for (size_t off = 0; off + 4 <= list.size(); ++count) {
        uint32_t n;
        std::memcpy(&n, &list[off], 4);
        off += 4 + n;
    }
    return count;
}

// The stage bytes of a chunk list, as any receiver joins them.
Bytes Joined(const Bytes& list) {
    // Needs a well-formed list, because the length is not compared with what is left. The same
    // holds for the other list walkers here, which are used on lists from Chunks or the encoder.
    Bytes out;
    for (size_t off = 0; off + 4 <= list.size();) {
        uint32_t n;
        std::memcpy(&n, &list[off], 4);
        out.insert(out.end(), list.begin() + long(off + 4), list.begin() + long(off + 4 + n));
        off += 4 + n;
    }
    return out;
}

std::vector<uint32_t> ChunkLengths(const Bytes& list) {
    std::vector<uint32_t> lens;
    for (size_t off = 0; off + 4 <= list.size();) {
        uint32_t n;
        std::memcpy(&n, &list[off], 4);
        lens.push_back(n);
        off += 4 + n;
    }
    return lens;
}

// A reassembled message as the socket hands it over: the delivery head, then chunks.
Bytes Reassembled(const Bytes& chunkList) {
    // Six 4-byte values, 24 bytes. The golden test reads the first four back as socket 3,
    // messageId 42, replyWanted 1 and socketId 7.
    Bytes out;
    for (int32_t v : {3, 42, 1, 7, 0, 0})
        Le32(out, uint32_t(v));
    out.insert(out.end(), chunkList.begin(), chunkList.end());
    return out;
}

// The length field is passed apart from the data so that it can claim too much or be negative. The
// head is seven 4-byte fields, 28 bytes.
Bytes Body(int32_t code, const Bytes& data, int32_t lengthField) {
    Bytes out;
    for (int32_t v : {0, code, 0, 0, 0, 0})
        Le32(out, uint32_t(v));
    Le32(out, uint32_t(lengthField));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Deflated(const Bytes& data, bool finish) {
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    // One deflate call must take all the input, so the output is sized for the worst case. The 64
    // extra bytes leave room for the marker that a sync flush adds.
    Bytes out(deflateBound(&zs, uLong(data.size())) + 64);
    zs.next_in = const_cast<uint8_t*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    // A sync flush ends on a byte boundary but leaves the stream open, without the end mark that
    // Z_FINISH writes.
    deflate(&zs, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(zs.total_out);
    // For a stream that was not finished this returns an error code but still frees the state, so
    // the result is not checked.
    deflateEnd(&zs);
    return out;
}

// One expected result: the serialised record, the two flag sets to encode it with, and the chunk
// list that must come out.
struct Golden {
    std::string name;
    int32_t cipherFlags = 0;
    int32_t compressFlags = 0;
    Bytes body;
    Bytes chunks;
};

struct GoldenFile {
    Bytes key;
    std::string zlibVersion;
    std::vector<Golden> messages;
};

// The first word of a line selects what it holds, and lines with another first word are skipped. A
// file that cannot be opened gives an empty result, which the key check in the golden test
// catches.
GoldenFile LoadGolden() {
    GoldenFile g;
    std::ifstream in(std::string(VUSK_SOURCE_DIR) + "/tests/support/golden/messages.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "key") {
            std::string hex;
            ls >> hex;
            g.key = FromHex(hex);
        } else if (kind == "zlib") {
            ls >> g.zlibVersion;
        } else if (kind == "msg") {
            Golden m;
            std::string body, chunks;
            ls >> m.name >> m.cipherFlags >> m.compressFlags >> body >> chunks;
            m.body = FromHex(body);
            m.chunks = FromHex(chunks);
            g.messages.push_back(std::move(m));
        }
    }
    return g;
}

// Runs the decoder over an exactly-sized heap copy, so ASan sees any read past it.
bool Decode(const Bytes& input, MSG_HEAD& head, MSG_RECORD& record, int32_t cipherFlags = QEL_TRANSFORM_AES) {
    // Empty input is passed to the decoder as a null pointer with length 0; the one-byte block is
    // then unused.
    std::unique_ptr<uint8_t[]> tight(new uint8_t[input.size() ? input.size() : 1]);
    if (!input.empty()) std::memcpy(tight.get(), input.data(), input.size());
    return DecodeMessage(input.empty() ? nullptr : tight.get(), uint32_t(input.size()), head, record,
                         kKey.data(), 128, cipherFlags, 0, kMaxFragment);
}

class LogCapture {
  public:
    LogCapture() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vusk-codec-XXXXXX";
        dir_ = mkdtemp(tmpl);
        LogSetFolderForTest(dir_);
    }
    ~LogCapture() {
        // The log is turned away from the folder before the folder is deleted, so that a later
        // entry is not sent to a path that is gone.
        LogSetFolderForTest("");
        std::filesystem::remove_all(dir_);
    }
    std::string Text() const {
        // Directory order is unspecified, so the joined text is good for searching but not for
        // checking the order of entries.
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            std::ifstream f(e.path());
            all += std::string(std::istreambuf_iterator<char>(f), {});
        }
        return all;
    }

  private:
    std::string dir_;
};

} // namespace

// Golden messages from an independent oracle (openssl, Python's zlib): encoding a
// record gives the same bytes, decoding gives the record back. (The file's bodies
// shorter than a record's head only check stages of inputs the pipeline never
// carries: every message is a record.)
TEST(PacketCodec, GoldenMessages) {
    GoldenFile g = LoadGolden();
    ASSERT_EQ(g.key, kKey);
    ASSERT_GE(g.messages.size(), 14u);
    int records = 0;
    for (const auto& m : g.messages) {
        SCOPED_TRACE(m.name);
        if (m.body.size() < kMsgBodyPrefixSize) continue;
        ++records;
        // A codec for each message, because the flags differ from one to the next.
        CPacketCodec codec(g.key.data(), 128, m.cipherFlags, m.compressFlags);
        MSG_RECORD rec{};
        ASSERT_TRUE(ReadMessageBody(m.body.data(), uint32_t(m.body.size()), rec));
        CByteBuffer out;
        EXPECT_EQ(EncodeMessage(rec, codec, out, kMaxFragment), CountChunks(m.chunks));
        FreeMessageData(&rec);
        // Deflate's exact output belongs to a zlib release; the decode below does not.
        if (m.compressFlags == 0 || g.zlibVersion == zlibVersion()) {
            EXPECT_EQ(Held(out), m.chunks);
        }

        MSG_HEAD head;
        MSG_RECORD back;
        ASSERT_TRUE(Decode(Reassembled(m.chunks), head, back));
        EXPECT_EQ(head.socket, 3);
        EXPECT_EQ(head.messageId, 42);
        EXPECT_EQ(head.replyWanted, 1);
        EXPECT_EQ(head.socketId, 7);
        // The leading fields lie in the record as they do in the body, so one compare covers them.
        // The length and the data behind the pointer are checked separately.
        EXPECT_EQ(0, std::memcmp(&back, m.body.data(), kMsgRecordHeadSize));
        ASSERT_EQ(size_t(back.length), m.body.size() - kMsgBodyPrefixSize);
        if (back.length) {
            EXPECT_EQ(0, std::memcmp(back.data, m.body.data() + kMsgBodyPrefixSize, size_t(back.length)));
        }
        FreeMessageData(&back);
    }
    // Guards against a test that passes by skipping: bodies below the head size are passed over,
    // so enough full records must remain.
    EXPECT_GE(records, 9);
}

// A request without data: compress stage 48 bytes, cipher text 64 of which the cipher
// makes 48, cipher stage 84 in one chunk; the unproduced block is zeros.
TEST(PacketCodec, RequestWithoutDataSizes) {
    CPacketCodec codec(kKey.data(), 128, QEL_TRANSFORM_AES, 0);
    MSG_RECORD rec{};
    rec.code = 201001;
    CByteBuffer out;
    // The sizes add up from the inside: 20 + 28 = 48 for the compress stage, 48 / 16 * 16 + 16 =
    // 64 for the cipher text, and 20 + 64 = 84 for the chunk.
    ASSERT_EQ(EncodeMessage(rec, codec, out, kMaxFragment), 1);
    const Bytes list = Held(out);
    ASSERT_EQ(ChunkLengths(list), (std::vector<uint32_t>{84}));
    uint32_t stored;
    // Skips the chunk length, 4 bytes, and the first four fields of the cipher prefix, 16 bytes,
    // to reach the stored length.
    std::memcpy(&stored, &list[4 + 16], 4);
    EXPECT_EQ(stored, 64u);
    // The 16 bytes start after the 20-byte prefix and 48 bytes of real cipher text, which is 68
    // into the chunk.
    EXPECT_EQ(Bytes(list.begin() + 4 + 68, list.end()), Bytes(16, 0));
    MSG_HEAD head;
    MSG_RECORD back;
    ASSERT_TRUE(Decode(Reassembled(list), head, back));
    EXPECT_EQ(back.code, 201001);
    EXPECT_EQ(back.length, 0);
    EXPECT_EQ(back.data, nullptr);
}

// A record that compresses goes out deflated (the compress header says so) and
// smaller, and comes back whole, across several 32 KB deflate pieces too.
TEST(PacketCodec, CompressStageRoundTrip) {
    for (uint32_t n : {3000u, 100000u}) {
        SCOPED_TRACE(n);
        CPacketCodec codec(kKey.data(), 128, 0, QEL_TRANSFORM_ZLIB);
        Bytes text;
        // The letters move up by one every 4096 bytes, so the text compresses well but its parts
        // differ. Deflate pieces that were swapped or repeated would not compare equal.
        for (uint32_t i = 0; i < n; ++i)
            text.push_back(uint8_t("abcabd"[i % 6] + (i >> 12)));
        MSG_RECORD rec{};
        rec.code = 211030;
        ASSERT_TRUE(SetMessageData(&rec, text.data(), int32_t(n)));
        CByteBuffer out;
        ASSERT_GT(EncodeMessage(rec, codec, out, kMaxFragment), 0);
        FreeMessageData(&rec);
        // The stage headers are read from the joined bytes, because chunk lengths in between would
        // shift the offsets.
        const Bytes stages = Joined(Held(out));
        ASSERT_GE(stages.size(), 2 * kStagePrefixSize);
        int32_t cipher, compress;
        std::memcpy(&cipher, &stages[0], 4);
        // The compress header follows the cipher header, because the cipher stage is the outer one
        // and here passes its content through.
        std::memcpy(&compress, &stages[kStagePrefixSize], 4);
        EXPECT_EQ(cipher, 0);
        EXPECT_EQ(compress, QEL_TRANSFORM_ZLIB);
        EXPECT_LT(stages.size(), text.size());
        MSG_HEAD head;
        MSG_RECORD back;
        ASSERT_TRUE(Decode(Reassembled(Held(out)), head, back));
        EXPECT_EQ(back.code, 211030);
        ASSERT_EQ(back.length, int32_t(n));
        EXPECT_EQ(Bytes(back.data, back.data + n), text);
        FreeMessageData(&back);
    }
}

// The inflate side takes a stream that was finished too (Z_STREAM_END is success), and
// the configured flags play no part in decoding: the headers decide.
TEST(PacketCodec, DecodeFollowsTheHeaders) {
    Bytes body = Body(211040, Bytes(500, 'x'), 500);
    for (bool finish : {false, true}) {
        Bytes z = Deflated(body, finish);
        // The inner stage holds the deflated body and names both sizes, 528 bytes before
        // compression and z.size() after it. The outer one is a stored cipher stage.
        Bytes wire = Stored(Stage(QEL_TRANSFORM_ZLIB, int32_t(body.size()), uint32_t(z.size()), z));
        MSG_HEAD head;
        MSG_RECORD rec;
        ASSERT_TRUE(Decode(Reassembled(Chunks(wire)), head, rec, /*cipherFlags=*/0)) << finish;
        EXPECT_EQ(rec.code, 211040);
        EXPECT_EQ(rec.length, 500);
        FreeMessageData(&rec);
    }
    // A stored cipher header passes the rest through without looking at its stored length.
    Bytes wire = Stage(0, 0, 12345, Stored(body));
    MSG_HEAD head;
    MSG_RECORD rec;
    ASSERT_TRUE(Decode(Reassembled(Chunks(wire)), head, rec));
    EXPECT_EQ(rec.length, 500);
    FreeMessageData(&rec);
}

// The encoder writes the stages straight into the chunk list and the decoder reads them
// from the chunks in place: records around the block and chunk edges, small chunk sizes
// that cut blocks into several chunks, every stage combination, come back whole, and
// the decoder takes any cutting of the same bytes. The chunks are full but the last.
TEST(PacketCodec, RoundTripsAtTheEdges) {
    struct Setting {
        int32_t cipher, compress;
    } settings[] = {{QEL_TRANSFORM_AES, 0}, {0, 0}, {QEL_TRANSFORM_AES, QEL_TRANSFORM_ZLIB}, {0, QEL_TRANSFORM_ZLIB}};
    // A fixed seed makes the data and the random cuts the same on each run.
    std::mt19937 rng(5);
    for (const auto& s : settings) {
        // One codec serves all sizes of a setting, so nothing may carry over from one message to
        // the next.
        CPacketCodec codec(kKey.data(), 128, s.cipher, s.compress);
        // Around 3920 the AES output crosses a chunk edge. With 3919 bytes the compress stage is
        // 3967, the cipher text 3968 and the cipher stage 3988, which fits one chunk of 4000. With
        // 3920 they are 3968, 3984 and 4004, which needs two.
        for (uint32_t max : {kMaxFragment, 7u, 16u, 33u})
            for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 3919u, 3920u, 3921u, 3935u, 3936u, 3937u,
                               7999u, 8000u, 8001u, 40000u}) {
                SCOPED_TRACE(testing::Message() << s.cipher << "/" << s.compress << " max " << max << " n " << n);
                // Leaves out only the 40000-byte record for the small chunk sizes, where it would
                // make thousands of chunks.
                if (max < 100 && n > 8001) continue;
                Bytes data(n);
                // With compression on, the bytes come from a few letters so that deflate has
                // something to gain; otherwise they are fully random.
                for (auto& b : data)
                    b = uint8_t(s.compress ? "abcab"[rng() % 5] : rng());
                MSG_RECORD rec{};
                rec.code = 221080 + int32_t(n);
                rec.reserved2[1] = 77;
                ASSERT_TRUE(SetMessageData(&rec, data.data(), int32_t(n)));

                CByteBuffer got;
                const int count = EncodeMessage(rec, codec, got, max);
                ASSERT_GT(count, 0);
                const std::vector<uint32_t> lens = ChunkLengths(Held(got));
                ASSERT_EQ(lens.size(), size_t(count));
                for (size_t k = 0; k + 1 < lens.size(); ++k)
                    ASSERT_EQ(lens[k], max) << k;
                ASSERT_GE(lens.back(), 1u);
                ASSERT_LE(lens.back(), max);

                // Back through the decoder, as cut by us and as cut by another sender.
                const Bytes joined = Joined(Held(got));
                Bytes recut;
                for (size_t off = 0; off < joined.size();) {
                    // The remainder runs from 0 to max, so some chunks are empty. The decoder must
                    // accept those, and the loop goes on until the rest is used up.
                    size_t piece = std::min<size_t>(joined.size() - off, rng() % (max + 1));
                    Le32(recut, uint32_t(piece));
                    recut.insert(recut.end(), joined.begin() + long(off), joined.begin() + long(off + piece));
                    off += piece;
                }
                for (const Bytes& list : {Held(got), recut}) {
                    MSG_HEAD head;
                    MSG_RECORD back;
                    std::unique_ptr<uint8_t[]> tight(new uint8_t[kMsgHeadSize + list.size()]);
                    Bytes wire = Reassembled(list);
                    std::memcpy(tight.get(), wire.data(), wire.size());
                    // Called directly and not through Decode, which is tied to kMaxFragment and
                    // would not apply the small chunk maximum of this round.
                    ASSERT_TRUE(DecodeMessage(tight.get(), uint32_t(wire.size()), head, back, codec, max));
                    EXPECT_EQ(back.code, rec.code);
                    EXPECT_EQ(back.reserved2[1], 77);
                    ASSERT_EQ(back.length, int32_t(n));
                    if (n) {
                        EXPECT_EQ(Bytes(back.data, back.data + n), data);
                    }
                    FreeMessageData(&back);
                }
                FreeMessageData(&rec);
            }
    }
}

// Stored stages (68 bytes around the data): the list is cut at the maximum.
TEST(Chunks, SplitAtTheMaximum) {
    // 7932 + 68 = 8000 fills two chunks exactly, and no empty third one may follow. One byte more
    // gives a last chunk of 1.
    struct Case {
        uint32_t dataSize;
        std::vector<uint32_t> pieces;
    } cases[] = {{7932, {4000, 4000}}, {7933, {4000, 4000, 1}}, {3932, {4000}}, {0, {68}}};
    CPacketCodec codec(kKey.data(), 128, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSize);
        Bytes data(c.dataSize);
        // The pattern repeats every 251 bytes, which does not divide 4000, so data bytes one chunk
        // apart differ and a repeated chunk is noticed.
        for (uint32_t i = 0; i < c.dataSize; ++i)
            data[i] = uint8_t(i % 251);
        MSG_RECORD rec{};
        ASSERT_TRUE(SetMessageData(&rec, data.data(), int32_t(data.size())));
        CByteBuffer out;
        EXPECT_EQ(EncodeMessage(rec, codec, out, 4000), int(c.pieces.size()));
        EXPECT_EQ(ChunkLengths(Held(out)), c.pieces);
        // The expected bytes come from the hand builders alone, so this checks the layout itself
        // and not just that the encoder and decoder agree.
        EXPECT_EQ(Joined(Held(out)), Stored(Stored(Body(0, data, int32_t(data.size())))));
        // A maximum of 0 could never use up the data, so the encoder refuses it and reports no
        // chunks.
        EXPECT_EQ(EncodeMessage(rec, codec, out, 0), 0);
        FreeMessageData(&rec);
    }
}

TEST(Chunks, JoinRefusesBadLengthsAndLogsThem) {
    struct Case {
        const char* name;
        Bytes list;
        const char* logged; // expected log line, or nullptr
        bool decodes;
    };
    // Makes one chunk that claims n bytes but carries only those present; the two may differ.
    auto withLen = [](int32_t n, size_t present) {
        Bytes b(4 + present, 0x5A);
        Bytes len;
        Le32(len, uint32_t(n));
        std::copy(len.begin(), len.end(), b.begin());
        return b;
    };
    const Bytes good = Chunks(Stored(Stored(Body(10, Bytes(4001, 3), 4001))));
    // 4001 data bytes plus 68 make 4069, cut into 4000 and 69.
    ASSERT_EQ(CountChunks(good), 2);
    Bytes withTail = good;
    // Read as a chunk length these bytes would be 0x04030201, far above the maximum. That the
    // message decodes and the log stays quiet shows they are not taken for one.
    withTail.insert(withTail.end(), {1, 2, 3, 4});
    Case cases[] = {
        {"above max", withLen(4001, 4001), "packet length error! len = 4001", false},
        {"negative", withLen(-1, 10), "packet decompose error! len = -1", false},
        {"past the end", withLen(100, 99), "packet decompose error! len = 100", false},
        {"second past the end",
         [&] {
             // The first chunk is in order, and the second claims 50 bytes with 3 present. One bad
             // chunk fails the whole message, not just its own part.
             Bytes b = Chunks(Bytes(10, 1));
             Bytes t = withLen(50, 3);
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }(),
         "packet decompose error! len = 50", false},
        {"only a length", withLen(0, 0), nullptr, false},
        {"three bytes", Bytes{1, 0, 0}, nullptr, false},
        {"trailing four bytes ignored", withTail, nullptr, true},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so an entry logged by an earlier one cannot satisfy or spoil
        // this search.
        LogCapture log;
        MSG_HEAD head;
        MSG_RECORD rec;
        EXPECT_EQ(Decode(Reassembled(c.list), head, rec, 0), c.decodes) << c.name;
        if (c.decodes) {
            EXPECT_EQ(rec.length, 4001) << c.name;
        }
        // Also runs after a refusal, although the test never set the record. That relies on the
        // decoder clearing the data pointer when it fails.
        FreeMessageData(&rec);
        if (c.logged)
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << ": " << log.Text();
        else
            EXPECT_EQ(log.Text().find("packet"), std::string::npos) << c.name;
    }
}

// Inputs the decoder must refuse: each returns failure, leaves the record without data,
// and (under ASan) reads nothing past its exactly-sized block.
TEST(PacketCodec, DecoderRefusalTable) {
    LogCapture log; // the join's entries go to a temporary folder
    CAes aes;
    aes.SetKey(kKey.data(), 128);
    // Builds a correct cipher stage around any plain bytes, so that a case can place its error
    // further in. For the good message the plain bytes are 20 + 36 = 56 and the cipher text is 64.
    auto enciphered = [&](const Bytes& plain) {
        uint32_t n = CAes::EcbOutputLength(uint32_t(plain.size()));
        Bytes text(n, 0);
        aes.EncryptEcb(plain.data(), uint32_t(plain.size()), text.data(), &n);
        return Stage(QEL_TRANSFORM_AES, int32_t(plain.size()), n, text);
    };
    const Bytes good = Body(10, Bytes(8, 'a'), 8);
    // Zeros shrink to very little, so a small input unpacks to 4096 bytes more than the cap
    // allows.
    Bytes bomb = Deflated(Bytes(kMaxInflatedSize + 4096, 0), false);
    // A good sync-flushed piece followed by a corrupt block fails as a whole instead
    // of handing up the good piece's output as a success.
    Bytes corrupt = Deflated(Body(10, Bytes(1000, 'q'), 1000), false);
    corrupt.insert(corrupt.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    // A stream cut short yields less than its record, never more.
    Bytes cut = Deflated(Body(10, Bytes(1000, 'q'), 1000), false);
    cut.resize(cut.size() / 2);

    // The input lengths 36 and 1028 are the 28-byte body head plus 8 or 1000 data bytes. They are
    // right for their bodies, so such a case fails for the reason in its name and not for a wrong
    // size.
    struct Case {
        const char* name;
        Bytes input; // the whole reassembled message
    } cases[] = {
        {"empty", {}},
        {"short head", Bytes(23, 0)},
        {"head only", Reassembled({})},
        {"chunk above max", Reassembled(Chunks(Bytes(4001, 0), 4001))},
        {"chunk past the end",
         [] {
             Bytes b = Reassembled(Chunks(Bytes(64, 0)));
             b.pop_back();
             return b;
         }()},
        {"cipher prefix cut", Reassembled(Chunks(Bytes(19, 0)))},
        {"cipher negative input length", Reassembled(Chunks(Stage(QEL_TRANSFORM_AES, -5, 32, Bytes(32, 0))))},
        {"cipher input beyond text", Reassembled(Chunks(Stage(QEL_TRANSFORM_AES, 33, 32, Bytes(32, 0))))},
        {"cipher stored length mismatch",
         Reassembled(Chunks(Stage(QEL_TRANSFORM_AES, 16, 48, Bytes(32, 0))))},
        {"cipher text not whole blocks", Reassembled(Chunks(Stage(QEL_TRANSFORM_AES, 10, 20, Bytes(20, 0))))},
        {"cipher unknown method", Reassembled(Chunks(Stage(0x200, 16, 32, Bytes(32, 0))))},
        {"cipher direction bits stored", Reassembled(Chunks(Stage(0x101, 16, 32, Bytes(32, 0))))},
        {"compress prefix cut", Reassembled(Chunks(Stored(Bytes(19, 0))))},
        {"compress unknown method", Reassembled(Chunks(Stored(Stage(0x800, 28, 28, Bytes(28, 0)))))},
        {"compress stored length mismatch",
         Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 36, 99, Deflated(good, false)))))},
        {"compress garbage", Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 36, 40, Bytes(40, 0xFF)))))},
        {"compress empty result", Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 36, 0, {}))))},
        {"compress corrupt after a good piece",
         Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 1028, uint32_t(corrupt.size()), corrupt))))},
        {"compress cut short", Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 1028, uint32_t(cut.size()), cut))))},
        {"compress above the cap",
         Reassembled(Chunks(Stored(Stage(QEL_TRANSFORM_ZLIB, 0, uint32_t(bomb.size()), bomb))))},
        {"body shorter than its head", Reassembled(Chunks(enciphered(Stored(Bytes(27, 0)))))},
        {"body negative length", Reassembled(Chunks(enciphered(Stored(Body(10, {}, -1)))))},
        {"body length beyond the bytes", Reassembled(Chunks(enciphered(Stored(Body(10, Bytes(8, 'a'), 9)))))},
        {"body length near 2^31", Reassembled(Chunks(enciphered(Stored(Body(10, {}, 0x7FFFFFF0)))))},
    };
    // The well-formed message the cases are variations of decodes.
    {
        MSG_HEAD head;
        MSG_RECORD rec;
        // Without this the refusals would prove little, since a wrong key or a mistake in the
        // builders would make the cases fail too.
        ASSERT_TRUE(Decode(Reassembled(Chunks(enciphered(Stored(good)))), head, rec));
        EXPECT_EQ(rec.length, 8);
        FreeMessageData(&rec);
    }
    for (const auto& c : cases) {
        MSG_HEAD head;
        MSG_RECORD rec;
        // The fill makes a forgotten reset visible: the null pointer and the zero length must be
        // written by the decoder.
        std::memset(&rec, 0x33, sizeof rec);
        EXPECT_FALSE(Decode(c.input, head, rec)) << c.name;
        EXPECT_EQ(rec.data, nullptr) << c.name;
        EXPECT_EQ(rec.length, 0) << c.name;
        // The delivery head carries 42 wherever it is complete, so 0 shows that a refusal clears
        // the head as well as the record.
        EXPECT_EQ(head.messageId, 0) << c.name;
    }
}

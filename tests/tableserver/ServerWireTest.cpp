// A push to many connections is enciphered once and framed per connection: each connection must get exactly
// the bytes a message built for it alone would give, fragments included.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>

#include "tools/peer/ServerWire.h"
#include "support/DefaultKeys.h"

namespace {

PeerBytes Joined(const std::vector<PeerBytes>& frames) {
    PeerBytes out;
    for (const PeerBytes& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

TEST(ServerWire, ChunksEncodedOnceFrameAsEachConnectionsOwnMessage) {
    const auto key = DefaultPacketKey();
    // Sizes around the fragment bound (the cipher pads and prefixes the body, so the first fragmenting size
    // lies below it), an empty body and a many-fragment one.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4336}, size_t{3940}, size_t{3980}, size_t{4000},
                        size_t{4001}, size_t{8000}, size_t{20000}}) {
        PeerBytes body(size);
        for (size_t i = 0; i < size; ++i)
            body[i] = static_cast<uint8_t>(i * 7 + 3);
        CPacketCodec shared(key.data(), 128, QEL_TRANSFORM_AES, 0);
        CByteBuffer chunks;
        ASSERT_TRUE(EncodeServerChunks(shared, 211170, body.data(), body.size(), kMaxFragment, chunks));
        // Three connections at different points of their frame counters and message ids.
        for (int32_t start : {0, 17, 100000}) {
            CPacketCodec own(key.data(), 128, QEL_TRANSFORM_AES, 0);
            int32_t serialOld = start, serialNew = start;
            const std::vector<PeerBytes> frames =
                BuildServerFrames(own, serialOld, QEL_FRAME_MESSAGE, start + 5, 0, 211170, body.data(),
                                  body.size(), kMaxFragment, true);
            if (size >= 8000) {
                EXPECT_GT(frames.size(), 1u) << "size " << size;
            }
            const PeerBytes want = Joined(frames);
            PeerBytes got;
            AppendServerFrames(chunks, serialNew, QEL_FRAME_MESSAGE, start + 5, 0, true, got);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(got, want) << "size " << size << " serial " << start;
            EXPECT_EQ(serialNew, serialOld) << "size " << size;
        }
    }
}

// A connection that sent one large message and then idles keeps no more allocated than a small one does.
TEST(ServerWire, AStreamGivesBackWhatALargeMessageTook) {
    const auto key = DefaultPacketKey();
    CServerStream stream(key.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, false);
    CPacketCodec client(key.data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    int32_t id = 0;
    for (size_t size : {size_t{200000}, size_t{100}}) {
        const PeerBytes body(size, 0x5a);
        const PeerBytes wire = Joined(BuildServerFrames(client, serial, QEL_FRAME_MESSAGE, ++id, 0, 211170,
                                                        body.data(), body.size(), kMaxFragment, true));
        std::vector<PeerMessage> messages;
        // In reads of a socket's size, as the server gets them.
        for (size_t at = 0; at < wire.size(); at += 65536)
            ASSERT_EQ(stream.Feed(wire.data() + at, std::min<size_t>(65536, wire.size() - at), messages),
                      CServerStream::Status::Ok);
        ASSERT_EQ(messages.size(), 1u) << "size " << size;
        EXPECT_EQ(messages[0].data, body);
        EXPECT_FALSE(stream.Pending());
        EXPECT_LE(stream.Capacity(), CServerStream::kKeptCapacity) << "after a message of " << size;
    }
}

// A frame's header field rewritten (frames built without CRC, so the change stands).
void SetHeaderField(PeerBytes& frame, size_t offset, int32_t value) {
    std::memcpy(frame.data() + 4 + offset, &value, sizeof value);
}

std::vector<PeerBytes> LargeMessage(const std::array<uint8_t, 16>& key, int32_t id, bool crc) {
    CPacketCodec client(key.data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    const PeerBytes body(200000, 0x5a);
    return BuildServerFrames(client, serial, QEL_FRAME_MESSAGE, id, 0, 211170, body.data(), body.size(),
                             kMaxFragment, crc);
}

// A large message that ends badly is as gone as one that ends well: nothing counts it any more (not Held, not
// Pending), so the block its reassembly grew must be given back too, or every connection could keep one.
TEST(ServerWire, AStreamGivesBackWhatABadMessageTook) {
    const auto key = DefaultPacketKey();
    struct Case {
        const char* name;
        std::function<PeerBytes()> wire;
    };
    const Case cases[] = {
        {"a fragment out of order",
         [&] {
             std::vector<PeerBytes> frames = LargeMessage(key, 1, true);
             frames.erase(frames.begin() + 30);
             frames.resize(31);
             return Joined(frames);
         }},
        {"a message that does not decode",
         [&] {
             // Enciphered with another key: the frames are sound, the body is not.
             std::array<uint8_t, 16> other = key;
             other[0] ^= 0xff;
             return Joined(LargeMessage(other, 1, true));
         }},
        {"a message longer than reassembly takes",
         [&] {
             // The fragments of one message run on past the reassembly bound, numbered in order.
             std::vector<PeerBytes> frames = LargeMessage(key, 1, false);
             frames.pop_back();
             const size_t n = frames.size();
             for (size_t i = 1; i < n; ++i)
                 frames.push_back(frames[i]);
             for (size_t i = 0; i < frames.size(); ++i)
                 SetHeaderField(frames[i], offsetof(FRAME_HEADER, fragment), static_cast<int32_t>(i + 1));
             EXPECT_GT(frames.size() * kMaxFragment, size_t{kMaxReassembledSize});
             return Joined(frames);
         }},
    };
    for (const Case& c : cases) {
        CServerStream stream(key.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, false);
        const PeerBytes wire = c.wire();
        std::vector<PeerMessage> messages;
        for (size_t at = 0; at < wire.size(); at += 65536)
            ASSERT_EQ(stream.Feed(wire.data() + at, std::min<size_t>(65536, wire.size() - at), messages),
                      CServerStream::Status::Ok)
                << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
        EXPECT_GE(stream.BadFrames(), 1) << c.name;
        EXPECT_FALSE(stream.Pending()) << c.name;
        EXPECT_EQ(stream.Held(), 0u) << c.name;
        EXPECT_LE(stream.Capacity(), CServerStream::kKeptCapacity) << c.name;
    }
}

// A first fragment in the middle of a message starts a new one; the new one holds only its own bytes.
TEST(ServerWire, AMessageRestartedMidwayHoldsOnlyTheNewOne) {
    const auto key = DefaultPacketKey();
    CServerStream stream(key.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, false);
    std::vector<PeerBytes> first = LargeMessage(key, 1, true);
    first.resize(40);
    CPacketCodec client(key.data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    const PeerBytes body(6000, 0x33);
    const std::vector<PeerBytes> second = BuildServerFrames(client, serial, QEL_FRAME_MESSAGE, 2, 0, 211170,
                                                            body.data(), body.size(), kMaxFragment, true);
    ASSERT_EQ(second.size(), 2u);
    first.push_back(second[0]);
    const PeerBytes wire = Joined(first);
    std::vector<PeerMessage> messages;
    ASSERT_EQ(stream.Feed(wire.data(), wire.size(), messages), CServerStream::Status::Ok);
    EXPECT_TRUE(stream.Pending());
    EXPECT_LE(stream.Capacity(), CServerStream::kKeptCapacity);
    ASSERT_EQ(stream.Feed(second[1].data(), second[1].size(), messages), CServerStream::Status::Ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].data, body);
    EXPECT_EQ(stream.BadFrames(), 0);
}

// A large read of many small requests that stops inside a frame keeps that frame's part, not the read's
// block.
TEST(ServerWire, AReadEndingInPartOfAFrameKeepsOnlyThatPart) {
    const auto key = DefaultPacketKey();
    CServerStream stream(key.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, false);
    CPacketCodec client(key.data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    const PeerBytes small(300, 0x11);
    const PeerBytes large(3400, 0x22);
    PeerBytes wire;
    for (int32_t id = 1; id <= 150; ++id) {
        const PeerBytes frames = Joined(BuildServerFrames(client, serial, QEL_FRAME_MESSAGE, id, 0, 211170,
                                                          small.data(), small.size(), kMaxFragment, true));
        wire.insert(wire.end(), frames.begin(), frames.end());
    }
    const std::vector<PeerBytes> last = BuildServerFrames(client, serial, QEL_FRAME_MESSAGE, 151, 0, 211170,
                                                          large.data(), large.size(), kMaxFragment, true);
    ASSERT_EQ(last.size(), 1u);
    const size_t cut = 3000;
    ASSERT_LT(cut, last[0].size());
    wire.insert(wire.end(), last[0].begin(), last[0].begin() + cut);
    ASSERT_GT(wire.size(), 32768u);
    std::vector<PeerMessage> messages;
    ASSERT_EQ(stream.Feed(wire.data(), wire.size(), messages), CServerStream::Status::Ok);
    EXPECT_EQ(messages.size(), 150u);
    EXPECT_TRUE(stream.Pending());
    EXPECT_EQ(stream.Held(), cut);
    EXPECT_LE(stream.Capacity(), CServerStream::kKeptCapacity);
    ASSERT_EQ(stream.Feed(last[0].data() + cut, last[0].size() - cut, messages), CServerStream::Status::Ok);
    ASSERT_EQ(messages.size(), 151u);
    EXPECT_EQ(messages.back().data, large);
}

} // namespace

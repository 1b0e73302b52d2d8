// A push to many connections is enciphered once and framed per connection: each connection must get exactly
// the bytes a message built for it alone would give, fragments included.
#include <gtest/gtest.h>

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

} // namespace

// Compressed messages that inflate past the size cap are reported as a broken
// stream, never dropped in silence: a push over the cap is the error notice, a
// reply over the cap ends its waiting request at once.

#include <chrono>
#include <future>

#include "TransportFixture.h"

namespace {

// A record's body is its 28-byte prefix and its data: the largest data that fits.
constexpr size_t kLargestData = kMaxInflatedSize - kMsgBodyPrefixSize;

TEST(SizeCapTest, CompressedMessagesAtAndPastTheInflateCap) {
    struct Row {
        const char* name;
        bool reply; // else a push
        size_t data;
        bool fits;
    } rows[] = {
        {"push at the cap", false, kLargestData, true},
        {"push one byte past the cap", false, kLargestData + 1, false},
        {"reply at the cap", true, kLargestData, true},
        {"reply one byte past the cap", true, kLargestData + 1, false},
        // Far beyond any record of the game, yet only a few KB on the wire.
        {"push of 1 MiB", false, 1u << 20, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPeerServer server(kTestKey, 128, QEL_TRANSFORM_AES, QEL_TRANSFORM_ZLIB);
        server.SetHandler([&row](CPeerConnection&, const PeerMessage& m) -> std::optional<PeerReply> {
            if (m.code == 500) return PeerReply{10, PeerBytes(row.data, 0)};
            return std::nullopt;
        });
        ASSERT_TRUE(server.Start());
        CInbox inbox;
        CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, inbox.Poster(), 0, kQelGreeting,
                                   kQelGreetingLength, 10000));
        auto c = server.WaitConnection(10s);
        ASSERT_TRUE(c);

        if (row.reply) {
            const auto start = std::chrono::steady_clock::now();
            MSG_RECORD request = Request(500, {});
            MSG_RECORD reply{};
            bool timedOut = false;
            const bool ok = client.SendRequest(Head(true), request, reply, timedOut, 60000);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            EXPECT_EQ(ok, row.fits);
            if (ok) {
                EXPECT_EQ(reply.length, static_cast<int32_t>(row.data));
            }
            FreeMessageData(&reply);
            EXPECT_EQ(timedOut, !row.fits);
            EXPECT_LT(ms.count(), 20000); // never the 60 s of its time-out
        } else {
            ASSERT_TRUE(c->Push(210100, PeerBytes(row.data, 0)));
        }
        if (row.fits) {
            ASSERT_TRUE(c->Push(210101, {})); // marks the end of what comes
        }

        auto first = inbox.Next();
        ASSERT_TRUE(first);
        if (row.fits) {
            if (!row.reply) {
                EXPECT_EQ(first->record.code, 210100);
                EXPECT_EQ(first->record.length, static_cast<int32_t>(row.data));
                first = inbox.Next();
                ASSERT_TRUE(first);
            }
            EXPECT_EQ(first->record.code, 210101);
        } else {
            EXPECT_TRUE(CInbox::IsNotice(*first, QEL_NOTICE_ERROR));
        }
        EXPECT_EQ(client.StreamBroken(), !row.fits);
        client.Close(); // joins the worker: nothing more can be posted
        EXPECT_EQ(inbox.Pending(), 0u);
    }
}

} // namespace

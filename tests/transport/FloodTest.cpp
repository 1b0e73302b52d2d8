// A server that floods the client with pushes: while a request waits, the pushes
// the receiver has not handled yet stay within the connection's budget, and
// Close does not wait for the flood to be decoded.

#include <chrono>
#include <future>
#include <thread>

#include "TransportFixture.h"

namespace {

// One push's frames, repeated: each copy is taken as a new message (a push's id
// is not compared with the one before).
PeerBytes Repeated(CPeerConnection& c, const PeerBytes& data, int copies) {
    PeerBytes one;
    for (auto& f : c.BuildFrames(QEL_FRAME_MESSAGE, c.NextMessageId(), 0, 210100, data))
        one.insert(one.end(), f.begin(), f.end());
    PeerBytes all;
    all.reserve(one.size() * static_cast<size_t>(copies));
    for (int i = 0; i < copies; ++i)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST(FloodTest, PushesPastTheBudgetBreakTheStreamAndEndTheWaitingRequest) {
    struct Row {
        const char* name;
        int32_t compress; // the server's compress stage
        size_t data;      // bytes of each push
        int copies;
    } rows[] = {
        {"count: many empty pushes", 0, 0, static_cast<int>(CDeliveryBudget::kMaxCount) + 50},
        // Each inflates to 200 KiB from a few hundred bytes on the wire.
        {"bytes: compressed pushes", QEL_TRANSFORM_ZLIB, 200u << 10, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPeerServer server(kTestKey, 128, QEL_TRANSFORM_AES, row.compress);
        ASSERT_TRUE(server.Start());
        CInbox inbox; // holds every push, as a UI thread blocked in a request does
        CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, inbox.Poster(), 0, kQelGreeting,
                                   kQelGreetingLength, 10000));
        auto c = server.WaitConnection(10s);
        ASSERT_TRUE(c);
        const PeerBytes flood = Repeated(*c, PeerBytes(row.data, 0), row.copies);

        const auto start = std::chrono::steady_clock::now();
        auto request = std::async(std::launch::async, [&] {
            MSG_RECORD r = Request(500, {}); // never answered
            MSG_RECORD reply{};
            bool timedOut = false;
            const bool ok = client.SendRequest(Head(true), r, reply, timedOut, 60000);
            FreeMessageData(&reply);
            return std::make_pair(ok, timedOut);
        });
        ASSERT_TRUE(c->WaitMessage(10s));
        std::thread sender([&] { c->SendBytes(flood); });

        const bool ended = request.wait_for(30s) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the request waited out its time-out";
        if (ended) {
            auto [ok, timedOut] = request.get();
            EXPECT_FALSE(ok);
            EXPECT_TRUE(timedOut);
            EXPECT_LT(MsSince(start), 30000);
        }
        EXPECT_TRUE(client.StreamBroken());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_LE(client.GetQueuedCount(), CDeliveryBudget::kMaxCount);
        EXPECT_LE(client.GetQueuedBytes(), CDeliveryBudget::kMaxBytes);
        // The budget was used up, not a little of it.
        EXPECT_TRUE(client.GetQueuedCount() == CDeliveryBudget::kMaxCount ||
                    client.GetQueuedBytes() + CDeliveryBudget::kOverhead + row.data > CDeliveryBudget::kMaxBytes);

        // What the receiver holds: the pushes that fit, then one error notice.
        const uint32_t queued = client.GetQueuedCount();
        size_t pushes = 0, errors = 0, others = 0;
        while (auto m = inbox.Next(0ms)) {
            if (CInbox::IsNotice(*m, QEL_NOTICE_ERROR))
                ++errors;
            else if (m->record.code == 210100 && m->record.length == static_cast<int32_t>(row.data))
                ++pushes;
            else
                ++others;
        }
        EXPECT_EQ(pushes, queued);
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(others, 0u);
        // Every push gave its charge back as it was freed.
        EXPECT_EQ(client.GetQueuedCount(), 0u);
        EXPECT_EQ(client.GetQueuedBytes(), 0u);

        c->Close(); // ends a send still blocked on the client's closed read side
        sender.join();
        client.Close();
    }
}

TEST(FloodTest, CloseDuringAFloodReturnsBetweenMessages) {
    // A receiver far slower than the flood: Close must not wait for what has
    // already been read to be delivered, only for the message in hand.
    CPeerServer server(kTestKey, 128);
    ASSERT_TRUE(server.Start());
    std::atomic<int> posted{0};
    QelSocketPoster slow = [&](uint32_t, std::unique_ptr<QelSocketMessage>) {
        ++posted;
        std::this_thread::sleep_for(200ms);
        return true;
    };
    CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, slow, 0, kQelGreeting, kQelGreetingLength, 10000));
    auto c = server.WaitConnection(10s);
    ASSERT_TRUE(c);
    // Small frames: one 4096-byte read holds some dozens of them.
    const PeerBytes flood = Repeated(*c, {}, 400);
    std::thread sender([&] { c->SendBytes(flood); });
    for (int i = 0; i < 1000 && posted.load() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(posted.load(), 2);

    const auto start = std::chrono::steady_clock::now();
    auto closing = std::async(std::launch::async, [&] { client.Close(); });
    EXPECT_EQ(closing.wait_for(3s), std::future_status::ready);
    closing.wait();
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_LT(posted.load(), 40); // the rest of the read was left undelivered
    EXPECT_EQ(client.GetSocketId(), 0);
    c->Close();
    sender.join();
}

} // namespace

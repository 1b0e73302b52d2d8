// A request waiting for its reply reads the socket itself: what the server sends
// meanwhile must come out as it would from the worker, in order, and the worker
// must read again once the request is done.

#include <thread>

#include "tests/transport/TransportFixture.h"

namespace {

std::vector<int32_t> Codes(CInbox& inbox, size_t n) {
    std::vector<int32_t> codes;
    for (size_t i = 0; i < n; ++i)
        if (auto m = inbox.Next()) codes.push_back(m->record.code);
    return codes;
}

TEST_F(TransportTest, PushesSentBeforeTheReplyAreHandedOnBeforeTheRequestReturns) {
    struct Case {
        const char* name;
        // A push of several fragments is still being read as the reply comes.
        size_t pushBytes;
        // Between the pushes and before the reply: the reader sleeps in between.
        std::chrono::milliseconds gap;
    };
    const Case cases[] = {
        {"back to back", 16, 0ms},
        {"a large push right before the reply", 100000, 0ms},
        {"apart in time", 16, 40ms},
    };
    int32_t base = 210200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetHandler([&](CPeerConnection& conn, const PeerMessage& m) -> std::optional<PeerReply> {
            for (int32_t i = 0; i < 3; ++i) {
                conn.Push(base + i, Bytes(c.pushBytes, static_cast<uint8_t>(i)));
                std::this_thread::sleep_for(c.gap);
            }
            return PeerReply{m.code + 1, m.data};
        });
        PeerBytes got;
        EXPECT_EQ(Ask(1000, Bytes(12), &got), 1001);
        EXPECT_EQ(got, Bytes(12));
        // Posted already, in the server's order, ahead of the reply's return.
        EXPECT_EQ(inbox_.Pending(), 3u);
        auto first = inbox_.Next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->record.code, base);
        EXPECT_EQ(PeerBytes(first->record.data, first->record.data + first->record.length),
                  Bytes(c.pushBytes, 0));
        EXPECT_EQ(Codes(inbox_, 2), (std::vector<int32_t>{base + 1, base + 2}));
        // With no request waiting, the worker reads again.
        ASSERT_TRUE(connection_->Push(base + 50, {}));
        auto later = inbox_.Next();
        ASSERT_TRUE(later);
        EXPECT_EQ(later->record.code, base + 50);
        base += 100;
    }
}

// The worker does not watch the socket while a request reads its own reply;
// what comes right behind the reply (in the same read, or just after the
// request gave the socket back) must still reach the receiver, on one core as
// on several.
TEST_F(TransportTest, PushesRightBehindTheReplyAreDeliveredAfterTheRequest) {
    SetHandler([](CPeerConnection& conn, const PeerMessage& m) -> std::optional<PeerReply> {
        conn.Reply(m.messageId, PeerReply{m.code + 1, {}});
        conn.Push(210600 + m.code, {});
        return std::nullopt;
    });
    for (int32_t i = 0; i < 200; ++i) {
        ASSERT_EQ(Ask(i, {}), i + 1);
        auto push = inbox_.Next();
        ASSERT_TRUE(push);
        EXPECT_EQ(push->record.code, 210600 + i);
    }
}

TEST_F(TransportTest, TimeOutFiresWhilePushesKeepComing) {
    SetHandler([](CPeerConnection& conn, const PeerMessage& m) -> std::optional<PeerReply> {
        if (m.code != 500) return PeerReply{m.code + 1, {}};
        for (int32_t i = 0; i < 6; ++i) {
            conn.Push(210400 + i, {});
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    });
    bool timedOut = false;
    EXPECT_EQ(Ask(500, {}, nullptr, 100, &timedOut), -1);
    EXPECT_TRUE(timedOut);
    // Those read by the request and those read by the worker after it, in order.
    EXPECT_EQ(Codes(inbox_, 6), (std::vector<int32_t>{210400, 210401, 210402, 210403, 210404, 210405}));
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_TRUE(client_->IsConnected());
}

TEST_F(TransportTest, TimeOutFiresWhileAFloodKeepsTheSocketFull) {
    // No pause between pushes: the request reading them must still leave at its
    // deadline, and what it leaves in the socket the worker reads on.
    constexpr int32_t kBase = 210600, kPushes = 9000;
    SetHandler([](CPeerConnection& conn, const PeerMessage& m) -> std::optional<PeerReply> {
        if (m.code != 500) return PeerReply{m.code + 1, {}};
        for (int32_t i = 0; i < kPushes; ++i) conn.Push(kBase + i, Bytes(2000, static_cast<uint8_t>(i)));
        return std::nullopt;
    });
    bool timedOut = false;
    EXPECT_EQ(Ask(500, {}, nullptr, 30, &timedOut), -1);
    EXPECT_TRUE(timedOut);
    for (int32_t i = 0; i < kPushes; ++i) {
        auto m = inbox_.Next();
        ASSERT_TRUE(m) << "push " << i << " never came";
        ASSERT_EQ(m->record.code, kBase + i);
    }
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_TRUE(client_->IsConnected());
}

// While the owner reads, pushes wait in the socket until its thread reads them (in order, the ones read
// by a request among them); turned off, the worker delivers again; the server's close is read by the owner.
TEST_F(TransportTest, AnOwnerThatReadsGetsThePushesOnItsOwnThreadAndTheEnd) {
    SetHandler([](CPeerConnection& conn, const PeerMessage& m) -> std::optional<PeerReply> {
        conn.Push(210700 + m.code, {});
        return PeerReply{m.code + 1, {}};
    });
    client_->SetOwnerReads(true);
    ASSERT_TRUE(connection_->Push(210800, Bytes(5000, 1)));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inbox_.Pending(), 0u) << "the worker read while the owner reads";
    EXPECT_EQ(Ask(1, {}), 2); // reads the push waiting before it, and the one before its reply
    EXPECT_EQ(inbox_.Pending(), 2u);
    EXPECT_EQ(client_->ReadHere(0), 0); // nothing more waits
    ASSERT_TRUE(connection_->Push(210801, {}));
    EXPECT_EQ(client_->ReadHere(5000), 1);
    EXPECT_EQ(Codes(inbox_, 3), (std::vector<int32_t>{210800, 210701, 210801}));

    ASSERT_TRUE(connection_->Push(210802, {}));
    client_->SetOwnerReads(false); // what waits is read by the worker now
    auto later = inbox_.Next();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->record.code, 210802);

    client_->SetOwnerReads(true);
    ASSERT_TRUE(connection_->Push(210803, {}));
    connection_->Close();
    int got = 0;
    for (int i = 0; i < 100 && (got = client_->ReadHere(100)) >= 0; ++i) {
    }
    EXPECT_EQ(got, -1);
    EXPECT_FALSE(client_->IsConnected());
    std::vector<std::unique_ptr<QelSocketMessage>> rest = inbox_.UntilClosed(1s);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]->record.code, 210803);
    EXPECT_TRUE(CInbox::IsNotice(*rest[1], QEL_NOTICE_CLOSED));
}

} // namespace

// The table image a chair asks for: during the auction no chair sees the bottom; afterwards the banker's
// image holds it, and only the banker's: the other chairs and the looker-ons still see none.
#include <gtest/gtest.h>

#include "tests/tableserver/ServerFixture.h"
#include "tests/common/Bodies.h"

namespace {

TEST(Snapshot, TheAuctionImageHidesTheBottomFromEveryChair) {
    CRunningServer server(QuickSettings(0, 3));
    std::vector<std::unique_ptr<CRobotClient>> clients;
    for (int c = 0; c < 4; ++c) {
        clients.push_back(std::make_unique<CRobotClient>(server.Client(c, false)));
        std::string error;
        ASSERT_TRUE(clients.back()->Join(&error)) << error;
        clients.back()->SendReady();
    }
    ASSERT_TRUE(server.WaitFor([](CTableServer& s) { return s.Table(0).RoundRunning(); }));
    for (auto& c : clients) {
        GAME_TABLE_INFO g;
        ASSERT_TRUE(c->Snapshot(g));
        EXPECT_TRUE(g.status & TS_AUCTION);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(g.bottom[i], -1) << "chair " << c->Chair() << " place " << i;
        int held = 0;
        for (int id : g.hand)
            held += IsCardId(id) ? 1 : 0;
        EXPECT_EQ(held, 38);
        EXPECT_EQ(g.handCounts[c->Chair()], 38);
    }
    // The chair to bid ends the auction at once; the banker's image holds the bottom then.
    int first = -1;
    server.Call([&] { first = server.Server().Table(0).Rules().GetCurrentChair(); });
    CRobotClient& bidder = *clients[static_cast<size_t>(first)];
    proto::Bytes bid = bidder.HeadBody(kTwoValueBody);
    testbody::PutI32(bid, 20, 300);
    int32_t code = 0;
    ASSERT_TRUE(bidder.Request(REQ_BID, bid, true, &code, nullptr));
    ASSERT_EQ(code, REPLY_OK);
    GAME_TABLE_INFO g;
    ASSERT_TRUE(bidder.Snapshot(g));
    EXPECT_TRUE(g.status & TS_CALLING);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(IsCardId(g.bottom[i]));
    RobotClientOptions lo = server.Looker(first);
    CRobotClient looker(lo);
    std::string error;
    ASSERT_TRUE(looker.Join(&error)) << error;
    std::vector<CRobotClient*> others = {&looker};
    for (auto& c : clients)
        if (c->Chair() != first) others.push_back(c.get());
    for (CRobotClient* c : others) {
        ASSERT_TRUE(c->Snapshot(g));
        EXPECT_EQ(g.banker, first);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(g.bottom[i], -1) << "chair " << c->Chair() << " place " << i;
    }
}

} // namespace

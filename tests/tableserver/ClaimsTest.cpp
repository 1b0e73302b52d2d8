// The claims and acts for another chair: each is refused while the rules' time-out test says the chair's
// time is not up, and carried out once it is. The server's own time-out driver is off here, so only the
// claims move the table.
#include <gtest/gtest.h>

#include <thread>

#include "tests/tableserver/ServerFixture.h"
#include "tests/common/Bodies.h"

namespace {

using proto::Bytes;
using testbody::PutI32;

struct Claim {
    const char* name;
    int status;   // the phase the table must be in
    int target;   // the chair acted for
    int claimant; // the chair whose client claims
    int32_t code;
};

TEST(Claims, AreRefusedUntilTheTimeIsUpThenCarriedOut) {
    for (uint64_t seed = 1; seed < 60; ++seed) {
        TableSettings settings = QuickSettings(2, seed);
        // A 15-second budget is 300 ms, a 30-second turn 600 ms: the early claim is sent well inside them.
        settings.timeScale = 50;
        settings.serverTimeouts = false;
        CRunningServer server(settings);
        CRobotClient c0(server.Client(0, false)), c1(server.Client(1, false));
        std::string error;
        ASSERT_TRUE(c0.Join(&error)) << error;
        ASSERT_TRUE(c1.Join(&error)) << error;
        CRobotClient* clients[2] = {&c0, &c1};
        c0.SendReady();
        c1.SendReady();
        auto state = [&](int& status, int& current, int& banker, int& entries0) {
            server.Call([&] {
                CVuSkRule& r = server.Server().Table(0).Rules();
                status = server.Server().Table(0).RoundRunning() ? r.GetStatus() : 0;
                current = r.GetCurrentChair();
                banker = r.GetBankerChair();
                entries0 = 0;
                for (int e = 0; e < r.GetAuctionCount(); ++e)
                    entries0 += r.GetAuctionEntry(e).chair == 0;
            });
        };
        auto waitTurn = [&](int bits, int chair) {
            return server.WaitFor(
                [&](CTableServer& s) {
                    CVuSkRule& r = s.Table(0).Rules();
                    return s.Table(0).RoundRunning() && (r.GetStatus() & bits) &&
                           r.GetCurrentChair() == chair;
                },
                3000);
        };
        // The auction: chair 1 keeps bidding the floor until chair 0's turn comes.
        int status = 0, current = -1, banker = -1, entries0 = 0;
        bool reached = false;
        for (int guard = 0; guard < 50 && !reached; ++guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state(status, current, banker, entries0);
            if (!(status & TS_AUCTION)) break;
            if (current == 0 && entries0 == 0) reached = true;
            if (current == 1) {
                // Chair 1 stays in the auction (it is to be the banker): it bids the floor.
                Bytes b = c1.HeadBody(kTwoValueBody);
                int floor = 0;
                server.Call([&] {
                    CVuSkRule& r = server.Server().Table(0).Rules();
                    int best = 0;
                    for (int e = 0; e < r.GetAuctionCount(); ++e)
                        if (!r.GetAuctionEntry(e).passed) best = std::max(best, r.GetAuctionEntry(e).bid);
                    floor = best > 0 ? best + 5 : r.GetLowestBid();
                });
                PutI32(b, 20, floor);
                int32_t code = 0;
                c1.Request(REQ_BID, b, true, &code, nullptr);
            }
        }
        if (!reached) continue;

        auto body = [&](int32_t code, int claimant, int target) {
            const CRobotClient& c = *clients[claimant];
            if (code == REQ_TIMEOUT_CLAIM) {
                Bytes b = c.HeadBody(kTimeoutClaimBody, target);
                PutI32(b, 16, 1);
                return b;
            }
            if (code == REQ_CALL_TRUMP) {
                Bytes b = c.HeadBody(kCallTrumpBody, target);
                PutI32(b, 24, 1);
                PutI32(b, 28, 1);
                PutI32(b, 32, -1);
                return b;
            }
            if (code == REQ_BURY) return c.HeadBody(kBuryBody, target);
            return c.HeadBody(kPlayBodyBase, target); // a play for the chair: no cards
        };
        const Claim claims[] = {
            {"the bid time-out claim", TS_AUCTION, 0, 1, REQ_TIMEOUT_CLAIM},
            {"the diamonds call for the banker", TS_CALLING, 1, 0, REQ_CALL_TRUMP},
            {"the bury for the banker", TS_BOTTOM, 1, 0, REQ_BURY},
            {"the play for the leader", TS_TRICKS, 1, 0, REQ_PLAY},
        };
        bool bankerIsOne = true;
        for (const Claim& k : claims) {
            if (k.status != TS_AUCTION) {
                // Chair 1 ends the auction with the top bid, so it is the banker of the claims that follow.
                if (k.status == TS_CALLING) {
                    if (!waitTurn(TS_AUCTION, 1)) {
                        bankerIsOne = false;
                        break;
                    }
                    Bytes b = c1.HeadBody(kTwoValueBody);
                    PutI32(b, 20, 300);
                    int32_t code = 0;
                    ASSERT_TRUE(c1.Request(REQ_BID, b, true, &code, nullptr));
                    ASSERT_EQ(code, REPLY_OK);
                }
                ASSERT_TRUE(waitTurn(k.status, k.target)) << k.name;
            }
            int32_t code = 0;
            ASSERT_TRUE(clients[k.claimant]->Request(k.code, body(k.code, k.claimant, k.target), true, &code,
                                                     nullptr));
            EXPECT_EQ(code, k.code == REQ_BURY ? REPLY_SERVER_TEXT : REPLY_REFUSED)
                << k.name << " too early";
            int wait = 0;
            server.Call([&] {
                CVuSkRule& r = server.Server().Table(0).Rules();
                wait = k.status == TS_AUCTION   ? r.GetAuctionWait()
                       : k.status == TS_CALLING ? r.GetCallWait()
                       : k.status == TS_BOTTOM  ? r.GetBuryWait()
                                                : r.GetTurnWait();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(wait * 1000 / settings.timeScale + 150));
            ASSERT_TRUE(clients[k.claimant]->Request(k.code, body(k.code, k.claimant, k.target), true, &code,
                                                     nullptr));
            EXPECT_EQ(code, REPLY_OK) << k.name << " once the time is up";
        }
        if (!bankerIsOne) continue;
        state(status, current, banker, entries0);
        EXPECT_EQ(banker, 1);
        EXPECT_TRUE(status & TS_TRICKS);
        long claimsAccepted = 0;
        server.Call([&] {
            claimsAccepted = server.Server().Table(0).GetStats().claims;
            CVuSkRule& r = server.Server().Table(0).Rules();
            EXPECT_EQ(r.GetTrumpSuit(), 0) << "the call made for the banker is diamonds";
            EXPECT_EQ(r.HandSize(1), 37) << "the banker buried ten and led one";
        });
        EXPECT_EQ(claimsAccepted, 4);
        return;
    }
    FAIL() << "no seed gave the claims their turns";
}

} // namespace

// Settlement and fees: rates, loss limits, fees of every mode, the zero-sum check, titles, the round's end.
#include <gtest/gtest.h>

#include "ServerTestUtil.h"

namespace {

class SettlementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rules.SeatFour(4);
        rules.SetTeamsTo({0, 1, 2, 3});
    }
    void Mode(int mode, int p3 = 0, int p8 = 0, int p16 = 0, int p17 = 0) {
        START_PARAMS p = CTestRules::OpenParams();
        p.p[3] = p3;
        p.p[7] = mode;
        p.p[8] = p8;
        p.p[16] = p16;
        p.p[17] = p17;
        rules.SetParams(p);
    }
    CTestRules rules;
};

TEST_F(SettlementTest, CommissionOnWinsPerHundred) {
    struct Case {
        int win, p3, fee;
    };
    const Case cases[] = {
        {100, 3, 0},           // exactly 100 pays nothing
        {250, 3, 6},           // 2 x p3
        {250, 9, 10},          // capped at 5 per hundred
        {20000, 1, 200},       // ceil(20000 / 20000) x p3 x 200
        {20001, 1, 400},       // the exact integer ceiling gives 2
        {150000, 1, 5 * 1500}, // 5 x p3 x k
    };
    for (const Case& k : cases) {
        Mode(6, k.p3);
        int change[8] = {k.win, -k.win, 0, 0}, fee[8] = {};
        EXPECT_EQ(rules.CollectFees(change, fee), k.fee) << k.win;
        EXPECT_EQ(fee[0], k.fee);
        EXPECT_EQ(change[0], k.win - k.fee);
    }
}

TEST_F(SettlementTest, FixedFeeShortfallIsCoveredByWinnersInChairOrder) {
    Mode(1, 0, 50);
    rules.GetPlayer(2)->m_silver = 30;
    int change[8] = {100, 40, -30, -110}, fee[8] = {};
    // Chair 2 holds 30 and loses 30: it pays nothing; chair 3 holds 10000 - 110 and pays 50.
    int total = rules.CollectFees(change, fee);
    EXPECT_EQ(fee[2], 0);
    EXPECT_EQ(fee[0], 50 + 50); // its own fee and the shortfall of 50
    EXPECT_EQ(total, 200);
}

TEST_F(SettlementTest, LossesBeyondThePoorestHoldingShrinkTheWinnersByRoundedUpShares) {
    int held[8] = {1000, 1000, 1000, 300};
    int change[8] = {300, 200, -100, -400};
    rules.LimitLosses(held, change);
    // The loser of 400 loses 300 (the poorest holding); the excess 100 comes off the winners:
    // ceil(100*300/500) = 60 and ceil(100*200/500) = 40.
    EXPECT_EQ(change[3], -300);
    EXPECT_EQ(change[0], 240);
    EXPECT_EQ(change[1], 160);
    EXPECT_EQ(change[2], -100);
    int nobodyWon[8] = {-500, -10, 0, 0};
    rules.LimitLosses(held, nobodyWon); // no winners: no division by zero
    EXPECT_EQ(nobodyWon[0], -300);
}

TEST_F(SettlementTest, LargeProductsDoNotOverflow) {
    int held[8] = {INT32_MAX, INT32_MAX, INT32_MAX, 1};
    int change[8] = {2000000000, 0, 0, -2000000000};
    rules.LimitLosses(held, change);
    EXPECT_EQ(change[3], -1);
    EXPECT_EQ(change[0], 2000000000 - 1999999999);
    Mode(9, 0, 0, 10000, 1);
    int left[8] = {}, fee[8] = {}, silver[8] = {};
    int h2[8] = {2000000000, 0, 0, 0};
    rules.TakeTableFees(h2, left, silver, fee);
    EXPECT_EQ(fee[0], 2000000000); // p16 x held = 2e13 / 10000, capped at what it holds
}

TEST_F(SettlementTest, TableFeeModes) {
    int held[8] = {1000, 500, 0, 20001};
    {
        Mode(7, 0, 300);
        int left[8] = {}, fee[8] = {}, c[8] = {};
        EXPECT_EQ(rules.TakeTableFees(held, left, c, fee), 300 + 300 + 0 + 300);
        EXPECT_EQ(left[1], 200);
    }
    {
        Mode(8, 0, 0, 3, 100); // the lowest positive holding 500: ceil(3 x 500 / 10000) = 1 each
        int left[8] = {}, fee[8] = {}, c[8] = {};
        EXPECT_EQ(rules.TakeTableFees(held, left, c, fee), 3);
        EXPECT_EQ(fee[2], 0);
    }
    {
        Mode(8, 0, 0, 3, 100);
        int none[8] = {0, 0, 0, 0}; // nobody holds silver: nobody pays
        int left[8] = {}, fee[8] = {}, c[8] = {};
        EXPECT_EQ(rules.TakeTableFees(none, left, c, fee), 0);
    }
    {
        Mode(9, 0, 0, 7,
             1000); // only holdings of at least 1000: ceil(7 x 1000 / 10000) = 1, ceil(7 x 20001 / 1e4) = 15
        int left[8] = {}, fee[8] = {}, c[8] = {};
        EXPECT_EQ(rules.TakeTableFees(held, left, c, fee), 1 + 15);
        EXPECT_EQ(fee[1], 0);
    }
}

TEST_F(SettlementTest, ASettlementThatWouldCreateSilverIsVoided) {
    int change[8] = {100, -50, 0, 0}, fee[8] = {5, 0, 0, 0};
    EXPECT_EQ(rules.CheckZeroSum(change, fee, 5), 0);
    EXPECT_EQ(change[0], 0);
    EXPECT_EQ(fee[0], 0);
    int fair[8] = {95, -100, 0, 0}, fee2[8] = {5, 0, 0, 0};
    EXPECT_EQ(rules.CheckZeroSum(fair, fee2, 5), 1);
}

TEST_F(SettlementTest, RateOfThePoorestPlayer) {
    for (int c = 0; c < 4; ++c)
        rules.GetPlayer(c)->m_silver = 5000;
    rules.GetPlayer(1)->m_silver = 250;
    Mode(0);
    EXPECT_EQ(rules.GetRateFor(10), 20); // factor 2 for 250 silver, room value -1 gives x1
    START_PARAMS p = CTestRules::OpenParams();
    p.p[9] = 15;
    rules.SetParams(p);
    EXPECT_EQ(rules.GetRateFor(10), 15); // capped by p9 in mode 0
}

TEST_F(SettlementTest, LossLimitAndShares) {
    START_PARAMS p = CTestRules::OpenParams();
    p.p[4] = 500;
    p.p[5] = 10;
    rules.SetParams(p);
    rules.SetRate(100);
    int fee = 0;
    EXPECT_EQ(rules.LimitLoss(0, -8, &fee), -500); // capped by p4
    EXPECT_EQ(fee, 50);
    rules.GetPlayer(1)->m_silver = 120;
    EXPECT_EQ(rules.LimitLoss(1, -3, &fee), -120); // no more than it holds
    rules.SetTeamsTo({0, 1, 1, 1});
    EXPECT_EQ(rules.ShareOfAmount(0, 0, 100), 0);
    EXPECT_EQ(rules.ShareOfAmount(3, 0, 100), 34); // the first chair of another team gets the remainder
    EXPECT_EQ(rules.ShareOfAmount(2, 0, 100), 33);
    rules.SetTeamsTo({0, 0, 0, 0});
    EXPECT_EQ(rules.ShareOfAmount(1, 0, 100), 0); // nobody outside the payer's team: no division by zero
}

TEST_F(SettlementTest, RobotLossCutIsAtLeastOne) {
    class Always : public CTestRules {
      public:
        int GetRobotOdds(int* threshold, int* odds, int* cuts, int) override {
            *threshold = 100;
            odds[0] = 100, odds[1] = odds[2] = odds[3] = 0;
            cuts[0] = 10, cuts[1] = cuts[2] = cuts[3] = 0;
            return 1;
        }
    } r;
    EXPECT_EQ(r.RobotLoss(-10), -9);
    EXPECT_EQ(r.RobotLoss(-1000), -900);
    EXPECT_EQ(r.RobotLoss(5), 5);
    EXPECT_EQ(r.HasRobotAdjust(), 0); // the adjustment stays off: it would create silver
}

TEST_F(SettlementTest, TitlesAreCutAtACharacterBoundary) {
    CTitleMap titles;
    TITLE_ENTRY e{};
    // Eight GBK characters (16 bytes) do not fit 15 bytes: seven of them do.
    const char gbk[] = "\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9\xc6\xdf\xb0\xcb";
    std::memcpy(e.title, gbk, 16);
    titles[3] = e;
    char dest[16];
    ASSERT_EQ(CGameTable::FindTitle(&titles, 3, dest, sizeof(dest)), 1);
    EXPECT_EQ(strlen(dest), 14u);
    EXPECT_EQ(CGameTable::FindTitle(&titles, 4, dest, sizeof(dest)), 0);
    char mixed[16];
    CGameTable::CopyGbkText(mixed, 4, "a\xd2\xbb", 3);
    EXPECT_STREQ(mixed, "a\xd2\xbb");
    CGameTable::CopyGbkText(mixed, 3, "a\xd2\xbb", 3);
    EXPECT_STREQ(mixed, "a");
}

TEST_F(SettlementTest, ReadyListNeedsEveryChairReady) {
    READY_LIST list;
    EXPECT_EQ(rules.FillReadyList(&list, nullptr), 0);
    for (int c = 0; c < 4; ++c)
        rules.SetChairState(c, CS_READY);
    ASSERT_EQ(rules.FillReadyList(&list, nullptr), 1);
    EXPECT_EQ(list.chairCount, 4);
    EXPECT_EQ(list.entries[3].userId, 103);
}

TEST_F(SettlementTest, ResultLinesCarryOneMarkPerChair) {
    std::vector<unsigned char> result(796, 0);
    int32_t changes[4] = {30, -10, -10, -10};
    for (int c = 0; c < 4; ++c)
        std::memcpy(result.data() + 288 + 4 * c, &changes[c], 4);
    RESULT_LINES lines{};
    ASSERT_EQ(rules.FillPlayerResult(result.data(), 0, 0, 77, &lines.head, lines.lines), 1);
    EXPECT_EQ(lines.head.chairCount, 4);
    EXPECT_EQ(lines.head.callerValue, 77);
    EXPECT_EQ(lines.lines[0].win + lines.lines[0].loss + lines.lines[0].draw, 1);
    EXPECT_EQ(lines.lines[0].win, 1);
    EXPECT_EQ(lines.lines[1].loss, 1);
    EXPECT_EQ(lines.lines[2].userId, 102);
}

} // namespace

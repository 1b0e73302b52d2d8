// The round on the server: deck and deal, auction, trump call, bottom, tricks, points, scoring and levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "ServerTestUtil.h"

namespace {

using Bid = CCardRule::BID_REQUEST;

// ---------------------------------------------------------------- deck and deal

TEST(ServerDeal, ShuffleGivesEveryIdOnceAndDealsThirtyEightEach) {
    CTestRules r;
    ASSERT_EQ(r.StartRound(), 1);
    EXPECT_EQ(r.CheckDeck(), 1);
    EXPECT_EQ(r.GetCards().size(), 162u);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(r.HandSize(c), 38);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(r.StateOf(r.GetBottom()[b]), CARD_STATE_DECK);
    EXPECT_EQ(r.GetStatus(), TS_PLAYING | TS_AUCTION);
    EXPECT_EQ(r.GetCurrentChair(), r.GetBankerChair());
    // A second round starts from a fresh deck, never 324 records.
    int start[2] = {0, 0};
    r.StartGame(start, 0);
    int out = -1;
    ASSERT_EQ(r.CheckStart(&out, CTestRules::OpenParams()), 1);
    EXPECT_EQ(r.GetCards().size(), 162u);
    EXPECT_EQ(r.CheckDeck(), 1);
}

TEST(ServerDeal, SixCardBottomRoundDealsThirtyNineEach) {
    for (int flag : {64, 8}) {
        CTestRules r;
        r.SeatFour(flag);
        ASSERT_EQ(r.StartRound(), 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r.HandSize(c), 39);
        EXPECT_EQ(r.GetBottomCount(), 6);
        EXPECT_EQ(r.GetLevelRankValue(), 1);
        EXPECT_EQ(r.GetPointsPerStep(), flag == 64 ? 40 : 20);
        EXPECT_NE(r.GetOptions() & OPT_SIX_BOTTOM, 0);
    }
    // A normal round afterwards drops the six-card mode's strict throw test again (deliberately).
    CTestRules r;
    r.SeatFour(64);
    ASSERT_EQ(r.StartRound(), 1);
    for (int c = 0; c < 4; ++c)
        r.SetChairFlags(c, 0);
    ASSERT_EQ(r.StartRound(), 1);
    EXPECT_EQ(r.GetOptions() & OPT_SIX_BOTTOM, 0);
    EXPECT_EQ(r.GetBottomCount(), 10);
}

TEST(ServerDeal, EachRoundOfTheDealGoesDownFromTheFirstChair) {
    CTestRules r;
    std::vector<int> ids(162);
    std::iota(ids.begin(), ids.end(), 0);
    r.BuildDeck(ids.data(), 162);
    r.SetFirstDealChair(2);
    EXPECT_EQ(r.DealCards(), 10);
    EXPECT_EQ(r.OwnerOf(0), 2);
    EXPECT_EQ(r.OwnerOf(1), 1);
    EXPECT_EQ(r.OwnerOf(2), 0);
    EXPECT_EQ(r.OwnerOf(3), 3);
    EXPECT_EQ(r.GetBottom()[0], 152);
    EXPECT_EQ(r.GetBottom()[9], 161);
    EXPECT_EQ(r.StateOf(-1), -999999);
    EXPECT_EQ(r.MoveCard(0, 2), 0);   // already the target's
    EXPECT_EQ(r.MoveCard(152, 1), 0); // in the bottom
    EXPECT_EQ(r.MoveCard(0, 1), 1);
    EXPECT_EQ(r.HandSize(1), 39);
    EXPECT_EQ(r.HandSize(2), 37);
}

TEST(ServerDeal, PlayCardsTakesOnlyTheChairsOwnCards) {
    CTestRules r;
    r.GiveCards(0, {Id(3, 13), Id(3, 12)});
    r.GiveCards(1, {Id(2, 5)});
    auto ids = Play({Id(3, 13), Id(2, 5), 7});
    EXPECT_EQ(r.PlayCards(0, ids.data()), 1); // another chair's card and an unknown id are skipped
    EXPECT_EQ(r.HandSize(0), 1);
    EXPECT_EQ(r.HandSize(1), 1);
    EXPECT_EQ(r.StateOf(Id(2, 5)), CARD_STATE_HAND);
    EXPECT_EQ(r.ValidateCards(0, Play({Id(3, 12), Id(3, 12)}).data(), 64), 0); // duplicate
    EXPECT_EQ(r.ValidateCards(0, Play({-1}).data(), 64), 0);                   // no card
    EXPECT_EQ(r.ValidateCards(0, Play({Id(3, 12)}).data(), 64), 1);
}

// ---------------------------------------------------------------- auction

class AuctionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(r.StartRound(), 1); }
    // Bids in turn; v 0 is a pass. Returns the last RecordBid result and whether the auction ended.
    int Bids(std::initializer_list<int> values, int* done) {
        int result = 1;
        for (int v : values) {
            Bid b{r.GetCurrentChair(), v == 0, v};
            result = r.RecordBid(&b, done);
            if (!result) return 0;
        }
        return result;
    }
    CTestRules r;
};

TEST_F(AuctionTest, Table) {
    struct Case {
        const char* name;
        std::vector<int> bids;
        int done;
        int winning;
        int bankerOffset; // chair of the winning entry relative to the first bidder; -1 unchanged
        int multiplier;
    };
    const Case cases[] = {
        {"three passes and 85", {0, 0, 0, 85}, 1, 85, 3, 1},
        {"300 ends at once", {100, 300}, 1, 300, 1, 6},
        {"320 is stored as 300", {320}, 1, 300, 0, 6},
        {"all pass gives 80", {0, 0, 0, 0}, 1, 80, -1, 1},
        {"the top bid wins", {85, 0, 90, 0, 95, 0}, 1, 95, 0, 1},
        {"still open", {85, 90}, 0, 80, -1, 1},
    };
    for (const Case& k : cases) {
        CTestRules t;
        ASSERT_EQ(t.StartRound(), 1);
        int first = t.GetCurrentChair();
        int startBanker = t.GetBankerChair();
        int done = 0;
        for (int v : k.bids) {
            Bid b{t.GetCurrentChair(), v == 0, v};
            ASSERT_EQ(t.RecordBid(&b, &done), 1) << k.name << " bid " << v;
        }
        EXPECT_EQ(done, k.done) << k.name;
        if (!k.done) continue;
        EXPECT_EQ(t.GetWinningBid(), k.winning) << k.name;
        int expectBanker = k.bankerOffset < 0 ? startBanker : (first + k.bankerOffset) % 4;
        EXPECT_EQ(t.GetBankerChair(), expectBanker) << k.name;
        EXPECT_EQ(t.GetScoreMultiplier(), k.multiplier) << k.name;
    }
}

TEST_F(AuctionTest, RefusesBidsALyingClientCouldSend) {
    int first = r.GetCurrentChair();
    int done = 0;
    Bid outOfTurn{(first + 1) % 4, 0, 100};
    EXPECT_EQ(r.RecordBid(&outOfTurn, &done), 0);
    Bid offStep{first, 0, 87};
    EXPECT_EQ(r.RecordBid(&offStep, &done), 0);
    Bid tooLow{first, 0, 75};
    EXPECT_EQ(r.RecordBid(&tooLow, &done), 0);
    ASSERT_EQ(Bids({100}, &done), 1);
    Bid notAbove{r.GetCurrentChair(), 0, 95}; // a lower bid after 100 would have won as the last entry
    EXPECT_EQ(r.RecordBid(&notAbove, &done), 0);
    Bid equal{r.GetCurrentChair(), 0, 100};
    EXPECT_EQ(r.RecordBid(&equal, &done), 0);
    EXPECT_EQ(r.GetAuctionCount(), 1);
}

TEST_F(AuctionTest, AChairThatPassedDoesNotBidAgain) {
    int first = r.GetCurrentChair();
    int done = 0;
    ASSERT_EQ(Bids({0, 85, 90, 95}, &done), 1);
    EXPECT_EQ(done, 0);
    // The turn skips the chair that passed.
    EXPECT_NE(r.GetCurrentChair(), first);
    Bid again{first, 0, 100};
    EXPECT_EQ(r.RecordBid(&again, &done), 0);
}

TEST_F(AuctionTest, MaxBidsPerChair) {
    r.SetMaxAuction(1);
    int first = r.GetCurrentChair();
    int done = 0;
    ASSERT_EQ(Bids({85, 90, 95, 100}, &done), 1);
    EXPECT_EQ(done, 0); // the first bidder may make a second bid
    ASSERT_EQ(Bids({105}, &done), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(r.GetWinningBid(), 105);
    EXPECT_EQ(r.GetBankerChair(), first);
}

TEST_F(AuctionTest, TheEntryRecordIsBoundedAtThirtyTwo) {
    int done = 0;
    int v = 80;
    while (!done) {
        Bid b{r.GetCurrentChair(), 0, v};
        ASSERT_EQ(r.RecordBid(&b, &done), 1);
        v += 5;
    }
    EXPECT_EQ(r.GetAuctionCount(), 32);
    EXPECT_EQ(r.GetWinningBid(), 80 + 5 * 31);
}

TEST_F(AuctionTest, PollingTheAuctionClockCountsATurnOnce) {
    int chair = r.GetCurrentChair();
    r.clock += 10000;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.AuctionTimeUp(chair), 0); // 10 s of a 15 s budget, asked 5 times
    r.clock += 6000;
    EXPECT_EQ(r.AuctionTimeUp(chair), 1);
}

// ---------------------------------------------------------------- trump call and bottom

class CallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(r.StartRound(), 1);
        int done = 0;
        while (!done) {
            Bid b{r.GetCurrentChair(), r.GetAuctionCount() == 0 ? 0 : 1, 85};
            ASSERT_EQ(r.RecordBid(&b, &done), 1);
        }
        banker = r.GetBankerChair();
        r.EndAuction();
    }
    CCardRule::TRUMP_REQUEST Call(int chair, int suit, int rank, int count = 1) {
        return {chair, r.CardIdOf(suit, rank), suit, rank, count, -1};
    }
    CTestRules r;
    int banker = -1;
};

TEST_F(CallTest, OnlyTheBankersTrueOneCardCallIsAccepted) {
    EXPECT_EQ(r.GetStatus() & TS_CALLING, TS_CALLING);
    auto defender = Call((banker + 1) % 4, 2, 9);
    EXPECT_EQ(r.RecordTrumpCall(&defender), 0);
    auto two = Call(banker, 2, 9, 2);
    EXPECT_EQ(r.RecordTrumpCall(&two), 0);
    auto lie = Call(banker, 2, 9);
    lie.suit = 3; // the card is a heart
    EXPECT_EQ(r.RecordTrumpCall(&lie), 0);
    auto joker = CCardRule::TRUMP_REQUEST{banker, 157, 4, 2, 1, -1};
    EXPECT_EQ(r.RecordTrumpCall(&joker), 0);
    EXPECT_EQ(r.EndCalling(), 0); // nobody decided yet
    auto good = Call(banker, 2, 9);
    EXPECT_EQ(r.RecordTrumpCall(&good), 1);
    auto again = Call(banker, 2, 9);
    EXPECT_EQ(r.RecordTrumpCall(&again), 0); // the banker calls once
    ASSERT_EQ(r.EndCalling(), 1);
    EXPECT_EQ(r.GetTrumpSuit(), 2);
    EXPECT_EQ(r.HandSize(banker), 48);
    EXPECT_EQ(r.GetStatus() & TS_BOTTOM, TS_BOTTOM);
}

TEST_F(CallTest, BuryReadsOnlyTheBottomsPlacesOfTheList) {
    auto call = Call(banker, 0, 9);
    ASSERT_EQ(r.RecordTrumpCall(&call), 1);
    ASSERT_EQ(r.EndCalling(), 1);
    int hand[64];
    r.GetHand(banker, hand, 64);
    CCardRule::BURY_REQUEST bury;
    bury.chair = banker;
    for (int& id : bury.ids)
        id = 0; // the client pads the unused places with 0, a valid id
    for (int i = 0; i < 10; ++i)
        bury.ids[i] = hand[i];
    CCardRule::BURY_REQUEST bad = bury;
    bad.ids[3] = -1;
    EXPECT_EQ(r.FinishBottom(&bad), 0);
    bad = bury;
    bad.ids[4] = bad.ids[5];
    EXPECT_EQ(r.FinishBottom(&bad), 0);
    bad = bury;
    int other[64];
    r.GetHand((banker + 1) % 4, other, 64);
    bad.ids[0] = other[0];
    EXPECT_EQ(r.FinishBottom(&bad), 0);
    bad = bury;
    bad.chair = (banker + 1) % 4;
    EXPECT_EQ(r.FinishBottom(&bad), 0);
    ASSERT_EQ(r.FinishBottom(&bury), 1);
    EXPECT_EQ(r.HandSize(banker), 38);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.StateOf(hand[i]), CARD_STATE_BURIED);
    EXPECT_EQ(r.GetBottom()[10], -1);
    EXPECT_EQ(r.GetStatus() & TS_TRICKS, TS_TRICKS);
    EXPECT_EQ(r.GetCurrentChair(), banker);
}

// The table image's turn field: seconds since the current chair's turn began.
static int ImageTurnSeconds(CTestRules& r, int chair) {
    GAME_TABLE_INFO g{};
    EXPECT_EQ(r.FillTableInfo(&g, sizeof(g), chair, 0), 1);
    return g.turnSeconds;
}

// The banker calls (20 s) and buries (15 s), then leads: the lead is a new turn, not the end of a 36 s one.
TEST_F(CallTest, TheBankersFirstLeadIsANewTurn) {
    r.clock += 20000;
    auto call = Call(banker, 0, 9);
    ASSERT_EQ(r.RecordTrumpCall(&call), 1);
    ASSERT_EQ(r.EndCalling(), 1);
    r.clock += 15000;
    int hand[64];
    r.GetHand(banker, hand, 64);
    CCardRule::BURY_REQUEST bury;
    bury.chair = banker;
    for (int i = 0; i < 10; ++i)
        bury.ids[i] = hand[i];
    ASSERT_EQ(r.FinishBottom(&bury), 1);
    ASSERT_EQ(r.GetCurrentChair(), banker);
    r.clock += 1000;
    EXPECT_EQ(r.TurnTimedOut(0), 0);
    EXPECT_EQ(ImageTurnSeconds(r, banker), 1);
    r.clock += 31500; // 32.5 s into the lead
    EXPECT_EQ(r.TurnTimedOut(0), 1);
}

// ---------------------------------------------------------------- tricks

// A scripted trick at trump t, level L, banker b; plays are given in playing order from the leader down.
struct TrickCase {
    const char* name;
    int t, L;
    std::vector<std::vector<int>> plays;
    int winnerPosition;
};

struct TrickRunner {
    CTestRules r;
    int RunTrick(const TrickCase& k, int leader = 0) {
        r.SetPosition(k.t, k.L, 0);
        int chair = leader;
        for (const auto& p : k.plays) {
            r.GiveCards(chair, p);
            chair = r.PrevChair(chair);
        }
        r.BeginTricks(leader);
        CVuSkRule::PLAY_OUTCOME o;
        for (const auto& p : k.plays) {
            std::vector<int> ids(64, -1);
            std::copy(p.begin(), p.end(), ids.begin());
            int c = r.GetCurrentChair();
            EXPECT_EQ(r.SubmitPlay(c, ids.data(), static_cast<int>(p.size()), &o, nullptr), 1) << k.name;
        }
        EXPECT_EQ(o.trickOver, 1) << k.name;
        return o.winnerChair;
    }
};

class TrickTest : public ::testing::Test {
  protected:
    CTestRules r;
};

TEST_F(TrickTest, WinnerTable) {
    // Chairs play 0, 3, 2, 1 (downwards); positions 0..3.
    const int posChair[4] = {0, 3, 2, 1};
    const TrickCase cases[] = {
        {"side single, higher side card wins", 0, 9, {{Id(3, 10)}, {Id(3, 12)}, {Id(3, 11)}, {Id(3, 4)}}, 1},
        {"a ruff beats the side suit", 0, 9, {{Id(3, 13)}, {Id(3, 12)}, {Id(0, 3)}, {Id(3, 4)}}, 2},
        {"an equal card does not beat",
         1,
         9,
         {{Id(3, 13, 0)}, {Id(3, 13, 1)}, {Id(3, 13, 2)}, {Id(3, 3)}},
         0},
        {"a discard of another side suit never wins",
         0,
         9,
         {{Id(3, 3)}, {Id(2, 13)}, {Id(1, 13)}, {Id(3, 1)}},
         0},
        {"the five of hearts tops every trump", 0, 9, {{Id(0, 13)}, {157}, {Id(2, 4)}, {Id(0, 9)}}, 2},
        {"pair ruffed by a trump pair",
         0,
         9,
         {{Id(3, 12, 0), Id(3, 12, 1)},
          {Id(0, 5, 0), Id(0, 5, 1)},
          {Id(3, 3), Id(3, 4)},
          {Id(3, 6), Id(3, 7)}},
         1},
        {"two different trumps do not beat a pair",
         0,
         9,
         {{Id(3, 12, 0), Id(3, 12, 1)}, {Id(0, 5), Id(0, 6)}, {Id(3, 3), Id(3, 4)}, {Id(3, 6), Id(3, 7)}},
         0},
        {"a higher trump pair over-ruffs",
         0,
         9,
         {{Id(3, 12, 0), Id(3, 12, 1)},
          {Id(0, 5, 0), Id(0, 5, 1)},
          {Id(0, 13, 0), Id(0, 13, 1)},
          {Id(3, 6), Id(3, 7)}},
         2},
        {"a throw ruffed by pair and single",
         0,
         9,
         {{Id(3, 12, 0), Id(3, 12, 1), Id(3, 13)},
          {Id(0, 5, 0), Id(0, 5, 1), Id(0, 7)},
          {Id(3, 3), Id(3, 4), Id(3, 6)},
          {Id(0, 6, 0), Id(0, 6, 1), Id(0, 8)}},
         3},
    };
    for (const TrickCase& k : cases) {
        TrickRunner local;
        int winner = local.RunTrick(k);
        EXPECT_EQ(winner, posChair[k.winnerPosition]) << k.name;
    }
}

TEST_F(TrickTest, RedFiveBonusMovesPerTrickAndSumsToZero) {
    struct Case {
        const char* name;
        int L;
        int flags;
        std::vector<std::vector<int>> plays; // leader chair 1, then 0 (banker), 3, 2
        int leader;
        int bonus[4];
        int bankerPointsDelta;
    };
    const int five0 = Id(2, 4, 0), five1 = Id(2, 4, 1), five2 = Id(2, 4, 2);
    const Case cases[] = {
        // A defender leads a five of hearts, the banker's five follows and is taken.
        {"banker's five taken at rank 9",
         9,
         0,
         {{five0}, {five1}, {Id(0, 3)}, {Id(0, 6)}},
         1,
         {-3, 1, 1, 1},
         0},
        {"banker's five taken at rank 1",
         1,
         0,
         {{five0}, {five1}, {Id(0, 3)}, {Id(0, 6)}},
         1,
         {-2, 2, 0, 0},
         0},
        // The banker leads the first five and takes two defenders' fives.
        {"banker takes two fives", 9, 0, {{five0}, {five1}, {five2}, {Id(0, 6)}}, 0, {4, 0, -2, -2}, 0},
        {"banker takes two fives with flag 8",
         1,
         8,
         {{five0}, {five1}, {five2}, {Id(0, 6)}},
         0,
         {4, 0, -2, -2},
         40},
    };
    for (const Case& k : cases) {
        CTestRules t;
        t.SeatFour(k.flags);
        t.SetPosition(0, k.L, 0);
        int chair = k.leader;
        for (const auto& p : k.plays) {
            t.GiveCards(chair, p);
            chair = t.PrevChair(chair);
        }
        t.BeginTricks(k.leader);
        CVuSkRule::PLAY_OUTCOME o;
        for (const auto& p : k.plays) {
            auto ids = Play({p[0]});
            ASSERT_EQ(t.SubmitPlay(t.GetCurrentChair(), ids.data(), 1, &o, nullptr), 1) << k.name;
        }
        EXPECT_EQ(o.redFiveMoved, 1) << k.name;
        int sum = 0;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.GetRedFiveBonus(c), k.bonus[c]) << k.name << " chair " << c;
            sum += t.GetRedFiveBonus(c);
        }
        EXPECT_EQ(sum, 0) << k.name;
        int cardPoints = 0;
        for (const auto& p : k.plays)
            cardPoints += t.CardPoints(p[0]);
        EXPECT_EQ(t.GetCapturedPoints(o.winnerChair), cardPoints + k.bankerPointsDelta) << k.name;
    }
}

TEST_F(TrickTest, FivesBetweenDefendersChangeNothing) {
    r.SetPosition(0, 9, 0);
    r.GiveCards(1, {Id(2, 4, 0)});
    r.GiveCards(0, {Id(0, 6)});
    r.GiveCards(3, {Id(2, 4, 1)});
    r.GiveCards(2, {Id(0, 7)});
    r.BeginTricks(1);
    CVuSkRule::PLAY_OUTCOME o;
    for (int id : {Id(2, 4, 0), Id(0, 6), Id(2, 4, 1), Id(0, 7)}) {
        auto ids = Play({id});
        ASSERT_EQ(r.SubmitPlay(r.GetCurrentChair(), ids.data(), 1, &o, nullptr), 1);
    }
    EXPECT_EQ(o.redFiveMoved, 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(r.GetRedFiveBonus(c), 0);
}

TEST_F(TrickTest, ThePlayPathRefusesWhatALyingClientSends) {
    r.SetPosition(0, 9, 0);
    r.GiveCards(0, {Id(3, 13), Id(3, 12), Id(1, 5)});
    r.GiveCards(3, {Id(3, 4), Id(1, 6)});
    r.BeginTricks(0);
    CVuSkRule::PLAY_OUTCOME o;
    EXPECT_EQ(r.SubmitPlay(0, Play({Id(3, 4)}).data(), 1, &o, nullptr), 0);             // not its card
    EXPECT_EQ(r.SubmitPlay(3, Play({Id(3, 4)}).data(), 1, &o, nullptr), 0);             // out of turn
    EXPECT_EQ(r.SubmitPlay(0, Play({Id(3, 13), Id(3, 13)}).data(), 2, &o, nullptr), 0); // twice the same card
    EXPECT_EQ(r.SubmitPlay(0, Play({Id(3, 13)}).data(), 2, &o, nullptr), 0);  // count does not match
    EXPECT_EQ(r.SubmitPlay(0, Play({500}).data(), 1, &o, nullptr), 0);        // no such card
    EXPECT_EQ(r.SubmitPlay(0, Play({Id(3, 13)}).data(), 65, &o, nullptr), 0); // beyond the play's places
    // A "throw" of two suits is refused, not turned into a forced play.
    int cut[64];
    EXPECT_EQ(r.SubmitPlay(0, Play({Id(3, 13), Id(1, 5)}).data(), 2, &o, cut), 0);
    ASSERT_EQ(r.SubmitPlay(0, Play({Id(3, 13)}).data(), 1, &o, nullptr), 1);
    EXPECT_EQ(o.type, CT_SINGLE);
    // Holding a spade, chair 3 may not discard a club.
    EXPECT_EQ(r.SubmitPlay(3, Play({Id(1, 6)}).data(), 1, &o, nullptr), 0);
    EXPECT_EQ(r.SubmitPlay(3, Play({Id(3, 4)}).data(), 1, &o, nullptr), 1);
    EXPECT_EQ(r.HandSize(3), 1);
}

// A lead whose ids are spread over the places with gaps is kept packed: the lead's first place names its
// suit for the followers' checks, and a strict follow reads the lead's first `count` places.
TEST_F(TrickTest, ALeadWithGapsIsKeptPacked) {
    r.SetOptions(r.GetOptions() | OPT_STRICT_FOLLOW);
    r.SetPosition(0, 9, 0);
    r.GiveCards(0, {Id(3, 13, 0), Id(3, 13, 1), Id(1, 5)});
    r.GiveCards(3, {Id(3, 4, 0), Id(3, 4, 1), Id(3, 6), Id(1, 6)});
    r.BeginTricks(0);
    std::vector<int> spread(PLAY_SLOTS, -1);
    spread[5] = Id(3, 13, 0);
    spread[40] = Id(3, 13, 1);
    CVuSkRule::PLAY_OUTCOME o;
    ASSERT_EQ(r.SubmitPlay(0, spread.data(), 2, &o, nullptr), 1);
    EXPECT_EQ(o.type, CT_PAIR);
    EXPECT_EQ(r.GetTrickPlay(0)[0], Id(3, 13, 0));
    EXPECT_EQ(r.GetTrickPlay(0)[1], Id(3, 13, 1));
    // Holding a spade pair, chair 3 must give it to the pair lead.
    EXPECT_EQ(r.SubmitPlay(3, Play({Id(3, 4, 0), Id(3, 6)}).data(), 2, &o, nullptr), 0);
    EXPECT_EQ(r.SubmitPlay(3, Play({Id(3, 4, 0), Id(3, 4, 1)}).data(), 2, &o, nullptr), 1);
}

TEST_F(TrickTest, AFailingThrowNamesTheCutUnit) {
    r.SetPosition(0, 9, 0);
    // Pair of kings and an ace of spades against a hand with a pair of aces: the pair of kings is beaten.
    r.GiveCards(0, {Id(3, 12, 0), Id(3, 12, 1), Id(3, 13, 0)});
    r.GiveCards(3, {Id(3, 13, 1), Id(3, 13, 2)});
    r.BeginTricks(0);
    CVuSkRule::PLAY_OUTCOME o;
    int cut[64];
    ASSERT_EQ(r.SubmitPlay(0, Play({Id(3, 12, 0), Id(3, 12, 1), Id(3, 13, 0)}).data(), 3, &o, cut), -1);
    std::vector<int> got;
    for (int id : cut)
        if (id >= 0) got.push_back(id);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{Id(3, 12, 0), Id(3, 12, 1)}));
    EXPECT_EQ(r.HandSize(0), 3); // nothing was played
}

TEST_F(TrickTest, TurnGoesDownThenToTheWinner) {
    r.SetPosition(3, 9, 0);
    r.GiveCards(1, {Id(1, 4)});
    r.GiveCards(0, {Id(1, 13)});
    r.GiveCards(3, {Id(1, 6)});
    r.GiveCards(2, {Id(1, 7)});
    r.BeginTricks(1);
    std::vector<int> order;
    CVuSkRule::PLAY_OUTCOME o;
    for (int id : {Id(1, 4), Id(1, 13), Id(1, 6), Id(1, 7)}) {
        order.push_back(r.GetCurrentChair());
        ASSERT_EQ(r.SubmitPlay(r.GetCurrentChair(), Play({id}).data(), 1, &o, nullptr), 1);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 0, 3, 2}));
    EXPECT_EQ(r.GetCurrentChair(), 0);
    EXPECT_EQ(o.trickPoints, 5);
    EXPECT_EQ(o.roundOver, 1);
}

// Chair 1 leads and wins a trick whose plays take 15 s each, then leads again: its new turn starts at the
// trick's end. Meanwhile a chair that has not played in the new trick shows no cards, not the last trick's.
TEST_F(TrickTest, TheWinnersLeadIsANewTurnAndOnlyPlayedCardsCount) {
    r.SetPosition(3, 9, 0);
    r.GiveCards(1, {Id(1, 13), Id(1, 12)});
    r.GiveCards(0, {Id(1, 4), Id(1, 5)});
    r.GiveCards(3, {Id(1, 6), Id(1, 7)});
    r.GiveCards(2, {Id(1, 8), Id(1, 9)});
    r.BeginTricks(1);
    CVuSkRule::PLAY_OUTCOME o;
    for (int id : {Id(1, 13), Id(1, 4), Id(1, 6), Id(1, 8)}) {
        r.clock += 15000;
        ASSERT_EQ(r.SubmitPlay(r.GetCurrentChair(), Play({id}).data(), 1, &o, nullptr), 1);
    }
    ASSERT_EQ(o.trickOver, 1);
    ASSERT_EQ(r.GetCurrentChair(), 1);
    r.clock += 1000;
    EXPECT_EQ(r.TurnTimedOut(0), 0);
    EXPECT_EQ(ImageTurnSeconds(r, 1), 1);

    int out[PLAY_SLOTS];
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(r.PlayedBy(c, out), 0) << "chair " << c << " before the lead";
    ASSERT_EQ(r.SubmitPlay(1, Play({Id(1, 12)}).data(), 1, &o, nullptr), 1);
    EXPECT_EQ(r.PlayedBy(1, out), 1);
    EXPECT_EQ(out[0], Id(1, 12));
    for (int c : {0, 3, 2}) {
        EXPECT_EQ(r.PlayedBy(c, out), 0) << "chair " << c;
        EXPECT_EQ(std::count(out, out + PLAY_SLOTS, -1), PLAY_SLOTS) << "chair " << c;
    }
    ASSERT_EQ(r.SubmitPlay(0, Play({Id(1, 5)}).data(), 1, &o, nullptr), 1);
    EXPECT_EQ(r.PlayedBy(0, out), 1);
    EXPECT_EQ(out[0], Id(1, 5));
    EXPECT_EQ(r.PlayedBy(3, out), 0);
}

TEST_F(TrickTest, BaseAutomaticPlay) {
    r.SetPosition(0, 9, 0);
    r.GiveCards(1, {Id(3, 8), Id(3, 7)});
    r.GiveCards(0, {Id(1, 8), Id(1, 7), Id(1, 6)});
    r.BeginTricks(1);
    CCardRule::PLAY_RECORD lead;
    lead.chair = 1;
    ASSERT_EQ(r.CallBaseAutoPlay(&lead), 1);
    EXPECT_EQ(lead.count, 1);
    EXPECT_EQ(lead.ids[0], Id(3, 8)); // the first card of its hand
    CVuSkRule::PLAY_OUTCOME o;
    ASSERT_EQ(r.SubmitPlay(1, lead.ids, 1, &o, nullptr), 1);
    CCardRule::PLAY_RECORD follow;
    follow.chair = 0;
    ASSERT_EQ(r.CallBaseAutoPlay(&follow), 1);
    EXPECT_EQ(follow.count, 1);
    EXPECT_EQ(follow.ids[0], Id(1, 8)); // void in spades: its first cards
}

// ---------------------------------------------------------------- scoring and levels

TEST(ServerScoring, RoundScoreInStepsOfForty) {
    struct Case {
        int points, bid, mult;
        int banker, other;
    };
    const Case cases[] = {
        {80, 80, 1, 3, -1},    // diff 0: one step
        {79, 120, 1, -6, 2},   // diff -41: two steps
        {299, 300, 6, -18, 6}, // short by one at 300 (m 6)
        {200, 80, 2, 18, -6},  // diff 120: three steps
    };
    for (const Case& k : cases) {
        CTestRules r;
        r.SetPosition(0, 9, 1);
        r.SetCaptured(1, k.points);
        r.SetWinningBid(k.bid);
        r.SetMultiplier(k.mult);
        int deltas[8];
        r.ScoreDeltas(nullptr, 0, 0, deltas);
        EXPECT_EQ(deltas[1], k.banker) << k.points << "/" << k.bid;
        EXPECT_EQ(deltas[0], k.other);
        EXPECT_EQ(deltas[2], k.other);
        EXPECT_EQ(deltas[3], k.other);
    }
}

TEST(ServerScoring, BonusIsAddedAndTheResultIsSettledOnce) {
    CTestRules r;
    r.SeatFour();
    r.SetPosition(0, 9, 1);
    r.SetCaptured(1, 120);
    r.SetCaptured(2, 100);
    r.SetWinningBid(100);
    r.SetBonus(1, -3);
    r.SetBonus(0, 1);
    r.SetBonus(2, 1);
    r.SetBonus(3, 1);
    std::vector<unsigned char> result(796, 0xAB);
    ASSERT_EQ(r.FinishGame(result.data(), 0, 0, 0, nullptr), 1);
    auto rd = [&](int off) {
        int32_t v;
        std::memcpy(&v, result.data() + off, 4);
        return v;
    };
    // The bottom (all -1 here, 0 points) counts for the banker; 120 - 100 = 20: one step, +3 - 3.
    EXPECT_EQ(rd(56 + 4), 0);
    EXPECT_EQ(rd(56 + 0), -1 + 1);
    EXPECT_EQ(rd(0), END_KIND_BANKER_WON);
    EXPECT_EQ(rd(52), 1);
    EXPECT_EQ(rd(756), 1); // the banker keeps the deal
    EXPECT_EQ(rd(548), 0); // cleared, not stale
    EXPECT_EQ(r.FinishGame(result.data(), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(r.GetCapturedPoints(1), 120); // the bottom was not counted twice
}

TEST(ServerScoring, LostBidPassesTheDealDown) {
    CTestRules r;
    r.SeatFour();
    r.SetPosition(0, 9, 2);
    r.SetBase(2);
    r.SetCaptured(2, 60);
    r.SetWinningBid(100);
    std::vector<unsigned char> result(796, 0);
    ASSERT_EQ(r.FinishGame(result.data(), 0, 0, 0, nullptr), 1);
    int32_t kind, next;
    std::memcpy(&kind, result.data(), 4);
    std::memcpy(&next, result.data() + 756, 4);
    EXPECT_EQ(kind, END_KIND_DEFENDERS_WON);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(r.GetPlayer(2)->m_score, 1000 - 3 * 2);
    EXPECT_EQ(r.GetPlayer(0)->m_score, 1000 + 1 * 2);
}

TEST(ServerLevels, AdvanceWrapsAndStops) {
    CTestRules r;
    r.SetOptions(0);
    int wraps = 0;
    for (int c = 0; c < 4; ++c)
        r.AdvanceLevel(c, 0, &wraps);
    // Levels start at 0 after a full reset; bring chair 0 to 12 first.
    r.AdvanceLevel(0, 12, &wraps);
    EXPECT_EQ(r.GetChairLevel(0), 12);
    EXPECT_EQ(r.AdvanceLevel(0, 3, &wraps), 2);
    EXPECT_EQ(wraps, 1);
    CTestRules s;
    s.SetOptions(OPT_RANDOM_BANKER);
    int w2 = 0;
    s.AdvanceLevel(0, 12, &w2);
    EXPECT_EQ(s.AdvanceLevel(0, 3, &w2), 1); // stops at the wrap
    EXPECT_EQ(w2, 1);
}

} // namespace

// ---------------------------------------------------------------- a lying client in every phase

// Requests with any chair, count, id, suit and rank, in every phase, between the steps of a real round: the
// server's operations stay inside their arrays (the sanitizer build checks), the deck keeps every card once,
// and each hand's kind counts agree with the card records.
TEST(ServerRequests, GarbageInEveryPhaseLeavesTheCardsIntact) {
    std::mt19937 rng(2026);
    auto anyInt = [&] {
        static const int v[] = {INT_MIN, -1000, -2, -1, 0, 1, 2, 3, 4, 5, 8, 13, 32, 64, 1000, INT_MAX};
        return v[rng() % 16];
    };
    auto anyId = [&] {
        static const int v[] = {INT_MIN, -5, -1, 162, 1000};
        return rng() % 4 == 0 ? v[rng() % 5] : static_cast<int>(rng() % 162);
    };
    for (int round = 0; round < 12; ++round) {
        CTestRules r;
        r.SeatFour(round % 4 == 0 ? 64 : 0);
        ASSERT_EQ(r.StartRound(round % 4 == 0 ? 64 : 0), 1);
        bool roundOver = false;
        for (int step = 0; step < 1500; ++step) {
            int me = r.GetCurrentChair();
            int chair = rng() % 2 ? me : anyInt();
            switch (rng() % 8) {
            case 0: {
                Bid b{chair, static_cast<int>(rng() % 3) - 1, anyInt()};
                int done = 0;
                if (r.RecordBid(&b, &done) && done) r.EndAuction(); // as the server does at once
                break;
            }
            case 1: {
                CCardRule::TRUMP_REQUEST t{chair, anyId(), anyInt(), anyInt(), anyInt(), anyId()};
                r.RecordTrumpCall(&t);
                break;
            }
            case 2: {
                CCardRule::BURY_REQUEST b;
                b.chair = chair;
                for (int& id : b.ids)
                    id = anyId();
                r.CheckBottomCards(chair, b.ids);
                r.FinishBottom(&b);
                break;
            }
            case 3: {
                int ids[PLAY_SLOTS], out[PLAY_SLOTS];
                for (int& id : ids)
                    id = rng() % 3 ? -1 : anyId();
                CVuSkRule::PLAY_OUTCOME o;
                r.SubmitPlay(chair, ids, rng() % 2 ? anyInt() : static_cast<int>(rng() % 8), &o, out);
                break;
            }
            case 4: {
                std::vector<unsigned char> buf(20000);
                int size = rng() % 2 ? 20000 : static_cast<int>(rng() % 9000);
                r.FillTableInfo(buf.data(), size, chair, rng() % 2);
                r.FillStartInfo(buf.data(), size, chair, rng() % 2);
                r.FillSnapshot(buf.data(), size, chair, rng() % 2);
                r.FillRobotInfo(buf.data(), anyInt(), chair);
                r.FillRobotList(buf.data(), size, 0, 0, chair, rng() % 2);
                r.TurnTimeout(chair, anyInt());
                r.AuctionTimeUp(chair);
                break;
            }
            default: { // the round goes on as the robots play it
                int st = r.GetStatus();
                if (st & TS_AUCTION) {
                    Bid b{me, 1, 0};
                    int done = 0;
                    r.RecordBid(&b, &done);
                    if (done) r.EndAuction();
                } else if (st & TS_CALLING) {
                    int L = r.GetLevelRankValue();
                    CCardRule::TRUMP_REQUEST t{me, r.CardIdOf(3, L), 3, L, 1, -1};
                    r.RecordTrumpCall(&t);
                    r.EndCalling();
                } else if (st & TS_BOTTOM) {
                    CCardRule::BURY_REQUEST b;
                    b.chair = me;
                    r.GetHand(me, b.ids, r.GetBottomCount());
                    r.FinishBottom(&b);
                } else if (st & TS_TRICKS) {
                    CCardRule::PLAY_RECORD p;
                    p.chair = me;
                    r.AutoPlay(&p);
                    CVuSkRule::PLAY_OUTCOME o;
                    if (r.SubmitPlay(me, p.ids, p.count, &o, nullptr) == 1 && o.roundOver) roundOver = true;
                }
            }
            }
            ASSERT_EQ(r.CheckDeck(), 1) << "round " << round << " step " << step;
            for (int c = 0; c < 4; ++c) {
                int hand[162];
                ASSERT_EQ(r.GetHand(c, hand, 162), r.HandSize(c)) << "chair " << c << " step " << step;
                for (int k = 0; k < KIND_SLOTS; ++k)
                    ASSERT_GE(r.GetHandKindCount(c, k), 0);
            }
        }
        // The garbage never stopped the round: it was played to its end.
        EXPECT_TRUE(roundOver) << "round " << round << " status " << r.GetStatus();
    }
}

// The client checks a selection with the same classes before it sends it (its hand as a 48-place list, the
// led suit from the lead's first card); the server's play validation must accept exactly what the client's
// check lets through, or a user could be refused a play the client offered (or offered one it refuses).
TEST(ServerRequests, ClientChecksAgreeWithTheServersValidation) {
    std::mt19937 rng(4242);
    int compared = 0;
    for (int round = 0; round < 6; ++round) {
        CTestRules r;
        r.SetRandomSeed(900 + round);
        ASSERT_EQ(r.StartRound(), 1);
        int done = 0;
        for (int guard = 0; !done && guard < 64; ++guard) {
            Bid b{r.GetCurrentChair(), 1, 0};
            r.RecordBid(&b, &done);
        }
        r.EndAuction();
        int banker = r.GetCurrentChair(), L = r.GetLevelRankValue();
        CCardRule::TRUMP_REQUEST call{banker, r.CardIdOf(round % 4, L), round % 4, L, 1, -1};
        ASSERT_EQ(r.RecordTrumpCall(&call), 1);
        r.EndCalling();
        CCardRule::BURY_REQUEST bury;
        bury.chair = banker;
        r.GetHand(banker, bury.ids, r.GetBottomCount());
        ASSERT_EQ(r.FinishBottom(&bury), 1);
        int t = r.GetTrumpSuit();
        for (int guard = 0; guard < 400; ++guard) {
            int me = r.GetCurrentChair();
            std::vector<int> hand(48, -1);
            int n = r.GetHand(me, hand.data(), 48);
            ASSERT_GT(n, 0);
            bool leading = r.GetTrickPosition() == 0;
            const int* lead = r.GetTrickPlay(0);
            for (int trial = 0; trial < 12; ++trial) {
                // A selection of hand cards: of one logical suit most of the time, else any.
                int want = leading ? 1 + static_cast<int>(rng() % 6) : r.GetLeadCount();
                int suit = r.LogicalSuit(hand[rng() % n], t, L);
                std::vector<int> pool;
                for (int i = 0; i < n; ++i)
                    if (rng() % 3 == 0 || r.LogicalSuit(hand[i], t, L) == suit) pool.push_back(hand[i]);
                std::shuffle(pool.begin(), pool.end(), rng);
                if ((int)pool.size() < want) continue;
                std::vector<int> raised(PLAY_SLOTS, -1);
                for (int i = 0; i < want; ++i)
                    raised[i] = pool[i];
                bool client;
                if (leading) {
                    client = r.CheckLeadEx(hand.data(), raised.data(), 48, t, L) != 0;
                } else {
                    int ledSuit = r.LogicalSuit(lead[0], t, L);
                    client = r.SameStructure(hand.data(), 48, raised.data(), want, ledSuit, r.GetLeadCount(),
                                             lead, t, L) == 1;
                }
                int out[PLAY_SLOTS];
                bool server = r.ValidatePlay(me, raised.data(), want, 0, out) != 0;
                ASSERT_EQ(client, server)
                    << "round " << round << " chair " << me << (leading ? " lead" : " follow");
                ++compared;
            }
            CCardRule::PLAY_RECORD p;
            p.chair = me;
            ASSERT_EQ(r.AutoPlay(&p), 1);
            CVuSkRule::PLAY_OUTCOME o;
            ASSERT_EQ(r.SubmitPlay(me, p.ids, p.count, &o, nullptr), 1);
            if (o.roundOver) break;
        }
    }
    EXPECT_GT(compared, 2000);
}

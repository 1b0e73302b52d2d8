// The robot brain: its bid, its bury, and its card play from what one seat knows (the table image a client
// receives), over seeded rounds of the rules engine's server side.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ServerTestUtil.h"
#include "rules/RobotBrain.h"

namespace {

// A seeded hand of n distinct cards of the three decks.
std::vector<int> RandomHand(std::mt19937& rng, int n) {
    std::vector<int> deck(CARD_IDS);
    for (int i = 0; i < CARD_IDS; ++i)
        deck[static_cast<size_t>(i)] = i;
    std::shuffle(deck.begin(), deck.end(), rng);
    deck.resize(static_cast<size_t>(n));
    return deck;
}

std::vector<int> Kinds(CVuSkRule& r, const int* ids) {
    std::vector<int> kinds;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (IsCardId(ids[i])) kinds.push_back(r.KindOf(ids[i]));
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

TEST(RobotBrain, BidsTheFloorOnAStrongHandAndPassesOnAWeakOne) {
    CTestRules r;
    CRobotBrain brain(r);
    const int L = 9; // the '10's
    std::vector<int> strong;
    for (int id = 156; id < 162; ++id)
        strong.push_back(id); // six jokers
    for (int s = 0; s < 4; ++s)
        for (int copy = 0; copy < 3; ++copy) {
            strong.push_back(Id(s, 9, copy)); // level cards
            strong.push_back(Id(s, 2, copy)); // '3's
        }
    std::vector<int> weak;
    for (int s = 0; s < 4; ++s)
        for (int rank = 4; rank <= 8; ++rank)
            if (!(s == 2 && rank == 4)) weak.push_back(Id(s, rank, s % 3));
    struct Case {
        const std::vector<int>* hand;
        int floor, top, expect;
    } cases[] = {
        {&strong, 100, 300, 100},
        {&strong, 200, 300, 200},
        {&strong, 305, 400, 0}, // past the deck's 300 points
        {&strong, 200, 150, 0}, // past the top bid
        {&weak, 80, 300, 0},
        {&weak, 100, 300, 0},
    };
    for (const Case& c : cases)
        for (uint32_t random = 0; random < 8; ++random)
            EXPECT_EQ(brain.ChooseBid(c.hand->data(), static_cast<int>(c.hand->size()), L, c.floor, c.top, random),
                      c.expect)
                << "floor " << c.floor << " top " << c.top << " random " << random;

    // Over seeded hands a bid is the floor or a pass, and a hand that bids at a floor bids at every lower one.
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) {
        std::vector<int> hand = RandomHand(rng, 38);
        uint32_t random = static_cast<uint32_t>(rng());
        bool bidding = true;
        for (int floor = 80; floor <= 300; floor += 5) {
            int bid = brain.ChooseBid(hand.data(), 38, L, floor, 300, random);
            ASSERT_TRUE(bid == 0 || bid == floor) << bid;
            if (!bidding) {
                EXPECT_EQ(bid, 0) << "bids at " << floor << " after passing at a lower floor";
            }
            bidding = bid != 0;
        }
    }
}

TEST(RobotBrain, BuriesExactlyTheBottomFromTheHandKeepingTrumpsAndPointsWhileItCan) {
    CTestRules r;
    CRobotBrain brain(r);
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
        int bottom = k % 2 ? 10 : 6;
        int t = static_cast<int>(rng() % 4), L = k % 3 ? 9 : 1;
        std::vector<int> hand = RandomHand(rng, 38 + bottom);
        auto keep = [&](int id) { return r.IsTrump(CardSuit(id), CardRank(id), t, L) || r.IsPointsCard(id); };
        int ids[32];
        ASSERT_EQ(brain.ChooseBury(hand.data(), static_cast<int>(hand.size()), t, L, bottom, ids), bottom);
        for (int i = bottom; i < 32; ++i)
            EXPECT_EQ(ids[i], 0) << "the places past the bottom are padded as the client pads them";
        std::vector<int> buried(ids, ids + bottom);
        std::sort(buried.begin(), buried.end());
        EXPECT_EQ(std::adjacent_find(buried.begin(), buried.end()), buried.end()) << "a card buried twice";
        int sideCards = 0, sideBuried = 0;
        for (int id : hand)
            if (!keep(id)) ++sideCards;
        for (int id : buried) {
            EXPECT_NE(std::find(hand.begin(), hand.end(), id), hand.end()) << id << " is not in the hand";
            if (!keep(id)) ++sideBuried;
        }
        EXPECT_EQ(sideBuried, std::min(sideCards, bottom)) << "a trump or point card went while side cards stayed";
        // The side cards buried are the weakest: none kept sorts below one buried.
        int highestBuried = -1, lowestKept = 1 << 30;
        for (int id : hand) {
            if (keep(id)) continue;
            int key = CAutoPlayer::SortKey(id, t, L);
            if (std::binary_search(buried.begin(), buried.end(), id))
                highestBuried = std::max(highestBuried, key);
            else
                lowestKept = std::min(lowestKept, key);
        }
        EXPECT_LE(highestBuried, lowestKept);
    }
}

// Whole seeded rounds: at every turn the seat decides from the table image alone, as a client would. Its
// play passes the client's checks and the server's (a lead the server can only correct is a throw the
// others beat), and it is the server's robot's own play for that seat whenever the server took that one.
TEST(RobotBrain, ASeatPlaysFromTheImageWhatTheServersRobotPlays) {
    for (int seed : {1, 2, 3, 4, 5}) {
        CTestRules r;
        r.SetRandomSeed(static_cast<uint64_t>(seed));
        ASSERT_EQ(r.StartRound(seed == 5 ? 64 : 0), 1);
        CRobotBrain brain(r);
        uint64_t rng = static_cast<uint64_t>(seed);
        for (int done = 0, guard = 0; !done; ++guard) {
            ASSERT_LT(guard, 64);
            int chair = r.GetCurrentChair();
            int bid = brain.BidFor(chair, brain.BidFloor(), CRobotBrain::NextRandom(rng));
            CCardRule::BID_REQUEST req{chair, bid == 0 ? 1 : 0, bid};
            ASSERT_TRUE(r.RecordBid(&req, &done));
        }
        r.EndAuction();
        int banker = r.GetBankerChair(), L = r.GetLevelRankValue();
        int suit = brain.TrumpFor(banker);
        CCardRule::TRUMP_REQUEST call{banker, r.CardIdOf(suit, L), suit, L, 1, -1};
        ASSERT_TRUE(r.RecordTrumpCall(&call));
        ASSERT_TRUE(r.EndCalling());
        CCardRule::BURY_REQUEST bury;
        bury.chair = banker;
        brain.BuryFor(banker, bury.ids);
        ASSERT_TRUE(r.FinishBottom(&bury));

        int plays = 0, same = 0;
        for (int guard = 0;; ++guard) {
            ASSERT_LT(guard, 400);
            int chair = r.GetCurrentChair();
            GAME_TABLE_INFO image;
            ASSERT_EQ(r.FillTableInfo(&image, sizeof image, chair, 0), 1);
            ROBOT_SEAT seat = ROBOT_SEAT::FromImage(image);
            int mine[PLAY_SLOTS];
            int n = brain.ChoosePlay(seat, mine);
            ASSERT_GT(n, 0);
            EXPECT_TRUE(brain.SeatAccepts(seat, mine, n));
            int check[PLAY_SLOTS];
            int verdict = r.ValidatePlay(chair, mine, n, 0, check);
            bool leading = r.GetTrickPosition() == 0;
            if (leading) {
                EXPECT_NE(verdict, 0) << "seed " << seed << " play " << plays;
            } else {
                EXPECT_EQ(verdict, 1) << "seed " << seed << " play " << plays;
            }

            CCardRule::PLAY_RECORD play;
            play.chair = chair;
            ASSERT_EQ(r.AutoPlay(&play), 1);
            if (verdict == 1) {
                EXPECT_EQ(Kinds(r, mine), Kinds(r, play.ids)) << "seed " << seed << " play " << plays;
                ++same;
            }
            CVuSkRule::PLAY_OUTCOME outcome;
            ASSERT_EQ(r.SubmitPlay(chair, play.ids, play.count, &outcome, nullptr), 1);
            ++plays;
            if (outcome.roundOver) break;
        }
        EXPECT_GT(same * 10, plays * 9) << "seed " << seed;
    }
}

// A client's image comes from outside: whatever its fields hold, the seat plays only cards of its hand.
TEST(RobotBrain, AHostileImageYieldsOnlyCardsOfTheHand) {
    CTestRules r;
    CRobotBrain brain(r);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(-300, 300);
    for (int k = 0; k < 200; ++k) {
        GAME_TABLE_INFO g;
        auto* words = reinterpret_cast<int32_t*>(&g);
        for (size_t i = 0; i < sizeof g / 4; ++i)
            words[i] = k % 4 == 0 ? static_cast<int32_t>(rng()) : any(rng);
        ROBOT_SEAT seat = ROBOT_SEAT::FromImage(g);
        int out[PLAY_SLOTS];
        int n = brain.ChoosePlay(seat, out);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, PLAY_SLOTS);
        for (int i = 0; i < PLAY_SLOTS; ++i) {
            if (IsCardId(out[i])) {
                EXPECT_NE(std::find(g.hand, g.hand + HAND_SLOTS, out[i]), g.hand + HAND_SLOTS);
            }
        }
        int ids[32];
        EXPECT_LE(brain.ChooseBury(g.hand, HAND_SLOTS, g.trumpSuit, g.levelRank, g.bottomSize, ids), 32);
        int suit = brain.ChooseTrumpSuit(g.hand, HAND_SLOTS, g.levelRank);
        EXPECT_TRUE(suit >= 0 && suit < 4);
        int bid = brain.ChooseBid(g.hand, HAND_SLOTS, g.levelRank, g.lowestBid, g.topBid, 1);
        EXPECT_TRUE(bid == 0 || bid == g.lowestBid);
    }
}

} // namespace

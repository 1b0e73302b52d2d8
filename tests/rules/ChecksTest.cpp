#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "RulesTestUtil.h"

namespace {

std::vector<int> P(int suit, int rank) {
    return Copies(suit, rank, 2);
}

int Count(const std::vector<int>& v) {
    int n = 0;
    for (int id : v)
        n += id >= 0;
    return n;
}

} // namespace

TEST(LeadCheck, TypesAndThrows) {
    struct Row {
        const char* name;
        int options;
        std::vector<int> ids;
        int result;
    } rows[] = {
        {"pair", 0x35440, P(S, R7), CT_PAIR},
        {"throw of one suit", 0x35440, Join({P(S, RK), {Id(S, RA)}}), CT_OTHER},
        {"throw of trumps", 0x35440, Join({P(J, 2), {Id(D, R7)}}), CT_OTHER},
        {"mixed suits", 0x35440, {Id(S, R7), Id(H, R7)}, 0},
        {"throw without throws", 0x35440 & ~OPT_THROW, Join({P(S, RK), {Id(S, RA)}}), 0},
        {"nothing", 0x35440, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestRules r(row.options);
        std::vector<int> ids = row.ids;
        ids.resize(48, -1);
        EXPECT_EQ(r.CheckLead(ids.data(), 48, 0, 9), row.result);
        // With the default word the client's check is the plain lead check.
        EXPECT_EQ(r.CheckLeadEx(ids.data(), ids.data(), 48, 0, 9), row.result);
    }
}

TEST(LeadCheck, BeatCheckAgainstOthers) {
    // Without 0x10000 a throw is compared with the others' cards.
    TestRules r(0x35440 & ~OPT_NO_BEAT_CHECK);
    std::vector<int> lead = Ids(Join({P(S, RK), {Id(S, RA)}}, 0), 48);
    // The client passes its whole hand, the lead's cards included.
    std::vector<int> others =
        Ids(Join({P(S, RK), {Id(S, RA), Id(S, RA, 1), Id(S, RA, 2), Id(S, R4)}}, 0), 48);
    EXPECT_EQ(r.CheckLeadEx(others.data(), lead.data(), 48, 0, 9), 0);
    std::vector<int> weak = Ids(Join({P(S, RK), P(S, RQ), {Id(S, RA), Id(S, R4)}}, 0), 48);
    EXPECT_EQ(r.CheckLeadEx(weak.data(), lead.data(), 48, 0, 9), CT_OTHER);
}

TEST(FollowCheck, CountAndSuitRule) {
    TestRules r;
    const int t = 0, L = 9;
    std::vector<int> lead = Ids(P(S, R7), 48);
    // One spade in hand: a follow of two must hold it.
    std::vector<int> hand = Ids({Id(S, R9), Id(H, R6), Id(H, R8), Id(C, R4)}, 48);
    struct Row {
        std::vector<int> follow;
        int count, result;
    } rows[] = {
        {{Id(S, R9), Id(H, R6)}, 2, 1},
        {{Id(H, R6), Id(H, R8)}, 2, 0},
        {{Id(S, R9)}, 1, 0},                       // wrong count
        {{Id(S, R9), Id(H, R6), Id(C, R4)}, 3, 0}, // wrong count
    };
    for (const Row& row : rows) {
        std::vector<int> f = Ids({}, 48);
        for (size_t i = 0; i < row.follow.size(); ++i)
            f[i] = row.follow[i];
        EXPECT_EQ(r.SameStructure(hand.data(), 48, f.data(), row.count, S, 2, lead.data(), t, L), row.result);
    }
    // Enough spades: every card must be a spade; without 0x20 a held pair may be broken.
    std::vector<int> hand2 = Ids(Join({P(S, RQ), {Id(S, R3), Id(H, R6)}}, 0), 48);
    std::vector<int> broken = Ids({Id(S, RQ), Id(S, R3)}, 48);
    std::vector<int> offSuit = Ids({Id(S, RQ), Id(H, R6)}, 48);
    EXPECT_EQ(r.SameStructure(hand2.data(), 48, broken.data(), 2, S, 2, lead.data(), t, L), 1);
    EXPECT_EQ(r.SameStructure(hand2.data(), 48, offSuit.data(), 2, S, 2, lead.data(), t, L), 0);
    // With 0x20 the pair must be given.
    r.SetOptions(0x35440 | OPT_STRICT_FOLLOW);
    std::vector<int> pair = Ids(P(S, RQ), 48);
    EXPECT_EQ(r.SameStructure(hand2.data(), 48, broken.data(), 2, S, 2, lead.data(), t, L), 0);
    EXPECT_EQ(r.SameStructure(hand2.data(), 48, pair.data(), 2, S, 2, lead.data(), t, L), 1);
}

TEST(FollowCheck, StrictFollowWithTriplesAgainstAPair) {
    TestRules r(0x35440 | OPT_STRICT_FOLLOW);
    const int t = 0, L = 9;
    std::vector<int> lead = Ids(P(S, R7), 48);
    std::vector<int> hand = Ids(Join({Copies(S, R9, 3), {Id(S, R3), Id(S, R4), Id(H, R6)}}, 0), 48);
    std::vector<int> twoOfTriple = Ids({Id(S, R9), Id(S, R9, 1)}, 48);
    std::vector<int> split = Ids({Id(S, R9), Id(S, R3)}, 48);
    std::vector<int> singles = Ids({Id(S, R3), Id(S, R4)}, 48);
    EXPECT_EQ(r.SameStructure(hand.data(), 48, twoOfTriple.data(), 2, S, 2, lead.data(), t, L), 1);
    EXPECT_EQ(r.SameStructure(hand.data(), 48, split.data(), 2, S, 2, lead.data(), t, L), 0);
    EXPECT_EQ(r.SameStructure(hand.data(), 48, singles.data(), 2, S, 2, lead.data(), t, L), 0);
    // The automatic follow gives exactly two of the triple, never the third.
    std::vector<int> out(48, 7);
    EXPECT_EQ(r.FillFollow(hand.data(), 48, out.data(), S, 2, lead.data(), t, L), 1);
    EXPECT_EQ(Count(out), 2);
    EXPECT_EQ(CardRank(out[0]), R9);
    EXPECT_EQ(CardRank(out[1]), R9);
    EXPECT_EQ(out[2], -1);
}

TEST(FollowCheck, AutomaticFollow) {
    TestRules r;
    const int t = 0, L = 9;
    std::vector<int> lead = Ids(Join({P(S, R7), {Id(S, R8)}}, 0), 48);
    // More spades than the lead: the first three spades in hand order.
    std::vector<int> hand = Ids({Id(H, R6), Id(S, RQ), Id(S, R3), Id(C, R4), Id(S, RA), Id(S, R5)}, 48);
    std::vector<int> out(48);
    r.FillFollow(hand.data(), 48, out.data(), S, 3, lead.data(), t, L);
    EXPECT_EQ(out[0], Id(S, RQ));
    EXPECT_EQ(out[1], Id(S, R3));
    EXPECT_EQ(out[2], Id(S, RA));
    EXPECT_EQ(out[3], -1);
    // Fewer: every spade, then other cards in hand order.
    std::vector<int> short_ = Ids({Id(H, R6), Id(S, RQ), Id(C, R4), Id(D, R7)}, 48);
    r.FillFollow(short_.data(), 48, out.data(), S, 3, lead.data(), t, L);
    EXPECT_EQ(out[0], Id(S, RQ));
    EXPECT_EQ(out[1], Id(H, R6));
    EXPECT_EQ(out[2], Id(C, R4));
    EXPECT_EQ(out[3], -1);
    // Trumps follow a trump lead: the '5' of hearts and jokers belong to the trump suit.
    std::vector<int> tlead = Ids({Id(D, R7)}, 48);
    std::vector<int> thand = Ids({Id(H, R6), Id(H, R5), Id(S, R4)}, 48);
    r.FillFollow(thand.data(), 48, out.data(), D, 1, tlead.data(), t, L);
    EXPECT_EQ(out[0], Id(H, R5));
}

TEST(ThrowCheck, BeatenUnitAndCut) {
    TestRules r(0x35440);
    const int t = 0, L = 9;
    std::vector<int> throwIds = Join({P(S, RK), {Id(S, RA)}});
    r.GiveHand(0, Join({P(S, RK), {Id(S, RA), Id(H, R7)}}, 0));
    r.GiveHand(1, {Id(S, RA, 1), Id(S, RA, 2), Id(S, R4)});
    int out[64];
    EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 0, out, t, L), 0);
    // The game's cut: the unit holding the throw's lowest card, the pair of 'K'.
    EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 1, out, t, L), 1);
    std::vector<int> cut(out, out + 64);
    EXPECT_EQ(Count(cut), 2);
    EXPECT_EQ(CardRank(out[0]), RK);
    EXPECT_EQ(CardRank(out[1]), RK);

    TestRules r2(0x35440);
    r2.GiveHand(0, Join({P(S, RK), {Id(S, RA)}}, 0));
    r2.GiveHand(1, {Id(S, RQ), Id(S, RQ, 1), Id(S, RK, 2)});
    EXPECT_EQ(r2.CheckThrowIds(throwIds.data(), 0, r2.Hands(), 0, out, t, L), 1);
}

TEST(ThrowCheck, SixCardBottomModeComparesEveryCard) {
    const int t = 0, L = 1;
    TestRules r(0x35440 | OPT_SIX_BOTTOM);
    std::vector<int> ak = Ids({Id(S, RA), Id(S, RK)});
    r.GiveHand(0, {Id(S, RA), Id(S, RK)});
    r.GiveHand(2, {Id(S, RA, 1)});
    int out[64];
    EXPECT_EQ(r.CheckThrowIds(ak.data(), 0, r.Hands(), 0, out, t, L), 0);
    // An equal card does not beat: two 'A's stand against the third.
    TestRules r2(0x35440 | OPT_SIX_BOTTOM);
    std::vector<int> aa = Ids({Id(S, RA), Id(S, RA, 1)});
    r2.GiveHand(0, {Id(S, RA), Id(S, RA, 1)});
    r2.GiveHand(2, {Id(S, RA, 2), Id(S, RK)});
    EXPECT_EQ(r2.CheckThrowIds(aa.data(), 0, r2.Hands(), 0, out, t, L), 1);
}

TEST(TrickComparison, PlaysAndRuffs) {
    TestRules r;
    const int t = 0, L = 9;
    auto pair = KindsOf(r, P(S, R7));
    auto twoTrumps = KindsOf(r, {Id(D, R8), Id(D, RK)});
    EXPECT_EQ(r.ComparePlays(pair.data(), CT_PAIR, twoTrumps.data(), CT_OTHER, t, L), 1);
    auto trumpPair = KindsOf(r, P(D, R4));
    EXPECT_EQ(r.ComparePlays(pair.data(), CT_PAIR, trumpPair.data(), CT_PAIR, t, L), -1);
    auto a = KindsOf(r, {Id(S, R9)});
    auto b = KindsOf(r, {Id(S, R9, 1)});
    // Equal kinds compare 0, never "beaten": the earlier play keeps the trick.
    EXPECT_EQ(r.ComparePlays(a.data(), CT_SINGLE, b.data(), CT_SINGLE, t, L), 0);
    auto side = KindsOf(r, {Id(H, RA)});
    EXPECT_EQ(r.ComparePlays(a.data(), CT_SINGLE, side.data(), CT_SINGLE, t, L), 1);
    EXPECT_EQ(r.ComparePlays(a.data(), CT_OTHER, side.data(), CT_SINGLE, t, L), -2);
    auto tr1 = KindsOf(r, Join({P(S, R4), P(S, R5)}));
    auto tr2 = KindsOf(r, Join({P(D, R6), P(D, R7)}));
    EXPECT_EQ(r.ComparePlays(tr1.data(), CT_TRACTOR2, tr2.data(), CT_TRACTOR2, t, L), -1);

    // A side-suit throw of a pair and a single, ruffed by a trump pair and a trump single.
    std::vector<int> lead = Join({P(S, RK), {Id(S, R4)}});
    std::vector<int> ruff1 = Join({P(D, R6), {Id(D, R2)}});
    std::vector<int> ruff2 = Join({P(D, R8), {Id(D, R2, 1)}});
    int unit1[64], unit2[64], type1 = 0, type2 = 0;
    EXPECT_EQ(r.CompareRuff(64, lead.data(), CT_OTHER, ruff1.data(), CT_OTHER, unit1, &type1, t, L), -1);
    EXPECT_EQ(type1, CT_PAIR);
    EXPECT_EQ(unit1[Kind(D, R6)], 2);
    EXPECT_EQ(r.CompareRuff(64, lead.data(), CT_OTHER, ruff2.data(), CT_OTHER, unit2, &type2, t, L), -1);
    EXPECT_EQ(r.ComparePlays(unit1, type1, unit2, type2, t, L), -1);
    // No ruff: the follow mixes suits, or gives no trump pair.
    std::vector<int> mixed = Join({P(D, R6), {Id(H, R2)}});
    EXPECT_EQ(r.CompareRuff(64, lead.data(), CT_OTHER, mixed.data(), CT_OTHER, unit1, &type1, t, L), 1);
    std::vector<int> noPair = {Id(D, R6), Id(D, R9), Id(D, R2)};
    noPair.resize(64, -1);
    EXPECT_EQ(r.CompareRuff(64, lead.data(), CT_OTHER, noPair.data(), CT_OTHER, unit1, &type1, t, L), 1);
}

TEST(ThrowCheck, BaseCutsOfAFailedThrow) {
    const int t = 0, L = 9;
    // Throw: K-K, Q and 4 of spades; another hand holds A-A and a single A: the pair and the Q are beaten.
    std::vector<int> throwIds = Join({P(S, RK), {Id(S, RQ), Id(S, R4)}});
    auto deal = [&](TestRules& r) {
        r.GiveHand(0, Join({P(S, RK), {Id(S, RQ), Id(S, R4), Id(H, R7)}}, 0));
        r.GiveHand(1, Join({Copies(S, RA, 3), {Id(S, R3)}}, 0));
    };
    int out[64];
    {
        // 0x100 with 0x400: one card of the lowest beaten kind.
        TestRules r((0x35440 & ~OPT_CUT_LOWEST_UNIT) | OPT_CUT_ONE);
        deal(r);
        EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 1, out, t, L), 1);
        EXPECT_EQ(out[0], Id(S, R4));
        EXPECT_EQ(out[1], -1);
    }
    {
        // 0x100 with 0x200: the beatable kind held most often in the throw.
        TestRules r((0x35440 & ~OPT_CUT_LOWEST_UNIT) | OPT_CUT_ONE | OPT_CUT_MOST);
        deal(r);
        EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 1, out, t, L), 1);
        EXPECT_EQ(CardRank(out[0]), RK);
        EXPECT_EQ(out[1], -1);
    }
    {
        // Without 0x100: the last beaten unit (tractors, then tuples from the largest size down).
        TestRules r(0x35440 & ~OPT_CUT_LOWEST_UNIT);
        deal(r);
        EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 1, out, t, L), 1);
        EXPECT_EQ(out[0], Id(S, R4));
        EXPECT_EQ(out[1], -1);
    }
    {
        // The game's cut: the unit that holds the lowest card, here the single 4.
        TestRules r(0x35440);
        deal(r);
        EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 0, out, t, L), 0);
        EXPECT_EQ(r.CheckThrowIds(throwIds.data(), 0, r.Hands(), 1, out, t, L), 1);
        EXPECT_EQ(out[0], Id(S, R4));
    }
}

TEST(FollowCheck, StrictFollowGivesTractorsAndTuplesAsFarAsHeld) {
    const int t = 0, L = 9;
    struct Row {
        const char* name;
        std::vector<int> lead, hand, follow;
        int result;
    } rows[] = {
        {"tractor answers a tractor", Join({P(S, R7), P(S, R8)}, 0),
         Join({P(S, R9), P(S, RJ), {Id(S, R3), Id(S, R4)}}, 0), Join({P(S, R9), P(S, RJ)}, 0), 1},
        {"two pairs instead of the held tractor", Join({P(S, R7), P(S, R8)}, 0),
         Join({P(S, R9), P(S, RJ), P(S, R3)}, 0), Join({P(S, R9), P(S, R3)}, 0), 0},
        {"no tractor held: two pairs", Join({P(S, R7), P(S, R8)}, 0), Join({P(S, R9), P(S, RK), P(S, R3)}, 0),
         Join({P(S, RK), P(S, R3)}, 0), 1},
        {"no tractor held: a pair broken", Join({P(S, R7), P(S, R8)}, 0),
         Join({P(S, R9), P(S, RK), {Id(S, R3), Id(S, R4)}}, 0), Join({P(S, RK), {Id(S, R9), Id(S, R3)}}, 0),
         0},
        {"one pair held: pair and two singles", Join({P(S, R7), P(S, R8)}, 0),
         Join({P(S, RK), {Id(S, R3), Id(S, R4), Id(S, R5)}}, 0), Join({P(S, RK), {Id(S, R3), Id(S, R5)}}, 0),
         1},
        {"short of the suit: all of it", Join({P(S, R7), P(S, R8)}, 0),
         Join({P(S, RK), {Id(H, R3), Id(H, R4)}}, 0), Join({P(S, RK), {Id(H, R3), Id(H, R4)}}, 0), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestRules r(0x35440 | OPT_STRICT_FOLLOW);
        std::vector<int> lead = Ids(row.lead, 48), hand = Ids(row.hand, 48), follow = Ids(row.follow, 48);
        int n = Count(lead);
        EXPECT_EQ(r.SameStructure(hand.data(), 48, follow.data(), n, S, n, lead.data(), t, L), row.result);
        // The automatic follow always passes the check.
        std::vector<int> out(48);
        r.FillFollow(hand.data(), 48, out.data(), S, n, lead.data(), t, L);
        EXPECT_EQ(Count(out), n);
        EXPECT_EQ(r.SameStructure(hand.data(), 48, out.data(), n, S, n, lead.data(), t, L), 1);
    }
}

// Plays and hands that come from the server may hold anything: the client's calls stay inside their arrays
// (the sanitizer build checks) and give answers in their ranges.
TEST(ClientCalls, ArbitraryIdsAreHarmless) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> idDist(-3, 170), tDist(-1, 5), lDist(0, 14), nDist(0, 48);
    for (int options :
         {0x35440, 0x35440 | OPT_STRICT_FOLLOW | OPT_ACE_BELOW_TWO, 0x35440 & ~OPT_NO_BEAT_CHECK}) {
        TestRules r(options);
        for (int iter = 0; iter < 400; ++iter) {
            std::vector<int> hand(48), play(48, -1), out(48);
            for (int& id : hand)
                id = idDist(rng);
            int n = nDist(rng);
            for (int i = 0; i < n; ++i)
                play[i] = idDist(rng);
            int t = tDist(rng), L = lDist(rng);
            // A damaged table image may carry any trump suit and level rank.
            static const int kWild[] = {INT_MIN, -1000, 9, 1000, INT_MAX};
            if (iter % 20 == 0) t = kWild[(iter / 20) % 5];
            if (iter % 20 == 10) L = kWild[(iter / 20) % 5];
            int type = r.GetCardType(play.data(), 48, t, L);
            EXPECT_TRUE(type == 0 || type == 1 || type == 2 || type == 4 || type == 16 || type == 32 ||
                        type == 256);
            int lead = r.CheckLeadEx(hand.data(), play.data(), 48, t, L);
            EXPECT_TRUE(lead == 0 || lead == type);
            int suit = r.LogicalSuit(play[0], t, L);
            EXPECT_GE(r.SameStructure(hand.data(), 48, play.data(), n, suit, n, play.data(), t, L), 0);
            r.FillFollow(hand.data(), 48, out.data(), suit, n, play.data(), t, L);
            for (int id : out)
                EXPECT_TRUE(id == -1 || IsCardId(id));
            EXPECT_LE(r.CountOfSuit(hand.data(), 48, suit, t, L), 48);
            EXPECT_GE(r.GetKindCount(play.data(), 48, 32), 0);
        }
    }
}

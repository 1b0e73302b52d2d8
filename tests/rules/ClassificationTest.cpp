/*
 * Runs small hands through the card classifier and the group search and compares the exact
 * results. A table of hands goes through GetCardType, then FindTractor, Decompose and CanCover
 * work on arrays that hold a count for each card kind. Those counts are working state: a found run
 * is subtracted from them and shows up in the output array, so a second search on the same array
 * sees only what is left. The option word is given when the rules object is built, so each table
 * row builds its own object.
 */
#include <gtest/gtest.h>

#include "RulesTestUtil.h"

namespace {

struct TypeCase {
    const char* name;
    int options; // added to the default word
    int clear;   // removed from it
    int t, L;
    std::vector<int> ids;
    int type;
};

std::vector<int> P(int suit, int rank) {
    return Copies(suit, rank, 2);
}
std::vector<int> T3(int suit, int rank) {
    return Copies(suit, rank, 3);
}

} // namespace

TEST(Classification, CardTypes) {
    // With 9 in the level place the tens are the level cards and leave the order of their suit, so
    // 9-9 and J-J are neighbours unless OPT_NO_GAP_TRACTOR is on. The red five and the threes
    // leave a gap that closes in the same way. An ordinary missing rank does not close: 6-6 and
    // 8-8 stay CT_OTHER.
    const TypeCase cases[] = {
        {"empty", 0, 0, 0, 9, {}, CT_NONE},
        {"single", 0, 0, 0, 9, {Id(S, R7)}, CT_SINGLE},
        {"pair", 0, 0, 0, 9, P(S, R7), CT_PAIR},
        {"triple", 0, 0, 0, 9, T3(S, R7), CT_TRIPLE},
        {"two kinds", 0, 0, 0, 9, {Id(S, R7), Id(S, R8)}, CT_OTHER},
        {"side pairs in a row", 0, 0, 0, 9, Join({P(S, R7), P(S, R8)}), CT_TRACTOR2},
        {"three pairs in a row", 0, 0, 0, 9, Join({P(S, R6), P(S, R7), P(S, R8)}), CT_TRACTOR2},
        {"pairs with a gap", 0, 0, 0, 9, Join({P(S, R6), P(S, R8)}), CT_OTHER},
        {"triples in a row", 0, 0, 0, 9, Join({T3(S, R7), T3(S, R8)}), CT_TRACTOR3},
        {"triple and pair", 0, 0, 0, 9, Join({T3(S, R7), P(S, R8)}), CT_OTHER},
        {"side K-K-A-A", 0, 0, 0, 9, Join({P(S, RK), P(S, RA)}), CT_TRACTOR2},
        {"over the level card", 0, 0, 3, 9, Join({P(H, R9), P(H, RJ)}), CT_TRACTOR2},
        {"over the level card, no gaps", OPT_NO_GAP_TRACTOR, 0, 3, 9, Join({P(H, R9), P(H, RJ)}), CT_OTHER},
        {"over the red five, diamonds", 0, 0, 0, 9, Join({P(H, R4), P(H, R6)}), CT_TRACTOR2},
        {"over the red five, hearts", 0, 0, 2, 9, Join({P(H, R4), P(H, R6)}), CT_TRACTOR2},
        {"over the red five, clubs", 0, 0, 1, 9, Join({P(H, R4), P(H, R6)}), CT_TRACTOR2},
        {"over the red five, spades", 0, 0, 3, 9, Join({P(H, R4), P(H, R6)}), CT_TRACTOR2},
        {"over the red five, no trump", 0, 0, 4, 9, Join({P(H, R4), P(H, R6)}), CT_TRACTOR2},
        {"two joker pairs", 0, 0, 0, 9, Join({P(J, 1), P(J, 2)}), CT_OTHER},
        {"joker pair and red five pair", 0, 0, 0, 9, Join({P(J, 2), P(H, R5)}), CT_OTHER},
        {"trump three pair and joker pair", 0, 0, 0, 9, Join({P(D, R3), P(J, 1)}), CT_OTHER},
        {"trump A and side level, linked off", 0, 0, 0, 9, Join({P(D, RA), P(S, R10)}), CT_OTHER},
        {"trump A and side level, linked on", 0, OPT_NO_SIDE_LEVEL_LINK, 0, 9, Join({P(D, RA), P(S, R10)}),
         CT_TRACTOR2},
        {"trump suit over the three", 0, 0, 0, 9, Join({P(D, R2), P(D, R4)}), CT_TRACTOR2},
        {"trump suit over the three, no gaps", OPT_NO_GAP_TRACTOR, 0, 0, 9, Join({P(D, R2), P(D, R4)}),
         CT_OTHER},
        {"side over the trump-colour three", 0, 0, 0, 9, Join({P(H, R2), P(H, R4)}), CT_TRACTOR2},
        {"side over the three, no gaps", OPT_NO_GAP_TRACTOR, 0, 0, 9, Join({P(H, R2), P(H, R4)}), CT_OTHER},
        {"trump A-K", 0, 0, 0, 9, Join({P(D, RK), P(D, RA)}), CT_TRACTOR2},
        {"mixed suits", 0, 0, 0, 9, Join({P(S, R7), P(C, R8)}), CT_OTHER},
        {"A-A-2-2 off", 0, 0, 0, 9, Join({P(C, RA), P(C, R2)}), CT_OTHER},
        {"A-A-2-2 with ace below two", OPT_ACE_BELOW_TWO, 0, 0, 9, Join({P(C, RA), P(C, R2)}), CT_TRACTOR2},
        {"A-A-2-2-3-3 with ace below two", OPT_ACE_BELOW_TWO, 0, 0, 9, Join({P(C, RA), P(C, R2), P(C, R3)}),
         CT_TRACTOR2},
        {"A-A-2-2 at level 2", OPT_ACE_BELOW_TWO, 0, 1, 1, Join({P(C, RA), P(C, R2)}), CT_OTHER},
        {"A-A-2-2 at level 2 with wrap", OPT_ACE_BELOW_TWO | OPT_WRAP_ANY_LEVEL, 0, 1, 1,
         Join({P(C, RA), P(C, R2)}), CT_TRACTOR2},
        {"bad ids ignored", 0, 0, 0, 9, {162, Id(S, R7), 999, Id(S, R7, 1), -7}, CT_PAIR},
    };
    for (const TypeCase& c : cases) {
        // All rows fail on the same line, so the trace is what tells which one did.
        SCOPED_TRACE(c.name);
        // The clear mask is applied last and wins over an added bit. The "linked on" row depends
        // on it: OPT_NO_SIDE_LEVEL_LINK is part of the default word and can only be taken out
        // here.
        TestRules r((0x35440 | c.options) & ~c.clear);
        std::vector<int> ids = c.ids;
        // GetCardType is told to read 64 places, so the short list is padded with -1, which names
        // no card. A row with more than 64 ids would be cut here without notice.
        ids.resize(64, -1);
        EXPECT_EQ(r.GetCardType(ids.data(), 64, c.t, c.L), c.type);
    }
    TestRules r;
    // Sizes without a group type answer 0, not an error: one card is no tuple, and there is no run
    // of fours.
    EXPECT_EQ(r.TupleTypeOf(1), 0);
    EXPECT_EQ(r.TupleTypeOf(2), CT_PAIR);
    EXPECT_EQ(r.TupleTypeOf(3), CT_TRIPLE);
    EXPECT_EQ(r.TractorTypeOf(3), CT_TRACTOR3);
    EXPECT_EQ(r.TractorTypeOf(4), 0);
}

TEST(Classification, FindTractorTakesTheHighestRun) {
    TestRules r;
    // Two runs of pairs: 4-4-5-5 and, across the missing tens, 9-9-J-J-Q-Q. The single ace cannot
    // lengthen a run of pairs.
    auto k = KindsOf(r, Join({P(S, R4), P(S, R5), P(S, R9), P(S, RJ), P(S, RQ), {Id(S, RA)}}));
    int out[64], len = 0;
    ASSERT_EQ(r.FindTractor(2, 2, k.data(), S, out, 1, len, 0, 9), 1);
    // The length counts pairs, not cards: 9, J and Q make 3.
    EXPECT_EQ(len, 3);
    EXPECT_EQ(out[Kind(S, RQ)], 2);
    EXPECT_EQ(out[Kind(S, R9)], 2);
    // The queens have moved from the hand's counts to the output.
    EXPECT_EQ(k[Kind(S, RQ)], 0);
    // The highest run of the rest is 4-4-5-5.
    len = 0;
    // This search runs on the counts the first one reduced. The length had to go back to 0 first:
    // the 3 left in it would ask for three pairs in a row, and only 4-4-5-5 remain.
    ASSERT_EQ(r.FindTractor(2, 2, k.data(), S, out, 0, len, 0, 9), 1);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(out[Kind(S, R4)], 2);
    // A requested length longer than the highest run fails (greedy by design).
    auto k2 = KindsOf(r, Join({P(S, R4), P(S, R5), P(S, R6), P(S, R9), P(S, RJ)}));
    // 4-4-5-5-6-6 would satisfy a request for 3, but 9-9-J-J is the highest run and has only two
    // pairs.
    len = 3;
    EXPECT_EQ(r.FindTractor(2, 2, k2.data(), S, out, 0, len, 0, 9), 0);
    len = 0;
    EXPECT_EQ(r.FindTractor(2, 2, k2.data(), S, out, 0, len, 0, 9), 1);
    // Finding 9-9-J-J again shows that the failed request left the counts alone; without those
    // cards the answer would be 4-4-5-5-6-6 with length 3.
    EXPECT_EQ(len, 2);
}

TEST(Classification, AceBelowTwoJoinsOnlyARunFromTheTwo) {
    TestRules r(0x35440 | OPT_ACE_BELOW_TWO);
    int out[64], len = 0;
    // A-A-2-2-3-3: the 'A' goes below the '2'.
    auto k = KindsOf(r, Join({P(C, RA), P(C, R2), P(C, R3), {Id(C, R8)}}));
    ASSERT_EQ(r.FindTractor(2, 2, k.data(), C, out, 1, len, 0, 9), 1);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(out[Kind(C, RA)], 2);
    EXPECT_EQ(k[Kind(C, RA)], 0);
    // A lone card outside the run stays in the hand.
    EXPECT_EQ(k[Kind(C, R8)], 1);
    // A-A with 2-2 and an unrelated higher run: the 'A' must not join 9-9-J-J.
    auto k2 = KindsOf(r, Join({P(C, RA), P(C, R2), P(C, R9), P(C, RJ)}));
    len = 0;
    ASSERT_EQ(r.FindTractor(2, 2, k2.data(), C, out, 1, len, 0, 9), 1);
    EXPECT_EQ(len, 2);
    // The first search left a 2 in this place, so the 0 also shows that this call clears the
    // output before filling it.
    EXPECT_EQ(out[Kind(C, RA)], 0);
    EXPECT_EQ(out[Kind(C, RJ)], 2);
    EXPECT_EQ(k2[Kind(C, RA)], 2); // the aces stay in the hand
}

TEST(Classification, DecomposeTakesTractorsThenTuplesThenSingles) {
    TestRules r;
    CGroupLists lists;
    auto k = KindsOf(r, Join({T3(S, R7), P(S, R8)}));
    r.Decompose(k.data(), S, lists, 0, 9);
    // List 1 holds tuples that belong to no run, triples and pairs together. 7-7-7 and 8-8 are
    // neighbours but differ in size, so they form no run.
    EXPECT_EQ(lists.lists[1].size(), 2u);
    EXPECT_EQ(lists.lists[1][0][Kind(S, R7)], 3); // the triple first
    EXPECT_EQ(lists.lists[1][1][Kind(S, R8)], 2);
    for (int i = 2; i < 16; ++i)
        EXPECT_TRUE(lists.lists[i].empty());
    // Sums cards, not groups: 3 + 2.
    EXPECT_EQ(r.SumGroups(lists), 5);

    CGroupLists l2;
    // One hand with something for each step: a run of three pairs, a lone king, a triple of aces,
    // and a heart that the call for spades must pass over.
    auto k2 = KindsOf(r, Join({P(S, R4), P(S, R5), P(S, R6), {Id(S, RK)}, T3(S, RA), {Id(H, R7)}}));
    r.Decompose(k2.data(), S, l2, 0, 9);
    EXPECT_EQ(l2.lists[3].size(), 1u); // 4-4-5-5-6-6
    EXPECT_EQ(l2.lists[1].size(), 1u); // A-A-A
    EXPECT_EQ(l2.lists[0].size(), 1u); // K
    EXPECT_EQ(k2[Kind(H, R7)], 1);     // another suit stays
    // 4, 5, 6 and A are held at least twice, the king only once, which gives four.
    EXPECT_EQ(r.CountGroupKinds(l2, 2), 4);
    r.FreeGroups(l2);
    EXPECT_EQ(r.SumGroups(l2), 0);
}

TEST(Classification, CanCoverLetsATripleAnswerAPair) {
    // A lead pair against a hand whose only multiple of the suit is a triple, with more suit cards than
    // the lead needs: the match ends, and two cards of the triple answer the pair.
    TestRules r(0x35440 | OPT_STRICT_FOLLOW);
    auto lead = KindsOf(r, P(S, R7));
    // Five spades against a lead of two, so the hand has a choice of what to follow with.
    auto hand = KindsOf(r, Join({T3(S, R9), {Id(S, R3), Id(S, R4), Id(H, R6)}}));
    int out[64] = {};
    EXPECT_EQ(r.CanCover(lead.data(), S, hand.data(), out, 1, 0, 9), 1);
    EXPECT_EQ(out[Kind(S, R9)], 2);
    int n = 0;
    for (int v : out)
        n += v;
    // The total catches cards added beyond the pair, such as the third nine or a low spade.
    EXPECT_EQ(n, 2);
    // Two leading pairs against two triples.
    auto lead2 = KindsOf(r, Join({P(S, R7), P(S, RK)}));
    auto hand2 = KindsOf(r, Join({T3(S, R9), T3(S, RJ), {Id(S, R3)}}));
    int out2[64] = {};
    EXPECT_EQ(r.CanCover(lead2.data(), S, hand2.data(), out2, 1, 0, 9), 1);
    EXPECT_EQ(out2[Kind(S, R9)], 2);
    // Each triple gives up two cards and keeps one. The leading pairs, 7 and K, are not
    // neighbours, so they are answered as two separate pairs.
    EXPECT_EQ(out2[Kind(S, RJ)], 2);
}

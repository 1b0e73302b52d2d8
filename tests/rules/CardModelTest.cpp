#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "RulesTestUtil.h"

TEST(CardModel, SuitRankKindPointsOfIds) {
    TestRules r;
    struct Row {
        int id, suit, rank, kind, points;
    } rows[] = {
        {0, 0, 1, 1, 0},       {3, 0, 4, 4, 5},     {12, 0, 13, 13, 0},  {13, 0, 1, 1, 0},
        {38, 0, 13, 13, 0},    {39, 1, 1, 15, 0},   {81, 2, 4, 32, 5},   {86, 2, 9, 37, 10},
        {89, 2, 12, 40, 10},   {155, 3, 13, 55, 0}, {156, 4, 1, 57, 0},  {157, 4, 2, 58, 0},
        {160, 4, 1, 57, 0},    {161, 4, 2, 58, 0},  {-1, -1, 0, -14, 0}, {162, -1, 0, -14, 0},
        {1000, -1, 0, -14, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CardSuit(row.id), row.suit);
        EXPECT_EQ(CardRank(row.id), row.rank);
        EXPECT_EQ(r.GetCardSuit(row.id), row.suit);
        EXPECT_EQ(r.GetCardRank(row.id), row.rank);
        EXPECT_EQ(r.KindOf(row.id), row.kind);
        EXPECT_EQ(r.CardPoints(row.id), row.points);
    }
    EXPECT_EQ(r.CardIdOf(2, 4), 81);
    EXPECT_EQ(r.CardIdOf(4, 1), 156);
    EXPECT_EQ(r.CardIdOf(4, 2), 157);
    int all[162];
    std::iota(all, all + 162, 0);
    int points = 0;
    for (int id : all)
        points += r.CardPoints(id);
    EXPECT_EQ(points, 300);
}

TEST(CardModel, BadIdsNeverIndexOutsideKindArrays) {
    TestRules r;
    // Server data may hold anything; such ids count like empty places.
    std::vector<int> ids = {162, 1000, -5, 81, -1, 0x7fffffff, 81 + 13};
    int kinds[64] = {};
    EXPECT_EQ(r.IdsToKinds(ids.data(), (int)ids.size(), kinds), 2);
    EXPECT_EQ(kinds[32], 2);
    EXPECT_EQ(r.GetKindCount(ids.data(), (int)ids.size(), 32), 2);
    EXPECT_EQ(r.GetCardType(ids.data(), (int)ids.size(), 0, 9), CT_PAIR);
    EXPECT_EQ(r.CountOfSuit(ids.data(), (int)ids.size(), 2, 0, 9), 0); // the '5' of hearts is a trump
    EXPECT_EQ(r.CountOfSuit(ids.data(), (int)ids.size(), 0, 0, 9), 2);
    EXPECT_EQ(r.CountSuits(ids.data(), (int)ids.size(), 0, 9), 1);
    EXPECT_EQ(r.LowestId(ids.data(), (int)ids.size(), 0, 0, 9), 81);
    int out[7];
    EXPECT_EQ(r.SelectIdsByKinds(kinds, ids.data(), (int)ids.size(), out), 2);
    EXPECT_EQ(out[0], 81);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(r.LogicalSuit(162, 0, 9), -1);
}

TEST(CardModel, TrumpClasses) {
    TestRules r;
    struct Row {
        int suit, rank, t, L, cls;
    } rows[] = {
        {2, R10, 1, 9, 0},
        {4, 2, 1, 9, 2},
        {4, 1, 1, 9, 2},
        {2, R5, 1, 9, 3},
        {3, R3, 1, 9, 1},
        {1, R3, 1, 9, 1},
        {0, R3, 1, 9, -1},
        {2, R3, 1, 9, -1},
        {2, R3, 4, 9, 1},
        {0, R3, 4, 9, -1},
        {3, R3, 4, 9, -1},
        {1, R3, 4, 9, -1},
        // F1: with no trump suit the big joker (suit 4, rank 2) is a joker, not a "three".
        {4, 2, 4, 9, 2},
        {4, 2, 4, 2, 2},
        // level 4: the '5' of hearts is a level card; level 2: the '3's are level cards.
        {2, R5, 0, 4, 0},
        {0, R3, 0, 2, 0},
        {3, RA, 0, 13, 0},
        {3, R2, 3, 1, 0},
        {0, R2, 0, 9, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.suit << "/" << row.rank << " t=" << row.t << " L=" << row.L);
        EXPECT_EQ(r.GetTrumpClass(row.suit, row.rank, 0, row.t, row.L), row.cls);
        EXPECT_EQ(r.IsPermanentTrump(row.suit, row.rank, 0, row.t, row.L), row.cls >= 0 ? 1 : 0);
    }
    // With no trump suit every permanent trump has logical suit 4; side cards keep their own.
    EXPECT_EQ(r.LogicalSuit(Id(H, R3), 4, 9), 4);
    EXPECT_EQ(r.LogicalSuit(Id(S, R3), 4, 9), 3);
    EXPECT_EQ(r.LogicalSuit(Id(J, 2), 4, 9), 4);
    EXPECT_EQ(r.LogicalSuit(Id(D, R10), 4, 9), 4);
    EXPECT_EQ(r.IsTrump(1, R7, 1, 9), 1);
    EXPECT_EQ(r.IsTrump(0, R7, 1, 9), 0);
    EXPECT_EQ(r.HighestKindOfSuit(0, 2, 9), Kind(H, RA));
    EXPECT_EQ(r.HighestKindOfSuit(0, 2, 13), Kind(H, RK));
    EXPECT_EQ(r.HighestKindOfSuit(0, 4, 9), -1);
    EXPECT_EQ(r.IsSideLevelCard(D, R10, 0, 2, 9), 1);
    EXPECT_EQ(r.IsSideLevelCard(H, R10, 0, 2, 9), 0);
}

TEST(CardModel, OrderOfTrumpsUnderHeartsAtTen) {
    TestRules r;
    const int t = 2, L = 9;
    // From the top; the '10's of the other suits are one place (equal).
    std::vector<std::vector<int>> tiers = {
        {Kind(H, R5)},
        {Kind(J, 2)},
        {Kind(J, 1)},
        {Kind(H, R3)},
        {Kind(D, R3)},
        {Kind(H, R10)},
        {Kind(S, R10), Kind(C, R10), Kind(D, R10)},
        {Kind(H, RA)},
        {Kind(H, RK)},
        {Kind(H, RQ)},
        {Kind(H, RJ)},
        {Kind(H, R9)},
        {Kind(H, R8)},
        {Kind(H, R7)},
        {Kind(H, R6)},
        {Kind(H, R4)},
        {Kind(H, R2)},
        {Kind(S, RA)},
        {Kind(S, R2)},
    };
    for (size_t i = 0; i < tiers.size(); ++i) {
        for (int a : tiers[i]) {
            for (int b : tiers[i]) {
                EXPECT_EQ(r.CompareKinds(a, b, 0, 0, t, L), 0) << a << " " << b;
                if (a != b) {
                    EXPECT_EQ(r.CompareKinds(a, b, 1, 0, t, L), 1) << a << " " << b;
                }
            }
            for (size_t j = i + 1; j < tiers.size(); ++j)
                for (int b : tiers[j]) {
                    EXPECT_EQ(r.CompareKinds(a, b, 0, 0, t, L), 1) << a << " " << b;
                    EXPECT_EQ(r.CompareKinds(b, a, 1, 0, t, L), -1) << a << " " << b;
                }
        }
    }
    // Same kind is 0 whatever the tie flag.
    EXPECT_EQ(r.CompareKinds(Kind(S, R7), Kind(S, R7), 1, 0, t, L), 0);
    // Two side cards of different suits: tie flag 1 keeps the first, 0 orders by suit.
    EXPECT_EQ(r.CompareKinds(Kind(D, RA), Kind(S, R2), 1, 0, t, L), 1);
    EXPECT_EQ(r.CompareKinds(Kind(D, RA), Kind(S, R2), 0, 0, t, L), -1);
    EXPECT_EQ(r.CompareKinds(Kind(S, R2), Kind(D, RA), 0, 0, t, L), 1);
}

TEST(CardModel, ClubsTrumpAtTen) {
    TestRules r;
    // '3' of spades is class 1 and ranks below the '3' of clubs.
    EXPECT_EQ(r.CompareKinds(Kind(S, R3), Kind(C, R3), 0, 0, 1, 9), -1);
    EXPECT_EQ(r.CompareKinds(Kind(H, R10), Kind(D, R10), 0, 0, 1, 9), 0);
    EXPECT_EQ(r.CompareKinds(Kind(H, R10), Kind(D, R10), 1, 0, 1, 9), 1);
    EXPECT_EQ(r.CompareKinds(Kind(C, R10), Kind(H, R10), 0, 0, 1, 9), 1);
    EXPECT_EQ(r.CompareKinds(Kind(C, R10), Kind(D, R10), 0, 0, 1, 9), 1);
    // Level 4: the '5' of hearts is only a level card.
    EXPECT_EQ(r.CompareKinds(Kind(H, R5), Kind(J, 1), 0, 0, 1, 4), -1);
    EXPECT_EQ(r.CompareKinds(Kind(C, R5), Kind(H, R5), 0, 0, 1, 4), 1);
    // No trump suit: big joker above small joker, both above the '3' of hearts.
    EXPECT_EQ(r.CompareKinds(Kind(J, 2), Kind(J, 1), 0, 0, 4, 9), 1);
    EXPECT_EQ(r.CompareKinds(Kind(J, 1), Kind(J, 2), 0, 0, 4, 9), -1);
    EXPECT_EQ(r.CompareKinds(Kind(J, 1), Kind(H, R3), 0, 0, 4, 9), 1);
    EXPECT_EQ(r.CompareKinds(Kind(H, R3), Kind(S, R10), 0, 0, 4, 9), 1);
    EXPECT_EQ(r.CompareCards(Id(S, R10), Id(H, R10), 0, 9), 1); // equal kinds: the higher suit number
    EXPECT_EQ(r.CompareCards(Id(S, R10), Id(S, R10, 2), 0, 9), 0);
}

// Over every pair of kinds and every (trump, level): the order is a strict weak order (antisymmetric,
// transitive, equivalence transitive) and never "no order".
TEST(CardModel, OrderIsStrictWeakForEveryTrumpAndLevel) {
    TestRules r;
    std::vector<int> kinds;
    for (int k = 1; k < 59; ++k)
        if (k % 14 != 0 && !(k > 56 && k < 57)) kinds.push_back(k);
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [](int k) { return k / 14 == 4 && k % 14 > 2; }),
                kinds.end());
    ASSERT_EQ(kinds.size(), 54u);
    const int n = (int)kinds.size();
    std::vector<int> m(n * n);
    for (int t = 0; t <= 4; ++t)
        for (int L = 1; L <= 13; ++L) {
            SCOPED_TRACE(testing::Message() << "t=" << t << " L=" << L);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    m[i * n + j] = r.CompareKinds(kinds[i], kinds[j], 0, 0, t, L);
            int faults = 0;
            for (int i = 0; i < n && faults < 5; ++i)
                for (int j = 0; j < n && faults < 5; ++j) {
                    int a = m[i * n + j];
                    if (a == -2 || a != -m[j * n + i]) {
                        ADD_FAILURE() << "antisymmetry " << kinds[i] << " " << kinds[j] << " " << a;
                        ++faults;
                    }
                    for (int k = 0; k < n && faults < 5; ++k) {
                        int b = m[j * n + k], c = m[i * n + k];
                        // a <= b and b <= c imply a <= c, with strictness carried.
                        if (a <= 0 && b <= 0 && (c > 0 || ((a < 0 || b < 0) && c == 0))) {
                            ADD_FAILURE()
                                << "transitivity " << kinds[i] << " " << kinds[j] << " " << kinds[k];
                            ++faults;
                        }
                    }
                }
            // Sorting a whole deck with it is stable: equal kinds keep their input order.
            std::vector<int> deck(162);
            std::iota(deck.begin(), deck.end(), 0);
            std::reverse(deck.begin(), deck.end());
            std::vector<int> pos(162);
            for (int i = 0; i < 162; ++i)
                pos[deck[i]] = i;
            std::stable_sort(deck.begin(), deck.end(), [&](int a, int b) {
                return r.CompareKinds(r.KindOf(a), r.KindOf(b), 0, 0, t, L) < 0;
            });
            for (int i = 0; i + 1 < 162; ++i) {
                int c = r.CompareKinds(r.KindOf(deck[i]), r.KindOf(deck[i + 1]), 0, 0, t, L);
                ASSERT_LE(c, 0);
                if (c == 0) {
                    ASSERT_LT(pos[deck[i]], pos[deck[i + 1]]);
                }
            }
            // CompareCards is a total order of kinds.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int a = Id(kinds[i] / 14, kinds[i] % 14), b = Id(kinds[j] / 14, kinds[j] % 14);
                    ASSERT_EQ(r.CompareCards(a, b, t, L) == 0, i == j);
                }
        }
}

TEST(CardModel, ExtremesOfPlays) {
    TestRules r;
    int kinds[64] = {};
    kinds[Kind(S, R4)] = 1;
    kinds[Kind(H, R5)] = 1;
    kinds[Kind(S, RA)] = 2;
    EXPECT_EQ(r.HighestKind(kinds, 0, 3, 9), Kind(H, R5));
    EXPECT_EQ(r.LowestKind(kinds, 0, 3, 9), Kind(S, R4));
    int empty[64] = {};
    EXPECT_EQ(r.LowestKind(empty, 0, 3, 9), 0);
    EXPECT_EQ(r.HighestKind(empty, 0, 3, 9), -1);
    std::vector<int> ids = Ids({Id(H, R5), -1, Id(S, RA), Id(S, R4, 2)});
    EXPECT_EQ(r.LowestId(ids.data(), 64, 0, 3, 9), Id(S, R4, 2));
    // PlaySuit: the '5' of hearts with a trump-suit card is the trump suit; two side suits give -1.
    int mix[64] = {};
    mix[Kind(H, R5)] = 1;
    mix[Kind(S, R7)] = 1;
    EXPECT_EQ(r.PlaySuit(mix, 3, 9), 3);
    mix[Kind(D, R7)] = 1;
    EXPECT_EQ(r.PlaySuit(mix, 3, 9), -1);
    EXPECT_EQ(r.PlaySuit(empty, 3, 9), -1);
}

TEST(CardModel, RunsStepOverPermanentTrumps) {
    TestRules r;
    // Side suit: the 'A' follows the 'K' (the suit's end is inclusive).
    EXPECT_EQ(r.NextKindUp(Kind(S, RK), 0, 9), Kind(S, RA));
    EXPECT_EQ(r.NextKindUp(Kind(S, RA), 0, 9), -1);
    EXPECT_EQ(r.NextKindUp(Kind(S, R9), 0, 9), Kind(S, RJ)); // over the level card
    EXPECT_EQ(r.NextKindUp(Kind(H, R4), 0, 9), Kind(H, R6)); // over the '5' of hearts
    EXPECT_EQ(r.NextKindUp(Kind(H, R2), 0, 9), Kind(H, R4)); // '3' of hearts: trump-colour three
    EXPECT_EQ(r.NextKindUp(Kind(C, R2), 0, 9), Kind(C, R3));
    EXPECT_EQ(r.NextTrumpKindUp(Kind(D, R2), 0, 0, 9), Kind(D, R4));
    EXPECT_EQ(r.NextTrumpKindUp(Kind(D, RA), 0, 0, 9), -1);
    EXPECT_EQ(r.NextTrumpKindUp(Kind(D, R2), 0, 4, 9), -1);
    r.SetOptions(0x35440 | OPT_NO_GAP_TRACTOR);
    EXPECT_EQ(r.NextKindUp(Kind(H, R2), 0, 9), -1);
    EXPECT_EQ(r.NextKindUp(Kind(C, R2), 0, 9), Kind(C, R3));
    EXPECT_EQ(r.NextTrumpKindUp(Kind(C, R2), 0, 1, 9), -1);
}

namespace {
// A game whose trump rule depends on an option bit: every '2' is a permanent trump while 0x40000000 is set.
class OptionTrumpRules : public TestRules {
  public:
    int IsPermanentTrump(int suit, int rank, int x, int t, int L) override {
        if ((GetOptions() & 0x40000000) && suit >= 0 && suit < 4 && rank == R2) return 1;
        return TestRules::IsPermanentTrump(suit, rank, x, t, L);
    }
};
} // namespace

// IsTrump and LogicalSuitOfKind remember their answers per thread: the answer must follow the object asked
// (also a new object at a freed object's address), its option word and the trump and level given.
TEST(CardModel, RememberedTrumpAnswersFollowObjectOptionsTrumpAndLevel) {
    const int three = Kind(H, R3);
    CLevelRule base{RULE_PARAMS()};
    TestRules game;
    for (int pass = 0; pass < 2; ++pass) {
        // Under diamonds the '3' of hearts is a trump-colour three here, a plain heart in the base rules.
        EXPECT_EQ(game.IsTrump(H, R3, D, R10), 1);
        EXPECT_EQ(base.IsTrump(H, R3, D, R10), 0);
        EXPECT_EQ(game.LogicalSuitOfKind(three, D, R10), D);
        EXPECT_EQ(base.LogicalSuitOfKind(three, D, R10), H);
        // Same card, other trump and level.
        EXPECT_EQ(game.IsTrump(H, R3, C, R10), 0);
        EXPECT_EQ(game.LogicalSuitOfKind(three, C, R3), C);
    }
    alignas(CVuSkRule) unsigned char storage[sizeof(CVuSkRule)];
    auto* first = new (storage) CLevelRule(RULE_PARAMS());
    EXPECT_EQ(first->IsTrump(H, R3, D, R10), 0);
    first->~CLevelRule();
    auto* second = new (storage) CVuSkRule();
    second->SetIniPath("");
    EXPECT_EQ(second->IsTrump(H, R3, D, R10), 1);
    second->~CVuSkRule();

    OptionTrumpRules r;
    EXPECT_EQ(r.IsTrump(S, R2, D, R10), 0);
    EXPECT_EQ(r.LogicalSuitOfKind(Kind(S, R2), D, R10), S);
    r.SetOptions(r.GetOptions() | 0x40000000);
    EXPECT_EQ(r.IsTrump(S, R2, D, R10), 1);
    EXPECT_EQ(r.LogicalSuitOfKind(Kind(S, R2), D, R10), D);
    r.SetOptions(r.GetOptions() & ~0x40000000);
    EXPECT_EQ(r.IsTrump(S, R2, D, R10), 0);
}

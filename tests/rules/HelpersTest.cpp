/*
 * Checks the game helpers and the ini reader with chance and time replaced by fixed values, so
 * that each expected number can be worked out by hand. The random source and the two clocks are
 * global settings: a RandomScope installs them at the start of a test and removes them at its end,
 * while the tests that need neither run on plain arrays, titles and text. Draws are used up in
 * order, so in the random test the calls cannot be rearranged without changing the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rules/GameHelpers.h"
#include "rules/RulesIni.h"

namespace {

// Replays a fixed list of draws and records the seeds it was given.
class ScriptedRandom : public IRandomSource {
  public:
    explicit ScriptedRandom(std::vector<int> draws) : m_draws(std::move(draws)) {}
    void Seed(uint32_t seed) override { seeds.push_back(seed); }
    // The list starts over when it is used up. An empty list answers 0, since the remainder by its
    // size would divide by zero.
    int Next() override { return m_draws.empty() ? 0 : m_draws[m_next++ % m_draws.size()]; }
    std::vector<uint32_t> seeds;

  private:
    std::vector<int> m_draws;
    size_t m_next = 0;
};

// Clears the global hooks even when an ASSERT leaves the test early. The source must be declared
// before the scope, so that it is still alive when the destructor unhooks it.
struct RandomScope {
    explicit RandomScope(IRandomSource* s) {
        SetRandomSource(s);
        // A constant clock makes the seeds predictable: the tests expect 5000 plus 1000 for each
        // step of the salt argument.
        SetSeedClock([] { return 5000u; });
    }
    ~RandomScope() {
        SetRandomSource(nullptr);
        SetSeedClock(nullptr);
        // Cleared here although the constructor does not set it, because a test may install a tick
        // clock of its own.
        SetTickClock(nullptr);
    }
};

} // namespace

TEST(GameHelpers, RandomDiceAndShuffle) {
    ScriptedRandom src({7, 11, 5, 5, 3, 0, 1, 2, 3});
    RandomScope scope(&src);
    // A count of 0 or less uses up no draw: the 7 is still there for RandomIndex(4) below.
    EXPECT_EQ(RandomIndex(0), 0); // no division by zero
    EXPECT_EQ(RandomIndex(-4), 0);
    EXPECT_EQ(RandomIndex(4), 7 % 4);
    EXPECT_EQ(src.seeds.back(), 5000u);
    int a = 0, b = 0;
    EXPECT_EQ(RollDice(&a, &b, 1), 1);
    EXPECT_EQ(src.seeds.back(), 6000u);
    EXPECT_EQ(a, 11 % 6 + 1);
    EXPECT_EQ(b, 5 % 6 + 1);
    // Rejection sampling skips indexes already used; the permutation goes to the front.
    std::vector<int> v = {99};
    EXPECT_EQ(ShufflePermutation(v, 4, 2), 1);
    EXPECT_EQ(src.seeds.back(), 7000u);
    ASSERT_EQ(v.size(), 5u);
    // What the list held before stays, behind the four new entries.
    EXPECT_EQ(v.back(), 99);
    std::vector<int> perm(v.begin(), v.begin() + 4);
    EXPECT_EQ(perm, (std::vector<int>{1, 3, 0, 2})); // draws 5, 3, 0, 1 (used), 2
}

TEST(GameHelpers, ShuffleEndsWithAGeneratorThatRepeats) {
    // Each draw is 0, so plain rejection would never find a second free index. The shuffle must
    // still end and give each of 0 to 161 once.
    ScriptedRandom stuck({0});
    RandomScope scope(&stuck);
    std::vector<int> v;
    ShufflePermutation(v, 162, 0);
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 162; ++i)
        EXPECT_EQ(sorted[i], i);
}

TEST(GameHelpers, Elapsed) {
    RandomScope scope(nullptr);
    SetTickClock([] { return 10000u + 125000u; });
    int s = -1, m = -1;
    // A start tick of 0 gives 0 for "no time" and still overwrites the -1 in the seconds.
    EXPECT_EQ(GetElapsed(0, &s, &m, 1000), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(GetElapsed(10000, &s, &m, 1000), 1);
    // 135000 - 10000 = 125000 ms. The seconds are the whole span, not the rest beside the 2
    // minutes.
    EXPECT_EQ(s, 125);
    EXPECT_EQ(m, 2);
    // With 100 as the last argument the call still succeeds but reports 0 seconds.
    EXPECT_EQ(GetElapsed(10000, &s, &m, 100), 1);
    EXPECT_EQ(s, 0);
    // Unsigned millisecond arithmetic across the wrap of the tick count.
    SetTickClock([] { return 1000u; });
    // The start lies 1000 ms before the wrap and the clock 1000 ms after it, so the difference is
    // 2000 ms.
    EXPECT_EQ(GetElapsed(0xFFFFFC18u, &s, &m, 1000), 1);
    EXPECT_EQ(s, 2);
}

TEST(GameHelpers, Levels) {
    EXPECT_EQ(GetLevel(9, 1), 0);
    EXPECT_EQ(GetLevel(10, 1), 1);
    EXPECT_EQ(GetLevel(86640, 1), 19);
    // With 10 as the second argument a score of 100 stands where 10 stands with 1.
    EXPECT_EQ(GetLevel(100, 10), 1);
    EXPECT_EQ(GetLevel(-5, 1), 0);
    int scores[] = {25, 400, 100, 90};
    EXPECT_EQ(LevelValueOfLowest(scores, 0, 4, 1), 2);
    int low[] = {50, 300};
    EXPECT_EQ(RateFactorOfLowest(low, 0, 2), 1);
    int high[] = {800, 900};
    EXPECT_EQ(RateFactorOfLowest(high, 25, 2), 24);
}

TEST(GameHelpers, FindTitleIsBoundedAndGbkSafe) {
    CTitleMap map;
    TITLE_ENTRY e{};
    e.value = 3;
    // "ab" then one two-byte GBK character, then "cd".
    const char text[] = "ab\xC4\xE3"
                        "cd";
    // The literal is in two pieces because a hex escape runs on through hex digits, and 'c' and
    // 'd' would be read as part of \xE3.
    std::memcpy(e.title, text, sizeof(text));
    map[3] = e;
    char dest[16];
    std::memset(dest, 'x', sizeof(dest));
    EXPECT_EQ(FindTitle(&map, 3, dest, 16), 1);
    EXPECT_STREQ(dest, text);
    std::memset(dest, 'x', sizeof(dest));
    EXPECT_EQ(FindTitle(&map, 3, dest, 4), 1); // room for 3 bytes: the character does not fit whole
    EXPECT_STREQ(dest, "ab");
    // The byte just past the given size of 4 is untouched.
    EXPECT_EQ(dest[4], 'x');
    // Five bytes hold "ab", both bytes of the character and the NUL.
    EXPECT_EQ(FindTitle(&map, 3, dest, 5), 1);
    EXPECT_STREQ(dest, "ab\xC4\xE3");
    // A 32-byte title without a NUL is cut to the slot.
    std::memset(e.title, 'A', sizeof(e.title));
    map[4] = e;
    char slot[16];
    EXPECT_EQ(FindTitle(&map, 4, slot, 16), 1);
    EXPECT_EQ(std::strlen(slot), 15u);
    EXPECT_EQ(FindTitle(&map, 9, slot, 16), 0);
}

TEST(GameHelpers, IntArrays) {
    int v[5] = {3, -1, 0, 7, -1};
    EXPECT_EQ(CountNonNegative(v, 5), 3);
    // Gives the value found, not its index, which would be 0.
    EXPECT_EQ(FirstNotMinusOne(v, 5), 3);
    // -1 marks an empty place and is not found even though it is in the list.
    EXPECT_EQ(ListContains(v, 5, -1), 0);
    EXPECT_EQ(ListContains(v, 5, 7), 1);
    EXPECT_EQ(AllDistinct(v, 5), 1); // -1 twice is not a duplicate
    int z[4] = {0, 0, 0, 0};
    EXPECT_EQ(FirstNonZero(z, 4), 0);
    int nz[4] = {5, 0, 0, 0};
    // The same 0 comes back for an array of zeros and for one whose first item is set.
    EXPECT_EQ(FirstNonZero(nz, 4), 0);
    EXPECT_EQ(FillMinusOne(z, 4), -1);
    EXPECT_EQ(z[3], -1);
    int flags[3] = {6, 7, 0x4006};
    EXPECT_EQ(AllHave2(flags, 3), 1);
    EXPECT_EQ(AllHave4000(flags, 3), 0);
    EXPECT_EQ(AnyHasBits(flags, 3, 0x4004), 1);
    int a[8] = {0, 2, 2, 1, 1, 0, 3, 0}, b[8] = {0, 1, 1, 1, 0, 0, 4, 0};
    EXPECT_EQ(CoversAll(a, b, 8), 0);
    // Nothing is rolled back on failure, so a caller that needs all or nothing has to ask
    // CoversAll first.
    EXPECT_EQ(SubtractCounts(a, b, 8), 0); // fails at index 6, 1..5 already reduced
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a[6], 3);
    int c[4] = {0, 2, 0, 4}, d[4] = {};
    EXPECT_EQ(MoveUnits(c, d, 1, 2, 4), 1);
    EXPECT_EQ(d[1], 2);
    EXPECT_EQ(d[3], 0);
    std::vector<CARD> src = {{1, 0, 2, 1, 0, 0, 0}, {2, 0, 3, 0, -1, 0, 0}}, dst = {{9, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(AppendCards(dst, src), 2);
    EXPECT_EQ(dst[1].id, 2);
}

TEST(RulesIni, ProfileRules) {
    CRulesIni ini;
    ini.LoadText(
        "; comment\n[GameSet]\nMaxAuction = 7\nrank=12abc\nneg=-5\nword=abc\nrank=3\n[other]\nrank=1\n");
    EXPECT_EQ(ini.GetInt("gameset", "maxauction", 5), 7);
    EXPECT_EQ(ini.GetInt("GAMESET", "RANK", 9), 12); // the first occurrence, digits as far as they go
    EXPECT_EQ(ini.GetInt("gameset", "neg", 0), -5);
    // The default is for a missing key only; a value without digits reads as 0.
    EXPECT_EQ(ini.GetInt("gameset", "word", 4), 0);
    EXPECT_EQ(ini.GetInt("gameset", "missing", 4), 4);
    EXPECT_EQ(ini.GetInt("nosection", "rank", 4), 4);
    EXPECT_EQ(ini.GetInt("other", "rank", 4), 1);
    CRulesIni none;
    EXPECT_FALSE(none.Load("/nonexistent/dir/VuSksvr.ini"));
    // After a failed load the object still answers, with the defaults.
    EXPECT_EQ(none.GetInt("gameset", "rank", 9), 9);
}

/*
 * Draws random numbers, measures time, turns scores into levels and runs small loops over int
 * arrays. The random functions and the timer share three globals: the current generator, the
 * seeding clock and the tick clock, which the Set functions replace for the whole process. Each
 * random function first seeds the generator from the seeding clock and then draws, so its result
 * depends on the second of the call. The level functions read two parallel tables through
 * GetLevel, and the array functions keep no state.
 */
#include "rules/GameHelpers.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "support/TextCodec.h"

namespace {

class CLibRandom : public IRandomSource {
  public:
    void Seed(uint32_t seed) override { std::srand(seed); }
    int Next() override { return std::rand(); }
};

CLibRandom g_libRandom;
// Not null at any time: SetRandomSource puts the library generator back in place of a null source,
// so the draws need no test.
IRandomSource* g_random = &g_libRandom;
std::function<uint32_t()> g_seedClock;
std::function<uint32_t()> g_tickClock;

uint32_t SeedSeconds() {
    return g_seedClock ? g_seedClock() : (uint32_t)std::time(nullptr);
}

} // namespace

void SetRandomSource(IRandomSource* source) {
    g_random = source ? source : &g_libRandom;
}
void SetSeedClock(std::function<uint32_t()> seconds) {
    g_seedClock = std::move(seconds);
}
void SetTickClock(std::function<uint32_t()> ms) {
    g_tickClock = std::move(ms);
}

uint32_t TickCount() {
    if (g_tickClock) return g_tickClock();
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int RandomIndex(int n) {
    if (n <= 0) return 0;
    // Seeding on each call means that two calls within one second start the library generator from
    // the same seed and get the same index for the same n.
    g_random->Seed(SeedSeconds());
    return g_random->Next() % n;
}

int RollDice(int* a, int* b, int seedOffset) {
    // The offset moves the seed by 1000 seconds a step, so rolls made in the same second with
    // different offsets start from different seeds. Unsigned arithmetic lets a negative offset
    // wrap.
    g_random->Seed(SeedSeconds() + 1000u * (uint32_t)seedOffset);
    *a = g_random->Next() % 6 + 1;
    *b = g_random->Next() % 6 + 1;
    return 1;
}

// What v already held moves behind the new numbers. With n <= 0 v stays as it is and the result is
// still 1.
int ShufflePermutation(std::vector<int>& v, int n, int seedOffset) {
    if (n <= 0) return 1;
    std::vector<char> used(n, 0);
    g_random->Seed(SeedSeconds() + 1000u * (uint32_t)seedOffset);
    std::vector<int> perm;
    perm.reserve(n);
    for (int p = 0; p < n; ++p) {
        int index = -1;
        // Rejection sampling; a generator that keeps missing the free places gets the first free one.
        for (long tries = 0; tries < 1000L * n; ++tries) {
            int i = g_random->Next() % n;
            if (!used[i]) {
                index = i;
                break;
            }
        }
        if (index < 0)
            for (int i = 0; i < n; ++i)
                if (!used[i]) {
                    index = i;
                    break;
                }
        used[index] = 1;
        perm.push_back(index);
    }
    v.insert(v.begin(), perm.begin(), perm.end());
    return 1;
}

int GetElapsed(uint32_t startTick, int* seconds, int* minutes, int maxSeconds) {
    if (startTick == 0) {
        *seconds = 0;
        *minutes = 0;
        return 0;
    }
    // Unsigned subtraction stays right when the tick wraps: start 4294967000 and now 704 differ by
    // 1000 ms, so s is 1.
    uint32_t s = (TickCount() - startTick) / 1000u;
    if ((int64_t)s > (int64_t)maxSeconds) s = 0;
    *seconds = (int)s;
    *minutes = (int)(s / 60);
    return 1;
}

const int kLevelThresholds[20] = {0,    10,   30,   60,    100,   200,   400,   640,   920,   1240,
                                  2140, 4640, 7390, 10390, 13640, 20640, 35640, 51640, 68640, 86640};
const int kLevelValues[20] = {1, 2, 3, 4, 5, 10, 12, 14, 16, 18, 50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

// Gives the highest index whose threshold times multiplier is not above value. With 650,
// multiplier 1 gives 7 (640 <= 650 < 920) and multiplier 10 gives 3 (600 <= 650 < 1000). The
// product is 64-bit, so a large multiplier can't overflow.
int GetLevel(int value, int multiplier) {
    if (value <= 0) return 0;
    for (int i = 19; i >= 0; --i)
        if ((int64_t)value >= (int64_t)kLevelThresholds[i] * multiplier) return i;
    return 0;
}

int LevelValueOfLowest(const int* values, int /*unused*/, int n, int multiplier) {
    if (n <= 0) return kLevelValues[GetLevel(0, multiplier)];
    int low = values[0];
    for (int i = 1; i < n; ++i)
        if (values[i] < low) low = values[i];
    return kLevelValues[GetLevel(low, multiplier)];
}

// The factor is the largest power of two not above the lowest value's hundreds, times v / 10 + 1.
// Lowest 750 and v 25: q runs 7, 3, 1, so f is 4, and 4 * 3 gives 12. Below 100, and for an empty
// list, f is 1.
int RateFactorOfLowest(const int* values, int v, int n) {
    int m = n > 0 ? values[0] : 100;
    for (int i = 1; i < n; ++i)
        if (values[i] < m) m = values[i];
    if (m < 100) m = 100;
    int q = m / 100, f = 1;
    while (q > 1) {
        q /= 2;
        f *= 2;
    }
    return f * (v / 10 + 1);
}

int FindTitle(const CTitleMap* map, int level, char* dest, int destSize) {
    if (!map || !dest || destSize <= 0) return 0;
    auto it = map->find(level);
    if (it == map->end()) return 0;
    const char* text = it->second.title;
    // The stored title may fill its array without a NUL, so the length search stops at the array's
    // size.
    size_t len = strnlen(text, sizeof(it->second.title));
    std::string_view cut = GbkCut(std::string_view(text, len), (size_t)destSize - 1);
    std::memcpy(dest, cut.data(), cut.size());
    dest[cut.size()] = '\0';
    return 1;
}

int FillMinusOne(int* v, int n) {
    for (int i = 0; i < n; ++i)
        v[i] = -1;
    return -1;
}

void ZeroInts(int* v, int n) {
    for (int i = 0; i < n; ++i)
        v[i] = 0;
}

int CountNonNegative(const int* v, int n) {
    int c = 0;
    for (int i = 0; i < n; ++i)
        c += v[i] >= 0;
    return c;
}

// Returns the value found, whereas FirstNonZero returns an index, and its 0 can mean either place
// 0 or nothing found.
int FirstNotMinusOne(const int* v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != -1) return v[i];
    return -1;
}

int FirstNonZero(const int* v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != 0) return i;
    return 0;
}

int SumInts(const int* v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i];
    return s;
}

// A negative x is refused at once, so the -1 that marks empty places can't match.
int ListContains(const int* v, int n, int x) {
    if (x < 0) return 0;
    for (int i = 0; i < n; ++i)
        if (v[i] == x) return 1;
    return 0;
}

int AllDistinct(const int* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (v[i] == -1) continue;
        for (int j = i + 1; j < n; ++j)
            if (v[j] == v[i]) return 0;
    }
    return 1;
}

int AllHaveBits(const int* v, int n, int bits) {
    for (int i = 0; i < n; ++i)
        if ((v[i] & bits) != bits) return 0;
    return 1;
}

int AnyHasBits(const int* v, int n, int bits) {
    for (int i = 0; i < n; ++i)
        if ((v[i] & bits) == bits) return 1;
    return 0;
}

int AllHave2(const int* v, int n) {
    return AllHaveBits(v, n, 2);
}
int AllHave4(const int* v, int n) {
    return AllHaveBits(v, n, 4);
}
int AllHave4000(const int* v, int n) {
    return AllHaveBits(v, n, 0x4000);
}

int CoversAll(const int* a, const int* b, int n) {
    for (int i = 1; i < n; ++i)
        if (b[i] != 0 && a[i] < b[i]) return 0;
    return 1;
}

// Index 0 takes no part, as in CoversAll and AddCounts. At the first shortage it returns 0 with
// the earlier kinds already reduced; a caller that needs all or nothing asks CoversAll first.
int SubtractCounts(int* a, const int* b, int n) {
    for (int i = 1; i < n; ++i) {
        if (b[i] == 0) continue;
        if (a[i] < b[i]) return 0;
        a[i] -= b[i];
    }
    return 1;
}

int AddCounts(int* a, const int* b, int n) {
    for (int i = 1; i < n; ++i)
        a[i] += b[i];
    return 1;
}

// Takes one unit from each non-zero kind, lowest index first, until limit kinds have given. With a
// = {0, 4, 0, 4}, unit 4 and limit 1, only kind 1 moves and the result is 1.
int MoveUnits(int* a, int* b, int limit, int unit, int n) {
    int moves = 0;
    for (int i = 1; i < n && moves < limit; ++i) {
        if (a[i] == 0) continue;
        b[i] += unit;
        a[i] -= unit;
        ++moves;
    }
    return moves;
}

// Replaces the old contents rather than adding to them. The two vectors must be different objects,
// since the clear comes before the copy.
int AppendCards(std::vector<CARD>& destination, const std::vector<CARD>& source) {
    destination.clear();
    for (const CARD& c : source)
        destination.push_back(c);
    return (int)destination.size();
}

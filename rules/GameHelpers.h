#pragma once
// Free helpers the rules engine and the client share: random numbers, dice and shuffling, elapsed time,
// the level (title index) of a score, and small operations on int arrays (card lists, kind counts,
// per-chair arrays).

#include <cstdint>
#include <functional>
#include <vector>

#include "rules/GameTable.h"
#include "rules/TableRecords.h"

// The generator behind RandomIndex, RollDice and ShufflePermutation: seeded, then drawn from. The default
// is the C library's srand/rand; tests install their own.
class IRandomSource {
  public:
    virtual ~IRandomSource() = default;
    virtual void Seed(uint32_t seed) = 0;
    virtual int Next() = 0; // 0..32767 or more, never negative
};
// nullptr restores the C library's generator. The source must outlive its use.
void SetRandomSource(IRandomSource* source);
// Seconds of the wall clock used for seeding; nullptr-function restores time(nullptr).
void SetSeedClock(std::function<uint32_t()> seconds);
// Millisecond tick used by GetElapsed; an empty function restores the monotonic clock.
void SetTickClock(std::function<uint32_t()> ms);
uint32_t TickCount();

// rand() mod n after seeding with the time in seconds; 0 for n <= 0.
int RandomIndex(int n);
// Two dice 1..6 after seeding with time + 1000 x seedOffset; returns 1.
int RollDice(int* a, int* b, int seedOffset);
// Inserts a random permutation of 0..n-1 at the front of v; returns 1.
int ShufflePermutation(std::vector<int>& v, int n, int seedOffset);
// Seconds and minutes since startTick (0 when startTick is 0 or above maxSeconds); 0 for a zero start.
int GetElapsed(uint32_t startTick, int* seconds, int* minutes, int maxSeconds);

// Levels (title indexes) of a score.
extern const int kLevelThresholds[20];
extern const int kLevelValues[20];
int GetLevel(int value, int multiplier);
int LevelValueOfLowest(const int* values, int unused, int n, int multiplier);
int RateFactorOfLowest(const int* values, int v, int n);
// Copies the level's title into dest: at most destSize - 1 bytes and a NUL, never ending inside a GBK
// character. 1 when the level is in the map, else 0 (dest untouched).
int FindTitle(const CTitleMap* map, int level, char* dest, int destSize);

// Int arrays.
int FillMinusOne(int* v, int n);
void ZeroInts(int* v, int n);
int CountNonNegative(const int* v, int n);
int FirstNotMinusOne(const int* v, int n);
int FirstNonZero(const int* v, int n);
int SumInts(const int* v, int n);
int ListContains(const int* v, int n, int x);
int AllDistinct(const int* v, int n);
int AllHaveBits(const int* v, int n, int bits);
int AnyHasBits(const int* v, int n, int bits);
int AllHave2(const int* v, int n);
int AllHave4(const int* v, int n);
int AllHave4000(const int* v, int n);
int CoversAll(const int* a, const int* b, int n);
int SubtractCounts(int* a, const int* b, int n);
int AddCounts(int* a, const int* b, int n);
int MoveUnits(int* a, int* b, int limit, int unit, int n);
int AppendCards(std::vector<CARD>& destination, const std::vector<CARD>& source);

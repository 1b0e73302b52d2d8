#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rules/VuSkRule.h"

// Four robot chairs play seeded rounds through the server-side operations only, checking the table's
// invariants after every step; the robots decide with the robot brain of the rules. Everything (deal,
// robots, clock) follows from the seed.
class CSelfPlay {
  public:
    // chairFlags: per-chair flags for every chair (64 or 8 give the six-card-bottom round).
    explicit CSelfPlay(uint64_t seed, int chairFlags = 0);
    ~CSelfPlay();

    // Plays one round; false with a description when an invariant broke.
    bool PlayRound(std::string* error);
    // Plays n rounds; false at the first broken invariant.
    bool PlayRounds(int n, std::string* error);

    uint64_t Signature() const { return m_hash; }
    uint64_t Seed() const { return m_seed; }
    CVuSkRule& Rules() { return *m_rules; }
    int RoundsPlayed() const { return m_rounds; }
    long Plays() const { return m_plays; }
    // Turn the per-step invariant checks off (the benchmark measures the bare rounds).
    void SetChecks(bool on) { m_checks = on; }

    static std::string SignatureLine(uint64_t seed, int rounds, uint64_t signature);

  private:
    void Mix(int64_t v);
    uint32_t NextRandom();
    bool CheckCards(std::string* error, const char* where);
    bool Fail(std::string* error, const std::string& what);

    std::unique_ptr<CVuSkRule> m_rules;
    uint64_t m_seed;
    uint64_t m_rng;
    uint64_t m_hash = 1469598103934665603ULL;
    uint32_t m_clock = 1000;
    int m_rounds = 0;
    int m_nextBanker = -1; // named by the last result: the next round's first bidder
    long m_plays = 0;
    bool m_checks = true;
};

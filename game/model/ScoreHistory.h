#pragma once
// The score board's list: each chair's change per round (100 rounds) and the
// totals, as the server keeps them in the table image.

#include <array>
#include <cstddef>
#include <cstdint>

class CScoreHistory {
  public:
    static constexpr int kRounds = 100;

    // From an image: 4 x 100 ints, chair-major, and the 4 totals.
    void Load(const int32_t* history, const int32_t* totals);
    // Every round and total 0 (the table's players changed).
    void Clear() { *this = CScoreHistory(); }
    // One round's changes (4 chairs); rounds outside 1..99 are not kept, as the server has it.
    void Add(int round, const int32_t* changes4);

    const int32_t* History(int chair) const { return m_history[static_cast<size_t>(chair & 3)].data(); }
    int32_t Total(int chair) const { return m_totals[static_cast<size_t>(chair & 3)]; }

  private:
    std::array<std::array<int32_t, kRounds>, 4> m_history{};
    std::array<int32_t, 4> m_totals{};
};

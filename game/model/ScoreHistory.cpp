#include "game/model/ScoreHistory.h"

#include "support/QelSaturate.h"

#include <cstring>

void CScoreHistory::Load(const int32_t* history, const int32_t* totals) {
    for (size_t c = 0; c < 4; ++c) {
        std::memcpy(m_history[c].data(), history + kRounds * c, kRounds * sizeof(int32_t));
        m_totals[c] = totals[c];
    }
}

void CScoreHistory::Add(int round, const int32_t* changes4) {
    if (round < 1 || round > kRounds - 1) return;
    for (size_t c = 0; c < 4; ++c) {
        m_history[c][static_cast<size_t>(round)] = changes4[c];
        // The server's changes may be anything: the total is held within an int.
        m_totals[c] = SaturatingAdd32(m_totals[c], changes4[c]);
    }
}

#pragma once
// Lines a peer can cause (refusals, drops, turned-away connections) are logged at
// a bounded rate, so that one hostile connection cannot fill the disk: the first
// lines of each second go out as they come, the rest are only counted, and one
// summary line gives the count once that second is over.

#include <cstdint>

#include "support/QelLog.h"

class CLogLimiter {
  public:
    // what: how the summary names the lines it held back ("refusals"); linesPerSecond: how many go out.
    explicit CLogLimiter(const char* what, int linesPerSecond = 20) : m_what(what), m_perSecond(linesPerSecond) {}

    // True when a line caused at nowMs (any ms clock that does not go back) may be written now.
    bool Allow(int64_t nowMs) {
        Roll(nowMs);
        if (m_lines < m_perSecond) {
            ++m_lines;
            return true;
        }
        ++m_held;
        return false;
    }
    // Writes the summary of a second that is over; cheap when nothing was held back.
    void Flush(int64_t nowMs) { Roll(nowMs); }

  private:
    void Roll(int64_t nowMs) {
        if (nowMs - m_windowStart < 1000) return;
        if (m_held > 0) LogPrintf("tableserver: %ld more %s in the last second not logged", m_held, m_what);
        m_windowStart = nowMs;
        m_lines = 0;
        m_held = 0;
    }

    const char* m_what;
    int m_perSecond;
    int64_t m_windowStart = INT64_MIN / 2;
    int m_lines = 0;
    long m_held = 0;
};

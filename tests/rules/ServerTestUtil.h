#pragma once
// A rules object for server-side tests: a fake clock, a fixed seed, four seated users, and access to the
// round state that a test needs to set up a position directly.

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rules/User.h"
#include "rules/VuSkRule.h"

class CTestRules : public CVuSkRule {
  public:
    CTestRules() {
        SetIniPath("");
        SetClock([this] { return clock; });
        SetRandomSeed(12345);
    }
    // The base destructors still ask the clock; it must not reach into this derived part by then.
    ~CTestRules() override { SetClock(nullptr); }

    void SeatFour(int flags = 0) {
        for (int c = 0; c < 4; ++c) {
            auto* u = new CUser(100 + c, 0);
            u->m_score = 1000;
            u->m_silver = 10000;
            SeatPlayer(c, u);
            SetChairFlags(c, flags);
        }
    }

    static START_PARAMS OpenParams() {
        START_PARAMS p;
        p.p[11] = 1;
        p.p[12] = INT_MIN;
        p.p[13] = INT_MAX;
        p.p[14] = INT_MAX;
        p.p[15] = INT_MAX;
        return p;
    }

    // Starts a real round (shuffle, deal, auction phase) with the banker's turn.
    int StartRound(int flags = 0) {
        if (!GetPlayer(0)) SeatFour(flags);
        int start[2] = {0, 0};
        StartGame(start, 0);
        int out = -1;
        return CheckStart(&out, OpenParams());
    }

    // A position set up by hand: trump suit t, level rank L, banker b (banker against three).
    void SetPosition(int t, int L, int b) {
        m_trumpSuit = t;
        m_levelRank = L;
        m_banker = b;
        MarkOthers();
    }
    // Gives chair the listed ids in its hand (records appended, state 1).
    void GiveCards(int chair, const std::vector<int>& ids) {
        for (int id : ids) {
            m_cards.push_back(CARD{id, GetCardSuit(id), GetCardRank(id), CARD_STATE_HAND, chair, 0, 0});
            ++m_handKinds[chair][KindOf(id)];
        }
    }
    void BeginTricks(int leader) {
        SetStatus(TS_PLAYING | TS_TRICKS);
        SetCurrentChair(leader);
    }
    void SetCaptured(int chair, int points) { m_trickPoints[chair] = points; }
    void SetWinningBid(int bid) { m_winningBid = bid; }
    void SetMultiplier(int m) { m_scoreMultiplier = m; }
    void SetBonus(int chair, int b) { m_redFiveBonus[chair] = b; }
    void SetPointsPerStepValue(int p) { m_pointsPerStep = p; }
    void SetTeamsTo(std::initializer_list<int> teams) {
        int c = 0;
        for (int t : teams)
            m_teams[c++] = t;
    }
    void SetParams(const START_PARAMS& p) { m_params = p; }
    void SetRate(int rate) { m_silverRate = rate; }
    void SetBase(int base) { m_scoreBase = base; }
    void SetAllFlag4(int v) { m_allFlag4 = v; }
    void SetBankerChair(int b) { m_banker = b; }
    void SetTrickPosition(int p) { m_trickPlayCount = p; }
    int CallBaseAutoPlay(PLAY_RECORD* play) { return CLevelRule::AutoPlay(play); }

    uint32_t clock = 100000;
};

// A 64-place play from a short list.
inline std::vector<int> Play(std::initializer_list<int> ids) {
    std::vector<int> v(PLAY_SLOTS, -1);
    int i = 0;
    for (int id : ids)
        v[static_cast<size_t>(i++)] = id;
    return v;
}

// Card id of the first copy of (suit, rank): suits 0 diamonds, 1 clubs, 2 hearts, 3 spades; rank 1 is '2'.
inline int Id(int suit, int rank, int copy = 0) {
    return suit * 39 + (rank - 1) + 13 * copy;
}

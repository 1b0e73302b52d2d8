// This game's server side: the round start, the auction, the banker's trump call and bottom, the red-five
// rule, scoring, the round result, the robot's play and the server's road for a play.
#include <algorithm>
#include <cstring>
#include <string>

#include "rules/AutoPlayer.h"
#include "rules/ExchangeSort.h"
#include "rules/RobotBrain.h"
#include "rules/RulesIni.h"
#include "rules/VuSkRule.h"
#include "support/QelLog.h"
#include "support/QelSaturate.h"

namespace {
int32_t Rd(const void* p, int offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, 4);
    return v;
}
void Wr(void* p, int offset, int64_t v) {
    const int32_t x = ClampToInt32(v);
    std::memcpy(static_cast<unsigned char*>(p) + offset, &x, 4);
}
constexpr int kRedFiveId = 81;
} // namespace

// ---------------------------------------------------------------- round start

int CVuSkRule::ChooseBanker() {
    if (AllChairFlags(64) || AllChairFlags(8)) {
        m_fullHand = 45;
        m_bottomCount = 6;
        m_options |= OPT_SIX_BOTTOM;
        m_pointsPerStep = AllChairFlags(64) ? 40 : 20;
        m_levelRank = 1;
    } else {
        m_fullHand = 48;
        m_bottomCount = 10;
        // Deliberate: a normal round does not keep the strict throw test of an earlier six-card round.
        m_options &= ~OPT_SIX_BOTTOM;
        m_pointsPerStep = 40;
        m_levelRank = 9;
    }
    m_maxAuction = 100;
    if (AllChairFlags(16)) {
        CRulesIni ini;
        ReadIni(ini);
        m_maxAuction = ini.GetInt("gameset", "maxauction", 100);
    }
    if (m_roundNumber <= 1) return RandomBelow(m_chairCount);
    return m_banker;
}

int CVuSkRule::PrepareRound() {
    CRulesIni ini;
    ReadIni(ini);
    std::string key = std::to_string(static_cast<long>(m_tableId));
    m_turnWait = ini.GetInt("throwwait", key, 30);
    m_auctionWait = ini.GetInt("auctionwait", key, 15);
    m_callWait = ini.GetInt("callwait", key, 30);
    m_buryWait = ini.GetInt("bottomwait", key, (AllChairFlags(64) || AllChairFlags(8)) ? 45 : 60);
    m_openTrickPoints = 0;
    m_endFlag = 0;
    m_defendersTookLast = 0;
    m_defendersLast = 0;
    m_trickRedFive = 0;
    m_fivePointAdjust = 0;
    return CCardRule::PrepareRound();
}

int CVuSkRule::GetStartBanker(const void*, int) {
    if (m_storedResult.size() >= 760) {
        int next = Rd(m_storedResult.data(), 756);
        if (ValidChair(next)) return next;
    }
    return m_banker;
}

int CVuSkRule::SetStartStatus() {
    return SetStatusBits(TS_PLAYING | TS_AUCTION);
}

int CVuSkRule::IsSameSide(int a, int b) {
    if (!ValidChair(a) || !ValidChair(b)) return 0;
    return m_teams[a] == m_teams[b];
}

// A turn's time is added once, when the turn ends; AuctionTimeUp only reads. Every hand-over starts a new
// turn, also to the chair that had the last one (the banker leading after the bury, a trick's winner leading):
// measured from the earlier start, that lead would be timed out and played for the chair at once.
int CVuSkRule::SetCurrentChair(int chair) {
    uint32_t now = Now();
    if (chair != m_currentChair && ValidChair(m_currentChair) && m_turnStamp)
        m_turnTime[m_currentChair] += now - m_turnStamp;
    if ((m_status & TS_AUCTION) && ValidChair(m_currentChair) && m_currentChair < 4 && m_turnStart)
        m_auctionTimeUsed[m_currentChair] += static_cast<int>(now - m_turnStart);
    m_turnStart = now;
    m_currentChair = chair;
    m_turnStamp = now;
    return chair;
}

int CVuSkRule::AuctionTimeUp(int chair) {
    if (!ValidChair(chair) || chair >= 4) return 0;
    int64_t used = m_auctionTimeUsed[chair];
    if (chair == m_currentChair && m_turnStart) used += Now() - m_turnStart;
    return used > static_cast<int64_t>(m_auctionWait) * 1000;
}

int CVuSkRule::GetLevelRank() {
    return m_levelRank;
}

int CVuSkRule::InitLevels() {
    if (m_roundNumber == 1)
        for (int& l : m_chairLevels)
            l = GetLevelRank();
    return 1;
}

int CVuSkRule::RecordDeal(const int (*hands)[48], const int* bottom) {
    if (!hands || !bottom) return 0;
    ForgetPlaces();
    int perChair = std::clamp(m_fullHand - m_bottomCount, 0, 48);
    int n = 0;
    for (int i = 0; i < perChair; ++i)
        for (int j = 0; j < m_chairCount; ++j) {
            int id = hands[j][i];
            m_cards.push_back(CARD{id, GetCardSuit(id), GetCardRank(id), CARD_STATE_DECK, -1, 0, 0});
            ++n;
        }
    for (int b = 0; b < std::clamp(m_bottomCount, 0, 32); ++b) {
        int id = bottom[b];
        m_cards.push_back(CARD{id, GetCardSuit(id), GetCardRank(id), CARD_STATE_DECK, -1, 0, 0});
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------- auction

int CVuSkRule::NextBidder() {
    int c = m_currentChair;
    for (int i = 0; i < m_chairCount; ++i) {
        c = NextChair(c);
        bool passed = false;
        for (int e = 0; e < m_auctionCount; ++e)
            if (m_auction[e].chair == c && m_auction[e].passed) passed = true;
        if (!passed) return c;
    }
    return m_currentChair;
}

int CVuSkRule::BeginCalling() {
    ClearStatusBits(TS_AUCTION);
    return SetStatusBits(TS_CALLING);
}

// Refuses what a lying client could send: out of turn, out of phase, off the step of 5, not above the best
// bid so far, and more entries than the record holds.
int CVuSkRule::RecordBid(const BID_REQUEST* request, int* done) {
    if (done) *done = 0;
    if (!request || !(m_status & TS_AUCTION)) return 0;
    int c = request->chair;
    if (!ValidChair(c) || c != m_currentChair || m_auctionCount >= 32) return 0;
    for (int e = 0; e < m_auctionCount; ++e)
        if (m_auction[e].chair == c && m_auction[e].passed) return 0;
    int bid = request->bid;
    if (!request->passed) {
        int best = 0;
        for (int e = 0; e < m_auctionCount; ++e)
            if (!m_auction[e].passed) best = std::max(best, m_auction[e].bid);
        if (bid > m_topBid) bid = m_topBid;
        int floor = best > 0 ? best + GetBidStep() : m_lowestBid;
        if (bid % GetBidStep() != 0 || bid < floor || bid < m_lowestBid) return 0;
    }
    AUCTION_ENTRY& entry = m_auction[m_auctionCount++];
    std::memset(&entry, 0, sizeof(entry));
    entry.chair = c;
    entry.passed = request->passed ? 1 : 0;
    entry.bid = request->passed ? request->bid : bid;
    bool over = false;
    if (!entry.passed && bid >= m_topBid) {
        entry.bid = m_topBid;
        over = true;
    } else {
        int passes = 0;
        for (int e = 0; e < m_auctionCount; ++e)
            passes += m_auction[e].passed ? 1 : 0;
        over = passes >= m_chairCount - 1 && m_auctionCount >= m_chairCount;
    }
    if (!over && m_auctionCount >= 32) over = true; // the record holds 32 entries
    if (!over) {
        int n = NextBidder();
        int bids = 0;
        for (int e = 0; e < m_auctionCount; ++e)
            if (m_auction[e].chair == n && !m_auction[e].passed) ++bids;
        int limit = m_maxAuction + (n == m_auction[0].chair ? 1 : 0);
        if (bids >= limit) {
            over = true;
        } else {
            SetCurrentChair(n);
            return 1;
        }
    }
    m_winningBid = m_allPassBid;
    for (int e = m_auctionCount - 1; e >= 0; --e)
        if (!m_auction[e].passed) {
            m_winningBid = m_auction[e].bid;
            m_banker = m_auction[e].chair;
            break;
        }
    if (m_levelRank == 9) m_scoreMultiplier = std::max(1, (m_winningBid - 40) / 40);
    if (done) *done = 1;
    return 1;
}

int CVuSkRule::EndAuction() {
    BeginCalling();
    SetCurrentChair(m_banker);
    MarkOthers();
    return 1;
}

// ---------------------------------------------------------------- trump call and bottom

// Only the banker calls, with one card whose suit and rank the request names truly; whether the banker holds
// the card is not asked (the client shows the (suit, level rank) card).
int CVuSkRule::RecordTrumpCall(const TRUMP_REQUEST* request) {
    if (!request || !(m_status & TS_CALLING)) return 0;
    int c = request->chair;
    if (request->count != 1 || c != m_banker || !ValidChair(c)) return 0;
    int s = request->suit, r = request->rank;
    if (s < 0 || s > 3 || r < 1 || r > 13 || !IsCardId(request->cardId)) return 0;
    if (GetCardSuit(request->cardId) != s || GetCardRank(request->cardId) != r) return 0;
    m_decidedCount = m_chairCount;
    if (m_trumpCaller < 0) {
        m_calls[c].cardId = request->cardId;
        m_calls[c].suit = s;
        m_calls[c].rank = r;
        m_calls[c].count = 1;
        m_calls[c].secondId = request->secondId;
        m_trumpCaller = c;
        return 1;
    }
    if (m_options & 0x10) {
        LogPrintf(" 不允许补叫或反主，叫主失败。 chair %ld call main failed.", static_cast<long>(c));
        LogPrintf(" 反叫或者补叫失败。 chair %ld call main failed.", static_cast<long>(c));
        return 0;
    }
    const TRUMP_CALL& e = m_calls[m_trumpCaller];
    if (c == m_trumpCaller) {
        if (s == e.suit && !(m_options & 0x8))
            LogPrintf(" 不允许补叫，补叫失败。 chair %ld call main failed.", static_cast<long>(c));
        if (s != e.suit && !(m_options & 0x4))
            LogPrintf(" 不允许反自己，反叫失败。 chair %ld call main failed.", static_cast<long>(c));
    }
    // One card against one card never overcalls.
    LogPrintf(" 反叫或者补叫失败。 chair %ld call main failed.", static_cast<long>(c));
    return 0;
}

int CVuSkRule::CheckBottomCards(int chair, const int* ids) {
    if (!ids || chair != m_banker || !ValidChair(chair)) return 0;
    int bottom = std::clamp(m_bottomCount, 0, 32);
    for (int i = 0; i < bottom; ++i) {
        if (!IsCardId(ids[i]) || !Owns(chair, ids[i])) return 0;
        for (int j = 0; j < i; ++j)
            if (ids[j] == ids[i]) return 0;
    }
    return bottom > 0;
}

int CVuSkRule::FinishBottom(const BURY_REQUEST* request) {
    if (!request || !(m_status & TS_BOTTOM) || request->chair != m_banker) return 0;
    if (!CheckBottomCards(request->chair, request->ids)) return 0;
    return CLevelRule::FinishBottom(request);
}

// ---------------------------------------------------------------- tricks

int CVuSkRule::RecordPlay(int chair, const int* ids, int type) {
    int p = m_trickPlayCount;
    CLevelRule::RecordPlay(chair, ids, type);
    if (p == 0) m_trickRedFive = 0;
    if (p != m_chairCount - 1) return 1;
    int w = std::clamp(m_trickBest, 0, RULES_CHAIRS - 1);
    int winner = m_trickChairs[w];
    bool sixMode = AllChairFlags(64) || AllChairFlags(8);
    for (int i = 0; i < m_chairCount; ++i) {
        if (i == w) continue;
        int ci = m_trickChairs[i];
        if (!ValidChair(ci) || !ValidChair(winner)) continue;
        if (winner != m_banker && ci != m_banker) continue;
        int e = GetKindCount(m_trickPlays[i], 48, KindOf(kRedFiveId));
        if (e <= 0) continue;
        if (winner < 4) m_redFivesTaken[winner] += e;
        if (ci < 4) m_redFivesLost[ci] += e;
        if (m_levelRank == 9 && ci == m_banker) {
            m_redFiveBonus[m_banker] -= 3 * e;
            for (int c = 0; c < m_chairCount; ++c)
                if (c != m_banker) m_redFiveBonus[c] += e;
        } else {
            m_redFiveBonus[winner] += 2 * e;
            m_redFiveBonus[ci] -= 2 * e;
        }
        m_redFiveFlag = 1;
        m_trickRedFive = 1;
        if (sixMode) {
            int delta = (winner == m_banker) ? 20 * e : -20 * e;
            m_trickPoints[m_banker] += delta;
            m_fivePointAdjust += delta;
        }
    }
    return 1;
}

int CVuSkRule::TrickPoints(int chair, const int* ids, int x) {
    bool last = m_trickPlayCount >= m_chairCount - 1;
    int r = CLevelRule::TrickPoints(chair, ids, x);
    if (last) {
        int winner = m_trickChairs[std::clamp(m_trickBest, 0, RULES_CHAIRS - 1)];
        m_defendersTookLast = !IsSameSide(winner, m_banker);
        m_defendersLast = m_defendersTookLast;
    }
    return r;
}

int CVuSkRule::SubmitPlay(int chair, const int* ids, int count, PLAY_OUTCOME* outcome, int* out) {
    PLAY_OUTCOME local;
    PLAY_OUTCOME& o = outcome ? *outcome : local;
    o = PLAY_OUTCOME{};
    if (!ids || !(m_status & TS_TRICKS) || !ValidChair(chair) || chair != m_currentChair) return 0;
    // A body may spread its ids over the 64 places. The trick keeps them packed at the front, so every
    // reader of the lead (its first place, its first `count` places, the pushes to clients) sees every card.
    int play[PLAY_SLOTS];
    int packed = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (ids[i] != -1) play[packed++] = ids[i];
    std::fill(play + packed, play + PLAY_SLOTS, -1);
    int replacement[PLAY_SLOTS];
    int r = ValidatePlay(chair, play, count, 0, replacement);
    if (r == 0) return 0;
    if (r == -1) {
        if (out) std::memcpy(out, replacement, sizeof(replacement));
        return -1;
    }
    int t = m_trumpSuit, L = m_levelRank;
    // The server computes the type itself: the one a client names is never trusted.
    bool lead = m_trickPlayCount == 0;
    int type = lead ? CheckLead(play, PLAY_SLOTS, t, L) : GetCardType(play, PLAY_SLOTS, t, L);
    RecordPlay(chair, play, type);
    PlayCards(chair, play);
    bool last = m_trickPlayCount >= m_chairCount - 1;
    int points = TrickPoints(chair, play, 0);
    int winner = last ? m_trickChairs[std::clamp(m_trickBest, 0, RULES_CHAIRS - 1)] : -1;
    SetPlayStatus();
    int next = NextTurn();
    o.type = type;
    o.nextChair = next;
    if (last) {
        o.trickOver = 1;
        o.winnerChair = winner;
        o.trickPoints = points;
        o.redFiveMoved = m_trickRedFive;
        o.roundOver = CheckEnd(next);
    }
    if (out) std::memcpy(out, play, sizeof(play));
    return 1;
}

// ---------------------------------------------------------------- robot

void CVuSkRule::RobotTables(int t, int L) {
    if (AutoKey(t, L) == m_autoKey) return;
    for (int id = 0; id < CARD_IDS; ++id) {
        m_autoKeys[id] = static_cast<uint8_t>(CAutoPlayer::SortKey(id, t, L));
        m_autoSuits[id] = static_cast<int8_t>(CAutoPlayer::EffectiveSuit(id, t, L));
        m_autoStrengths[id] = static_cast<uint8_t>(CAutoPlayer::Strength(id, t, L));
    }
    m_autoKey = AutoKey(t, L);
}

// The chooser reads the hand in this order, the order of equal keys (copies of one card) included, so the
// exchange sort the chooser was written against stays: pass i carries the running minimum of places i.. to
// place i, swapping at every lower key. Its keys come from a table per trump suit and level rank.
int CVuSkRule::SortForAutoPlay(const int* ids, int* out, int n, int t, int L) {
    if (n <= 0) return n;
    RobotTables(t, L);
    int count = std::min(n, CARD_IDS);
    uint16_t words[CARD_IDS];
    for (int i = 0; i < count; ++i) {
        int id = ids[i];
        int key = IsCardId(id) ? m_autoKeys[id] : CAutoPlayer::SortKey(id, t, L);
        words[i] = static_cast<uint16_t>(((key & 0xff) << 8 | i) ^ 0x8000);
    }
    ExchangeSortWords(words, count);
    int sorted[CARD_IDS];
    for (int i = 0; i < count; ++i)
        sorted[i] = ids[(words[i] ^ 0x8000) & 0xff];
    std::copy(sorted, sorted + count, out);
    for (int i = count; i < n; ++i) // beyond the deck's size: never sorted
        out[i] = ids[i];
    return n;
}

// The robot brain's choice for the chair's seat, checked with the same play checks as a human's; a choice
// they refuse is replaced by the rules engine's follow filler (or the lowest single for a lead).
int CVuSkRule::AutoPlay(PLAY_RECORD* play) {
    if (!play) return 0;
    for (int& id : play->ids)
        id = -1;
    play->count = 0;
    play->type = 0;
    int chair = play->chair;
    if (!ValidChair(chair)) return 0;
    CRobotBrain brain(*this);
    ROBOT_SEAT seat = brain.SeatFor(chair);
    auto checks = [&](const int* ids, int count) {
        int check[PLAY_SLOTS];
        return ValidatePlay(chair, ids, count, 0, check) == 1;
    };
    CRobotBrain::PlayChoice how = CRobotBrain::PlayChoice::NoCards;
    int chosen[PLAY_SLOTS];
    int got = brain.ChoosePlay(seat, chosen, checks, &how);
    if (how == CRobotBrain::PlayChoice::NoCards) return 0;
    ++m_robotChoices;
    if (how == CRobotBrain::PlayChoice::Refused) ++m_robotRefused;
    if (how == CRobotBrain::PlayChoice::Empty) ++m_robotEmpty;
    if (got <= 0) return 0;
    int t = seat.trump, L = seat.level;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        play->ids[i] = chosen[i];
    play->count = got;
    play->type = seat.trick.count == 0 ? CheckLead(play->ids, PLAY_SLOTS, t, L)
                                       : GetCardType(play->ids, PLAY_SLOTS, t, L);
    return 1;
}

// ---------------------------------------------------------------- scoring and result

int CVuSkRule::ScoreDeltas(const void*, int, int, int* deltas) {
    if (!deltas) return 0;
    std::fill(deltas, deltas + RULES_CHAIRS, 0);
    if (!ValidChair(m_banker)) return 0;
    int64_t diff = static_cast<int64_t>(m_trickPoints[m_banker]) - m_winningBid;
    int64_t step = std::max(1, m_pointsPerStep);
    int64_t steps = (std::llabs(diff) + step - 1) / step;
    if (steps == 0) steps = 1;
    int64_t unit = steps * m_scoreMultiplier;
    for (int c = 0; c < m_chairCount; ++c) {
        int64_t d = IsSameSide(c, m_banker) ? 3 * unit : unit;
        bool bankerSide = IsSameSide(c, m_banker) != 0;
        if ((diff >= 0) != bankerSide) d = -d;
        deltas[c] = ClampToInt32(d + m_redFiveBonus[c]);
    }
    return 0;
}

int CVuSkRule::IsWinner(const void*, int, int) {
    return ValidChair(m_banker) && m_trickPoints[m_banker] >= m_winningBid;
}

int CVuSkRule::LevelSteps(const void*, int, int* lost) {
    if (lost) *lost = ValidChair(m_banker) && m_trickPoints[m_banker] < m_winningBid;
    return 0;
}

int CVuSkRule::CalcSilver(void* result, int, int* scores, int* silver) {
    if (!result || (Rd(result, 0) & 2)) return 0;
    for (int c = 0; c < m_chairCount; ++c) {
        int64_t d = Rd(result, 56 + 4 * c);
        scores[c] = ClampToInt32(d * m_scoreBase);
        if (m_silverRate != 0) silver[c] = ClampToInt32(d * m_silverRate);
    }
    return 0;
}

// Fills the whole result (cleared first, so no stale bytes reach a client). The end kind of a normal round is
// set here unless the server set one: 1 when the banker made the bid, 4 when the defenders held him.
int CVuSkRule::FillResult(void* result, int value1, int value2) {
    if (!result) return 0;
    std::memset(result, 0, 796);
    int bottomPoints = BottomPoints(m_bottom);
    Wr(result, 592, bottomPoints);
    Wr(result, 776, m_scoreMultiplier);
    if (!m_defendersTookLast && ValidChair(m_banker)) m_trickPoints[m_banker] += bottomPoints;
    if (m_endKind == 0)
        SetEndKind(IsWinner(result, value1, m_banker) ? END_KIND_BANKER_WON : END_KIND_DEFENDERS_WON, 0);
    CLevelRule::FillResult(result, value1, value2);
    if (m_roundNumber > 0 && m_roundNumber < 100) {
        for (int c = 0; c < std::min(m_chairCount, 4); ++c) {
            int v = m_silverRate != 0 ? Rd(result, 320 + 4 * c) : Rd(result, 288 + 4 * c);
            m_scoreHistory[c][m_roundNumber] = v;
            m_historyTotals[c] += v;
        }
    }
    SetStoredResult(result, 796);
    return 1;
}

/*
 * Keeps the table image of a round, m_info, which the other methods read and change in place. A
 * round's start record is mapped into it and the status word is moved to bidding; the result
 * clears the phase bits again. Values that come from outside are held to ranges: Sanitise repairs
 * the stored image itself, while the clamped getters bound a size only as it is read. A separate
 * count of timeouts, restarted with each loaded start record, decides when the trusteeship takes
 * over.
 */
#include "game/model/GameState.h"

#include "rules/CardRule.h"
#include "support/QelLog.h"

#include <algorithm>
#include <cstring>

CGameState::CGameState(const ITableContext& context) : m_context(context) {}
CGameState::~CGameState() = default;

int CGameState::BottomCountClamped() const {
    return std::clamp(m_info.bottomSize, 0, 10);
}

int CGameState::HandSizeClamped() const {
    return std::clamp(m_info.fullHandSize, 0, 48);
}

// ids must hold at least the clamped bottom size; places of the stored bottom past that size keep
// their old values.
void CGameState::SetBottomCards(const int32_t* ids) {
    const int n = BottomCountClamped();
    for (int i = 0; i < n; ++i)
        m_info.bottom[i] = ids[i];
}

int CGameState::ExitRequestCount(int chair) const {
    return chair >= 0 && chair < kMaxChairs ? m_exitRequests[static_cast<size_t>(chair)] : 0;
}

void CGameState::CountExitRequest(int chair) {
    if (chair >= 0 && chair < kMaxChairs) ++m_exitRequests[static_cast<size_t>(chair)];
}

void CGameState::LoadStartInfo(const START_INFO& start) {
    MapStartInfo(m_info, start);
    m_timeouts = 0;
}

void CGameState::OnGameStart(const START_INFO& start) {
    LoadStartInfo(start);
    // A client that entered or resynchronised during the tricks still holds
    // the last round's phase bits; left in place, the next burying phase would
    // never be recognised. A new round is playing and bidding, as the server has it.
    m_info.status = (m_info.status & ~STATUS_PHASE_BITS) | STATUS_PLAYING | STATUS_BIDDING;
}

void CGameState::OnGameResult() {
    m_info.status &= ~(STATUS_PHASE_BITS | STATUS_BIDDING);
}

// GetTrumpCard passes the level rank on as it is, so a rank of 0 is replaced only once this has
// run.
void CGameState::FixFlags() {
    if (m_info.levelRank == 0) m_info.levelRank = 1;
    if (IsBuryingPhase() && m_info.trumpCallCount == 0) m_info.trumpCallCount = 1;
    if (IsIdle() || IsBiddingPhase()) m_info.winningBid = 0;
}

int CGameState::GetTrumpCard() const {
    // Suit 4 has no card lookup of its own here: it borrows suit 3 with the same level rank.
    const int suit = m_info.trumpSuit == 4 ? 3 : m_info.trumpSuit;
    return GetCardId(suit, m_info.levelRank);
}

namespace {

// Holds v to lo..hi; counts a change.
void Hold(int32_t& v, int32_t lo, int32_t hi, int& changed) {
    // With bounds 0..48, 50 becomes 48 and -2 becomes 0, each adding one to changed; 48 itself
    // passes untouched.
    if (v >= lo && v <= hi) return;
    v = std::clamp(v, lo, hi);
    ++changed;
}

// A card id outside -1..161 becomes -1.
void Card(int32_t& id, int& changed) {
    if (IsCardIdOrNone(id)) return;
    id = -1;
    ++changed;
}

// A chair outside -1..3 becomes -1 (no chair).
void Chair(int32_t& chair, int& changed) {
    if (chair >= -1 && chair <= 3) return;
    chair = -1;
    ++changed;
}

// The array is taken by reference so that N is its full length and no place is skipped.
template <size_t N> void Cards(int32_t (&ids)[N], int& changed) {
    for (int32_t& id : ids)
        Card(id, changed);
}

} // namespace

// Returns how many fields were altered; a second call straight after finds nothing to change and
// returns 0.
int CGameState::Sanitise() {
    GAME_TABLE_INFO& t = m_info;
    int changed = 0;
    Card(t.trumpCallCard, changed);
    for (auto& play : t.trickPlays)
        Cards(play, changed);
    Cards(t.bottom, changed);
    for (auto& points : t.pointCards)
        Cards(points, changed);
    Cards(t.hand, changed);
    Hold(t.trickPlayCount, 0, 4, changed);
    for (int c = 0; c < 4; ++c) {
        Hold(t.handCounts[c], 0, 48, changed);
        Hold(t.pointCardCount[c], 0, 36, changed);
        Hold(t.redFivesTaken[c], 0, 32, changed);
        Hold(t.redFivesLost[c], 0, 32, changed);
    }
    Hold(t.roundNumber, 0, 99, changed);
    for (int32_t* chair : {&t.banker, &t.currentChair, &t.dealStartChair, &t.dealBanker, &t.trumpCaller})
        Chair(*chair, changed);
    for (int32_t& chair : t.trickChairs)
        Chair(chair, changed);
    Hold(t.auctionCount, 0, 32, changed);
    // Every entry is checked, whatever auctionCount says.
    for (AUCTION_ENTRY& e : t.auction)
        Chair(e.chair, changed);
    Hold(t.fullHandSize, 0, 48, changed);
    Hold(t.bottomSize, 0, 10, changed);
    if (changed) LogPrintf("table image: %d fields out of range were bounded", changed);
    return changed;
}

void CGameState::CountTimeout() {
    if (m_context.IsLookOn() || m_info.trustSwitch == 0) return;
    m_timeouts += 1;
    // The first two timeouts are only counted; the third, and any later one while the trusteeship
    // is off, starts it.
    if (m_timeouts <= 2) return;
    if (m_trusteeship && !m_trusteeship->IsTrustee()) {
        m_trusteeship->StopTrustee();
        m_trusteeship->StartTrustee();
    }
}

/*
 * Holds what the table shows of each seat plus the turn clock, ready flags and remaining count.
 * Setters by chair go through AtChair, which maps the chair to a seat with the table context and
 * then uses At. At gives null outside seats 0..3, and the setter then does nothing.
 * ResetForGameStart, OnBankerSettled and RefreshFromGameState rewrite several values at once; the
 * last takes them from the table image, which should have been sanitised first.
 */
#include "game/model/SeatPanel.h"

#include "game/model/GameState.h"

#include <algorithm>

namespace {

// Static, so the reference Seat returns for a seat outside 0..3 stays valid after the call.
const SeatRecord kNoSeat{};

// The server's counts bound only by their type: the marks drawn are capped when drawn.
int NonNegative(int n) {
    return std::max(0, n);
}

} // namespace

const SeatRecord& CSeatPanel::Seat(int seat) const {
    return seat >= 0 && seat < 4 ? m_seats[static_cast<size_t>(seat)] : kNoSeat;
}

SeatRecord* CSeatPanel::At(int seat) {
    return seat >= 0 && seat < 4 ? &m_seats[static_cast<size_t>(seat)] : nullptr;
}

void CSeatPanel::SetName(int seat, const std::string& name) {
    if (SeatRecord* s = At(seat)) s->name = name.substr(0, 31);
}

void CSeatPanel::SetActive(int seat, bool on) {
    if (SeatRecord* s = At(seat)) s->active = on;
}

void CSeatPanel::SetReadyFlag(int seat, bool on) {
    if (seat >= 0 && seat < 4) m_ready[static_cast<size_t>(seat)] = on;
}

void CSeatPanel::SetOffline(int seat, bool on) {
    if (SeatRecord* s = At(seat)) s->offline = on;
}

void CSeatPanel::ClearSeats() {
    // A fresh record drops the name and offline flag too, which ClearSeatValues keeps.
    m_seats.fill(SeatRecord{});
    ClearReadyFlags();
}

void CSeatPanel::SetPoints(int chair, int points) {
    if (SeatRecord* s = AtChair(chair)) s->points = points;
}

void CSeatPanel::SetRedFivesTaken(int chair, int n) {
    if (SeatRecord* s = AtChair(chair)) s->fivesTaken = NonNegative(n);
}

void CSeatPanel::SetRedFivesLost(int chair, int n) {
    if (SeatRecord* s = AtChair(chair)) s->fivesLost = NonNegative(n);
}

int CSeatPanel::GetRedFivesTaken(int chair) const {
    return Seat(ChairToSeat(m_context, chair)).fivesTaken;
}

int CSeatPanel::GetRedFivesLost(int chair) const {
    return Seat(ChairToSeat(m_context, chair)).fivesLost;
}

void CSeatPanel::SetNotice(int chair, bool offline) {
    if (SeatRecord* s = AtChair(chair)) s->offline = offline;
}

int CSeatPanel::SetReady(int chair, bool waitAnimation) {
    const int seat = ChairToSeat(m_context, chair);
    SeatRecord* s = At(seat);
    if (!s) return -1;
    s->active = true;
    // With waitAnimation on, the flag stays as it was and the caller can raise it later through
    // SetReadyFlag with the returned seat. At gave a record, so the index is within 0..3.
    if (!waitAnimation) m_ready[static_cast<size_t>(seat)] = true;
    return seat;
}

void CSeatPanel::ClearSeatValues() {
    for (SeatRecord& s : m_seats) {
        s.active = s.banker = false;
        s.points = s.fivesTaken = s.fivesLost = 0;
    }
}

void CSeatPanel::SetAllActive(bool on) {
    for (SeatRecord& s : m_seats)
        s.active = on;
}

void CSeatPanel::ClearReadyFlags() {
    m_ready.fill(false);
}

void CSeatPanel::ClearOfflineFlags() {
    for (SeatRecord& s : m_seats)
        s.offline = false;
}

void CSeatPanel::ResetForGameStart() {
    // Must come before SetAllActive: it also puts every name out, so in the other order all four
    // would stay unlit.
    ClearSeatValues();
    SetAllActive(true);
    ClearClockState();
    ClearReadyFlags();
}

void CSeatPanel::OnBankerSettled(int bankerSeat, int seconds) {
    // A bankerSeat of -1 matches no seat, so all four marks are cleared.
    for (int seat = 0; seat < 4; ++seat)
        m_seats[static_cast<size_t>(seat)].banker = seat == bankerSeat;
    m_clock.ticking = m_clock.shown = m_clock.sound = m_clock.newTrick = true;
    m_clock.seat = bankerSeat;
    SetClockSeconds(seconds);
}

void CSeatPanel::RefreshFromGameState(const CGameState& state, int seconds) {
    const GAME_TABLE_INFO& t = state.Info();
    // An idle table leaves the clock as it stands; the points, counts and marks below are
    // refreshed either way.
    if (!state.IsIdle()) {
        const bool bidding = state.IsBiddingPhase();
        m_clock.ticking = m_clock.shown = !bidding;
        m_clock.sound = true;
        m_clock.seat = ChairToSeat(m_context, t.currentChair);
        SetClockSeconds(seconds);
        m_clock.newTrick = state.IsTrickEmpty();
    }
    for (int chair = 0; chair < 4; ++chair) {
        SetPoints(chair, t.trickPoints[chair]);
        SetRedFivesTaken(chair, t.redFivesTaken[chair]);
        SetRedFivesLost(chair, t.redFivesLost[chair]);
        if (SeatRecord* s = AtChair(chair)) {
            s->active = true;
            s->banker = false;
        }
    }
    // The banker is marked in every phase but idle and bidding: status 0x3 (playing, bidding)
    // marks nobody, 0x5 (playing, calling) marks the banker. A banker chair of -1 maps to no seat
    // and is skipped.
    if (state.IsCallingPhase() || (!state.IsIdle() && !state.IsBiddingPhase()))
        if (SeatRecord* s = AtChair(state.GetBankerChair())) s->banker = true;
    ClearOfflineFlags();
}

void CSeatPanel::StartClock(int seat, int seconds) {
    // Only shows and places the clock; ticking, sound and newTrick keep their values.
    m_clock.shown = true;
    m_clock.seat = seat;
    SetClockSeconds(seconds);
}

void CSeatPanel::TickClock() {
    if (m_clock.seconds > 0) --m_clock.seconds;
}

void CSeatPanel::StopClockAt(int seat) {
    // A clock that has already moved on to another seat stays visible.
    if (m_clock.seat == seat) m_clock.shown = false;
}

void CSeatPanel::SetClockSeconds(int seconds) {
    m_clock.seconds = std::clamp(seconds, 0, kMaxSeconds);
}

void CSeatPanel::SetRemainCount(int n) {
    m_remain = std::clamp(n, 0, 99);
}

#pragma once
// The four seat panels' values and the turn clock: one record per screen seat
// (3 is me, 0 left, 1 top, 2 right) with the player's name, whether the name
// is lit, the banker mark, the captured points, the five-of-hearts counts and
// the offline flag; the four ready flags, the trusteeship flag and the
// remaining count shown over my panel; the clock shown beside one seat. Every
// by-chair and by-seat operation ignores a chair or seat outside the table.
// Pixels live in the painters (paint/SeatPainter.h). UI thread only.

#include "game/model/TableObject.h"

#include <array>
#include <string>

class CGameState;

struct SeatRecord {
    std::string name; // the player's user name (at most 31 bytes)
    bool active = false;
    bool banker = false;
    int points = 0;
    int fivesTaken = 0;
    int fivesLost = 0;
    bool offline = false; // never drawn for seat 3
};

struct ClockState {
    int seconds = 0;
    int seat = 0;
    bool shown = false;    // the digits are drawn
    bool sound = false;    // the last seconds of my turn sound
    bool newTrick = false; // the next play leads a trick
    bool ticking = false;  // the game timer counts the clock down
};

class CSeatPanel : public CTableObject {
  public:
    static constexpr int kMaxMarks = 32; // five-of-hearts marks drawn per seat
    static constexpr int kMaxSeconds = 99;

    explicit CSeatPanel(const ITableContext& context) : m_context(context) {}

    const ITableContext& Context() const { return m_context; }
    // A seat's record; seats outside 0..3 read an empty record.
    const SeatRecord& Seat(int seat) const;
    bool IsReady(int seat) const { return seat >= 0 && seat < 4 && m_ready[static_cast<size_t>(seat)]; }
    const ClockState& Clock() const { return m_clock; }

    // Seat 3 takes my chair, seats 0, 1, 2 the next chairs; name(chair) gives the user name.
    template <class NameOf> void LoadPlayers(NameOf name) {
        for (int seat = 0; seat < 4; ++seat)
            SetName(seat, name(SeatToChair(m_context, seat)));
    }
    void SetName(int seat, const std::string& name);
    void SetActive(int seat, bool on);
    void SetReadyFlag(int seat, bool on);
    void SetOffline(int seat, bool on);
    // Every seat's whole record and ready flag cleared: nothing of the last table's
    // players (their points and marks included) survives into the next.
    void ClearSeats();

    // ---- values by chair
    void SetPoints(int chair, int points);
    void SetRedFivesTaken(int chair, int n);
    void SetRedFivesLost(int chair, int n);
    int GetRedFivesTaken(int chair) const;
    int GetRedFivesLost(int chair) const;
    void SetNotice(int chair, bool offline);
    // The seat lit; its ready flag only when waitAnimation is off. The seat, -1 for none.
    int SetReady(int chair, bool waitAnimation);

    void ClearSeatValues();
    void SetAllActive(bool on);
    void ClearReadyFlags();
    void ClearClockState() { m_clock = ClockState{}; }
    void ClearOfflineFlags();
    // Seat values cleared, everyone lit, the clock and ready flags cleared.
    void ResetForGameStart();
    // The banker's seat marked, the clock ticking at it with seconds.
    void OnBankerSettled(int bankerSeat, int seconds);
    void OnBankerTakesBottom(int bankerSeat, int seconds) { OnBankerSettled(bankerSeat, seconds); }
    // From the game state: the clock at the current chair with seconds (not
    // ticking while bidding), points and fives of every chair, the banker.
    void RefreshFromGameState(const CGameState& state, int seconds);

    // ---- the clock
    void StartClock(int seat, int seconds);
    void TickClock();
    // The clock hidden when it stands at seat.
    void StopClockAt(int seat);
    int GetClockSeat() const { return m_clock.seat; }
    void SetClockSeat(int seat) { m_clock.seat = seat; }
    void SetClockRunning(bool shown) { m_clock.shown = shown; }
    void SetClockSeconds(int seconds);
    bool IsNewTrick() const { return m_clock.newTrick; }
    void SetNewTrick(bool on) { m_clock.newTrick = on; }

    // ---- over my panel
    bool IsTrustee() const { return m_trustee; }
    void SetTrustee(bool on) { m_trustee = on; }
    int GetRemainCount() const { return m_remain; }
    void SetRemainCount(int n);

    std::string GetDisplayName(int seat) const { return Seat(seat).name; }

  private:
    SeatRecord* At(int seat);
    SeatRecord* AtChair(int chair) { return At(ChairToSeat(m_context, chair)); }

    const ITableContext& m_context;
    std::array<SeatRecord, 4> m_seats{};
    std::array<bool, 4> m_ready{};
    ClockState m_clock;
    bool m_trustee = false;
    int m_remain = 0;
};

#pragma once
// Receiver of every pushed server event. Its event table maps each framework
// code to one virtual handler; the game's handler derives from it, overrides
// handlers to extend them and adds its own codes to the same table (Add of a
// code the base has takes it over).

#include "framework/EventTable.h"
#include "protocol/FrameworkCodes.h"

#include <cstdint>

class CGameNotifyHandler {
  public:
    CGameNotifyHandler();
    virtual ~CGameNotifyHandler() = default;
    CGameNotifyHandler(const CGameNotifyHandler&) = delete;
    CGameNotifyHandler& operator=(const CGameNotifyHandler&) = delete;

    // data holds length bytes (the record's whole body). The table checks the
    // code and the length; what it drops is logged there.
    virtual void OnServerEvent(int32_t code, const uint8_t* data, int32_t length) {
        (void)m_events.Dispatch(code, data, length);
    }
    CEventTable& Events() { return m_events; }
    const CEventTable& Events() const { return m_events; }

  protected:
    // Registers a member handler of this or a derived class for code; the call
    // goes through the virtual, so an override is what runs.
    template <class Self> void On(int32_t code, int32_t minLength, int (Self::*fn)(const uint8_t*, int32_t)) {
        Self* self = static_cast<Self*>(this);
        m_events.Add(code, minLength, [self, fn](const uint8_t* b, int32_t n) { (void)(self->*fn)(b, n); });
    }

    // The handlers; each returns an int nobody reads. Each updates the
    // records, then tells the panes of the main frame (a pane the frame lacks
    // is skipped) or shows a box. Bodies hold at least the length their code
    // was registered with; counts, chairs and texts inside are checked here.
    virtual int OnPlayersUpdated(const uint8_t* body, int32_t length);       // 211030
    virtual int OnGameStopped(const uint8_t* body, int32_t length);          // 211000
    virtual int OnTableChat(const uint8_t* body, int32_t length);            // 201210
    virtual int OnSystemChat(const uint8_t* body, int32_t length);           // 211200
    virtual int OnUserCalled(const uint8_t* body, int32_t length);           // 201200
    virtual int OnLobbyRelay(const uint8_t* body, int32_t length);           // 211025
    virtual int OnLookOnLeave(const uint8_t* body, int32_t length);          // 211020
    virtual int OnSilverNotEnough(const uint8_t* body, int32_t length);      // 211110
    virtual int OnPointsNotEnough(const uint8_t* body, int32_t length);      // 211130
    virtual int OnPointsOverLimit(const uint8_t* body, int32_t length);      // 211132
    virtual int OnTotalRoundsOverLimit(const uint8_t* body, int32_t length); // 211134
    virtual int OnTableRoundsOverLimit(const uint8_t* body, int32_t length); // 211136
    virtual int OnOutsideOpeningHours(const uint8_t* body, int32_t length);  // 211137
    virtual int OnServerMessage(const uint8_t* body, int32_t length);        // 211138
    virtual int OnGameResultLink(const uint8_t* body, int32_t length);       // 211410
    virtual int OnSafeBoxNotice(const uint8_t* body, int32_t length);        // 211420
    virtual int OnTableChanged(const uint8_t* body, int32_t length);         // 211700, not while playing
    virtual int OnMemberCharm(const uint8_t* body, int32_t length);          // 211900
    virtual int OnUserNamesChanged(const uint8_t* body, int32_t length);     // 211910
    virtual int OnRechargeNotice(const uint8_t* body, int32_t length);       // 230000
    virtual int OnRechargeNotice2(const uint8_t* body, int32_t length);      // 230001
    virtual int OnGameResultNotice(const uint8_t* body, int32_t length);     // 230002
    virtual int OnQrCodeNotice(const uint8_t* body, int32_t length);         // 211920
    virtual int OnNewClothes(const uint8_t* body, int32_t length);           // 211430: 1 on a change
    virtual int OnMemberChange(const uint8_t* body, int32_t length);         // 211440: 1 on a change
    virtual int OnLotteryInfo(const uint8_t* body, int32_t length);          // 214100
    virtual int OnLotteryInfo2(const uint8_t* body, int32_t length);         // 214101
    virtual int OnLotteryResult(const uint8_t* body, int32_t length);        // 214102
    virtual int OnLotteryBroadcast(const uint8_t* body, int32_t length);     // 214103
    virtual int OnSystemNotice(const uint8_t* body, int32_t length);         // 60031
    virtual int OnPlayerSeated(const uint8_t* body, int32_t length);         // 211011, not while playing
    virtual int OnPlayerLeft(const uint8_t* body, int32_t length);           // 211010, not while playing
    // 211028: the table assigned; then OnTableGameData with what follows the
    // players, when the whole game data is there.
    virtual int OnTableStateChanged(const uint8_t* body, int32_t length);
    // The game's table state from the data after a table assignment (at
    // least kTableGameDataSize bytes); empty here.
    virtual int OnTableGameData(const uint8_t* data, int32_t length) {
        (void)data;
        (void)length;
        return 0;
    }

  private:
    CEventTable m_events;
};

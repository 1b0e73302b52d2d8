#pragma once
// Receiver of every pushed server event. Its event table maps each framework
// code to one virtual handler; the game's handler derives from it, overrides
// handlers to extend them and adds its own codes to the same table (Add of a
// code the base has takes it over).

#include "framework/EventTable.h"

#include <cstdint>

// The framework's pushed events whose bodies the records apply.
constexpr int32_t EV_USER_STATUS = 211430; // new clothes
constexpr int32_t EV_USER_FLAG = 211440;   // member flag
constexpr int32_t EV_TABLE_STATE = 211028; // table assigned
constexpr int32_t EV_TABLE_CHANGED = 211700;
constexpr int32_t EV_USER_NAMES = 211910;
constexpr int32_t EV_USER_AMOUNT = 230000; // recharge
constexpr int32_t EV_USER_AMOUNT2 = 230001;
constexpr int32_t EV_USER_POINTS = 230002; // game result
// The framework's other pushes, read by the handlers below or by the panes.
constexpr int32_t EV_SYSTEM_NOTICE = 60031;
constexpr int32_t EV_USER_CALLED = 201200;
constexpr int32_t EV_TABLE_CHAT = 201210;
constexpr int32_t EV_GAME_STOPPED = 211000;
constexpr int32_t EV_PLAYER_LEFT = 211010;
constexpr int32_t EV_PLAYER_SEATED = 211011;
constexpr int32_t EV_LOOKON_LEAVE = 211020;
constexpr int32_t EV_LOBBY_RELAY = 211025;
constexpr int32_t EV_PLAYERS_UPDATED = 211030;
constexpr int32_t EV_SILVER_NOT_ENOUGH = 211110;
constexpr int32_t EV_POINTS_NOT_ENOUGH = 211130;
constexpr int32_t EV_POINTS_OVER_LIMIT = 211132;
constexpr int32_t EV_TOTAL_ROUNDS_OVER = 211134;
constexpr int32_t EV_TABLE_ROUNDS_OVER = 211136;
constexpr int32_t EV_OPENING_HOURS = 211137;
constexpr int32_t EV_SERVER_MESSAGE = 211138;
constexpr int32_t EV_SYSTEM_CHAT = 211200;
constexpr int32_t EV_RESULT_LINK = 211410;
constexpr int32_t EV_SAFEBOX_NOTICE = 211420;
constexpr int32_t EV_MEMBER_CHARM = 211900;
constexpr int32_t EV_QRCODE = 211920;
constexpr int32_t EV_LOTTERY_INFO = 214100;
constexpr int32_t EV_LOTTERY_INFO2 = 214101;
constexpr int32_t EV_LOTTERY_RESULT = 214102;
constexpr int32_t EV_LOTTERY_BROADCAST = 214103;

// The game data after a table assignment; the game reads this much, so less
// is no game data.
constexpr int32_t kTableGameDataSize = 440;
// A players-updated entry: user id, 4 unread, points, silver, level id, level name.
constexpr int32_t kPlayersUpdatedHead = 20;
constexpr int32_t kPlayersUpdatedEntry = 52;
constexpr int32_t kOpeningPeriodsMax = 8;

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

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

    // The handlers; each returns an int nobody reads. Records are updated here;
    // the views are told by the frame's dispatch and the game's.
    // 211028: the table assigned; then OnTableGameData with what follows the players.
    virtual int OnTableStateChanged(const uint8_t* body, int32_t length);
    // The game's table state from the data after a table assignment; empty here.
    virtual int OnTableGameData(const uint8_t* data, int32_t length) {
        (void)data;
        (void)length;
        return 0;
    }
    virtual int OnTableChanged(const uint8_t* body, int32_t length);     // 211700, not while playing
    virtual int OnUserNamesChanged(const uint8_t* body, int32_t length); // 211910
    virtual int OnNewClothes(const uint8_t* body, int32_t length);       // 211430: 1 on a change
    virtual int OnMemberChange(const uint8_t* body, int32_t length);     // 211440: 1 on a change
    virtual int OnRechargeNotice(const uint8_t* body, int32_t length);   // 230000
    virtual int OnRechargeNotice2(const uint8_t* body, int32_t length);  // 230001
    virtual int OnGameResultNotice(const uint8_t* body, int32_t length); // 230002

  private:
    CEventTable m_events;
};

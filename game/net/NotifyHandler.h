#pragma once
// The game's receiver of pushed server events. It takes the game's own codes
// into the framework's event table (each with the smallest body its handler
// reads, so a short body is logged and dropped before any handler runs),
// keeps the client game state's table-wide facts of a round (phase, banker,
// bid, trump call, bottom) and tells the table view. Chairs, counts and card
// ids inside a body are checked here: a push that names a chair outside 0..3
// or a card id outside -1..161 is dropped with a log line. What follows a push
// goes to the table through ITableEvents, and the panes' lines and popups
// through IPaneEvents. UI thread only.

#include "framework/GameNotifyHandler.h"
#include "protocol/GameCodes.h"

#include <cstdint>

class CGameState;
class ITableContext;
class IPaneEvents;
class ITableEvents;

class CNotifyHandler : public CGameNotifyHandler {
  public:
    CNotifyHandler(CGameState& state, const ITableContext& context);
    ~CNotifyHandler() override;

    // The table told of every push; null: only the state follows them.
    void SetEvents(ITableEvents* events) { m_events = events; }
    // The panes' chat lines and popups; null: none.
    void SetPaneEvents(IPaneEvents* panes) { m_panes = panes; }

    // Game codes go through the same table as the framework's.
    void OnServerEvent(int32_t code, const uint8_t* data, int32_t length) override;

    // Also called by the table view for the user's own ready (the head it sent).
    virtual int OnPlayerReady(const uint8_t* body, int32_t length);

  protected:
    int OnPlayersUpdated(const uint8_t* body, int32_t length) override;
    int OnGameStopped(const uint8_t* body, int32_t length) override;
    int OnPlayerSeated(const uint8_t* body, int32_t length) override;
    int OnPlayerLeft(const uint8_t* body, int32_t length) override;
    int OnTableStateChanged(const uint8_t* body, int32_t length) override;
    int OnTableGameData(const uint8_t* data, int32_t length) override;

    virtual int OnGameStart(const uint8_t* body, int32_t length);
    virtual int OnGameResult(const uint8_t* body, int32_t length);
    virtual int OnTrumpCalled(const uint8_t* body, int32_t length);
    virtual int OnBottomCards(const uint8_t* body, int32_t length);
    virtual int OnBottomBuried(const uint8_t* body, int32_t length);
    virtual int OnCardsPlayed(const uint8_t* body, int32_t length);
    virtual int OnLookCardsAsk(const uint8_t* body, int32_t length);
    virtual int OnLookCardsAnswer(const uint8_t* body, int32_t length);
    virtual int OnShowCards(const uint8_t* body, int32_t length);
    virtual int OnScoreUpdate(const uint8_t* body, int32_t length);
    virtual int OnWatchedHand(const uint8_t* body, int32_t length);
    virtual int OnBid(const uint8_t* body, int32_t length);
    virtual int OnBiddingDone(const uint8_t* body, int32_t length);

    int OnExitRequest(const uint8_t* body, int32_t length);
    int OnExitAnswer(const uint8_t* body, int32_t length);
    int OnTableRelay(const uint8_t* body, int32_t length);
    int OnReadyFlags(const uint8_t* body, int32_t length);
    int OnBlinkReady(const uint8_t* body, int32_t length);
    int OnDelayedPlayFor(const uint8_t* body, int32_t length);
    int OnIgnored(const uint8_t* body, int32_t length);

  private:
    CGameState& m_state;
    const ITableContext& m_context;
    ITableEvents* m_events = nullptr;
    IPaneEvents* m_panes = nullptr;
};

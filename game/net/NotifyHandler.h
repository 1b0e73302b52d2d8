#pragma once
// The game's receiver of pushed server events. It takes the game's own codes
// into the framework's event table (each with the smallest body its handler
// reads, so a short body is logged and dropped before any handler runs),
// keeps the client game state's table-wide facts of a round (phase, banker,
// bid, trump call, bottom) and tells the table view. Chairs, counts and card
// ids inside a body are checked here: a push that names a chair outside 0..3
// or a card id outside -1..161 is dropped with a log line. What follows a push
// goes to the table through ITableEvents. UI thread only.

#include "framework/GameNotifyHandler.h"

#include <cstdint>

class CGameState;
class ITableContext;
class ITableEvents;

// The game's pushed events.
constexpr int32_t EV_PLAYER_READY = 201160;
constexpr int32_t EV_READY_FLAGS = 201219;
constexpr int32_t EV_IGNORED_202000 = 202000;
constexpr int32_t EV_GAME_START = 211040;
constexpr int32_t EV_GAME_RESULT = 211080;
constexpr int32_t EV_TRICK_SCORE = 211090;
constexpr int32_t EV_BLINK_READY = 211300;
constexpr int32_t EV_LOOK_ASK = 221050;
constexpr int32_t EV_LOOK_ANSWER = 221160;
constexpr int32_t EV_BID = 221165;
constexpr int32_t EV_BIDDING_DONE = 221168;
constexpr int32_t EV_CARDS_PLAYED = 221170;
constexpr int32_t EV_SHOW_CARDS = 221175;
constexpr int32_t EV_WATCHED_HAND = 221200;
constexpr int32_t EV_TRUMP_CALLED = 225100;
constexpr int32_t EV_BOTTOM_CARDS = 225105;
constexpr int32_t EV_BOTTOM_BURIED = 225110;
constexpr int32_t EV_EXIT_REQUEST = 400006;
constexpr int32_t EV_EXIT_ANSWER = 400007;
constexpr int32_t EV_TABLE_RELAY = 402011;
constexpr int32_t EV_DELAYED_PLAY_FOR = 19870210;

// Smallest bodies the handlers read (bytes).
constexpr int32_t kReadyHeadMin = 16;
constexpr int32_t kReadyFlagsMin = 16;
constexpr int32_t kStartInfoMin = 440;  // START_INFO
constexpr int32_t kGameResultMin = 796; // GAME_RESULT
constexpr int32_t kTrickScoreMin = 72;
constexpr int32_t kLookAskMin = 4;
constexpr int32_t kLookAnswerMin = 24;
constexpr int32_t kBidMin = 16;
constexpr int32_t kBiddingDoneMin = 48;
constexpr int32_t kPlayInfoMin = 340; // PLAY_INFO
constexpr int32_t kShowCardsMin = 84; // the head of a PLAY_INFO; the ids must fit the body
constexpr int32_t kWatchedHandMin = 12;
constexpr int32_t kTrumpCalledMin = 24;
constexpr int32_t kBottomCardsMin = 64;
constexpr int32_t kBottomBuriedMin = 4; // the ids must fit the body for the bottom size
constexpr int32_t kExitRequestMin = 80;
constexpr int32_t kExitAnswerMin = 24;
constexpr int32_t kRelayMin = 40;
constexpr int32_t kDelayedPlayForMin = 28;
constexpr int32_t kGameStoppedText = 28; // the stop runs on any body; its text needs this much

class CNotifyHandler : public CGameNotifyHandler {
  public:
    CNotifyHandler(CGameState& state, const ITableContext& context);
    ~CNotifyHandler() override;

    // The table told of every push; null: only the state follows them.
    void SetEvents(ITableEvents* events) { m_events = events; }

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
};

#pragma once
// The game's server connection: the framework's connection plus one builder
// for each request of the game (trump call, bury, play, bid, time-out claim,
// look-at-cards ask and grant, table snapshot, exit request and answer, table
// relay, ready). Every builder clears its body, fills the listed fields and
// sends through Request; replies are checked against their lengths before use.
// UI thread only.

#include "framework/GameConnection.h"
#include "game/model/CardSet.h"
#include "protocol/GameBodies.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CGameState;
class ITableContext;

class CConnection : public CGameConnection, public ITrumpCallSender {
  public:
    // state: the table image the snapshot replaces and the bury and play read;
    // context: the own seat and the ids every request's head names.
    CConnection(CGameState& state, const ITableContext& context);
    ~CConnection() override;

    // 10 s for the play request; every other code as the framework says.
    int GetRequestTimeout(int32_t code) override;
    void GetErrorText(std::string& text, int32_t code) override;

    // body: the caller's 32-byte head-only body. Sent without waiting.
    bool SendReady(std::string& text, const void* body32);
    // My own call (or a pass: shown 0); true only for reply 10.
    bool SendCallTrump(int cardId, int shown, int secondId) override;
    // For a timed-out banker: card 0, suit 0, rank 1, one card; not awaited.
    bool SendCallTrumpFor(int chair);
    // ids: as many as the image's bottom size (at most 10 are sent).
    bool SendBuryBottom(std::string& text, const int* ids);
    bool SendBuryBottomFor(int chair);
    // ids48: my play (-1 empty places). Out: wanted48 (the caller sets -1
    // first), nextChair (the caller sets -1 first), trickOver, play.
    // Reply 10 (>= 8 bytes): nextChair/trickOver/play set, true. Reply 221100
    // with a sound body: its ids in wanted48, false. Anything else: false with
    // the outs untouched (the caller then asks for a snapshot).
    bool SendPlayCards(const int* ids48, int* wanted48, int& nextChair, int& trickOver, PLAY_INFO& play);
    bool SendPlayFor(int chair, int value);
    // Names the previous chair (own + 3) and its user.
    bool SendTimeoutClaim();
    bool SendBid(int pass, int bid);
    bool SendLookCardsAsk();
    bool SendLookCardsGrant(int lookerUserId, int allow);
    // The table snapshot: a reply 10 of exactly the image's size becomes the
    // image (then sanitised); anything else leaves it and gives false.
    bool GetTableInfo();
    // reason: UTF-8; sent as GBK of at most 63 bytes and a NUL.
    bool SendExitRequest(const std::string& reason);
    bool SendExitAnswer(int requesterUserId, int agree);
    // length clamped to 0..256. Returns the reply code (0 when not awaited),
    // RELAY_FAILED when Request fails.
    int SendTableRelay(int subCode, int length, const void* data, bool wantReply);

  private:
    // The head naming chair and that chair's user; the own head.
    proto::Head ChairHead(int chair) const;
    proto::Head OwnHead() const;
    // The own table, chair and user that some bodies carry after their fields.
    proto::Sender Me() const;
    // Sends and returns the reply code (0 without waiting, -1 when Request failed).
    int32_t Send(int32_t code, std::vector<uint8_t>& body, bool wantReply, std::vector<uint8_t>& reply,
                 std::string* text = nullptr);
    bool LookerOn() const;

    CGameState& m_state;
    const ITableContext& m_context;
};

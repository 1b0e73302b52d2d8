#pragma once
// The game's server connection: the framework's connection plus one builder
// for each request of the game (trump call, bury, play, bid, time-out claim,
// look-at-cards ask and grant, table snapshot, exit request and answer, table
// relay, ready). Every builder clears its body, fills the listed fields and
// sends through Request; replies are checked against their lengths before use.
// UI thread only.

#include "framework/GameConnection.h"
#include "game/model/CardSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Request codes of the game.
constexpr int32_t REQ_READY = 201160;
constexpr int32_t REQ_SNAPSHOT = 201140;
constexpr int32_t REQ_BID = 221070;
constexpr int32_t REQ_PLAY = 221080;
constexpr int32_t REQ_LOOK_ASK = 221050;
constexpr int32_t REQ_LOOK_GRANT = 221052;
constexpr int32_t REQ_CALL_TRUMP = 225000;
constexpr int32_t REQ_BURY = 225005;
constexpr int32_t REQ_EXIT_ASK = 400006;
constexpr int32_t REQ_EXIT_ANSWER = 400007;
constexpr int32_t REQ_RELAY = 402010;
constexpr int32_t REQ_TIMEOUT_CLAIM = 19840336;
// The play reply naming the cards the server wants instead.
constexpr int32_t REPLY_PLAY_CORRECTION = 221100;
// What SendTableRelay returns when Request itself fails.
constexpr int32_t RELAY_FAILED = 10100;

// Relay sub-codes the game uses (the range 19840324..19840334 is the game's).
constexpr int32_t RELAY_PLAYER_BACK = 19840324;
constexpr int32_t RELAY_PLAYER_OFFLINE = 19840325;
constexpr int32_t RELAY_PROBE = 19840328;
constexpr int32_t RELAY_PROBE_END = 19840329;
constexpr int32_t RELAY_PROBE_ANSWER = 19840331;

// One play: built by the client from the reply to its own play, and the body
// of the play push 221170 (a push is checked against sizeof first).
struct PLAY_INFO {
    int32_t userId;    // 0
    int32_t chair;     // 4
    int32_t nextChair; // 8: whose turn follows (the winner when the trick is over)
    int32_t trickOver; // 12
    int32_t unused16;  // 16
    int32_t cardsLeft; // 20: cards left in the hand of the chair that played
    int32_t unused24[8];
    int32_t type;     // 56: combination type
    int32_t position; // 60: position in its trick, from 1
    int32_t unused64[4];
    int32_t count;   // 80: n cards played
    int32_t ids[64]; // 84: the n ids first
};
static_assert(sizeof(PLAY_INFO) == 340);
static_assert(offsetof(PLAY_INFO, type) == 56);
static_assert(offsetof(PLAY_INFO, position) == 60);
static_assert(offsetof(PLAY_INFO, count) == 80);
static_assert(offsetof(PLAY_INFO, ids) == 84);

// The 221100 reply body: four unread ints, the count at 16, up to 64 ids at 20.
struct PLAY_CORRECTION {
    int32_t unused[4];
    int32_t count;
    int32_t ids[64];
};
static_assert(sizeof(PLAY_CORRECTION) == 276);
constexpr size_t kPlayCorrectionHead = 20;

// The table-relay body (402010 sent, 402011 pushed): 40 + n bytes, n <= 256.
#pragma pack(push, 1)
struct RELAY_INFO {
    int32_t head[4];       // 0: REQUEST_HEAD of the sender
    int32_t minusOne;      // 16: -1
    int32_t gameId;        // 20
    int32_t subCode;       // 24
    int32_t zero28;        // 28
    int32_t replyWanted;   // 32
    uint16_t length;       // 36
    uint8_t data[256 + 2]; // 38: n data bytes, then a 16-bit 0
};
#pragma pack(pop)
static_assert(sizeof(RELAY_INFO) == 296);
static_assert(offsetof(RELAY_INFO, length) == 36);
static_assert(offsetof(RELAY_INFO, data) == 38);
constexpr size_t kRelayInfoBase = 40;
constexpr int kRelayMaxData = 256;

// Body sizes of the game's requests.
constexpr size_t kCallTrumpBody = 48;
constexpr size_t kBuryBody = 160;
constexpr size_t kPlayBodyBase = 104;
constexpr size_t kTimeoutClaimBody = 100;
constexpr size_t kTwoValueBody = 40;
constexpr size_t kHeadOnlyBody = 32;
constexpr size_t kExitAskBody = 80;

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
    // ids: as many as the image's bottom size (at most 32 are sent).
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
    // A zeroed body of size bytes whose head names chair and that chair's user.
    std::vector<uint8_t> ChairBody(size_t size, int chair);
    std::vector<uint8_t> OwnBody(size_t size);
    // Sends and returns the reply code (0 without waiting, -1 when Request failed).
    int32_t Send(int32_t code, std::vector<uint8_t>& body, bool wantReply, std::vector<uint8_t>& reply,
                 std::string* text = nullptr);
    bool LookerOn() const;
    void FillCallBody(std::vector<uint8_t>& b, int cardId, int shown, int secondId) const;
    void FillOwnTail(std::vector<uint8_t>& b, size_t table, size_t chair, size_t user) const;
    void FillPlayBody(std::vector<uint8_t>& b, int type, const int* ids, int n) const;

    CGameState& m_state;
    const ITableContext& m_context;
};

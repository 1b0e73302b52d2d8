#pragma once
// The game's side of the game server's vocabulary: its request, reply and push
// codes, the smallest bodies of its pushes, and the play and relay records.
// The framework's codes come with it; the typed bodies are in
// protocol/GameBodies.h.

#include "protocol/FrameworkCodes.h"
#include "protocol/Records.h"

#include <cstddef>
#include <cstdint>

// Request codes of the game.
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

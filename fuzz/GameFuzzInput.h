#pragma once
// The record formats of the game's two fuzz targets, shared with the seed
// recorder: which code or request each selector byte names.
#include "protocol/FrameworkCodes.h"
#include "protocol/GameCodes.h"

#include <cstddef>
#include <cstdint>

namespace gamefuzz {

// Pushes (fuzz_gamepushes): a selector below 0x80 picks kPushCodes[selector % count].
constexpr int32_t kEnterImage = -1;    // the enter reply's table image, then the entry
constexpr int32_t kSnapshotImage = -2; // the snapshot's table image (game data always), then the same
constexpr int32_t kPushCodes[] = {
    // the game's own
    EV_PLAYER_READY, EV_READY_FLAGS, EV_IGNORED_202000, EV_GAME_START, EV_GAME_RESULT, EV_TRICK_SCORE,
    EV_BLINK_READY, EV_LOOK_ASK, EV_LOOK_ANSWER, EV_BID, EV_BIDDING_DONE, EV_CARDS_PLAYED, EV_SHOW_CARDS,
    EV_WATCHED_HAND, EV_TRUMP_CALLED, EV_BOTTOM_CARDS, EV_BOTTOM_BURIED, EV_EXIT_REQUEST, EV_EXIT_ANSWER,
    EV_TABLE_RELAY, EV_DELAYED_PLAY_FOR,
    // the framework's, which reach the game's panes and table too
    EV_TABLE_STATE, EV_TABLE_CHANGED, EV_USER_NAMES, EV_USER_STATUS, EV_USER_FLAG, EV_USER_AMOUNT,
    EV_USER_AMOUNT2, EV_USER_POINTS, EV_SYSTEM_NOTICE, EV_USER_CALLED, EV_TABLE_CHAT, EV_GAME_STOPPED,
    EV_PLAYER_LEFT, EV_PLAYER_SEATED, EV_LOOKON_LEAVE, EV_PLAYERS_UPDATED, EV_SERVER_MESSAGE, EV_SYSTEM_CHAT,
    EV_SAFEBOX_NOTICE, EV_MEMBER_CHARM,
    // the two images
    kEnterImage, kSnapshotImage};
constexpr size_t kPushCodeCount = sizeof kPushCodes / sizeof kPushCodes[0];

// Replies (fuzz_gamereplies): the request an operation byte makes, and the
// reply code a code selector below 0x40 picks (0x40 set: the request fails).
enum Op : uint8_t {
    kPlay,
    kSnapshot,
    kCallTrump,
    kBury,
    kBid,
    kRelay,
    kExitAsk,
    kEnter,
    kTableData,
    kInProgress,
    kVersion,
    kOpenSafeBox,
    kToSafeBox,
    kToGame,
    kChallenge,
    kAllowanceConfig,
    kAllowance,
    kAllowance2,
    kReward,
    kStart,
    kChangeTable,
    kSeat,
    kLeave,
    kOpCount
};
constexpr int32_t kReplyCodes[] = {REPLY_OK,
                                   REPLY_PLAY_CORRECTION,
                                   REPLY_ENTERED,
                                   REPLY_ENTERED_WITH_PLAYERS,
                                   REPLY_GAME_RUNNING,
                                   REPLY_REFUSED,
                                   REPLY_SERVER_TEXT,
                                   REPLY_NOT_ENTERED,
                                   REPLY_TIMEOUT,
                                   REPLY_NO_OBJECT,
                                   210087,
                                   0};
constexpr size_t kReplyCodeCount = sizeof kReplyCodes / sizeof kReplyCodes[0];

} // namespace gamefuzz

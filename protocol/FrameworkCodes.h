#pragma once
// The client shell's side of the game server's vocabulary: the framework's
// request and reply codes, its pushed events and their body sizes. The game's
// own codes are in protocol/GameCodes.h.

#include <cstddef>
#include <cstdint>

// Reply codes of the transport and the common ones.
constexpr int32_t REPLY_OK = 10;
constexpr int32_t REPLY_SERVER_TEXT = 60031;
constexpr int32_t REPLY_TIMEOUT = 1030;
constexpr int32_t REPLY_NOT_CONNECTED = 1031;
constexpr int32_t REPLY_NO_OBJECT = 1000; // no such table or chair
constexpr int32_t REPLY_EXISTS = 1001;    // the chair is taken
// The enter was accepted (the table image follows when a round runs).
constexpr int32_t REPLY_ENTERED = 200500;
// The enter was accepted with the table's players: the count at 8, the
// records from kTablePlayersHead (the image follows them during a round).
constexpr int32_t REPLY_ENTERED_WITH_PLAYERS = 200510;
constexpr size_t kTablePlayersHead = 60;
// The in-progress check: a round runs with this client in it.
constexpr int32_t REPLY_GAME_RUNNING = 210030;
// What the table server answers to a request it checked and refused, and to
// one that comes before the enter.
constexpr int32_t REPLY_REFUSED = 10100;
constexpr int32_t REPLY_NOT_ENTERED = 60039;

// The framework's requests.
constexpr int32_t REQ_VERSION = 201001;
constexpr int32_t REQ_ENTER_GAME = 200110;
constexpr int32_t REQ_GAME_IN_PROGRESS = 201130;
constexpr int32_t REQ_USER_QUIT = 201120;
constexpr int32_t REQ_LEAVE_GAME = 201125;
constexpr int32_t REQ_TABLE_CHAT = 201210;
constexpr int32_t REQ_TABLE_CHAT2 = 201211; // writes no line of its own on the sender's side
constexpr int32_t REQ_NET_STATS = 201020;
// The framework sends these two as well as the game: the ready and the table snapshot.
constexpr int32_t REQ_READY = 201160;
constexpr int32_t REQ_SNAPSHOT = 201140;

// Body sizes of the framework's requests.
constexpr size_t kEnterGameBody = 108;     // ENTER_GAME_USER
constexpr size_t kEnterGameSeatBody = 244; // ENTER_GAME_USER and the seat's NET_USER
constexpr size_t kTableChatBody = 128;     // head, machine id at 16, GBK text at 48
constexpr size_t kLeaveGameBody = 96;      // LEAVE_BODY

// The framework's pushed events whose bodies the records apply.
constexpr int32_t EV_USER_STATUS = 211430; // new clothes
constexpr int32_t EV_USER_FLAG = 211440;   // member flag
constexpr int32_t EV_TABLE_STATE = 211028; // table assigned
constexpr int32_t EV_TABLE_CHANGED = 211700;
constexpr int32_t EV_USER_NAMES = 211910;
constexpr int32_t EV_USER_AMOUNT = 230000; // recharge
constexpr int32_t EV_USER_AMOUNT2 = 230001;
constexpr int32_t EV_USER_POINTS = 230002; // game result
// The framework's other pushes, read by the shell's event handlers or by its panes.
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

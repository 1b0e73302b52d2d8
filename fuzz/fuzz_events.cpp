// Pushed server events through the framework's event table: the input is a
// run of (code, body) pairs, each a selector byte, a 16-bit little-endian
// body length and the body. The selector picks one of the framework's codes,
// or takes the code from the next four bytes. Every pair goes to the same
// application, so events build on each other; after each the records must
// still be in range.
#include "CodeRecords.h"
#include "FuzzApp.h"
#include "framework/GameApp.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GameRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kCodes[] = {EV_TABLE_STATE,
                              EV_TABLE_CHANGED,
                              EV_USER_NAMES,
                              EV_USER_STATUS,
                              EV_USER_FLAG,
                              EV_USER_AMOUNT,
                              EV_USER_AMOUNT2,
                              EV_USER_POINTS,
                              EV_SYSTEM_NOTICE,
                              EV_USER_CALLED,
                              EV_TABLE_CHAT,
                              EV_GAME_STOPPED,
                              EV_PLAYER_LEFT,
                              EV_PLAYER_SEATED,
                              EV_LOOKON_LEAVE,
                              EV_LOBBY_RELAY,
                              EV_PLAYERS_UPDATED,
                              EV_SILVER_NOT_ENOUGH,
                              EV_POINTS_NOT_ENOUGH,
                              EV_POINTS_OVER_LIMIT,
                              EV_TOTAL_ROUNDS_OVER,
                              EV_TABLE_ROUNDS_OVER,
                              EV_OPENING_HOURS,
                              EV_SERVER_MESSAGE,
                              EV_SYSTEM_CHAT,
                              EV_RESULT_LINK,
                              EV_SAFEBOX_NOTICE,
                              EV_MEMBER_CHARM,
                              EV_QRCODE,
                              EV_LOTTERY_INFO,
                              EV_LOTTERY_INFO2,
                              EV_LOTTERY_RESULT,
                              EV_LOTTERY_BROADCAST};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

void Check(CGameApp& app) {
    if (app.GetChairNO() < 0 || app.GetChairNO() >= kMaxChairs) __builtin_trap();
    const int players = app.GetEnterTable().playerCount;
    if (players < 0 || players > kMaxChairs) __builtin_trap();
    for (int chair = 0; chair < kMaxChairs; ++chair) {
        (void)app.GetChairUserFullName(chair);
        if (const USER_INFO* u = app.GetSeat(chair)) (void)app.IsMember(u->userId);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzApp app;
    if (!app.ParseLobbyCommandLine("\"1|127.0.0.1|10|7|0|1001|3|2|0|0|t|0\"")) __builtin_trap();
    CGameNotifyHandler* handler = app.GetNotifyHandler();
    size_t at = 0;
    CodeRecord r;
    while (NextCodeRecord(data, size, at, kCodes, kCodeCount, r)) {
        handler->OnServerEvent(r.code, r.Data(), r.Size());
        Check(app);
    }
    return 0;
}

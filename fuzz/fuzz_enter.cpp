// The lobby's records and the server's table events as the application reads
// them: the enter data (plain and through the record cipher), a looker-on
// record, a sign reply, and the fixed-offset bodies of the table events. The
// first byte picks the reader, the rest is its input. Every reader must stay
// inside the bytes it was given and leave the records consistent.
#include "FuzzApp.h"
#include "framework/GameApp.h"
#include "framework/GameRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Inspect(CGameApp& app) {
    for (int chair = -1; chair <= 8; ++chair) {
        (void)app.GetChairUserFullName(chair);
        (void)app.GetChairUserID(chair);
    }
    for (int i = 0; i < kMaxLookOns; ++i)
        if (const USER_INFO* l = app.GetLookOn(i)) (void)app.GetUserFullName(l->userId);
    (void)app.GetLevelName(0);
    (void)app.GetLevelName(1);
    (void)app.GetRoomName();
    (void)app.GetLocationText();
    (void)app.GetNotifyHost();
    (void)app.FindNeighbourRoom(true);
    (void)app.FindNeighbourRoom(false);
    if (app.GetChairNO() < 0 || app.GetChairNO() >= 8) __builtin_trap();
    const int players = app.GetEnterTable().playerCount;
    if (players < 0 || players > 8) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CGameApp::SetMessageBoxHook([](const MsgBoxRequest&) { return 2; });
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t op = data[0];
    // An exact copy, so that a read past the input is a read past the heap block.
    std::vector<uint8_t> body(data + 1, data + size);
    const uint8_t* b = body.empty() ? nullptr : body.data();
    const auto n = static_cast<uint32_t>(body.size());

    FuzzApp app;
    if (!app.ParseLobbyCommandLine("\"1|127.0.0.1|10|7|0|1001|3|2|0|0|t|0\"")) __builtin_trap();
    switch (op % 12) {
    case 0: // kind 1 as deciphered
        (void)app.SetEnterInfo(b, n);
        break;
    case 1: { // kind 1 through the cipher: the lobby sends whole blocks, which come back whole
        std::vector<uint8_t> sealed, plain;
        if (!CGameApp::EncipherCopyData(n, b, sealed)) break;
        const auto cb = static_cast<uint32_t>(sealed.size());
        if (cb % 16 != 0 || cb < n) __builtin_trap();
        if (!CGameApp::DecipherCopyData(cb, plain, sealed.data())) __builtin_trap();
        if (plain.size() < cb || (n && std::memcmp(plain.data(), b, n) != 0)) __builtin_trap();
        (void)app.SetEnterInfo(plain.data(), cb);
        break;
    }
    case 2: // kind 4, as many records as the input holds
        for (size_t off = 0; off + sizeof(USER_INFO) <= n; off += sizeof(USER_INFO)) {
            USER_INFO u;
            std::memcpy(&u, b + off, sizeof u);
            (void)app.AddLookOn(u);
        }
        break;
    case 3: // kind 14 with no request pending: deciphered and dropped
        app.OnSignReply(b, n);
        break;
    case 4:
        app.OnTableAssigned(b, static_cast<int32_t>(n));
        break;
    case 5:
        app.OnTableChanged(b, static_cast<int32_t>(n));
        break;
    case 6:
        app.OnTablePlayers(b, static_cast<int32_t>(n));
        break;
    case 7:
        app.OnUserNames(b, static_cast<int32_t>(n));
        break;
    case 8:
        app.SetUserAmount(b, static_cast<int32_t>(n));
        app.SetUserAmount2(b, static_cast<int32_t>(n));
        break;
    case 9:
        app.AddUserPoints(b, static_cast<int32_t>(n));
        (void)app.OnUserStatus(b, static_cast<int32_t>(n));
        (void)app.OnUserFlag(b, static_cast<int32_t>(n));
        break;
    case 10: { // the enter data, then a table event on top of it
        const size_t split = n / 2;
        (void)app.SetEnterInfo(b, split);
        std::vector<uint8_t> rest(body.begin() + static_cast<std::ptrdiff_t>(split), body.end());
        app.OnTableAssigned(rest.empty() ? nullptr : rest.data(), static_cast<int32_t>(rest.size()));
        break;
    }
    default: // the command line itself; a refused one leaves the values as they were
        (void)app.ParseLobbyCommandLine(std::string(reinterpret_cast<const char*>(b ? b : data), n));
        break;
    }
    Inspect(app);
    return 0;
}

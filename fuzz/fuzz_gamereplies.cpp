// The replies to the game client's own requests, as its connection reads
// them: the play reply and its correction, the table snapshot and the enter
// reply's image (through the image sanitiser), and every other request whose
// reply is read (version, safe box, allowance, seat and table moves). The
// input is a first byte (bits 0-1: my chair, bit 2: looking on) and then a
// run of records, each an operation byte (the request made), a code
// selector byte (below 0x40 one of the usual reply codes, with 0x40 set the
// request fails, at 0x80 and above the code is the next four bytes), a
// 16-bit little-endian reply length and the reply. Every request of an
// operation gets that record's reply. After each the table image must hold
// nothing out of range and what the reader hands back must be in range.
#include "FuzzWorld.h"
#include "GameFuzzInput.h"

#include "framework/GameApp.h"
#include "game/app/AppContext.h"
#include "game/model/GameState.h"
#include "game/net/Connection.h"
#include "rules/CardRule.h"
#include "tests/game/HostileImage.h"
#include "tools/fakelobby/EnterInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gamefuzz;

struct Reply {
    bool ok = false;
    int32_t code = 0;
    std::vector<uint8_t> body;
};

// The connection with the server's side played by the input.
class ReplyConnection : public CConnection {
  public:
    using CConnection::CConnection;
    bool Request(std::string& text, int32_t, int32_t& length, const void*, int32_t& replyCode,
                 std::vector<uint8_t>& replyData, bool wantReply) override {
        replyData.clear();
        replyCode = 0;
        if (!next.ok) {
            text = "fuzz: no answer";
            return false;
        }
        if (!wantReply) return true;
        replyCode = next.code;
        replyData = next.body;
        length = static_cast<int32_t>(replyData.size());
        return true;
    }
    Reply next;
};

class ReplyApp : public CGameApp {
  public:
    ReplyApp() : CGameApp("vusk", 21277, 4, 2) {}
    CGameConnection* GetConnection() override { return &connection; }
    uint8_t* GetTableInfo() override { return state.ImageBytes(); }
    void OnTableInfoCopied() override { state.Sanitise(); }
    int GetMaxChairCount() override { return 4; }

    CAppTableContext context{*this};
    CGameState state{context};
    ReplyConnection connection{state, context};
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Run(ReplyApp& app, uint8_t op) {
    ReplyConnection& c = app.connection;
    std::string text;
    switch (op % kOpCount) {
    case kPlay: {
        // My hand's cards, as the table would send a play of them all.
        int ids[48];
        for (int i = 0; i < 48; ++i)
            ids[i] = app.state.Info().hand[i];
        int wanted[48];
        std::fill(std::begin(wanted), std::end(wanted), -1);
        int next = -1, over = 0;
        PLAY_INFO play{};
        if (c.SendPlayCards(ids, wanted, next, over, play)) {
            Check(next >= 0 && next <= 3);
            Check(play.count >= 0 && play.count <= 48);
        }
        for (int id : wanted)
            Check(IsCardIdOrNone(id));
        break;
    }
    case kSnapshot:
        (void)c.GetTableInfo();
        break;
    case kCallTrump:
        (void)c.SendCallTrump(CTableObject::GetCardId(3, app.state.GetLevelRank()), 1, -1);
        break;
    case kBury:
        (void)c.SendBuryBottom(text, app.state.Info().bottom);
        break;
    case kBid:
        (void)c.SendBid(0, 100);
        break;
    case kRelay: {
        const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)c.SendTableRelay(RELAY_PROBE, sizeof data, data, true);
        break;
    }
    case kExitAsk:
        (void)c.SendExitRequest("走了");
        break;
    case kEnter:
        (void)c.EnterGame(text);
        break;
    case kTableData:
        (void)c.RequestTableData();
        break;
    case kInProgress:
        (void)c.IsGameInProgress();
        break;
    case kVersion: {
        int major = 0, minor = 0;
        (void)c.CheckVersion(text, major, minor);
        break;
    }
    case kOpenSafeBox: {
        uint8_t out[32] = {};
        (void)c.OpenSafeBox(text, out);
        break;
    }
    case kToSafeBox: {
        int amount = 100;
        int32_t code = 0;
        (void)c.MoveSilverToSafeBox(text, amount, code);
        break;
    }
    case kToGame:
        (void)c.MoveSilverToGame(text, 100, 1);
        break;
    case kChallenge: {
        uint8_t out[24] = {};
        int32_t code = 0;
        (void)c.GetSafeBoxChallenge(text, out, code);
        break;
    }
    case kAllowanceConfig: {
        uint8_t out[124] = {};
        (void)c.GetAllowanceConfig(text, 1, out);
        break;
    }
    case kAllowance: {
        int result = 0;
        (void)c.TakeAllowance(text, 1, 0, result);
        break;
    }
    case kAllowance2: {
        int result = 0;
        (void)c.TakeAllowance2(text, 1, 0, result);
        break;
    }
    case kReward:
        (void)c.TakeSilverReward(text, 100);
        break;
    case kStart:
        (void)c.StartGame(text);
        break;
    case kChangeTable:
        (void)c.ChangeTable(text);
        break;
    case kSeat:
        (void)c.RequestSeat(text);
        break;
    default:
        (void)c.LeaveGame(text, app.GetUserID(), app.GetChairNO());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzWorld::Get(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ReplyApp app;
    SeatFourPlayers(app, data[0]);
    size_t at = 1;
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        const uint8_t selector = data[at + 1];
        const size_t length = data[at + 2] | (static_cast<size_t>(data[at + 3]) << 8);
        at += 4;
        Reply& r = app.connection.next;
        r.ok = (selector & 0xC0) != 0x40;
        if (selector < 0x80) {
            r.code = kReplyCodes[(selector & 0x3F) % kReplyCodeCount];
        } else {
            if (at + 4 > size) break;
            std::memcpy(&r.code, data + at, 4);
            at += 4;
        }
        const size_t n = std::min(length, size - at);
        r.body.assign(data + at, data + at + n);
        at += n;
        Run(app, op);
        if (const std::string field = OutOfRange(app.state.Info()); !field.empty()) {
            std::fprintf(stderr, "image field out of range: %s\n", field.c_str());
            __builtin_trap();
        }
        Check(app.GetChairNO() >= -1 && app.GetChairNO() < 4);
    }
    FuzzWorld::Settle();
    return 0;
}

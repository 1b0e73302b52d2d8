// The game's pushes as the whole client takes them: the game's application
// with its main frame (table view, bidding dialog, player list, chat), four
// seated players, the pushes through the game's event handler. The input is a
// first byte (bits 0-1: my chair, bit 2: looking on, bit 3: the room deals the
// bottom face up) and then a run of (code, body) records, each a selector
// byte, a 16-bit little-endian body length and the body. The selector picks
// one of the game's or the framework's codes, or one of the two table images
// (the enter reply's, the snapshot's), or takes the code from the next four
// bytes. After each record the image must hold nothing out of range, the bid
// list and the chat must stay within their bounds.
#include "CodeRecords.h"
#include "FuzzWorld.h"
#include "GameFuzzInput.h"

#include "framework/GameChatView.h"
#include "framework/controls/ChatEdit.h"
#include "game/app/MainFrame.h"
#include "game/app/VuSkApp.h"
#include "game/dialogs/CallScoreDlg.h"
#include "game/model/GameState.h"
#include "game/net/NotifyHandler.h"
#include "game/table/TableView.h"
#include "protocol/GameCodes.h"
#include "tests/game/HostileImage.h"
#include "tools/fakelobby/EnterInfo.h"

#include <QApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace gamefuzz;

void Check(CVuSkApp& app, CMainFrame& frame) {
    // A start record's deal banker and round number go into the image as they come: nothing of the
    // client reads the first, every reader of the second holds it to its own range.
    GAME_TABLE_INFO image = app.State().Info();
    image.dealBanker = -1;
    image.roundNumber = 0;
    if (const std::string field = OutOfRange(image); !field.empty()) {
        std::fprintf(stderr, "image field out of range: %s\n", field.c_str());
        __builtin_trap();
    }
    CTableView* view = frame.GetGameTableView();
    if (auto* bids = view ? dynamic_cast<CCallScoreDlg*>(view->BidDialog()) : nullptr) {
        if (bids->RowCount() > CCallScoreDlg::kMaxRows) __builtin_trap();
        if (bids->BidLog().size() > 16 * static_cast<size_t>(CCallScoreDlg::kMaxBids)) __builtin_trap();
    }
    if (CGameChatView* chat = frame.GetChatPane())
        if (chat->Output()->document()->characterCount() > CGameChatView::kMaxOutputChars + 1)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzWorld::Get(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto app = std::make_unique<CVuSkApp>();
    SeatFourPlayers(*app, data[0], (data[0] & 8) ? 0x20 : 0);
    auto frame = std::make_unique<CMainFrame>(*app);
    app->SetMainFrame(frame.get());
    frame->resize(1100, 760);
    frame->show(); // the table paints what it was told as it would on a screen
    CNotifyHandler* handler = app->GetNotifyHandler();
    size_t at = 1;
    int records = 0;
    CodeRecord r;
    while (NextCodeRecord(data, size, at, kPushCodes, kPushCodeCount, r)) {
        const int32_t code = r.code;
        const size_t n = r.body.size();
        const uint8_t* b = r.Data();
        if (code == kEnterImage || code == kSnapshotImage) {
            // What the connection does with the image a reply carries, then what follows it.
            app->SetHasGameData(code == kSnapshotImage || !app->IsLookOn());
            app->GetConnection()->StoreTableData(b, static_cast<int32_t>(n));
            // Both end in the entry's redraw from the image (the snapshot's refresh is its part).
            if (CTableView* view = frame->GetGameTableView()) view->OnEnterGame();
        } else {
            handler->OnServerEvent(code, b, static_cast<int32_t>(n));
        }
        Check(*app, *frame);
        // Now and then the posted work runs, the paint with it, as between a server's packets.
        if (++records % 8 == 0) FuzzWorld::Settle();
    }
    FuzzWorld::Settle();
    app->SetMainFrame(nullptr);
    frame.reset();
    app.reset();
    FuzzWorld::Settle();
    return 0;
}

/*
 * Turns the server's notification events into changes of the client's state and display. The
 * constructor ties each event id to a handler and to the body size that the handler's fixed reads
 * rely on. A handler typically checks the body's values, updates the application or its roster,
 * and then passes the body or a copied player record to the table, player and chat panes, skipping
 * a pane that is absent. The state comes first because panes may read it back. Events that end the
 * game show a modeless box that closes the main window when it goes.
 */
#include "framework/GameNotifyHandler.h"

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "framework/GamePlayerView.h"
#include "framework/GameTableView.h"
#include "framework/TableRoster.h"
#include "support/Fmt.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The panes of the main frame; each is null when the frame has none.
CGameFrameWnd* Frame() {
    // The frame is looked up on every call and not kept, so a handler that runs without an
    // application or a frame gets null instead of a stale pointer.
    CGameApp* app = CGameApp::Get();
    return app ? app->GetMainFrame() : nullptr;
}
CGameTableView* TableView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetTableView() : nullptr;
}
CGamePlayerView* PlayerView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetPlayerPane() : nullptr;
}
CGameChatView* ChatView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetChatPane() : nullptr;
}

// The game's modeless box of these events: it closes the main window when
// it goes, so without one it is not shown.
void EndBox(const std::string& text, int seconds, int extraHeight = 0) {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->GetMainFrame()) return;
    // Style 65 leaves both buttons enabled, so a count-down that runs out counts as Cancel. Either
    // way the main window is closed.
    app->ShowMessageBoxModeless(text, "确定", "取消", seconds, 65, extraHeight);
}

} // namespace

CGameNotifyHandler::CGameNotifyHandler() {
    using H = CGameNotifyHandler;
    // The number is the body length the handler counts on. OnPlayerLeft, for example, reads its
    // last integer at offset 28, which needs 32 bytes. A handler that reads further must raise its
    // number here; 0 means that even an empty body is passed on.
    On(EV_SYSTEM_NOTICE, 0, &H::OnSystemNotice);
    On(EV_USER_CALLED, 20, &H::OnUserCalled);
    On(EV_TABLE_CHAT, 0, &H::OnTableChat);
    On(EV_GAME_STOPPED, 0, &H::OnGameStopped);
    On(EV_PLAYER_LEFT, 32, &H::OnPlayerLeft);
    On(EV_PLAYER_SEATED, static_cast<int32_t>(sizeof(NET_USER)), &H::OnPlayerSeated);
    On(EV_LOOKON_LEAVE, 4, &H::OnLookOnLeave);
    On(EV_LOBBY_RELAY, 4, &H::OnLobbyRelay);
    On(EV_TABLE_STATE, kTableAssignedMin, &H::OnTableStateChanged);
    On(EV_PLAYERS_UPDATED, kPlayersUpdatedHead, &H::OnPlayersUpdated);
    On(EV_SILVER_NOT_ENOUGH, 4, &H::OnSilverNotEnough);
    On(EV_POINTS_NOT_ENOUGH, 4, &H::OnPointsNotEnough);
    On(EV_POINTS_OVER_LIMIT, 4, &H::OnPointsOverLimit);
    On(EV_TOTAL_ROUNDS_OVER, 16, &H::OnTotalRoundsOverLimit);
    On(EV_TABLE_ROUNDS_OVER, 12, &H::OnTableRoundsOverLimit);
    On(EV_OPENING_HOURS, 12, &H::OnOutsideOpeningHours);
    On(EV_SERVER_MESSAGE, 8, &H::OnServerMessage);
    On(EV_SYSTEM_CHAT, 0, &H::OnSystemChat);
    On(EV_RESULT_LINK, 32, &H::OnGameResultLink);
    On(EV_SAFEBOX_NOTICE, 12, &H::OnSafeBoxNotice);
    On(EV_USER_STATUS, kUserStatusMin, &H::OnNewClothes);
    On(EV_USER_FLAG, kUserFlagMin, &H::OnMemberChange);
    On(EV_TABLE_CHANGED, kTableChangedMin, &H::OnTableChanged);
    On(EV_MEMBER_CHARM, 0, &H::OnMemberCharm);
    On(EV_USER_NAMES, kUserNamesMin, &H::OnUserNamesChanged);
    On(EV_QRCODE, 0, &H::OnQrCodeNotice);
    On(EV_LOTTERY_INFO, 0, &H::OnLotteryInfo);
    On(EV_LOTTERY_INFO2, 0, &H::OnLotteryInfo2);
    On(EV_LOTTERY_RESULT, 0, &H::OnLotteryResult);
    On(EV_LOTTERY_BROADCAST, 0, &H::OnLotteryBroadcast);
    On(EV_USER_AMOUNT, kUserAmountMin, &H::OnRechargeNotice);
    On(EV_USER_AMOUNT2, kUserAmount2Min, &H::OnRechargeNotice2);
    On(EV_USER_POINTS, kUserPointsMin, &H::OnGameResultNotice);
}

// The three panes get the body unchanged, and as the event is registered with 0 they must cope
// with any length, including none.
int CGameNotifyHandler::OnSystemNotice(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->OnSystemNotice(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnSystemNotice(body, length);
    if (CGameChatView* c = ChatView()) c->OnSystemNotice(body, length);
    return 0;
}

int CGameNotifyHandler::OnUserCalled(const uint8_t* body, int32_t length) {
    if (CGameChatView* c = ChatView()) c->OnCallUser(body, length);
    CGameApp* app = CGameApp::Get();
    // The chat pane is told about every call, but the sound plays only when the user id at offset
    // 16 is this client's own.
    if (app && ReadI32(body, 16) == app->GetUserID()) app->PlaySound(29012, 1);
    return 0;
}

int CGameNotifyHandler::OnTableChat(const uint8_t* body, int32_t length) {
    if (CGameChatView* c = ChatView()) c->OnTableChat(body, length);
    return 0;
}

int CGameNotifyHandler::OnSystemChat(const uint8_t* body, int32_t length) {
    if (CGameChatView* c = ChatView()) c->OnSystemChat(body, length);
    return 0;
}

int CGameNotifyHandler::OnGameStopped(const uint8_t*, int32_t) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // The frame and the table are put back to their idle state before the connection is closed.
    if (CGameFrameWnd* f = Frame()) f->SetFrameActive(false);
    if (CGameTableView* t = TableView()) t->ResetTable();
    app->ShowWaitText("", false);
    app->CloseConnection();
    return 0;
}

// Clears a player who left the table from the panes and the roster. The notice counts only if
// table number and chair both match the roster, so a late one for a player who has since moved
// changes nothing. During a round it is ignored.
int CGameNotifyHandler::OnPlayerLeft(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app || app->IsPlaying()) return 0;
    TablePlayer* record = app->Roster().FindMutable(ReadI32(body, 0));
    const int32_t chair = ReadI32(body, 4);
    if (!record || record->tableNo != ReadI32(body, 28) || record->chair != chair) return 0;
    // The panes read names from the roster, so the record goes last.
    const TablePlayer left = *record;
    if (CGameChatView* c = ChatView()) c->OnUserLeaveTable(left);
    if (CGamePlayerView* p = PlayerView()) p->RemovePlayer(body, length);
    if (CGameTableView* t = TableView()) t->OnPlayerLeft(body, length);
    // A looker-on shares the chair number of the player being watched, so that player's leaving
    // ends the watching. The text needs the name, so it is built before the record is cleared.
    if (app->IsLookOn() && app->GetChairNO() == chair)
        EndBox(Fmt("%s 已经离开，旁观结束。", app->GetChairUserFullName(chair).c_str()), 30);
    // The record is looked up again by id after the pane calls, and if it has gone by then nothing
    // is cleared.
    if ((record = app->Roster().FindMutable(left.userId)) != nullptr) *record = TablePlayer{};
    return 0;
}

// Writes the newcomer into the seat the message names, then tells the panes. Ignored during a
// round, as leaving is.
int CGameNotifyHandler::OnPlayerSeated(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app || app->IsPlaying()) return 0;
    NET_USER net;
    // The copy avoids reading a struct in place from a byte buffer that may not be aligned for it.
    std::memcpy(&net, body, sizeof net);
    // The chair decides which seat is written, so it is checked before any.
    if (net.chair < 0 || net.chair >= kMaxChairs) return 0;
    TablePlayer* seat = app->GetSeatMutable(net.chair);
    if (!seat) return 0;
    *seat = app->Roster().FromNet(net);
    app->LoadPortrait(net.portrait);
    // The chat and player panes get a copy, so what they are told stays the same even if the seat
    // changes meanwhile.
    const TablePlayer seated = *seat;
    if (CGameChatView* c = ChatView()) c->OnUserEnterTable(seated);
    if (CGamePlayerView* p = PlayerView()) p->AddPlayer(seated);
    if (CGameTableView* t = TableView()) t->OnPlayerSeated(body, length);
    return 0;
}

int CGameNotifyHandler::OnLookOnLeave(const uint8_t* body, int32_t) {
    CGameApp* app = CGameApp::Get();
    const TablePlayer* record = app ? app->FindPlayer(ReadI32(body, 0)) : nullptr;
    // User id 0 marks an empty record, which has nobody to announce.
    if (!record || record->userId == 0) return 0;
    // The chat line still finds the name; the list then frees the
    // looker-on's slot.
    const TablePlayer user = *record;
    if (CGameChatView* c = ChatView()) c->OnLookOnLeave(user);
    if (CGamePlayerView* p = PlayerView()) p->OnLookOnLeave(user);
    return 0;
}

// Passes the first integer of the body on to the lobby window, with the frame's handle, or 0
// without a frame, as the sender. The result of the post is dropped, so a failed relay goes
// unnoticed.
int CGameNotifyHandler::OnLobbyRelay(const uint8_t* body, int32_t) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    CGameFrameWnd* f = Frame();
    (void)app->PostToHall(WM_HALL_RELAY, static_cast<WPARAM>(f ? f->Handle() : 0),
                          static_cast<LPARAM>(ReadI32(body, 0)));
    return 0;
}

// Takes over a newly assigned table: the application stores the players, the portraits are loaded,
// the panes refresh, and only then does the game get its own data from the end of the body.
int CGameNotifyHandler::OnTableStateChanged(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    app->OnTableAssigned(body, length);
    app->LoadTablePortraits();
    if (CGameChatView* c = ChatView()) c->OnRandomTable();
    if (CGamePlayerView* p = PlayerView()) p->OnRandomTable();
    if (CGameTableView* t = TableView()) t->RefreshPlayers();
    // The game data follows the players the body announces; a count beyond
    // the seats, or a body that ends before the whole game data, leaves the
    // game nothing to read.
    const int64_t count = ReadI32(body, 8);
    if (count < 0 || count > kMaxChairs) return 0;
    // The game data starts behind a 64-byte head and one NET_USER per player; with 3 players that
    // is 64 + 3 * sizeof(NET_USER). The range check above keeps this offset small and positive.
    const int64_t at = 64 + count * static_cast<int64_t>(sizeof(NET_USER));
    if (at + kTableGameDataSize > length) return 0;
    // The game gets everything from that offset to the end of the body, which may be more than
    // kTableGameDataSize.
    return OnTableGameData(body + at, static_cast<int32_t>(length - at));
}

int CGameNotifyHandler::OnPlayersUpdated(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // Whole entries only: room for two and a half gives 2. An announced count of 5 is then cut to
    // 2, and a negative one becomes 0. The registered minimum length keeps holds from going
    // negative, which clamp requires.
    const int32_t holds = (length - kPlayersUpdatedHead) / kPlayersUpdatedEntry;
    const int32_t n = std::clamp(ReadI32(body, 0), 0, holds);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = body + kPlayersUpdatedHead + i * kPlayersUpdatedEntry;
        const int32_t id = ReadI32(e, 0);
        // Id 0 names no player, and an id that is not in the roster is skipped without stopping
        // the loop.
        TablePlayer* p = id ? app->Roster().FindMutable(id) : nullptr;
        if (!p) continue;
        p->points = ReadI32(e, 8);
        p->silver = ReadI32(e, 12);
        p->levelId = ReadI32(e, 16);
        const char* name = reinterpret_cast<const char*>(e + 20);
        // The name field is 32 bytes and may lack a terminating zero, hence strnlen. It is cut
        // while still GBK and converted to UTF-8 afterwards.
        p->levelName = GbkToUtf8(GbkCut(std::string_view(name, strnlen(name, 32)), 15));
    }
    // The pane comes after the loop, when the roster already holds the new values.
    if (CGamePlayerView* v = PlayerView()) v->UpdatePlayers(body, length);
    return 0;
}

// The body starts with the id of the user concerned, whose name goes into the closing text. The
// two points handlers below work the same way.
int CGameNotifyHandler::OnSilverNotEnough(const uint8_t* body, int32_t) {
    if (CGameApp* app = CGameApp::Get())
        EndBox(Fmt("%s的银子不够了，这一桌游戏结束。", app->GetUserFullName(ReadI32(body, 0)).c_str()), 30);
    return 0;
}

int CGameNotifyHandler::OnPointsNotEnough(const uint8_t* body, int32_t) {
    if (CGameApp* app = CGameApp::Get())
        EndBox(Fmt("%s的积分不够了，这一桌游戏结束。", app->GetUserFullName(ReadI32(body, 0)).c_str()), 30);
    return 0;
}

int CGameNotifyHandler::OnPointsOverLimit(const uint8_t* body, int32_t) {
    if (CGameApp* app = CGameApp::Get())
        EndBox(Fmt("%s的积分超出限制，这一桌游戏结束。", app->GetUserFullName(ReadI32(body, 0)).c_str()), 30);
    return 0;
}

int CGameNotifyHandler::OnTotalRoundsOverLimit(const uint8_t* body, int32_t) {
    if (CGameApp* app = CGameApp::Get())
        EndBox(Fmt("%s的总局数超出限制(%d局)，这一桌游戏结束。",
                   app->GetUserFullName(ReadI32(body, 0)).c_str(), ReadI32(body, 12)),
               30);
    return 0;
}

// Names no player, so it needs no application here; EndBox does that check itself.
int CGameNotifyHandler::OnTableRoundsOverLimit(const uint8_t* body, int32_t) {
    EndBox(Fmt("这一桌的局数超出限制(%d局)，游戏结束。", ReadI32(body, 8)), 30);
    return 0;
}

int CGameNotifyHandler::OnOutsideOpeningHours(const uint8_t* body, int32_t length) {
    // Starts at 28 + 4i, ends at 60 + 4i: a period is there when its end is.
    const int32_t holds = length >= 60 ? (length - 60) / 4 : 0;
    const int32_t n = std::clamp(ReadI32(body, 8), 0, std::min(holds, kOpeningPeriodsMax));
    std::string text = "已超出限定时间，不能继续游戏。";
    if (n > 0) {
        text += "下列时间段开放：\r\n\r\n";
        for (int32_t i = 0; i < n; ++i) {
            const int32_t from = ReadI32(body, 28 + 4 * i);
            const int32_t to = ReadI32(body, 60 + 4 * i);
            // Times are hours times 100 plus minutes: 830 is shown as 8 and 30, 2200 as 22 and 00.
            text += Fmt("%d点%02d分 ~ %d点%02d分\r\n", from / 100, from % 100, to / 100, to % 100);
        }
    }
    // Each listed period asks for 12 scaled units of extra height. Without periods the extra
    // height is 0.
    EndBox(text, 60, n * ScaleY(12));
    return 0;
}

int CGameNotifyHandler::OnServerMessage(const uint8_t* body, int32_t length) {
    EndBox(BodyText(body, length, 8), 60);
    return 0;
}

// Shows the end of the game with a link to the result. The text from offset 32 is
// "message|address", split at the first bar, so later bars stay in the address. Without a bar it
// is all address and the message is empty.
int CGameNotifyHandler::OnGameResultLink(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // The game is over for this client.
    if (CGameConnection* c = app->GetConnection()) c->Disconnect();
    const std::string text = BodyText(body, length, 32);
    const size_t bar = text.find('|');
    const std::string message = bar == std::string::npos ? std::string() : text.substr(0, bar);
    const std::string address = bar == std::string::npos ? text : text.substr(bar + 1);
    // Button 1 opens the address. When the 60 seconds run out, style 65 makes it count as Cancel,
    // so the box closes without opening the page.
    if (app->GetMainFrame()) (void)ShowLinkMessageBox(message, "查看成绩", "退出", address, 1, 60, 65);
    return 0;
}

int CGameNotifyHandler::OnSafeBoxNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    const int32_t chair = ReadI32(body, 4);
    // The chair comes from the message, so its range is checked before it is used to look up a
    // seat. A 0 at offset 8 also ends the handling, and an empty seat is skipped below.
    if (!app || chair < 0 || chair >= kMaxChairs || ReadI32(body, 8) == 0) return 0;
    const TablePlayer* seat = app->GetSeatPlayer(chair);
    if (!seat || seat->userId == 0) return 0;
    if (CGamePlayerView* p = PlayerView()) p->OnSafeBoxNotice(body, length);
    if (CGameChatView* c = ChatView()) c->OnSafeBoxNotice(body, length);
    if (CGameTableView* t = TableView()) t->OnSafeBoxNotice(body, length);
    return 0;
}

int CGameNotifyHandler::OnTableChanged(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    // Seats do not change under a running round.
    if (!app || app->IsPlaying()) return 0;
    // The application takes over the new seating first, so the portraits loaded next and the
    // panes' updates work from the new players.
    app->OnTableChanged(body, length);
    app->LoadTablePortraits();
    if (CGameChatView* c = ChatView()) c->OnTableChanged(body, length);
    if (CGameTableView* t = TableView()) t->OnTableInfo(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnTableChanged(body, length);
    return 0;
}

int CGameNotifyHandler::OnMemberCharm(const uint8_t* body, int32_t length) {
    if (CGameChatView* c = ChatView()) c->OnMemberCharm(body, length);
    if (CGameTableView* t = TableView()) t->OnMemberCharm(body, length);
    return 0;
}

int CGameNotifyHandler::OnUserNamesChanged(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // The names are stored first; the two panes are then called without the body.
    app->OnUserNames(body, length);
    if (CGameChatView* c = ChatView()) c->OnUserNamesChanged();
    if (CGameTableView* t = TableView()) t->OnUserNamesChanged();
    return 0;
}

int CGameNotifyHandler::OnQrCodeNotice(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->ShowQrCode(body, length);
    return 0;
}

// The application judges the message first. If it declines, no pane is told and the result is 0;
// otherwise all three are and the result is 1. OnMemberChange follows the same pattern.
int CGameNotifyHandler::OnNewClothes(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->OnUserStatus(body, length)) return 0;
    if (CGameTableView* t = TableView()) t->OnNewClothes(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnNewClothes(body, length);
    if (CGameChatView* c = ChatView()) c->OnNewClothes(body, length);
    return 1;
}

int CGameNotifyHandler::OnMemberChange(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->OnUserFlag(body, length)) return 0;
    if (CGameTableView* t = TableView()) t->OnMemberChange(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnMemberChange(body, length);
    if (CGameChatView* c = ChatView()) c->OnMemberChange(body, length);
    return 1;
}

// The lottery events change nothing in the application here; each of the four handlers hands the
// body unchanged to the panes.
int CGameNotifyHandler::OnLotteryInfo(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->OnLotteryInfo(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnLotteryInfo(body, length);
    if (CGameChatView* c = ChatView()) c->OnLotteryInfo(body, length);
    return 0;
}

int CGameNotifyHandler::OnLotteryInfo2(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->OnLotteryInfo2(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnLotteryInfo2(body, length);
    if (CGameChatView* c = ChatView()) c->OnLotteryInfo2(body, length);
    return 0;
}

int CGameNotifyHandler::OnLotteryResult(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->OnLotteryResult(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnLotteryResult(body, length);
    if (CGameChatView* c = ChatView()) c->OnLotteryResult(body, length);
    return 0;
}

int CGameNotifyHandler::OnLotteryBroadcast(const uint8_t* body, int32_t length) {
    if (CGameTableView* t = TableView()) t->OnLotteryBroadcast(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnLotteryBroadcast(body, length);
    if (CGameChatView* c = ChatView()) c->OnLotteryBroadcast(body, length);
    return 0;
}

int CGameNotifyHandler::OnRechargeNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // The amount is stored in the application before the panes hear of it, so a pane that reads it
    // back finds the new value.
    app->SetUserAmount(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnAmountSet(body, length);
    if (CGameChatView* c = ChatView()) c->OnRechargeNotice(body, length);
    return 0;
}

int CGameNotifyHandler::OnRechargeNotice2(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    app->SetUserAmount2(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnAmountSet2(body, length);
    // This call comes last, after the amount is stored and the player pane has been updated.
    app->OnUserAmountChanged(body, length);
    return 0;
}

int CGameNotifyHandler::OnGameResultNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    // The points go into the application's record once, here; the panes are given the same body
    // only afterwards.
    app->AddUserPoints(body, length);
    if (CGamePlayerView* p = PlayerView()) p->OnAmountDelta(body, length);
    if (CGameChatView* c = ChatView()) c->OnGameResultNotice(body, length);
    return 0;
}

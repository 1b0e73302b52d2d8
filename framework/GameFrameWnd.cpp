/*
 * Runs the main frame from entry to exit as a chain of window messages and timers, which
 * WindowProc and OnTimer hand to their handlers. A lobby record posts WM_GAME_ENTERINFO, whose
 * handler posts WM_GAME_ENTER, and OnEnter then joins the game through the connection and tells
 * the panes. Server pushes go through OnSocketMessage to the notify handler, or to
 * OnServerDisconnected when the connection is lost. A quitting player, a failed entry and the
 * close box lead to WM_CLOSE and so to OnClose, which alone sets m_closing.
 */
#include "framework/GameFrameWnd.h"
#include "framework/controls/SysColors.h"
#include "framework/UrlPolicy.h"

#include "framework/GameApp.h"
#include "framework/GameCommThread.h"
#include "framework/GameConnection.h"
#include "framework/GameMessages.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GameSkinIni.h"
#include "framework/GameTableView.h"
#include "framework/GameChatView.h"
#include "framework/GamePlayerView.h"
#include "framework/NoticeDownload.h"
#include "platform/LobbyLink.h"
#include "platform/SkinLibrary.h"
#include "platform/UiWait.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/QelSocket.h"
#include "support/TextCodec.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

CGameFrameWnd::CGameFrameWnd() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetTimer(TIMER_HALL_CHECK, 1000);
    SkinInitFrame(Handle(), 128);
    SkinCreateFrameButton(this);
}

// Only the frame still registered as main clears the pointer, so another frame that has taken its
// place keeps it.
CGameFrameWnd::~CGameFrameWnd() {
    m_notices.reset(); // aborts the running downloads without a result
    // The timers go with the window's handle.
    if (CGameApp* app = CGameApp::Get(); app && app->GetMainFrame() == this) app->SetMainFrame(nullptr);
}

// Every message is answered with 0, unknown ones included, so OnClose's false is dropped here. The
// pointers in lParam belong to the sender and must stay valid until the handler returns.
LRESULT CGameFrameWnd::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COPYDATA:
        if (lParam) OnCopyData(static_cast<HWND>(wParam), *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<uint32_t>(wParam));
        return 0;
    case WM_GAME_ENTERINFO:
        OnEnterInfo();
        return 0;
    case WM_GAME_ENTER:
        OnEnter();
        return 0;
    case WM_QEL_SOCKET:
        OnSocketMessage();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_GAME_ENTERED:
        OnGameEntered();
        return 0;
    case WM_SHOW_PLAYER_INFO:
        if (lParam) OnShowPlayerInfo(*reinterpret_cast<const USER_INFO*>(lParam));
        return 0;
    case WM_SKIN_MENU:
        OnSkinMenu(lParam);
        return 0;
    case WM_GAME_SKIN:
        OnSkinCommand(static_cast<uint32_t>(wParam));
        return 0;
    default:
        return 0;
    }
}

// Nothing is read before three checks pass: a known kind, the lobby's own connection, a successful
// deciphering. The cases that copy a fixed record also compare its size with the received length,
// so a short one is logged and dropped.
void CGameFrameWnd::OnCopyData(HWND, const COPYDATASTRUCT& cds) {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    const uint32_t kind = cds.dwData;
    if (kind != COPYDATA_ENTER_INFO && kind != COPYDATA_LOOKON_ENTER && kind != COPYDATA_PLAYER_QUIT &&
        kind != COPYDATA_SHOW_PLAYER && kind != COPYDATA_LOBBY_DATA)
        return;
    // The lobby's records come only over its own connection (whose peer the
    // link has checked): never from a window of this process.
    if (!CLobbyLink::DeliveringLobbyRecord()) {
        LogPrintf("lobby record kind %u not from the lobby's connection: ignored", kind);
        return;
    }
    std::vector<uint8_t> plain;
    if (!CGameApp::DecipherCopyData(cds.cbData, plain, static_cast<const uint8_t*>(cds.lpData))) {
        LogPrintf("lobby record kind %u of %u bytes: cannot decipher", kind, cds.cbData);
        return;
    }
    // Read within the received length, whatever the rounded buffer holds.
    const uint32_t n = cds.cbData;
    switch (kind) {
    case COPYDATA_ENTER_INFO:
        // Posted, so the entry starts after this record is done with; OnEnterInfo reads from the
        // app, since plain is gone by then.
        if (app->SetEnterInfo(plain.data(), n)) PostMessage(Handle(), WM_GAME_ENTERINFO, 0, 0);
        break;
    case COPYDATA_LOOKON_ENTER: {
        if (n < sizeof(USER_INFO)) {
            LogPrintf("looker-on record of %u bytes ignored", n);
            break;
        }
        USER_INFO user;
        memcpy(&user, plain.data(), sizeof user);
        if (app->AddLookOn(user)) OnLookOnEnter(user);
        break;
    }
    case COPYDATA_PLAYER_QUIT: {
        if (n < sizeof(PLAYER_QUIT)) {
            LogPrintf("player-quit record of %u bytes ignored", n);
            break;
        }
        PLAYER_QUIT quit;
        memcpy(&quit, plain.data(), sizeof quit);
        // A quit counts only for this table in this hall, and only while the frame is active.
        if (!m_active || quit.tableNo != app->GetTableNO() || quit.hall != app->GetHallWnd()) break;
        if (!app->IsLookOn() && app->GetConnection())
            app->GetConnection()->SendUserQuit(quit.userId, quit.chair);
        if (GetTableView()) GetTableView()->ResetTable();
        OnPlayerQuit(quit);
        break;
    }
    case COPYDATA_SHOW_PLAYER: {
        if (n < sizeof(USER_INFO)) {
            LogPrintf("show-player record of %u bytes ignored", n);
            break;
        }
        USER_INFO user;
        memcpy(&user, plain.data(), sizeof user);
        // Sent, not posted: user is a local, and the handler must be done with its address before
        // the block ends.
        SendMessage(Handle(), WM_SHOW_PLAYER_INFO, 0, reinterpret_cast<LPARAM>(&user));
        break;
    }
    case COPYDATA_LOBBY_DATA:
        OnLobbyData(plain.data(), n);
        break;
    default:
        break;
    }
}

void CGameFrameWnd::OnLookOnEnter(const USER_INFO& user) {
    const TablePlayer player = TablePlayer::FromUserInfo(user);
    if (CGamePlayerView* players = GetPlayerPane()) players->OnLookOnEnter(player);
    if (CGameChatView* chat = GetChatPane()) chat->OnLookOnEnter(player);
}

// SendMessage is synchronous, so chat, player list and table have all handled the entry when this
// returns. OnEnter relies on that: it releases the held paint afterwards, and the first picture
// shows the entered table.
void CGameFrameWnd::OnGameEntered() {
    if (CGameChatView* chat = GetChatPane()) SendMessage(chat->Handle(), WM_GAME_ENTERED, 0, 0);
    if (CGamePlayerView* players = GetPlayerPane()) SendMessage(players->Handle(), WM_GAME_ENTERED, 0, 0);
    if (CGameTableView* table = GetTableView()) SendMessage(table->Handle(), WM_GAME_ENTERED, 0, 0);
}

// The text is asked for 3 seconds and TIMER_CLOSE fires after the same 3000 ms, so the close
// follows as the message ends.
void CGameFrameWnd::OnPlayerQuit(const PLAYER_QUIT& record) {
    CGameApp* app = CGameApp::Get();
    app->ShowWaitTextFor(Fmt("%s已经退出,游戏结束。", app->GetChairUserFullName(record.chair).c_str()), 3);
    SetTimer(TIMER_CLOSE, 3000);
}

void CGameFrameWnd::OnTimer(uint32_t id) {
    CGameApp* app = CGameApp::Get();
    switch (id) {
    case TIMER_HALL_CHECK:
        // The lobby's window is gone: leave the loop without the close sequence.
        if (app && !app->IsHallWindow()) app->PostQuitMessage(0);
        break;
    case TIMER_NOTIFY:
        StartNotifyDownload();
        break;
    case TIMER_START_LIMIT:
        OnStartLimit();
        break;
    case TIMER_CLOSE:
        KillTimer(TIMER_CLOSE);
        if (m_active) PostMessage(Handle(), WM_CLOSE, 0, 0);
        break;
    case TIMER_APPLY_SKIN:
        KillTimer(TIMER_APPLY_SKIN);
        ApplyPendingSkin();
        break;
    case TIMER_NET_STATS:
        if (app && app->GetConnection()) app->GetConnection()->ReportNetStats();
        break;
    default:
        break;
    }
}

// Both the frame's timer and the table's are stopped before the box appears, so the limit does not
// fire again behind it.
void CGameFrameWnd::OnStartLimit() {
    KillTimer(TIMER_START_LIMIT);
    CGameApp* app = CGameApp::Get();
    if (CGameTableView* view = GetTableView(); view && view->GetStartLimitTimerId()) view->StopStartLimitTimer();
    // The box's going away closes the frame.
    if (app) app->ShowMessageBoxModeless("由于您长时间没有开始，系统请您离开游戏！", "确定", "取消", 10, 65);
}

// On a visible frame the first call only sets m_noticeAfterPaint and returns. The next one, from
// event() after a paint or from the 500 ms limit, finds the flag set, clears it and starts the
// download; whichever of the two comes later sees the flag cleared and does nothing. A hidden
// frame starts at once, as do calls made once m_notices exists.
void CGameFrameWnd::StartNotifyDownload() {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    if (!m_notices && !m_noticeAfterPaint && isVisible()) {
        // Started once the paint that the entry brings is on the screen
        // (event()); should none come, a little later all the same.
        m_noticeAfterPaint = true;
        QTimer::singleShot(kNoticeAfterPaintLimitMs, this, [this] {
            if (m_noticeAfterPaint) StartNotifyDownload();
        });
        return;
    }
    m_noticeAfterPaint = false;
    if (!m_notices) {
        m_notices = std::make_unique<CNoticeDownloader>();
        // The callback holds a bare pointer to the frame, which works because the frame owns the
        // downloader and drops it first in its destructor.
        m_notices->SetResultCallback([this](const NoticeResult& r) { OnNotifyDownloaded(r); });
    }
    if (!m_notices->Start(app->GetNotifyHost(), CNoticeDownloader::NoticePath(app->GetGameID())))
        LogPrintf("notice: the room names no notice host");
}

int CGameFrameWnd::RunningNotifyDownloads() const {
    return m_notices ? m_notices->Running() : 0;
}

void CGameFrameWnd::OnNotifyDownloaded(const NoticeResult& result) {
    // A failure is in the log already: the downloader wrote it.
    if (result.ok) ShowNotifyText(result.text);
}

void CGameFrameWnd::ShowNotifyText(const std::string& text) {
    if (CGameChatView* chat = GetChatPane()) chat->AppendRichText(text);
}

void CGameFrameWnd::OnSkinMenu(LPARAM lParam) {
    CGameApp* app = CGameApp::Get();
    CGameSkinIni* skins = app ? app->GetSkinIni() : nullptr;
    if (!skins) return;
    // The skin button hands its rectangle; the fourth value is where the menu opens.
    const int offset = lParam ? reinterpret_cast<const int*>(lParam)[3] : 0;
    const QRect outer = frameGeometry();
    const int right = outer.x() + outer.width();
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    // The menu opens at the frame's right edge, limited to the screen's width: a frame at x 1000
    // that is 1100 wide ends at 2100, and a 1920 wide screen brings that down to 1920.
    const int x = where ? std::min(where->geometry().width(), right) : right;
    const uint32_t command = skins->ShowSkinMenu(x, outer.y() + offset, GetDialogBar());
    if (command > 0) PostMessage(Handle(), WM_GAME_SKIN, command, 0);
}

// Only prepares a skin change: it minimizes the frame, stores the path as pending and leaves the
// work to ApplyPendingSkin, 1 ms later. The distance from ID_SKIN_FIRST is the key in the skin
// list, so ID_SKIN_FIRST + 2 looks up 2. An unknown key, a missing file or the skin already in use
// changes nothing.
void CGameFrameWnd::OnSkinCommand(uint32_t command) {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    // Override cursors stack, so this needs the matching restore at the end; a return in between
    // would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (command == ID_SKIN_MORE) {
        OpenWebPage(app->GetSkinPageUrl(), 0);
    } else if (command >= ID_SKIN_FIRST && command < ID_SKIN_FIRST + kMaxSkinChoices) {
        CGameSkinIni* skins = app->GetSkinIni();
        std::string chosen;
        if (skins) {
            const auto& list = skins->GetSkinList();
            const auto it = list.find(static_cast<int>(command - ID_SKIN_FIRST));
            if (it != list.end()) chosen = it->second;
        }
        if (!chosen.empty() && QFileInfo(QString::fromStdString(chosen)).isFile() &&
            !skins->IsCurrentSkin(chosen)) {
            showMinimized();
            skins->SetPendingSkin(chosen);
            SetTimer(TIMER_APPLY_SKIN, 1);
        }
    }
    QGuiApplication::restoreOverrideCursor();
}

// The new path is recorded first, then the wait dialog and the skin library are switched. The
// system colours follow only if SkinChange succeeds, while OnSkinChanged runs either way.
void CGameFrameWnd::ApplyPendingSkin() {
    CGameApp* app = CGameApp::Get();
    CGameSkinIni* skins = app ? app->GetSkinIni() : nullptr;
    if (skins) {
        const std::string path = skins->GetPendingSkin();
        try {
            skins->SetSkinPath(path);
            // The wait dialog takes its background and colours from the skin;
            // the call is synchronous, so the text outlives it.
            if (CGameCommThread* comm = app->GetCommThread())
                SendMessage(comm->WaitDialogPort(), WM_GAME_SKIN, 0, reinterpret_cast<LPARAM>(path.c_str()));
            if (SkinChange(path, 1))
                ApplySkinSysColors(path);
            else
                LogPrintf("skin: '%s' could not be applied", path.c_str());
            OnSkinChanged();
        } catch (const std::exception& e) {
            LogPrintf("skin change to '%s' failed: %s", path.c_str(), e.what());
        }
    }
    // Stands outside the try block, so the frame that OnSkinCommand minimized comes back even
    // after a failed change.
    showNormal();
    // Lay the panes out again for the new skin's sizes.
    QResizeEvent resized(size(), size());
    QCoreApplication::sendEvent(this, &resized);
}

void CGameFrameWnd::OnEnterInfo() {
    CGameApp* app = CGameApp::Get();
    // A period of 0 or less would run the download without pause: no timer.
    const int period = app->GetRoomInfo().notifyPeriod;
    // The limit of one day also keeps the product in range: 86400 s give 86,400,000 ms, while a
    // 32-bit int would overflow from 2,147,484 s on.
    if (period > 0 && period <= 24 * 3600) SetTimer(TIMER_NOTIFY, period * 1000);
    app->LoadTablePortraits();
    PostMessage(Handle(), WM_GAME_ENTER, 0, 0);
}

// Refused while a hold is running or once the entry has succeeded, so a late call cannot freeze a
// frame in play. The timer ends the hold if the entry takes longer than ms; a second ReleasePaint
// does nothing.
void CGameFrameWnd::HoldPaintUntilEntered(int ms) {
    if (m_paintHeld || m_entered) return;
    m_paintHeld = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(ms, this, [this] { ReleasePaint(); });
}

void CGameFrameWnd::ReleasePaint() {
    if (!m_paintHeld) return;
    m_paintHeld = false;
    // The whole frame is painted anew.
    setUpdatesEnabled(true);
}

// m_entered is set before the panes hear of the entry, so no new hold can begin from then on. On
// failure the paint is released before the error is shown, because a frame with updates off would
// not repaint; the close is posted 3 seconds later.
void CGameFrameWnd::OnEnter() {
    CGameApp* app = CGameApp::Get();
    CGameConnection* conn = app->GetConnection();
    std::string error;
    if (conn && conn->EnterGame(error)) {
        m_entered = true;
        SendMessage(Handle(), WM_GAME_ENTERED, 0, 0);
        ReleasePaint();
        StartNetStatsTimerDefault();
        return;
    }
    ReleasePaint();
    app->ShowWaitText(error, true);
    UiWait::Sleep(3000);
    PostMessage(Handle(), WM_CLOSE, 0, 0);
}

// Takes a push only if it carries the current connection's socket id. Closed and error notices end
// in OnServerDisconnected; other codes go to the notify handler, with length 0 when there is no
// data.
void CGameFrameWnd::OnSocketMessage() {
    // The payload is freed with its event once this returns.
    const SocketPayload* payload = MsgPayload<SocketPayload>();
    if (!payload || !*payload) return;
    const QelSocketMessage* carried = payload->get();
    CGameApp* app = CGameApp::Get();
    CGameConnection* conn = app ? app->GetConnection() : nullptr;
    if (!conn || carried->head.socketId != conn->GetSocketId()) return; // an older connection's
    const int32_t code = carried->record.code;
    if (code == QEL_NOTICE_CLOSED || code == QEL_NOTICE_ERROR) {
        OnServerDisconnected();
        return;
    }
    // The pauses this push runs end once another waits behind it (the one in
    // hand is counted until it is freed).
    const UiWait::PendingCheck more([app] {
        CGameConnection* c = app->GetConnection();
        return c && c->GetQueuedCount() > 1;
    });
    if (CGameNotifyHandler* handler = app->GetNotifyHandler())
        handler->OnServerEvent(code, carried->record.data, carried->record.data ? carried->record.length : 0);
}

// IsPlaying is asked once, before the connection is closed, and that answer serves the dropped
// flag, the text and the style. Only a player in a running game is urged to come back and told the
// seat; a looker-on gets the plain text.
void CGameFrameWnd::OnServerDisconnected() {
    CGameApp* app = CGameApp::Get();
    const bool playing = app->IsPlaying();
    app->SetDroppedWhilePlaying(playing);
    app->CloseConnection();
    std::string text;
    int style = 0;
    if (playing && !app->IsLookOn()) {
        text = Fmt("断线了！请尽快重入房间续玩。\r\n\r\n您的位置【%s_%s】。", app->GetRoomName().c_str(),
                   app->GetLocationText().c_str());
        style = 16;
    } else {
        text = "与服务器连接断开。";
    }
    if (GetTableView()) GetTableView()->ResetTable();
    app->ShowMessageBoxModeless(text, "确定", "取消", 30, style);
}

// In a room that forbids leaving, the player gets a message and the answer is false. Elsewhere any
// result other than 2 counts as consent to leave.
bool CGameFrameWnd::QueryExitGame() {
    CGameApp* app = CGameApp::Get();
    int countdown = 5;
    if (app->IsLeaveForbiddenRoom()) {
        app->ShowMessageBox(
            "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)", "确定",
            "取消", countdown, 0);
        return false;
    }
    return app->ShowMessageBox("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？", "确定", "取消",
                               countdown, 33) != 2;
}

// A base plus one row per chair, for at most four chairs: four give 32 * 4 + 72 = 200, or 16 * 4 +
// 56 = 120 on a small screen, and six give the same. A player in a random-table room gets the
// height of one row, 104 or 72; a looker-on there gets the full bar.
int CGameFrameWnd::GetBarHeight() {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    if (app->IsRandomTableRoom() && !app->IsLookOn()) return app->IsSmallScreen() ? 72 : 104;
    int n = app->GetMaxChairCount();
    if (n > 4) n = 4;
    return app->IsSmallScreen() ? 16 * n + 56 : 32 * n + 72;
}

// Killing the old timer first makes a new call replace the period and count from now.
void CGameFrameWnd::StartNetStatsTimer(int seconds) {
    KillTimer(TIMER_NET_STATS);
    SetTimer(TIMER_NET_STATS, seconds * 1000);
}

// Whatever can keep the window comes first, so a false return leaves the communication thread and
// the timers running. The question is put only to a player whose game is in progress.
bool CGameFrameWnd::OnClose() {
    CGameApp* app = CGameApp::Get();
    CGameConnection* conn = app->GetConnection();
    if (!app->IsLookOn() && conn) {
        if (conn->IsGameInProgress() && !QueryExitGame()) return false;
    }
    if (app->HasRoomOption6()) {
        std::string error;
        if (conn && conn->LeaveGame(error, app->GetUserID(), app->GetChairNO())) {
            int countdown = 5;
            app->ShowMessageBox(error, "确定", "取消", countdown, 0);
            return false;
        }
    } else if (conn) {
        conn->SendUserQuit(app->GetUserID(), app->GetChairNO());
    }
    app->SendLobbyEvent(Handle());
    app->StopCommThread();
    // TIMER_CLOSE may still be pending from a player's quit; left running, it could post another
    // WM_CLOSE during the shutdown.
    for (uint32_t id : {TIMER_HALL_CHECK, TIMER_NOTIFY, TIMER_CLOSE, TIMER_NET_STATS})
        KillTimer(id);
    // Must be set before close(): closeEvent would otherwise ignore the event and post WM_CLOSE,
    // starting this sequence again.
    m_closing = true;
    close();
    app->PostQuitMessage(0);
    return true;
}

bool CGameFrameWnd::event(QEvent* e) {
    // A window's update request paints it and puts it on the screen; the
    // download starts after what that paint set going.
    const bool paints = e->type() == QEvent::UpdateRequest;
    const bool handled = CMsgWindow<QMainWindow>::event(e);
    if (paints && m_noticeAfterPaint) {
        // The flag is tested again because the time limit or the notice timer may have started the
        // download meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (m_noticeAfterPaint) StartNotifyDownload();
        });
    }
    return handled;
}

void CGameFrameWnd::closeEvent(QCloseEvent* e) {
    if (m_closing) {
        e->accept();
        return;
    }
    // The close box runs the close sequence, which may keep the window.
    e->ignore();
    PostMessage(Handle(), WM_CLOSE, 0, 0);
}

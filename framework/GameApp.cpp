/*
 * Drives the program from the lobby's command line to its exit. InitInstance parses the arguments,
 * starts the communication thread and connects to the server, stopping at the first step that
 * fails; ShowMainFrame announces the window to the lobby, and RunMessageLoop runs until
 * PostQuitMessage. Lobby state is kept in m_session and player records in m_roster, which the
 * lookups here read. The wait dialog refers to the communication thread's mailbox, so it is made
 * only while m_comm is set and destroyed before it. Message boxes first offer themselves to an
 * optional hook that can answer in place of a window.
 */
#include "framework/GameApp.h"

#include "framework/CommWaitDlg.h"
#include "framework/GameCommThread.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/controls/ChatMarkup.h"
#include "framework/GameMsgBox.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GameSettings.h"
#include "framework/GameSkinIni.h"
#include "framework/GameTableView.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/UiWait.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>

namespace {

CGameApp* g_app = nullptr;
std::mutex g_hookLock;
MsgBoxHook g_msgBoxHook;

// Returns a copy made under the lock, so the hook runs with the lock released and may itself call
// SetMessageBoxHook without a deadlock.
MsgBoxHook Hook() {
    std::lock_guard<std::mutex> g(g_hookLock);
    return g_msgBoxHook;
}

} // namespace

CGameApp* CGameApp::Get() {
    return g_app;
}

CGameNotifyHandler* CGameApp::GetNotifyHandler() {
    return m_notify.get();
}

CGameApp::CGameApp(const std::string& gameCode, int defaultPort, int major, int minor)
    : m_gameCode(gameCode), m_defaultPort(defaultPort), m_major(major), m_minor(minor),
      m_notify(std::make_unique<CGameNotifyHandler>()) {
    g_app = this;
    // Without a QGuiApplication there is no screen to ask, and m_smallScreen keeps its initial
    // value. A height of exactly 600 counts as small.
    if (QGuiApplication::instance())
        if (QScreen* s = QGuiApplication::primaryScreen()) m_smallScreen = s->geometry().height() <= 600;
}

CGameApp::~CGameApp() {
    FreeSignRequests();
    if (GetRelaunchOnExit()) Relaunch();
    // The dialog holds a reference to the mailbox inside m_comm, so it must go before the thread
    // object does.
    m_waitDialog.reset();
    StopCommThread();
    m_session.CloseLink();
    // Cleared only if it still points here; an application object constructed later has already
    // put itself in its place.
    if (g_app == this) g_app = nullptr;
}

void CGameApp::SetMessageBoxHook(MsgBoxHook hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_msgBoxHook = std::move(hook);
}

HWND CGameApp::GetMainWindow() const {
    return m_frame ? m_frame->Handle() : 0;
}

LRESULT CGameApp::ShowMainFrame(CGameFrameWnd* frame) {
    // Set before the lobby hears of the window, because the lobby's answer can arrive at once and
    // code such as GetMainWindow depends on m_frame.
    m_frame = frame;
    const LRESULT r = NotifyLobbyWindow(frame->Handle());
    frame->setWindowTitle(QString::fromStdString(GetWindowTitle()));
    // The lobby answers the announcement with the entry at once: the frame's
    // first paint is the entered table, unless the entry is slow.
    frame->HoldPaintUntilEntered(kFirstPaintWaitMs);
    frame->showMaximized();
    return r;
}

// ---------------------------------------------------------------- start-up

bool CGameApp::InitInstance(const std::vector<std::string>& args) {
    LogInit("Game", 0xA001D);
    // Its result does not matter: without a skin the program runs unskinned.
    if (CGameSkinIni* skin = GetSkinIni()) (void)skin->LoadSkin();
    std::string line;
    // The arguments are joined again with single spaces, so "a" and "b" become "a b", the one
    // string the session parses.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += args[i];
    }
    m_session.SetCommandLine(line);
    // Parsing comes first, so a start without valid lobby arguments ends before a thread or a
    // connection exists.
    if (!ParseLobbyCommandLine()) return false;
    if (!StartCommThread()) return false;
    return ConnectServer();
}

int CGameApp::ExitInstance() {
    if (CGameSkinIni* skin = GetSkinIni()) skin->UnloadSkin();
    LogClose();
    StopCommThread();
    return 0;
}

bool CGameApp::StartCommThread() {
    auto comm = std::make_unique<CGameCommThread>();
    if (!comm->Start()) {
        SystemMessageBox("通讯线程创建失败。", MB_ICONERROR_STYLE);
        return false;
    }
    // Ownership moves to m_comm only after Start succeeded, so elsewhere a set m_comm means a
    // thread that was started.
    m_comm = std::move(comm);
    // No dialog yet: most waits end before one would be seen, and drawing it
    // costs the fonts' loading. It is made when a wait asks for it.
    m_waitTimer = std::make_unique<QTimer>();
    m_waitTimer->setSingleShot(true);
    QObject::connect(m_waitTimer.get(), &QTimer::timeout, [this] { MakeWaitDialog(); });
    // The timer fires only while an event loop runs; the slice hook covers blocked waits. Both
    // lead to MakeWaitDialog, which makes at most one dialog.
    m_waitHook = UiWait::AddSliceHook([this] { MakeWaitDialogWhenDue(); });
    return true;
}

void CGameApp::MakeWaitDialog() {
    if (m_waitTimer) m_waitTimer->stop();
    if (m_waitDialog || !m_comm) return;
    // It takes the mailbox's state as it stands and follows it from then on.
    m_waitDialog = std::make_unique<CCommWaitDlg>(m_comm->Mailbox());
}

void CGameApp::ArmWaitDialog() {
    // An armed timer is not started again, so a series of deferred texts cannot keep pushing the
    // dialog's due time back.
    if (m_waitDialog || !m_waitTimer || m_waitTimer->isActive()) return;
    m_waitTimer->start(m_waitDelayMs);
}

void CGameApp::MakeWaitDialogWhenDue() {
    // A blocked wait runs no timers: the armed timer's due time is read instead.
    if (m_waitDialog || !m_waitTimer || !m_waitTimer->isActive() || m_waitTimer->remainingTime() > 0) return;
    MakeWaitDialog();
}

void CGameApp::StopCommThread() {
    if (!m_comm) return;
    // The hook goes first: it captures this and could otherwise make a new dialog on the mailbox
    // during the shutdown.
    UiWait::RemoveSliceHook(m_waitHook);
    m_waitHook = 0;
    m_waitTimer.reset();
    m_waitDialog.reset(); // it reads the thread's mailbox
    // Never killed: a thread that does not end in time is left to the process.
    if (!m_comm->Stop(1000)) {
        (void)m_comm.release();
        return;
    }
    m_comm.reset();
}

bool CGameApp::CheckVersionOnConnect(std::string& error) {
    int major = GetServerMajor(), minor = GetServerMinor();
    const bool ok = GetConnection()->CheckVersion(error, major, minor);
    // The version is stored whether or not the check passed; on failure the caller shows the text
    // left in error.
    m_session.SetServerVersion(major, minor);
    return ok;
}

bool CGameApp::ConnectServer() {
    // Deferred: a connect that finishes before the timer is due never shows a dialog, as hiding
    // the text stops the timer.
    ShowWaitText("正在连接游戏服务器......", true, true);
    // The link to the lobby is made meanwhile: a lobby slow to take it (its
    // queue full) costs no time on top of the server's connect. Its outcome
    // is read where the link is first used, as before; only the server's
    // failures end the start here.
    UiWait::OffThread lobby([this] { (void)m_session.IsHallWindow(); });
    CGameConnection* conn = GetConnection();
    std::string text;
    if (conn) {
        conn->LoadProxySettings(GetHallIniPath());
        conn->SetPacketCipher();
        conn->SetNotifyThread(m_comm ? m_comm->ThreadPort() : 0);
        int proxyFailed = 0;
        if (conn->Connect("", GetServerHost(), GetServerPort(), proxyFailed)) {
            std::string error;
            if (CheckVersionOnConnect(error)) {
                ShowWaitText("", false);
                lobby.Join();
                return true;
            }
            // The three failures keep separate texts: the version check's own, the proxy's when
            // proxyFailed came back as 1, and the general one for the rest.
            text = error;
        } else if (proxyFailed == 1) {
            text = Fmt("无法连接代理服务器【%s】，请检查设置是否正确。", conn->GetProxyHost().c_str());
        } else {
            text = "无法连接游戏服务器，请稍后再试。";
        }
    } else {
        text = "无法连接游戏服务器，请稍后再试。";
    }
    // Not deferred this time, so the dialog is made at once, and the pause below leaves the user
    // time to read the reason.
    ShowWaitText(text, true);
    LogPrintf("start-up failed: %s", text.c_str());
    UiWait::Sleep(3000);
    // Joined before the event is sent, so the background lobby link attempt is over when this
    // thread uses the session again.
    lobby.Join();
    SendLobbyEvent(0);
    return false;
}

void CGameApp::CloseConnection() {
    if (CGameConnection* conn = GetConnection()) conn->Disconnect();
}

void CGameApp::QuitGame() {
    // The quit notice needs the open link, so it is sent before CloseConnection.
    if (CGameConnection* conn = GetConnection()) conn->SendUserQuit(GetUserID(), GetChairNO());
    if (m_frame && m_frame->GetTableView()) m_frame->GetTableView()->ResetTable();
    CloseConnection();
}

int CGameApp::RunMessageLoop() {
    // A quit posted before the loop exists is honoured here: after PostQuitMessage(3) this returns
    // 3 without running a loop.
    if (m_quitPending) {
        m_quitPending = false;
        return m_quitCode;
    }
    QEventLoop loop;
    m_eventLoop = &loop;
    const int code = loop.exec();
    m_eventLoop = nullptr;
    m_quitPending = false;
    return code;
}

void CGameApp::PostQuitMessage(int code) {
    m_quitCode = code;
    // QEventLoop::exit has no effect on a loop that has not started, so without one the request is
    // remembered in m_quitPending.
    if (m_eventLoop) {
        m_eventLoop->exit(code);
    } else {
        m_quitPending = true;
    }
}

bool CGameApp::IsPlaying() {
    return m_frame && m_frame->GetTableView() && m_frame->GetTableView()->IsGameTimerRunning();
}

// ---------------------------------------------------------------- lobby link

bool CGameApp::ParseLobbyCommandLine() {
    return ParseLobbyCommandLine(m_session.CommandLine());
}

bool CGameApp::ParseLobbyCommandLine(const std::string& commandLine) {
    if (m_session.Parse(commandLine)) return true;
    // Even when the user agrees to start the lobby this returns false; the present start still
    // ends, and the lobby is launched as a separate program.
    if (SystemMessageBox("该程序必须从游戏大厅中启动,是否启动游戏大厅？", MB_YESNO_QUESTION) == 1)
        StartLobby();
    return false;
}

LRESULT CGameApp::NotifyLobbyWindow(HWND mainWindow) {
    // Posted ahead of the announcement, so the thread has its target window queued before the
    // lobby is told about that window.
    if (m_comm) PostMessage(m_comm->ThreadPort(), WM_COMM_SETTARGET, mainWindow, 0);
    return m_session.AnnounceWindow(mainWindow);
}

std::string CGameApp::RequestSign() {
    if (!m_comm) return {};
    return m_session.RequestSign(m_comm->WaitDialogPort());
}

std::string CGameApp::MakeSignedUrl(const std::string& url, int sign) {
    // Only the platform's own hosts get the user's signature; the lobby is asked for it only then.
    if (!m_comm) return url;
    return m_session.MakeSignedUrl(url, sign, m_comm->WaitDialogPort());
}

int CGameApp::FindNeighbourRoom(bool previous) {
    if (IsPlaying()) return -1;
    return m_roster.NeighbourRoom(GetRoomID(), previous);
}

bool CGameApp::SwitchRoom(int roomId) {
    if (IsPlaying()) return false;
    bool accepted = false;
    // The return value says whether the session's request went through, not whether the room was
    // granted; the window closes only when accepted is set as well.
    if (!m_session.SwitchRoom(roomId, accepted)) return false;
    if (accepted && m_frame) PostMessage(m_frame->Handle(), WM_CLOSE, 0, 0);
    return true;
}

void CGameApp::Relaunch() {
    (void)m_session.Relaunch();
}

bool CGameApp::RelaunchWithArgs(const std::string& args) {
    return m_session.RelaunchWithArgs(args);
}

void CGameApp::StartLobby() {
    const std::string path = GetPlatformExePath();
    if (!path.empty()) StartProgram({ToLocalPath(path)});
}

// ---------------------------------------------------------------- records

const USER_INFO* CGameApp::WireView(const TablePlayer* p) const {
    // p must come from this roster: anything outside the seats is taken for an element of the
    // look-ons, and a foreign pointer would give a meaningless slot. Seats use slots from 0,
    // look-ons from kMaxChairs, so seat index 2 gets slot 2 and look-on index 1 gets kMaxChairs +
    // 1. The result points into m_wireViews and is overwritten by the next call for the same slot.
    if (!p) return nullptr;
    const auto& seats = m_roster.Seats();
    const auto& lookOns = m_roster.LookOns();
    size_t slot;
    if (p >= seats.data() && p < seats.data() + seats.size())
        slot = static_cast<size_t>(p - seats.data());
    else
        slot = kMaxChairs + static_cast<size_t>(p - lookOns.data());
    m_wireViews[slot] = p->ToUserInfo();
    return &m_wireViews[slot];
}

// This and the lookups below answer for an empty chair or an unknown user with 0, false or an
// empty string, so callers need no null check; GetUserChair alone uses -1.
int CGameApp::GetChairUserID(int n) const {
    const TablePlayer* p = m_roster.Seat(n);
    return p ? p->userId : 0;
}
int CGameApp::GetUserPortrait(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->portrait : 0;
}
int CGameApp::GetUserChair(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->chair : -1;
}
std::string CGameApp::GetChairUserName(int n) const {
    const TablePlayer* p = m_roster.Seat(n);
    return p ? p->userName : std::string();
}
std::string CGameApp::GetUserName(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->userName : std::string();
}
std::string CGameApp::GetChatUserName(int id) {
    return ChatSafeName(GetUserName(id));
}
std::string CGameApp::GetChairUserFullName(int n) const {
    const TablePlayer* p = m_roster.Seat(n);
    return p ? p->FullName() : std::string();
}
std::string CGameApp::GetUserFullName(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->FullName() : std::string();
}
int CGameApp::IsFriend(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->isFriend : 0;
}
int CGameApp::IsUnwelcome(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->unwelcome : 0;
}
int CGameApp::IsKnown(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u ? u->known : 0;
}
bool CGameApp::IsMember(int id) {
    const TablePlayer* u = m_roster.Find(id);
    return u && u->IsMember();
}

bool CGameApp::CanUseSafeBox() {
    // All three must hold: the user is seated rather than looking on, the room plays for silver,
    // and bit 24 (0x1000000) of the room's options is set.
    return !IsLookOn() && IsSilverRoom() && (GetRoomOption() & (1 << 24));
}

void CGameApp::UserInfoToNet(const USER_INFO& u, NET_USER& n) {
    n.userId = u.userId;
    n.flags = u.flags;
    n.userKind = u.userKind;
    n.tableNo = u.tableNo;
    n.chair = u.chair;
    n.carried20 = u.carried68;
    n.portrait = u.portrait;
    n.netSpeed = u.netSpeed;
    n.outfit = u.outfit;
    // The name fields are copied as whole fixed blocks of 32 and 16 bytes, so both structures must
    // keep these sizes in step.
    memcpy(n.userName, u.userName, 32);
    memcpy(n.nickName, u.nickName, 16);
    n.silver = u.silver;
    n.levelId = u.levelId;
    n.points = u.points;
    n.disconnects = u.disconnects;
    n.wins = u.wins;
    n.losses = u.losses;
    n.draws = u.draws;
    n.carried112 = u.carried132;
    n.expSeconds = u.expSeconds;
}

void CGameApp::OnTablePlayers(const uint8_t* body, int32_t length) {
    m_roster.OnTablePlayers(body, length, GetTableInfo());
    // Runs after the roster has taken the body, since the roster is what receives GetTableInfo's
    // result to work with.
    OnTableInfoCopied();
    if (body && length >= kTablePlayersMin) LoadTablePortraits();
}

static bool Need(int32_t length, size_t size, const char* what) {
    // The sign is tested before the cast: -1 turned into size_t would be huge and pass as long
    // enough.
    if (length >= 0 && static_cast<size_t>(length) >= size) return true;
    LogPrintf("%s body of %d bytes is too short (%zu needed)", what, length, size);
    return false;
}

void CGameApp::OnSilverTooLittle(const uint8_t* body, int32_t length) {
    // Two 32-bit values are read at offsets 8 and 12, so 16 bytes is the least that covers both.
    if (!body || !Need(length, 16, "210090")) return;
    const int carried = ReadI32(body, 8), limit = ReadI32(body, 12);
    if (!CanUseSafeBox()) {
        // Ending a modeless box closes the main window, so a player who cannot reach the safe box
        // leaves the table after this notice.
        ShowMessageBoxModeless("客官您的银子不够啦，取点银子再来吧！", "确定", "取消", 10, 65);
        return;
    }
    int countdown = 10;
    // The shortfall is subtracted in 64 bits so that extreme values cannot overflow an int: a
    // limit of 1000 with 400 carried shows 600.
    ShowMessageBox(Fmt("本房间最少需携带银子%d两\r\n您只携带了%d两\r\n仍少了%d两,是否从保险箱划银？", limit,
                       carried, static_cast<int>(static_cast<int64_t>(limit) - carried)),
                   "确定", "取消", countdown, 33);
    // With OK the safe-box view would open; this program has none.
}

void CGameApp::OnSilverTooMuch(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 16, "210091")) return;
    const int carried = ReadI32(body, 8), limit = ReadI32(body, 12);
    if (!CanUseSafeBox()) {
        ShowMessageBoxModeless("客官，您的银子也太多了，快去存起来吧！", "确定", "取消", 10, 65);
        return;
    }
    int countdown = 10;
    // The same sum the other way round: 1500 carried against a limit of 1000 shows 500 too much.
    ShowMessageBox(Fmt("本房间最多可携带银子%d两\r\n您携带了%d两\r\n仍超了%d两,是否将银子存入保险箱？", limit,
                       carried, static_cast<int>(static_cast<int64_t>(carried) - limit)),
                   "确定", "取消", countdown, 33);
}

void CGameApp::OnAllowanceConfig(bool ok, const std::string& text) {
    // Success stays silent; only a failure reaches the chat, with a default sentence when the
    // server sent no text.
    if (ok) return;
    AppendChatText(" <z=kv系统通知> <c=255>" + (text.empty() ? std::string("获取低保活动配置失败!") : text) +
                   "\r\n");
}

void CGameApp::OnAllowanceResult(bool ok, const std::string& text, int amount) {
    if (ok) {
        int countdown = 10;
        ShowMessageBox(Fmt("已赠送银子%d两到%s中!", amount, "游戏"), "确定", "取消", countdown, 65, 0, 0,
                       true);
        return;
    }
    AppendChatText(" <z=kv系统通知> <c=255>" + (text.empty() ? std::string("领取银子失败!") : text) + "\r\n");
}

// ---------------------------------------------------------------- helpers

void CGameApp::ShowWaitText(const std::string& text, bool show, bool deferred) {
    if (!m_comm) return;
    if (show) m_waitTexts.push_back(text);
    if (!show) {
        // This cancels only a dialog not made yet. One that exists is kept for the next wait and
        // is hidden through the message posted below.
        if (m_waitTimer) m_waitTimer->stop(); // a wait over before its time shows nothing
    } else if (deferred)
        ArmWaitDialog();
    else
        MakeWaitDialog();
    // A text shows it, none hides it.
    PostMessage(m_comm->ThreadPort(), WM_COMM_WAITTEXT, 0, 0, show ? MakeMsgData(text) : nullptr);
}

bool CGameApp::ShowWaitTextFor(const std::string& text, int seconds) {
    if (!m_comm) return false;
    m_waitTexts.push_back(text);
    // A timed text never waits for the deferral: the dialog is made at once, and the seconds
    // travel with the message.
    MakeWaitDialog();
    return PostMessage(m_comm->ThreadPort(), WM_COMM_WAITTEXT, 0, seconds, MakeMsgData(text));
}

LRESULT CGameApp::AppendChatText(const std::string& text) {
    CGameApp* app = Get();
    if (!app || !app->m_frame || !app->m_frame->GetChatView()) return 0;
    // This must be SendMessage: the pointer refers to the caller's string, which a posted message
    // could outlive.
    return SendMessage(app->m_frame->GetChatView(), WM_CHAT_APPEND, 0,
                       reinterpret_cast<LPARAM>(text.c_str()));
}

int CGameApp::ShowMessageBox(const std::string& text, const std::string& caption1,
                             const std::string& caption2, int& countdown, int style, int extraHeight,
                             int extraWidth, bool singleButton) {
    // The last two flags tell a hook the kind of box: both false for a modal one, the first true
    // for a modeless one, the second true for a system one.
    MsgBoxRequest req{text, caption1, caption2, countdown, style, false, false};
    if (MsgBoxHook hook = Hook()) return hook(req);
    // A countdown of 0 or less becomes 10 seconds for the window, while a hook above sees the
    // caller's own number.
    const int seconds = countdown > 0 ? countdown : 10;
    const MsgBoxSettings settings{caption1,    caption2,   text,    false, singleButton,
                                  extraHeight, extraWidth, seconds, 0,     style};
    return CGameMsgBox::Show(settings, GetWindowTitle(), m_frame, countdown);
}

void CGameApp::ShowMessageBoxModeless(const std::string& text, const std::string& caption1,
                                      const std::string& caption2, int countdown, int style, int extraHeight,
                                      int extraWidth, bool singleButton) {
    MsgBoxRequest req{text, caption1, caption2, countdown > 0 ? countdown : 10, style, true, false};
    // Read before the hook runs, so the close below goes to the window that was current when the
    // box was requested.
    const HWND frame = GetMainWindow();
    if (MsgBoxHook hook = Hook()) {
        hook(req);
        // Every modeless box, however it ends, closes the main window.
        if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
        return;
    }
    const MsgBoxSettings settings{caption1,    caption2,   text,          false, singleButton,
                                  extraHeight, extraWidth, req.countdown, 0,     style};
    (new CGameMsgBoxModeless(settings, GetWindowTitle(), m_frame, frame))->Create();
}

int CGameApp::SystemMessageBox(const std::string& text, int style) {
    MsgBoxRequest req{text, "", "", 0, style, false, true};
    if (MsgBoxHook hook = Hook()) return hook(req);
    // Yes gives 1 and anything else, closing the box included, gives 2. The other styles show an
    // error box with nothing to choose and give 1.
    if (style == MB_YESNO_QUESTION)
        return QMessageBox::question(nullptr, QString(), QString::fromStdString(text)) == QMessageBox::Yes
                   ? 1
                   : 2;
    QMessageBox::critical(nullptr, QString(), QString::fromStdString(text));
    return 1;
}

void CGameApp::GetSoundFolders(std::vector<std::string>& first, std::vector<std::string>& second) {
    std::error_code ec;
    // With the error code overload a missing Sound folder yields an empty range instead of an
    // exception, and both lists stay as they were.
    for (const auto& entry : std::filesystem::directory_iterator(GetModuleFolder() + "Sound", ec)) {
        if (!entry.is_directory(ec)) continue;
        const std::string name = entry.path().filename().string();
        // The first character sorts the folders: "01" goes to first, "12" to second, and "2x" to
        // neither. The order within a list is whatever the file system returns.
        if (!name.empty() && name[0] == '0')
            first.push_back(name);
        else if (!name.empty() && name[0] == '1')
            second.push_back(name);
    }
}

std::string CGameApp::GetModuleFolder() const {
    return GetProgramFolder();
}

std::string CGameApp::GetTempFolder() const {
    const std::string folder = GetModuleFolder() + "temp/";
    // Created on each call, so callers can write into the folder straight away even if it was
    // deleted meanwhile.
    MakeFolders(folder);
    return folder;
}

std::string CGameApp::GetGameIniPath() const {
    // The game code names the file: code "abc" gives abc.ini in the program's folder. The skin
    // path and the advert address are read from it.
    return GetModuleFolder() + m_gameCode + ".ini";
}

std::string CGameApp::GetSkinPath() const {
    return GetPrivateProfileString("SKIN", "Path", "", GetGameIniPath(), 259);
}

std::string CGameApp::GetUserDataPath() const {
    // One file per user, so user 42 gets users/42.dat; the path depends on the current user id and
    // should not be kept across a change of user.
    return GetPlatformFolder() + "users/" + std::to_string(GetUserID()) + ".dat";
}

std::string CGameApp::GetHallIniPath() const {
    return GetPlatformFolder() + "RavoZizo.ini";
}

std::string CGameApp::GetPortraitFolder() const {
    return GetPlatformFolder() + "Share/Image/portrait/";
}

std::string CGameApp::GetSkinPageUrl() const {
    return GetGameSettings().webBase + "skin/" + m_gameCode + "/";
}

std::string CGameApp::GetAdvertUrl() const {
    std::string url = GetPrivateProfileString("ADVERT", "WWW3", "", GetGameIniPath(), 259);
    // Trimming comes before the test, so a setting of blanks alone counts as unset and the
    // portal's page is used; for game 12 that is the portal followed by /advert/window/12/pn.htm.
    TrimSpaces(url);
    if (!url.empty()) return url;
    return Fmt("%s/advert/window/%d/pn.htm", m_roster.Portal().c_str(), GetGameID());
}

#include "framework/GameApp.h"

#include "framework/CommWaitDlg.h"
#include "framework/GameCommThread.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "framework/GameSettings.h"
#include "framework/GameSkinIni.h"
#include "framework/GameTableView.h"
#include "platform/IniFile.h"
#include "platform/LobbyLink.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/UiWait.h"
#include "support/PacketCodec.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

CGameApp* g_app = nullptr;
std::mutex g_hookLock;
MsgBoxHook g_msgBoxHook;

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Decimal conversion as the lobby writes numbers; text that is not a number is 0.
int64_t ParseNumber(const char* s) {
    if (!s) return 0;
    char* end = nullptr;
    const long long v = strtoll(s, &end, 10);
    return end == s ? 0 : v;
}

std::string Utf8Field(const char* field, size_t width) {
    return GbkToUtf8(FieldText(field, width));
}

MsgBoxHook Hook() {
    std::lock_guard<std::mutex> g(g_hookLock);
    return g_msgBoxHook;
}

bool ValidChair(int chair) {
    return chair >= 0 && chair < kMaxChairs;
}

} // namespace

CGameApp* CGameApp::Get() {
    return g_app;
}

CGameApp::CGameApp(const std::string& gameCode, int defaultPort, int major, int minor)
    : m_gameCode(gameCode), m_defaultPort(defaultPort), m_major(major), m_minor(minor),
      m_serverPort(defaultPort) {
    g_app = this;
    if (QGuiApplication::instance())
        if (QScreen* s = QGuiApplication::primaryScreen()) m_smallScreen = s->geometry().height() <= 600;
    m_selfExe = GetSelfExePath();
}

CGameApp::~CGameApp() {
    FreeSignRequests();
    if (m_relaunch) Relaunch();
    m_waitDialog.reset();
    StopCommThread();
    m_link.reset();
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
    m_frame = frame;
    const LRESULT r = NotifyLobbyWindow(frame->Handle());
    frame->setWindowTitle(QString::fromStdString(m_title));
    frame->showMaximized();
    return r;
}

// ---------------------------------------------------------------- start-up

bool CGameApp::InitInstance(const std::vector<std::string>& args) {
    LogInit("Game", 0xA001D);
    // Its result does not matter: without a skin the program runs unskinned.
    if (CGameSkinIni* skin = GetSkinIni()) (void)skin->LoadSkin();
    m_commandLine.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) m_commandLine += ' ';
        m_commandLine += args[i];
    }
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
    m_comm = std::move(comm);
    m_waitDialog = std::make_unique<CCommWaitDlg>(m_comm->Mailbox());
    return true;
}

void CGameApp::StopCommThread() {
    if (!m_comm) return;
    m_waitDialog.reset(); // it reads the thread's mailbox
    // Never killed: a thread that does not end in time is left to the process.
    if (!m_comm->Stop(1000)) {
        (void)m_comm.release();
        return;
    }
    m_comm.reset();
}

bool CGameApp::CheckVersionOnConnect(std::string& error) {
    return GetConnection()->CheckVersion(error, m_serverMajor, m_serverMinor);
}

bool CGameApp::ConnectServer() {
    ShowWaitText("正在连接游戏服务器......", true);
    CGameConnection* conn = GetConnection();
    std::string text;
    if (conn) {
        conn->LoadProxySettings(GetHallIniPath());
        conn->SetPacketCipher();
        conn->SetNotifyThread(m_comm ? m_comm->ThreadPort() : 0);
        int proxyFailed = 0;
        if (conn->Connect("", m_serverHost, m_serverPort, proxyFailed)) {
            std::string error;
            if (CheckVersionOnConnect(error)) {
                ShowWaitText("", false);
                return true;
            }
            text = error;
        } else if (proxyFailed == 1) {
            text = Fmt("无法连接代理服务器【%s】，请检查设置是否正确。", conn->GetProxyHost().c_str());
        } else {
            text = "无法连接游戏服务器，请稍后再试。";
        }
    } else {
        text = "无法连接游戏服务器，请稍后再试。";
    }
    ShowWaitText(text, true);
    LogPrintf("start-up failed: %s", text.c_str());
    UiWait::Sleep(3000);
    SendLobbyEvent(0);
    return false;
}

void CGameApp::CloseConnection() {
    if (CGameConnection* conn = GetConnection()) conn->Disconnect();
}

void CGameApp::QuitGame() {
    if (CGameConnection* conn = GetConnection()) conn->SendUserQuit(m_userId, m_chair);
    if (m_frame && m_frame->GetTableView()) m_frame->GetTableView()->ResetTable();
    CloseConnection();
}

int CGameApp::RunMessageLoop() {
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
    return ParseLobbyCommandLine(m_commandLine);
}

bool CGameApp::ParseLobbyCommandLine(const std::string& commandLine) {
    std::string line = commandLine;
    if (!line.empty() && line[0] == '"') {
        line.erase(0, 1);
        if (!line.empty()) line.pop_back();
    }
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    char* fields[30] = {};
    char* rest = nullptr;
    const int n = SplitBar(buf.data(), fields, 30, &rest);
    auto num = [&](int i) { return static_cast<int32_t>(ParseNumber(fields[i])); };
    // A chair outside 0..7 would be used as a seat index: refused like a bad line.
    const bool badChair = n >= 9 && !ValidChair(num(7));
    if (n < 9 || badChair) {
        if (badChair) LogPrintf("command line names chair %d: refused", num(7));
        if (SystemMessageBox("该程序必须从游戏大厅中启动,是否启动游戏大厅？", MB_YESNO_QUESTION) == 1)
            StartLobby();
        return false;
    }
    m_gameId = num(0);
    m_serverHost = std::string(fields[1]).substr(0, 31);
    m_roomId = num(2);
    m_hallWnd = static_cast<HWND>(static_cast<uint32_t>(ParseNumber(fields[3])));
    m_field4 = num(4);
    m_userId = num(5);
    m_tableNo = num(6);
    m_chair = num(7);
    m_lookOn = num(8);
    if (n > 9) m_relaunched = num(9);
    if (n > 10) m_title = std::string(Utf8Cut(fields[10], 127));
    if (n > 11) {
        const int port = num(11);
        m_serverPort = port > 0 && port <= 65535 ? port : m_defaultPort;
    }
    if (n > 12) m_room.roomType = num(12);
    if (n > 13) m_room.roomOption = num(13);
    if (n > 14) m_room.field14 = num(14);
    m_link = std::make_unique<CLobbyLink>(m_hallWnd);
    return true;
}

bool CGameApp::IsHallWindow() {
    return m_link && m_link->IsWindow();
}

bool CGameApp::PostToHall(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_link && m_link->Post(msg, wParam, lParam);
}

LRESULT CGameApp::NotifyLobbyWindow(HWND mainWindow) {
    if (m_comm) PostMessage(m_comm->ThreadPort(), WM_COMM_SETTARGET, mainWindow, 0);
    if (!IsHallWindow()) return 0;
    LRESULT result = 0;
    m_link->Send(WM_HALL_GAMEWND, mainWindow, m_tableNo, 5000, &result);
    return result;
}

void CGameApp::SendLobbyEvent(HWND sender) {
    if (m_relaunch) return;
    LOBBY_EVENT ev{};
    ev.sender = static_cast<int32_t>(sender);
    ev.userId = m_userId;
    ev.tableNo = m_tableNo;
    ev.chair = m_chair;
    ev.serverMajor = m_serverMajor;
    ev.lookOn = m_lookOn;
    ev.dropped = m_dropped ? 1 : 0;
    ev.gameId = m_gameId;
    ev.serverMinor = m_serverMinor;
    ev.roomId = m_roomId;
    if (!IsHallWindow()) return;
    LRESULT r = 0;
    m_link->SendCopyData(sender, m_dropped ? COPYDATA_LOBBY_EVENT_DROPPED : COPYDATA_LOBBY_EVENT, &ev,
                         sizeof ev, 5000, &r);
}

bool CGameApp::EncipherCopyData(uint32_t length, const uint8_t* in, std::vector<uint8_t>& out) {
    uint32_t outLen = 0;
    const auto& key = GetGameSettings().lobbyKey;
    const int32_t flags = QEL_TRANSFORM_AES | QEL_TRANSFORM_ENCODE;
    if (!CPacketCipher::Transform(key.data(), 128, in, length, nullptr, &outLen, flags)) return false;
    out.assign(outLen, 0);
    if (!CPacketCipher::Transform(key.data(), 128, in, length, out.data(), &outLen, flags)) return false;
    out.resize((length + 15) / 16 * 16);
    return true;
}

bool CGameApp::DecipherCopyData(uint32_t length, std::vector<uint8_t>& out, const uint8_t* in) {
    // Deciphered into whole blocks; the caller reads only length bytes.
    const uint32_t rounded = (length + 15) / 16 * 16;
    std::vector<uint8_t> padded(rounded, 0);
    if (in && length) memcpy(padded.data(), in, length);
    uint32_t outLen = 0;
    const auto& key = GetGameSettings().lobbyKey;
    const int32_t flags = QEL_TRANSFORM_AES | QEL_TRANSFORM_DECODE;
    out.assign(rounded + 16, 0);
    if (rounded &&
        !CPacketCipher::Transform(key.data(), 128, padded.data(), rounded, out.data(), &outLen, flags))
        return false;
    out.resize(rounded);
    return true;
}

std::string CGameApp::RequestSign() {
    if (!IsHallWindow() || !m_comm) return {};
    SignRequest* req;
    {
        std::lock_guard<std::mutex> g(m_signLock);
        auto r = std::make_unique<SignRequest>();
        r->userId = m_userId;
        // A 32-bit token stands for the request; it is compared, never used as
        // an address.
        if (++m_nextToken == 0) ++m_nextToken;
        r->token = m_nextToken;
        req = r.get();
        m_signRequests.push_back(std::move(r));
        m_pendingSign = req;
    }
    PostToHall(WM_HALL_SIGN, m_comm->WaitDialogPort(), static_cast<LPARAM>(req->token));
    UiWait::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> g(m_signLock);
            return req->signalled;
        },
        6000);
    std::lock_guard<std::mutex> g(m_signLock);
    m_pendingSign = nullptr;
    return req->signalled ? GbkToUtf8(req->answer) : std::string();
}

void CGameApp::OnSignReply(const uint8_t* data, uint32_t length) {
    if (!data || length < kQueryReplySize) {
        LogPrintf("sign reply of %u bytes ignored", length);
        return;
    }
    std::vector<uint8_t> plain;
    if (!DecipherCopyData(length, plain, data)) return;
    const int32_t userId = ReadI32(plain.data(), 0);
    uint32_t token;
    memcpy(&token, plain.data() + kQueryReplyToken, 4);
    {
        std::lock_guard<std::mutex> g(m_signLock);
        if (!m_pendingSign || m_pendingSign->token != token) return;
        if (userId == m_pendingSign->userId) {
            const char* text = reinterpret_cast<const char*>(plain.data() + kQueryReplyText);
            m_pendingSign->answer.assign(text, strnlen(text, 255));
        }
        m_pendingSign->signalled = true;
    }
    UiWait::Wake();
}

void CGameApp::FreeSignRequests() {
    std::lock_guard<std::mutex> g(m_signLock);
    m_pendingSign = nullptr;
    m_signRequests.clear();
}

std::string CGameApp::MakeSignedUrl(const std::string& url, int sign) {
    if (sign == 0) return url;
    // The sign comes from the lobby, which is trusted; it is appended as given.
    return AppendUrlQuery(url, Fmt("uid=%d&sign=%s", m_userId, RequestSign().c_str()));
}

int CGameApp::FindNeighbourRoom(bool previous) {
    if (IsPlaying()) return -1;
    int i = -1;
    for (size_t k = 0; k < m_roomList.size(); ++k)
        if (m_roomList[k].roomId == m_roomId) {
            i = static_cast<int>(k);
            break;
        }
    if (i < 0) return -1;
    int target;
    if (previous) {
        if (i == 0) return -1;
        target = i - 1;
    } else {
        target = i + 1;
        if (target >= static_cast<int>(m_roomList.size())) return -1;
    }
    const ROOM_ITEM& room = m_roomList[static_cast<size_t>(target)];
    const USER_INFO* me = ValidChair(m_chair) ? &m_seats[static_cast<size_t>(m_chair)] : nullptr;
    const int silver = me ? me->silver : 0, points = me ? me->points : 0;
    bool admitted = true;
    if (m_roomListMode == 0)
        admitted = points > room.pointsLow && points <= room.pointsHigh;
    else if (m_roomListMode == 1)
        admitted = silver > room.silverLow && silver <= room.silverHigh;
    return admitted ? room.roomId : -1;
}

bool CGameApp::SwitchRoom(int roomId) {
    if (IsPlaying()) return false;
    bool inList = false;
    for (const ROOM_ITEM& r : m_roomList)
        inList = inList || r.roomId == m_roomId;
    if (!inList) return false;
    ROOM_SWITCH rs{};
    rs.listMode = m_roomListMode;
    rs.userId = m_userId;
    rs.gameId = m_gameId;
    rs.roomId = m_roomId;
    rs.tableNo = m_tableNo;
    rs.chair = m_chair;
    rs.targetRoom = roomId;
    std::vector<uint8_t> sealed;
    if (!EncipherCopyData(sizeof rs, reinterpret_cast<const uint8_t*>(&rs), sealed)) return true;
    if (IsHallWindow()) {
        LRESULT r = 0;
        if (m_link->SendCopyData(0, COPYDATA_ROOM_SWITCH, sealed.data(), 160, 5000, &r) && r != 0 && m_frame)
            PostMessage(m_frame->Handle(), WM_CLOSE, 0, 0);
    }
    return true; // also when nothing could be sent, as the lobby expects
}

std::vector<std::string> CGameApp::BuildRelaunchArgs() const {
    const std::string line =
        Fmt("\"%d|%s|%d|%u|%d|%d|%d|%d|%d|%d|%s|%d|%d|%d|%d\"", m_gameId, m_serverHost.c_str(), m_roomId,
            m_hallWnd, m_field4, m_userId, m_tableNo, m_chair, 0, 1, m_title.c_str(), m_serverPort,
            m_room.roomType, m_room.roomOption, m_room.field14);
    return {m_selfExe, line};
}

void CGameApp::Relaunch() {
    m_relaunched = 1;
    m_lookOn = 0;
    StartProgram(BuildRelaunchArgs());
}

bool CGameApp::RelaunchWithArgs(const std::string& args) {
    m_relaunched = 1;
    m_lookOn = 0;
    return StartProgram({m_selfExe, args});
}

void CGameApp::StartLobby() {
    const std::string path = GetPlatformExePath();
    if (!path.empty()) StartProgram({ToLocalPath(path)});
}

// ---------------------------------------------------------------- records

bool CGameApp::SetEnterInfo(const uint8_t* data, size_t length) {
    if (!data || length < kEnterInfoUsers) {
        LogPrintf("enter data of %zu bytes refused", length);
        return false;
    }
    ROOM_INFO room;
    ENTER_TABLE table;
    memcpy(&room, data, sizeof room);
    memcpy(&table, data + sizeof room, sizeof table);
    const int64_t players = table.playerCount, lookers = table.lookOnCount, rooms = room.roomListCount;
    if (players < 0 || lookers < 0) {
        LogPrintf("enter data with negative counts refused");
        return false;
    }
    uint64_t need =
        kEnterInfoUsers + sizeof(USER_INFO) * static_cast<uint64_t>(players + lookers) + kLevelBlockSize;
    if (rooms > 0) need += kRoomListHeadSize + sizeof(ROOM_ITEM) * static_cast<uint64_t>(rooms);
    if (need > length) {
        LogPrintf("enter data of %zu bytes is shorter than its counts need (%llu)", length,
                  static_cast<unsigned long long>(need));
        return false;
    }
    m_room = room;
    m_table = table;
    size_t off = kEnterInfoUsers;
    int stored = 0;
    const bool hideKind12 = HasRoomOption6() && !HasRoomOption1();
    for (int64_t i = 0; i < players; ++i, off += sizeof(USER_INFO)) {
        USER_INFO u;
        memcpy(&u, data + off, sizeof u);
        if (!ValidChair(u.chair)) continue;
        if (hideKind12 && u.chair != m_chair && u.userKind == 12) continue;
        m_seats[static_cast<size_t>(u.chair)] = u;
        ++stored;
    }
    for (int64_t i = 0; i < lookers; ++i, off += sizeof(USER_INFO))
        if (i < kMaxLookOns) memcpy(&m_lookOns[static_cast<size_t>(i)], data + off, sizeof(USER_INFO));
    if (m_room.hasLevelNames) {
        char block[kLevelBlockSize + 1];
        memcpy(block, data + off, kLevelBlockSize);
        block[kLevelBlockSize] = 0; // bounded even without its own NUL
        char* names[60];
        char* rest = nullptr;
        const int n = SplitBar(block, names, 60, &rest);
        for (int i = 0; i < n && names[i][0]; ++i)
            m_levelNames[i] = names[i];
    }
    off += kLevelBlockSize;
    // Records that name one chair twice are each counted: never more than the seats.
    m_table.playerCount = std::min(stored, kMaxChairs);
    if (rooms > 0) {
        const int32_t headCount = ReadI32(data + off, 8), mode = ReadI32(data + off, 12);
        if (headCount == rooms) {
            ResetRoomList(mode);
            for (int64_t i = 0; i < rooms; ++i) {
                ROOM_ITEM item;
                memcpy(&item, data + off + kRoomListHeadSize + sizeof(ROOM_ITEM) * static_cast<size_t>(i),
                       sizeof item);
                m_roomList.push_back(item);
            }
        }
    }
    const USER_INFO* me = FindUser(m_userId);
    return me && me->lookOn == m_lookOn && me->chair == m_chair;
}

USER_INFO* CGameApp::FindUser(int userId) {
    if (userId == 0) return nullptr; // 0 marks a free record
    for (auto& s : m_seats)
        if (s.userId == userId) return &s;
    for (auto& l : m_lookOns)
        if (l.userId == userId) return &l;
    return nullptr;
}

const USER_INFO* CGameApp::GetSeat(int chair) const {
    return ValidChair(chair) ? &m_seats[static_cast<size_t>(chair)] : nullptr;
}
USER_INFO* CGameApp::GetSeatMutable(int chair) {
    return ValidChair(chair) ? &m_seats[static_cast<size_t>(chair)] : nullptr;
}
const USER_INFO* CGameApp::GetLookOn(int i) const {
    return i >= 0 && i < kMaxLookOns ? &m_lookOns[static_cast<size_t>(i)] : nullptr;
}

int CGameApp::GetChairUserID(int n) const {
    return ValidChair(n) ? m_seats[static_cast<size_t>(n)].userId : 0;
}
int CGameApp::GetUserPortrait(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? u->portrait : 0;
}
int CGameApp::GetUserChair(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? u->chair : -1;
}

static std::string FullName(const USER_INFO& u) {
    const std::string name = Utf8Field(u.userName, sizeof u.userName);
    const std::string nick = Utf8Field(u.nickName, sizeof u.nickName);
    return nick.empty() ? name : name + "[" + nick + "]";
}

std::string CGameApp::GetChairUserName(int n) const {
    return ValidChair(n) ? Utf8Field(m_seats[static_cast<size_t>(n)].userName, 32) : std::string();
}
std::string CGameApp::GetUserName(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? Utf8Field(u->userName, 32) : std::string();
}
std::string CGameApp::GetChairUserFullName(int n) const {
    return ValidChair(n) ? FullName(m_seats[static_cast<size_t>(n)]) : std::string();
}
std::string CGameApp::GetUserFullName(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? FullName(*u) : std::string();
}
int CGameApp::IsFriend(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? u->isFriend : 0;
}
int CGameApp::IsUnwelcome(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? u->unwelcome : 0;
}
int CGameApp::IsKnown(int id) {
    const USER_INFO* u = FindUser(id);
    return u ? u->known : 0;
}
bool CGameApp::IsLookOnUser(int id) {
    if (id == 0) return false;
    for (const auto& s : m_seats)
        if (s.userId == id) return false;
    for (const auto& l : m_lookOns)
        if (l.userId == id) return true;
    return false;
}
bool CGameApp::IsMember(int id) {
    const USER_INFO* u = FindUser(id);
    return u && (u->flags & 1);
}
std::string CGameApp::GetLevelName(int levelId) const {
    auto it = m_levelNames.find(levelId);
    return it == m_levelNames.end() ? std::string() : GbkToUtf8(it->second);
}
std::string CGameApp::GetRoomName() const {
    return Utf8Field(m_room.roomName, 64);
}
std::string CGameApp::GetLocationText() const {
    return Utf8Field(m_room.location, 64);
}
std::string CGameApp::GetNotifyHost() const {
    return Utf8Field(m_room.notifyHost, 64);
}

bool CGameApp::CanUseSafeBox() {
    return !IsLookOn() && IsSilverRoom() && (m_room.roomOption & (1 << 24));
}

void CGameApp::ResetRoomList(int mode) {
    m_roomList.clear();
    m_roomListMode = mode;
}

bool CGameApp::AddLookOn(const USER_INFO& user) {
    for (auto& l : m_lookOns)
        if (l.userId == 0) {
            l = user;
            return true;
        }
    return false;
}

void CGameApp::LoadPortrait(int portraitId) {
    if (m_portraitIndex.count(portraitId)) return;
    QImage image;
    const std::string file = GetPortraitFolder() + std::to_string(portraitId) + "_0.bmp";
    if (!image.load(QString::fromStdString(file)) || image.isNull()) {
        // The program's own icon stands in for a missing portrait.
        image = QImage(32, 32, QImage::Format_RGB32);
        image.fill(QColor(0x80, 0x80, 0x00));
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    m_portraits32.push_back(image.scaled(32, 32));
    m_portraits16.push_back(image.scaled(16, 16));
    m_portraitIndex[portraitId] = static_cast<int>(m_portraits32.size()) - 1;
}

int CGameApp::GetPortraitIndex(int portraitId) const {
    auto it = m_portraitIndex.find(portraitId);
    return it == m_portraitIndex.end() ? -1 : it->second;
}

void CGameApp::LoadTablePortraits() {
    for (const auto& s : m_seats)
        if (s.userId != 0) LoadPortrait(s.portrait);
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

void CGameApp::NetToUserInfo(USER_INFO& u, const NET_USER& n) const {
    u.userId = n.userId;
    u.flags = n.flags;
    u.userKind = n.userKind;
    u.tableNo = n.tableNo;
    u.chair = n.chair;
    u.carried68 = n.carried20;
    u.portrait = n.portrait;
    u.netSpeed = n.netSpeed;
    u.outfit = n.outfit;
    memset(u.userName, 0, 32);
    memcpy(u.userName, n.userName, strnlen(n.userName, 31)); // names are cut to 31
    memset(u.nickName, 0, 16);
    memcpy(u.nickName, n.nickName, strnlen(n.nickName, 15));
    u.silver = n.silver;
    u.levelId = n.levelId;
    u.points = n.points;
    u.disconnects = n.disconnects;
    u.wins = n.wins;
    u.losses = n.losses;
    u.draws = n.draws;
    u.carried132 = n.carried112;
    u.expSeconds = n.expSeconds;
    memset(u.levelName, 0, sizeof u.levelName);
    auto it = m_levelNames.find(n.levelId);
    if (it != m_levelNames.end()) {
        const std::string_view cut = GbkCut(it->second, 15);
        memcpy(u.levelName, cut.data(), cut.size());
    }
    u.experience = n.expSeconds / 60;
}

static bool Need(int32_t length, size_t size, const char* what) {
    if (length >= 0 && static_cast<size_t>(length) >= size) return true;
    LogPrintf("%s body of %d bytes is too short (%zu needed)", what, length, size);
    return false;
}

static NET_USER NetAt(const uint8_t* body, size_t off) {
    NET_USER n;
    memcpy(&n, body + off, sizeof n);
    return n;
}

void CGameApp::OnTableAssigned(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 12, "211028")) return;
    const int32_t count = ReadI32(body, 8);
    // The ids and records the body holds, and never more than the 8 seats.
    int64_t n = std::clamp<int64_t>(count, 0, kMaxChairs);
    n = std::min<int64_t>(n, (length - 12) / 4);
    n = std::min<int64_t>(n, length >= 64 ? (length - 64) / static_cast<int64_t>(sizeof(NET_USER)) : 0);
    for (int64_t i = 0; i < n; ++i)
        if (ReadI32(body, 12 + 4 * static_cast<size_t>(i)) == m_userId) m_chair = static_cast<int>(i);
    m_tableNo = ReadI32(body, 4);
    m_table.tableNo = m_tableNo;
    m_table.playerCount = static_cast<int32_t>(n);
    m_seats = {};
    for (int64_t i = 0; i < n; ++i)
        NetToUserInfo(m_seats[static_cast<size_t>(i)],
                      NetAt(body, 64 + sizeof(NET_USER) * static_cast<size_t>(i)));
}

void CGameApp::OnTableChanged(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 20, "211700")) return;
    const int32_t chair = ReadI32(body, 12);
    if (!ValidChair(chair)) {
        LogPrintf("211700 names chair %d: ignored", chair);
        return;
    }
    m_tableNo = ReadI32(body, 8);
    m_table.tableNo = m_tableNo;
    m_chair = chair;
    int64_t n = std::clamp<int64_t>(ReadI32(body, 16), 0, kMaxChairs);
    n = std::min<int64_t>(n, length >= 68 ? (length - 68) / static_cast<int64_t>(sizeof(NET_USER)) : 0);
    m_table.playerCount = static_cast<int32_t>(n);
    m_seats = {};
    for (int64_t i = 0; i < n; ++i) {
        const NET_USER net = NetAt(body, 68 + sizeof(NET_USER) * static_cast<size_t>(i));
        if (ValidChair(net.chair)) NetToUserInfo(m_seats[static_cast<size_t>(net.chair)], net);
    }
}

void CGameApp::OnTablePlayers(const uint8_t* body, int32_t length) {
    if (!body || length <= 0) return;
    if (!Need(length, 12, "200510")) return;
    const int64_t count = std::max<int64_t>(ReadI32(body, 8), 0);
    const int64_t fit = length >= 60 ? (length - 60) / static_cast<int64_t>(sizeof(NET_USER)) : 0;
    const int64_t n = std::min({count, fit, static_cast<int64_t>(kMaxChairs)});
    for (int64_t i = 0; i < n; ++i) {
        const NET_USER net = NetAt(body, 60 + sizeof(NET_USER) * static_cast<size_t>(i));
        if (net.userId != m_userId) NetToUserInfo(m_seats[static_cast<size_t>(i)], net);
    }
    LoadTablePortraits();
    const int64_t usersEnd = 60 + static_cast<int64_t>(sizeof(NET_USER)) * std::min(count, fit);
    if (count <= fit && usersEnd < length) {
        m_hasGameData = !IsLookOn();
        if (uint8_t* image = GetTableInfo())
            memcpy(image, body + usersEnd,
                   std::min<size_t>(static_cast<size_t>(length - usersEnd), kTableInfoSize));
    }
}

void CGameApp::OnUserNames(const uint8_t* body, int32_t length) {
    if (!body || length <= 0) return;
    const int entries = std::min<int>(kMaxChairs, length / 52);
    for (int i = 0; i < entries; ++i) {
        const int32_t id = ReadI32(body, 52 * static_cast<size_t>(i));
        USER_INFO& s = m_seats[static_cast<size_t>(i)];
        if (s.userId > 0 && s.userId == id) {
            const char* name = reinterpret_cast<const char*>(body + 52 * i + 4);
            memset(s.userName, 0, sizeof s.userName);
            const std::string_view cut = GbkCut(std::string_view(name, strnlen(name, 48)), 31);
            memcpy(s.userName, cut.data(), cut.size());
        }
    }
}

static void ApplyAmount(CGameApp& app, USER_INFO* seat, const uint8_t* body) {
    if (!seat || seat->userId != ReadI32(body, 0) || ReadI32(body, 4) != 2 ||
        ReadI32(body, 12) != app.GetGameID())
        return;
    const int32_t type = ReadI32(body, 8), value = ReadI32(body, 24);
    if (type == 0)
        seat->silver = value;
    else if (type == 1)
        seat->points = value;
}

void CGameApp::SetUserAmount(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 116, "230000")) return;
    ApplyAmount(*this, GetSeatMutable(ReadI32(body, 112)), body);
}

void CGameApp::SetUserAmount2(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 156, "230001")) return;
    ApplyAmount(*this, GetSeatMutable(ReadI32(body, 152)), body);
}

void CGameApp::AddUserPoints(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 16, "230002")) return;
    USER_INFO* seat = GetSeatMutable(ReadI32(body, 8));
    if (seat && seat->userId == ReadI32(body, 0))
        seat->points = static_cast<int32_t>(static_cast<uint32_t>(seat->points) +
                                            static_cast<uint32_t>(ReadI32(body, 12)));
}

bool CGameApp::OnUserStatus(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 12, "211430")) return false;
    USER_INFO* seat = GetSeatMutable(ReadI32(body, 4));
    const int32_t outfit = ReadI32(body, 8);
    if (!seat || seat->userId != ReadI32(body, 0) || outfit < 0 || seat->outfit == outfit) return false;
    seat->outfit = outfit;
    return true;
}

bool CGameApp::OnUserFlag(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 12, "211440")) return false;
    USER_INFO* seat = GetSeatMutable(ReadI32(body, 4));
    if (!seat || seat->userId != ReadI32(body, 0)) return false;
    const int32_t before = seat->flags;
    if (ReadI32(body, 8))
        seat->flags |= 1;
    else
        seat->flags &= ~1;
    return before != seat->flags;
}

void CGameApp::OnSilverTooLittle(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 16, "210090")) return;
    const int carried = ReadI32(body, 8), limit = ReadI32(body, 12);
    if (!CanUseSafeBox()) {
        ShowMessageBoxModeless("客官您的银子不够啦，取点银子再来吧！", "确定", "取消", 10, 65);
        return;
    }
    int countdown = 10;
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
    ShowMessageBox(Fmt("本房间最多可携带银子%d两\r\n您携带了%d两\r\n仍超了%d两,是否将银子存入保险箱？", limit,
                       carried, static_cast<int>(static_cast<int64_t>(carried) - limit)),
                   "确定", "取消", countdown, 33);
}

void CGameApp::OnAllowanceConfig(bool ok, const std::string& text) {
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

void CGameApp::ShowWaitText(const std::string& text, bool show) {
    if (!m_comm) return;
    if (show) m_waitTexts.push_back(text);
    char* copy = show ? strdup(text.c_str()) : nullptr;
    if (!PostMessage(m_comm->ThreadPort(), WM_COMM_WAITTEXT, reinterpret_cast<WPARAM>(copy), 0)) free(copy);
}

bool CGameApp::ShowWaitTextFor(const std::string& text, int seconds) {
    if (!m_comm) return false;
    m_waitTexts.push_back(text);
    char* copy = strdup(text.c_str());
    if (!PostMessage(m_comm->ThreadPort(), WM_COMM_WAITTEXT, reinterpret_cast<WPARAM>(copy), seconds)) {
        free(copy);
        return false;
    }
    return true;
}

LRESULT CGameApp::AppendChatText(const std::string& text) {
    CGameApp* app = Get();
    if (!app || !app->m_frame || !app->m_frame->GetChatView()) return 0;
    return SendMessage(app->m_frame->GetChatView(), WM_CHAT_APPEND, 0,
                       reinterpret_cast<LPARAM>(text.c_str()));
}

int CGameApp::ShowMessageBox(const std::string& text, const std::string& caption1,
                             const std::string& caption2, int& countdown, int style, int extraHeight,
                             int extraWidth, bool singleButton) {
    MsgBoxRequest req{text, caption1, caption2, countdown, style, false, false};
    if (MsgBoxHook hook = Hook()) return hook(req);
    const int seconds = countdown > 0 ? countdown : 10;
    const MsgBoxSettings settings{caption1,    caption2,   text,    false, singleButton,
                                  extraHeight, extraWidth, seconds, 0,     style};
    return CGameMsgBox::Show(settings, m_title, m_frame, countdown);
}

void CGameApp::ShowMessageBoxModeless(const std::string& text, const std::string& caption1,
                                      const std::string& caption2, int countdown, int style, int extraHeight,
                                      int extraWidth, bool singleButton) {
    MsgBoxRequest req{text, caption1, caption2, countdown > 0 ? countdown : 10, style, true, false};
    const HWND frame = GetMainWindow();
    if (MsgBoxHook hook = Hook()) {
        hook(req);
        // Every modeless box, however it ends, closes the main window.
        if (frame) PostMessage(frame, WM_CLOSE, 0, 0);
        return;
    }
    const MsgBoxSettings settings{caption1,    caption2,   text,          false, singleButton,
                                  extraHeight, extraWidth, req.countdown, 0,     style};
    (new CGameMsgBoxModeless(settings, m_title, m_frame, frame))->Create();
}

int CGameApp::SystemMessageBox(const std::string& text, int style) {
    MsgBoxRequest req{text, "", "", 0, style, false, true};
    if (MsgBoxHook hook = Hook()) return hook(req);
    if (style == MB_YESNO_QUESTION)
        return QMessageBox::question(nullptr, QString(), QString::fromStdString(text)) == QMessageBox::Yes
                   ? 1
                   : 2;
    QMessageBox::critical(nullptr, QString(), QString::fromStdString(text));
    return 1;
}

void CGameApp::GetSoundFolders(std::vector<std::string>& first, std::vector<std::string>& second) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GetModuleFolder() + "Sound", ec)) {
        if (!entry.is_directory(ec)) continue;
        const std::string name = entry.path().filename().string();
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
    MakeFolders(folder);
    return folder;
}

std::string CGameApp::GetGameIniPath() const {
    return GetModuleFolder() + m_gameCode + ".ini";
}

std::string CGameApp::GetSkinPath() const {
    return GetPrivateProfileString("SKIN", "Path", "", GetGameIniPath(), 259);
}

std::string CGameApp::GetUserDataPath() const {
    return GetPlatformFolder() + "users/" + std::to_string(m_userId) + ".dat";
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
    TrimSpaces(url);
    if (!url.empty()) return url;
    return Fmt("%s/advert/window/%d/pn.htm", Utf8Field(m_room.portal, 64).c_str(), m_gameId);
}

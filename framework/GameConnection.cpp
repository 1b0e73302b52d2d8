/*
 * Talks to the game server for the game client: it opens the connection, directly or through a
 * proxy, sends requests, and turns reply codes into texts for the player. An operation fills a
 * zeroed body with the ids it takes from CGameApp at that moment, passes it to Request, and then
 * judges the reply code and data itself. SendNoWait takes the same path for requests that expect
 * no answer. On the UI thread both connecting and waiting for a reply go through UiWait, while
 * other threads block in place. Request also tallies reply times, which ReportNetStats sends and
 * resets.
 */
#include "framework/GameConnection.h"

#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameRecords.h"
#include "framework/GameSettings.h"
#include "framework/GameTableView.h"
#include "framework/GameFrameWnd.h"
#include "platform/IniFile.h"
#include "platform/UiWait.h"
#include "protocol/Body.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The key the base constructor asks for; SetPacketCipher sets the one from the game settings.
const uint8_t kNoKey[16] = {};

// Guards g_proxyConnector, which is shared by all connections and may be replaced while one of
// them is connecting.
std::mutex g_proxyLock;
ProxyConnector g_proxyConnector;

// Writes a fixed field of 32 bytes at off, so a body layout has to keep that much room. In the
// table chat body it covers 16 to 47, and the text follows at 48.
void PutMachineId(std::vector<uint8_t>& b, size_t off) {
    char id[32];
    GetMachineId(id);
    proto::PutBytes(b, off, id, sizeof id);
}

// The caller makes sure that at least 4 bytes are there; an empty or short reply must not come
// here.
int32_t FirstInt(const std::vector<uint8_t>& d) {
    return ReadI32(d.data(), 0);
}

// Stands in where a reply code promises numbers in its data but the data is too short to hold
// them.
constexpr const char* kGenericFailure = "请求处理失败。";

} // namespace

// Returns a literal that needs no freeing, or null for a code without a text, so that GetErrorText
// can tell the two apart.
const char* GameErrorText(int32_t code) {
    switch (code) {
    case 1000:
        return "对象不存在。";
    case 1001:
        return "对象已存在。";
    case 1010:
        return "请求处理失败。";
    case 10000:
        return "不支持的请求。";
    case 210008:
        return "用户认证失败。";
    case 210010:
        return "游戏还没有准备好,请稍候再旁观。";
    case 210020:
        return "没有空余的旁观位置。";
    case 210060:
    case 210070:
    case 210078:
        return "进入游戏失败，请重新开始。";
    default:
        return nullptr;
    }
}

CGameConnection::CGameConnection() : CQelSocket(kNoKey, 128, 0, 0, true, 4000) {
    // A request on the UI thread waits in the one wait primitive; the worker
    // wakes it as the reply arrives or the connection ends.
    SetReplyWake([] { UiWait::Wake(); });
}

// Closes the connection here because the members of this class, m_proxy among them, are already
// gone when the base destructor runs.
CGameConnection::~CGameConnection() {
    Disconnect();
}

// Takes effect for connections made afterwards; a Connect already past its copy goes on with the
// old connector. An empty connector brings back the built-in proxy code.
void CGameConnection::SetProxyConnector(ProxyConnector connector) {
    std::lock_guard<std::mutex> g(g_proxyLock);
    g_proxyConnector = std::move(connector);
}

// Reads the key at the time of the call, so the game settings must hold the right one by then.
void CGameConnection::SetPacketCipher() {
    SetTransform(GetGameSettings().packetKey.data(), 128, QEL_TRANSFORM_AES, 0);
}

void CGameConnection::Disconnect() {
    // The proxy connector hands its socket over on success, so the socket is
    // closed once, by the second call.
    m_proxy.Close();
    CQelSocket::Close();
}

// Entries missing from the file mean no proxy, port 1080, type 3 and empty texts. The values are
// used by the next Connect; a connection already open is not touched.
void CGameConnection::LoadProxySettings(const std::string& iniPath) {
    m_needProxy = GetPrivateProfileInt("PROXY", "Need", 0, iniPath);
    m_proxyPort = GetPrivateProfileInt("PROXY", "Port", 1080, iniPath);
    m_proxyType = GetPrivateProfileInt("PROXY", "Sock", 3, iniPath);
    m_proxyHost = GetPrivateProfileString("PROXY", "Host", "", iniPath, 31);
    m_proxyUser = GetPrivateProfileString("PROXY", "User", "", iniPath, 31);
    m_proxyPassword = GetPrivateProfileString("PROXY", "pwd", "", iniPath, 31);
}

// Sets proxyFailed to 1 when the proxy route yields no socket and otherwise leaves it as it came,
// so the caller initialises it. False with proxyFailed unchanged means that the step after the
// proxy, or the direct connection, failed. Server name, host and port are stored on success alone,
// so after a failure they still name the last server reached.
bool CGameConnection::Connect(const std::string& serverName, const std::string& host, int port,
                              int& proxyFailed) {
    CQelSocket::Close();
    // The poster keeps its own copy of the window handle. The target therefore has to be set
    // before connecting, and a later change of m_notifyTarget does not redirect the pushes of this
    // connection.
    const HWND target = m_notifyTarget;
    QelSocketPoster poster = [target](uint32_t message, std::unique_ptr<QelSocketMessage> carried) {
        // Freed with its event, handled or not, even in a queue whose port has
        // gone, so the push gives its charge back to the connection's budget.
        return PostMessage(target, message, 0, 0, MakeMsgData<SocketPayload>(std::move(carried)));
    };
    bool ok = false;
    // Each step of connecting runs off the UI thread: the proxy handshake and
    // the greeting are blocking calls that end within their own time-outs
    // (10 s each), while the UI thread waits in the one wait primitive, so the
    // wait dialog keeps moving. Elsewhere in place.
    if (m_needProxy) {
        // The connector is copied under the lock and called without it, so that a slow handshake
        // does not hold up SetProxyConnector.
        ProxyConnector connector;
        {
            std::lock_guard<std::mutex> g(g_proxyLock);
            connector = g_proxyConnector;
        }
        int fd = -1;
        // The work fills fd through a reference to this frame, and fd is tested right afterwards;
        // this relies on RunOffUiThread returning only when the work is done. If neither route
        // produces a socket, fd stays negative.
        UiWait::RunOffUiThread([&] {
            if (connector) {
                fd = connector(host, port, m_proxyType, m_proxyHost, m_proxyPort, m_proxyUser,
                               m_proxyPassword, 10);
                return;
            }
            // An empty user in the lobby's ini means no credentials.
            const bool creds = !m_proxyUser.empty();
            // After a successful handshake Detach takes the socket out of m_proxy, and Attach
            // below carries on with it. Without the Detach, the m_proxy.Close in Disconnect would
            // concern the same socket.
            if (m_proxy.ConnectAndWait(host, port, m_proxyType, m_proxyHost, m_proxyPort,
                                       creds ? &m_proxyUser : nullptr, creds ? &m_proxyPassword : nullptr,
                                       10))
                fd = m_proxy.Detach();
            else
                m_proxy.Close();
        });
        if (fd < 0) {
            proxyFailed = 1;
            return false;
        }
        UiWait::RunOffUiThread([&] {
            // A proxied socket is already connected, so it is attached instead of connected, with
            // the same poster, greeting and greeting time-out as the direct route.
            ok = Attach(fd, poster, 0, kQelGreeting, kQelGreetingLength, 10000, std::string(), 0, 5);
        });
    } else {
        UiWait::RunOffUiThread([&] {
            ok = CQelSocket::Connect(host, port, 10, poster, 0, kQelGreeting, kQelGreetingLength, 10000);
        });
    }
    if (ok) {
        m_serverPort = port;
        m_serverName = serverName;
        m_serverHost = host;
    }
    return ok;
}

// The result is in seconds; Request multiplies it by 1000, so entering the game may wait 30000 ms.
// A new request code gets 10 seconds unless it is listed here.
int CGameConnection::GetRequestTimeout(int32_t code) {
    switch (code) {
    case REQ_ENTER_GAME:
    case 214000:
    case 214001:
    case 214010:
        return 30;
    case REQ_VERSION:
        return 15;
    case REQ_LEAVE_GAME:
    case REQ_GAME_IN_PROGRESS:
        return 5;
    default:
        return 10;
    }
}

// A code without a text leaves the string alone, so whatever the caller put there before the
// request survives.
void CGameConnection::GetErrorText(std::string& text, int32_t code) {
    if (const char* t = GameErrorText(code)) text = t;
}

// Off the UI thread the base class does the waiting. On it, UiWait tests the slot until a result
// is there or the time is up, and 0 means that nothing came.
int CGameConnection::WaitReply(CReplySlot& slot, int32_t id, std::chrono::steady_clock::time_point deadline,
                               MSG_RECORD& out) {
    if (!UiWait::OnUiThread()) return CQelSocket::WaitReply(slot, id, deadline, out);
    // Pushes and timers stay queued meanwhile: they are handled after the
    // request returns, in their order. A deadline of now is a take that never blocks.
    int got = 0;
    // Rounded up, so that a rest of 2.3 ms becomes 3 and the wait does not end before the
    // deadline. A deadline already past gives a negative count, which is raised to 0 below.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    UiWait::WaitUntil(
        [&] {
            got = slot.Wait(id, std::chrono::steady_clock::now(), out);
            return got != 0;
        },
        static_cast<int>(std::max<int64_t>(0, left.count())));
    return got;
}

// False on the UI thread, where WaitReply merely looks into the slot and another thread has to
// fill it. It must use the same test as WaitReply, or the two would disagree about who reads.
bool CGameConnection::ReadsOwnReply() const {
    return !UiWait::OnUiThread();
}

CGameApp* CGameConnection::GetApp() {
    return CGameApp::Get();
}

// Feeds the same tally as an answered Request: times of 40 and 100 give count 2, total 140 and
// maximum 100. A negative time would turn into a huge unsigned maximum.
void CGameConnection::AddStatsForTest(int ms) {
    m_count += 1;
    m_totalMs += ms;
    if (static_cast<unsigned>(ms) > m_maxMs) m_maxMs = static_cast<unsigned>(ms);
}

// Sends one request and, if wanted, waits for its reply. True means that a reply came, or that the
// send went out when none was wanted; whether the server agreed is for the caller to read from
// replyCode. A REPLY_SERVER_TEXT reply is the exception and gives false with the server's words in
// text. length goes in as the body size and comes back as the reply size, but keeps its value when
// the request fails.
bool CGameConnection::Request(std::string& text, int32_t code, int32_t& length, const void* data,
                              int32_t& replyCode, std::vector<uint8_t>& replyData, bool wantReply) {
    // Cleared before anything can fail, so callers may test the size of the data even after a
    // failed request.
    replyData.clear();
    if (!IsConnected()) {
        replyCode = REPLY_NOT_CONNECTED;
        text = "与服务器连接断开。";
        return false;
    }
    MSG_HEAD head{};
    head.socket = GetSocket();
    head.replyWanted = wantReply ? 1 : 0;
    MSG_RECORD request{};
    request.code = code;
    request.length = length;
    request.data = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)); // the caller keeps the body
    MSG_RECORD reply{};
    bool timedOut = false;
    bool ok = false;
    const int timeoutMs = GetRequestTimeout(code) * 1000;
    const auto start = std::chrono::steady_clock::now();
    // On the UI thread itself: the send is bounded, and the wait for the reply
    // is the one wait primitive (WaitReply). A send without reply returns at once.
    ok = SendRequest(head, request, reply, timedOut, timeoutMs, 0, 0, true, std::string(), 0);
    if (!ok) {
        FreeMessageData(&reply);
        if (timedOut && StreamBroken()) {
            // The stream broke while we waited: the connection is as good as lost
            // (its notice follows), so the request fails at once as not connected.
            replyCode = REPLY_NOT_CONNECTED;
            text = "与服务器连接断开。";
        } else if (timedOut) {
            replyCode = REPLY_TIMEOUT;
            text = "请求处理超时。";
        } else {
            // Callers that test the code rather than the result see no reply.
            replyCode = 0;
            text = "请求发送失败。";
        }
        return false;
    }
    // A send without reply ends here, before the tally, so the time statistics cover answered
    // requests alone.
    if (!wantReply) {
        FreeMessageData(&reply);
        length = 0;
        replyCode = 0;
        return true;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const unsigned ms = static_cast<unsigned>(elapsed.count());
    m_count += 1;
    m_totalMs += static_cast<int>(ms);
    if (ms > m_maxMs) m_maxMs = ms;
    replyCode = reply.code;
    // A reply without data counts as length 0, whatever its length field says.
    length = reply.data ? reply.length : 0;
    // The data is copied out before FreeMessageData releases the reply; the order must stay.
    if (reply.data && reply.length > 0) replyData.assign(reply.data, reply.data + reply.length);
    FreeMessageData(&reply);
    if (replyCode == REPLY_SERVER_TEXT) {
        // The server's own message; without a NUL only the data itself is read.
        const char* p = reinterpret_cast<const char*>(replyData.data());
        // An empty vector may give a null pointer, so strnlen is not called for it.
        text = GbkToUtf8(std::string_view(p, replyData.empty() ? 0 : strnlen(p, replyData.size())));
        replyData.clear();
        length = 0;
        return false;
    }
    // The text is filled in although the result is true: a caller that finds a code it does not
    // handle can return false with the text already in place, as EnterGame does.
    GetErrorText(text, replyCode);
    return true;
}

// Starts a body with the user, room, table and chair at 0, 4, 8 and 12; the caller's own fields
// begin at 16. The rest is zero, and so is the head when there is no app or the size is under 16.
std::vector<uint8_t> CGameConnection::HeadBody(size_t size) {
    std::vector<uint8_t> b(size, 0);
    CGameApp* app = GetApp();
    if (app && size >= 16) {
        proto::PutI32(b, 0, app->GetUserID());
        proto::PutI32(b, 4, app->GetRoomID());
        proto::PutI32(b, 8, app->GetTableNO());
        proto::PutI32(b, 12, app->GetChairNO());
    }
    return b;
}

// True says that the request was sent, not that the server accepted it. Without a text pointer the
// failure text is dropped.
bool CGameConnection::SendNoWait(int32_t code, const std::vector<uint8_t>& body, std::string* text) {
    std::string t;
    int32_t len = static_cast<int32_t>(body.size()), rc = 0;
    std::vector<uint8_t> reply;
    const bool ok = Request(text ? *text : t, code, len, body.data(), rc, reply, false);
    return ok;
}

bool CGameConnection::CheckVersion(std::string& text, int& serverMajor, int& serverMinor) {
    std::string t;
    int32_t len = 0, rc = 0;
    std::vector<uint8_t> data;
    const bool ok = Request(t, REQ_VERSION, len, nullptr, rc, data, true);
    // The reply code is not looked at; a reply too short for the version is
    // a failure like no reply.
    if (!ok || data.size() < 8) {
        text = "服务器繁忙，请稍候再试。";
        return false;
    }
    const int major = ReadI32(data.data(), 0), minor = ReadI32(data.data(), 4);
    CGameApp* app = GetApp();
    const int myMajor = app ? app->GetMajorVersion() : 4, myMinor = app ? app->GetMinorVersion() : 2;
    if (major == myMajor && minor == myMinor) return true;
    if (major > myMajor) {
        text = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
        serverMajor = major;
    } else if (major < myMajor) {
        text = "服务正在更新中，请稍候再试。";
    } else if (minor > myMinor) {
        text = "您的游戏程序需要更新。";
        serverMinor = minor;
    } else {
        text = "服务正在更新中，请稍候再试。";
    }
    return false;
}

// Leaves the block untouched when there is no app or the app has no record of the own user, which
// is how EnterGame recognises the failure.
bool CGameConnection::FillEnterUser(ENTER_GAME_USER& block) {
    CGameApp* app = GetApp();
    if (!app) return false;
    const USER_INFO* me = app->FindUser(app->GetUserID());
    if (!me) return false;
    block.userId = me->userId;
    block.flags = me->flags;
    block.gameId = app->GetGameID();
    block.roomId = app->GetRoomID();
    block.tableNo = app->GetTableNO();
    block.chair = app->GetChairNO();
    GetMachineId(block.machineId);
    block.lookOn = app->IsLookOn() ? 1 : 0;
    block.enterExtra = app->GetEnterExtra();
    block.roomParam = app->GetRoomParam();
    return true;
}

// Fills the second block of the enter request from the own user record; it is left as it came when
// that record is missing.
bool CGameConnection::FillEnterSeat(NET_USER& seat) {
    CGameApp* app = GetApp();
    if (!app) return false;
    const USER_INFO* me = app->FindUser(app->GetUserID());
    if (!me) return false;
    CGameApp::UserInfoToNet(*me, seat);
    return true;
}

// Does nothing without an app, an image or data. A reply shorter than the image replaces its
// beginning and leaves the rest as it was. The app is told after the copy, so that it finds the
// new bytes.
void CGameConnection::StoreTableData(const uint8_t* data, int32_t length) {
    CGameApp* app = GetApp();
    uint8_t* image = app ? app->GetTableInfo() : nullptr;
    if (!image || !data || length <= 0) return;
    // A reply longer than the table image is cut to it.
    memcpy(image, data, std::min<size_t>(static_cast<size_t>(length), kTableInfoSize));
    app->OnTableInfoCopied();
}

// Enters the table and hands the reply to the app. REPLY_ENTERED may bring the table image,
// REPLY_ENTERED_WITH_PLAYERS brings the players, and any other code is a refusal whose text comes
// from Request or from the case at the end.
bool CGameConnection::EnterGame(std::string& text) {
    ENTER_GAME_USER user{};
    NET_USER seat{};
    FillEnterUser(user);
    FillEnterSeat(seat);
    // The block starts zeroed, so a user id of 0 shows that FillEnterUser gave up. This test also
    // assures that the app exists, since the lines below use it without asking again.
    if (user.userId == 0) {
        text = "对象不存在。";
        return false;
    }
    CGameApp* app = GetApp();
    std::vector<uint8_t> body(sizeof user + sizeof seat);
    memcpy(body.data(), &user, sizeof user);
    memcpy(body.data() + sizeof user, &seat, sizeof seat);
    // The body always holds both blocks, but the seat block goes out only in rooms with option 6;
    // otherwise the length ends after the first.
    int32_t len =
        app->HasRoomOption6() ? static_cast<int32_t>(body.size()) : static_cast<int32_t>(sizeof user);
    int32_t rc = 0;
    std::vector<uint8_t> data;
    if (!Request(text, REQ_ENTER_GAME, len, body.data(), rc, data, true)) return false;
    if (rc == REPLY_ENTERED) {
        if (app->GetMainFrame() && app->GetMainFrame()->GetTableView())
            app->GetMainFrame()->GetTableView()->InitStartLimit();
        if (!data.empty()) {
            // A looker-on receives the table image too but is not marked as having game data. The
            // flag is set before the image is stored, so it is already right when
            // OnTableInfoCopied runs.
            app->SetHasGameData(!app->IsLookOn());
            StoreTableData(data.data(), static_cast<int32_t>(data.size()));
        } else {
            app->SetHasGameData(false);
        }
        return true;
    }
    if (rc == REPLY_ENTERED_WITH_PLAYERS) {
        app->OnTablePlayers(data.data(), static_cast<int32_t>(data.size()));
        return true;
    }
    if (rc == 210087) text = "进入游戏失败，请等待本局结果提交。";
    return false;
}

// The reply code alone decides the answer. The room type is taken from any reply with at least 4
// bytes, running game or not; a failed request leaves the data empty and so keeps the old type.
bool CGameConnection::IsGameInProgress() {
    std::string t;
    std::vector<uint8_t> body = HeadBody(32), data;
    int32_t len = 32, rc = 0;
    Request(t, REQ_GAME_IN_PROGRESS, len, body.data(), rc, data, true);
    if (data.size() >= 4 && GetApp()) GetApp()->SetRoomType(FirstInt(data));
    return rc == REPLY_GAME_RUNNING;
}

// An OK reply without data counts as a failure, and the table image keeps its former content.
bool CGameConnection::RequestTableData() {
    std::string t;
    std::vector<uint8_t> body = HeadBody(32), data;
    int32_t len = 32, rc = 0;
    if (!Request(t, REQ_SNAPSHOT, len, body.data(), rc, data, true)) return false;
    if (rc != REPLY_OK || data.empty()) return false;
    StoreTableData(data.data(), static_cast<int32_t>(data.size()));
    return true;
}

bool CGameConnection::RequestReady(std::string& text) {
    text.clear();
    return SendNoWait(REQ_READY, HeadBody(32), &text);
}

// Separates the user who leaves from the one who asks. With own id 7 and userId 9, offset 0 holds
// 9, offset 16 holds 1 and offset 28 holds 7; when both are the same, offset 16 is 0. The app must
// not be null.
static std::vector<uint8_t> LeaveBody(CGameApp* app, int userId, int chair) {
    std::vector<uint8_t> b(kLeaveGameBody, 0);
    proto::PutI32(b, 0, userId);
    proto::PutI32(b, 4, app->GetRoomID());
    proto::PutI32(b, 8, app->GetTableNO());
    proto::PutI32(b, 12, chair);
    proto::PutI32(b, 16, userId != app->GetUserID() ? 1 : 0);
    proto::PutI32(b, 20, app->GetTableNO());
    proto::PutI32(b, 24, app->GetChairNO());
    proto::PutI32(b, 28, app->GetUserID());
    PutMachineId(b, 32);
    return b;
}

// Sends the same body as LeaveGame under another code and does not wait for an answer.
bool CGameConnection::SendUserQuit(int userId, int chair) {
    CGameApp* app = GetApp();
    if (!app) return false;
    return SendNoWait(REQ_USER_QUIT, LeaveBody(app, userId, chair));
}

// True means that the server answered with one of the three codes handled here, and text then
// holds a message to show. Any other code gives false, with a text only if Request found one.
bool CGameConnection::LeaveGame(std::string& text, int userId, int chair) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app) return false;
    std::vector<uint8_t> body = LeaveBody(app, userId, chair), data;
    int32_t len = static_cast<int32_t>(body.size()), rc = 0;
    if (!Request(text, REQ_LEAVE_GAME, len, body.data(), rc, data, true)) return false;
    switch (rc) {
    case 210086:
        text = "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)";
        return true;
    case 210085:
        // The seconds to wait come in the first 4 bytes; without them the sentence cannot be built
        // and the reply is treated as a failure.
        if (data.size() < 4) {
            text = kGenericFailure;
            return false;
        }
        text = Fmt("系统已经为您分配了随机桌位，\r\n\r\n必须再等 %d 秒钟才能离开。", FirstInt(data));
        return true;
    case 210087:
        text = "离开游戏失败，请等待本局结果提交。";
        return true;
    default:
        return false;
    }
}

bool CGameConnection::SendTableChat(const std::string& chatText) {
    std::vector<uint8_t> b = HeadBody(kTableChatBody);
    PutMachineId(b, 16);
    // Counted in GBK, not in the UTF-8 bytes passed in: 31 Chinese characters would take 62 bytes,
    // so 30 of them go out.
    proto::PutGbk(b, 48, 62, Utf8ToGbk(chatText)); // at most 61 bytes, whole characters
    return SendNoWait(REQ_TABLE_CHAT, b);
}

// Uses the body layout of SendTableChat; a change to one has to be made in the other.
bool CGameConnection::SendTableChat2(const std::string& chatText) {
    std::vector<uint8_t> b = HeadBody(kTableChatBody);
    PutMachineId(b, 16);
    proto::PutGbk(b, 48, 62, Utf8ToGbk(chatText));
    return SendNoWait(REQ_TABLE_CHAT2, b);
}

// Adds the called user's id at 16 and his chair at 20, or -1 for the chair when there is no app to
// ask.
bool CGameConnection::CallUser(int userId) {
    std::vector<uint8_t> b = HeadBody(40);
    proto::PutI32(b, 16, userId);
    proto::PutI32(b, 20, GetApp() ? GetApp()->GetUserChair(userId) : -1);
    return SendNoWait(EV_USER_CALLED, b);
}

bool CGameConnection::Request201180(int value) {
    std::vector<uint8_t> b = HeadBody(36);
    proto::PutI32(b, 16, value);
    return SendNoWait(201180, b);
}

// Three replies totalling 450 ms are reported as an average of 150; average and maximum are both
// capped at 60000, and no replies give 0. The tally is reset before the send, so figures whose
// send fails are not reported again.
bool CGameConnection::ReportNetStats() {
    std::vector<uint8_t> b(16, 0);
    const unsigned avg = m_count ? std::min<unsigned>(static_cast<unsigned>(m_totalMs) / m_count, 60000u) : 0;
    const unsigned mx = std::min<unsigned>(m_maxMs, 60000u);
    proto::PutI32(b, 0, GetApp() ? GetApp()->GetUserID() : 0);
    proto::PutI32(b, 4, static_cast<int32_t>(avg));
    proto::PutI32(b, 8, static_cast<int32_t>(mx));
    m_totalMs = 0;
    m_count = 0;
    m_maxMs = 0;
    return SendNoWait(REQ_NET_STATS, b);
}

// Adds the own name in the 32 bytes from 28 and the machine id right behind it at 60. Without an
// app the name stays zero.
static std::vector<uint8_t> Body214(CGameConnection& c, CGameApp* app, std::vector<uint8_t> b) {
    (void)c;
    if (app) proto::PutGbk(b, 28, 32, Utf8ToGbk(app->GetUserName(app->GetUserID())));
    PutMachineId(b, 60);
    return b;
}

// The result is true even if the send failed, so it says nothing about delivery; Request214104
// behaves alike.
bool CGameConnection::Request214102() {
    SendNoWait(214102, Body214(*this, GetApp(), HeadBody(428)));
    return true;
}

bool CGameConnection::Request214104() {
    SendNoWait(214104, Body214(*this, GetApp(), HeadBody(428)));
    return true;
}

// Shared by StartGame and RequestSeat, which differ in their code and preconditions. Success stops
// the start limit timer of the table view, since the player has acted in time.
bool CGameConnection::StartOrSeatReply(std::string& text, int32_t code) {
    std::vector<uint8_t> body = HeadBody(32), data;
    int32_t len = 32, rc = 0;
    if (!Request(text, code, len, body.data(), rc, data, true)) return false;
    CGameApp* app = GetApp();
    if (rc == REPLY_OK) {
        if (app->GetMainFrame() && app->GetMainFrame()->GetTableView())
            app->GetMainFrame()->GetTableView()->StopStartLimitTimer();
        return true;
    }
    // For these two codes the app gets the raw reply data and deals with the details; the result
    // is still false.
    if (rc == 210090) app->OnSilverTooLittle(data.data(), static_cast<int32_t>(data.size()));
    if (rc == 210091) app->OnSilverTooMuch(data.data(), static_cast<int32_t>(data.size()));
    return false;
}

bool CGameConnection::StartGame(std::string& text) {
    text.clear();
    return StartOrSeatReply(text, 201161);
}

// Sends nothing for a looker-on or in a room lacking option 1 or 7; the result is then false with
// an empty text.
bool CGameConnection::RequestSeat(std::string& text) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || app->IsLookOn() || !app->HasRoomOption1() || !app->HasRoomOption7()) return false;
    return StartOrSeatReply(text, 201302);
}

bool CGameConnection::ChangeTable(std::string& text) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || app->IsLookOn()) return false;
    std::vector<uint8_t> body = HeadBody(32), data;
    int32_t len = 32, rc = 0;
    if (!Request(text, 201300, len, body.data(), rc, data, true)) return false;
    if (rc == REPLY_OK) return true;
    // Being too quick is told in the chat right here, and the caller gets the same line, markup
    // included, in text.
    if (rc == 210092) {
        text = " <z=kv系统通知> <c=255>您的换桌操作过于频繁，请稍等片刻!\r\n";
        CGameApp::AppendChatText(text);
    }
    return false;
}

// Unlike HeadBody this head has the game id at 4, which moves room, table and chair to 8, 12 and
// 16, with the amount at 20. The two helpers cannot be swapped. The app must not be null.
static std::vector<uint8_t> SilverHead(CGameApp* app, size_t size, int amount) {
    std::vector<uint8_t> b(size, 0);
    proto::PutI32(b, 0, app->GetUserID());
    proto::PutI32(b, 4, app->GetGameID());
    proto::PutI32(b, 8, app->GetRoomID());
    proto::PutI32(b, 12, app->GetTableNO());
    proto::PutI32(b, 16, app->GetChairNO());
    proto::PutI32(b, 20, amount);
    return b;
}

// A negative amount is refused before anything is sent, while 0 goes through to the server.
bool CGameConnection::TakeSilverReward(std::string& text, int amount) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || amount < 0) return false;
    std::vector<uint8_t> b = SilverHead(app, 192, amount), data;
    PutMachineId(b, 28);
    int32_t len = 192, rc = 0;
    if (!Request(text, 201303, len, b.data(), rc, data, true)) return false;
    if (rc == REPLY_OK) return true;
    if (rc == 10100) {
        text = "请求处理失败。";
    } else if (rc == 211425) {
        text = data.size() >= 4 ? Fmt("高于房间最高银子限制【%d两】。", FirstInt(data)) : kGenericFailure;
    } else if (rc == 60042) {
        text = Fmt("系统禁止在【%s】里存放银子。", app->GetWindowTitle().c_str());
    } else {
        // Leaves the text from Request in place for a code it does not know.
        GetAccountErrorText(text, rc);
    }
    return false;
}

// A head of its own, with user and game id alone; the machine id takes 12 to 43 and the rest stays
// zero.
static std::vector<uint8_t> SafeBoxBody(CGameApp* app) {
    std::vector<uint8_t> b(76, 0);
    proto::PutI32(b, 0, app->GetUserID());
    proto::PutI32(b, 4, app->GetGameID());
    PutMachineId(b, 12);
    return b;
}

// Not open to a looker-on. An OK reply with fewer than 32 bytes counts as a failure. out32 may be
// null and is written on success alone.
bool CGameConnection::OpenSafeBox(std::string& text, uint8_t* out32) {
    CGameApp* app = GetApp();
    if (!app || app->IsLookOn()) return false;
    text = "保险箱打开失败。";
    std::vector<uint8_t> b = SafeBoxBody(app), data;
    int32_t len = 76, rc = 0;
    if (!Request(text, 200040, len, b.data(), rc, data, true)) return false;
    if (rc == REPLY_OK && data.size() >= 32) {
        if (out32) memcpy(out32, data.data(), 32);
        return true;
    }
    GetLobbyErrorText(text, rc);
    return false;
}

// Hands the reply code back as well, so the caller can tell refusals apart; without an app
// replyCode is left as it came. The 24 bytes are copied unread, and out24 may be null.
bool CGameConnection::GetSafeBoxChallenge(std::string& text, uint8_t* out24, int32_t& replyCode) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app) return false;
    std::vector<uint8_t> b = SafeBoxBody(app), data;
    int32_t len = 76;
    replyCode = 0;
    if (!Request(text, 200043, len, b.data(), replyCode, data, true)) return false;
    if (replyCode == REPLY_OK && data.size() >= 24) {
        if (out24) memcpy(out24, data.data(), 24);
        return true;
    }
    GetLobbyErrorText(text, replyCode);
    return false;
}

// Gives 0 when the app has no record of the own user.
static int OwnSilver(CGameApp* app) {
    const USER_INFO* me = app->FindUser(app->GetUserID());
    return me ? me->silver : 0;
}

// amount goes in as the sum to move and is changed in one case, code 60092, where it returns the
// sum the server would allow. In all other cases it keeps its value.
bool CGameConnection::MoveSilverToSafeBox(std::string& text, int& amount, int32_t& replyCode) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || !app->CanUseSafeBox()) return false;
    std::vector<uint8_t> b = SilverHead(app, 112, amount), data;
    PutMachineId(b, 48);
    proto::PutI32(b, 80, OwnSilver(app));
    // The direction of the transfer: 1 into the safe box here, 2 into the game in
    // MoveSilverToGame.
    proto::PutI32(b, 84, 1);
    int32_t len = 112;
    replyCode = 0;
    if (!Request(text, 200042, len, b.data(), replyCode, data, true)) return false;
    const auto need = [&](size_t n) { return data.size() >= n; };
    switch (replyCode) {
    case REPLY_OK:
        return true;
    case 60005:
        text = "您的划帐数额超过现在拥有的金额。";
        break;
    case 60042:
        text = Fmt("系统禁止在【%s】里存放银子。", app->GetWindowTitle().c_str());
        break;
    case 60070:
        text = need(4) ? Fmt("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 局才能转出。",
                             FirstInt(data))
                       : kGenericFailure;
        break;
    case 60071:
        text = need(4) ? Fmt("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 分钟才能转出。",
                             FirstInt(data))
                       : kGenericFailure;
        break;
    case 60092:
        // The reply holds the total and the part that has to stay. With 5000 and 2000 the text
        // offers 3000 and names 2000 as the minimum, and amount becomes 3000.
        if (need(8)) {
            const int first = ReadI32(data.data(), 0), second = ReadI32(data.data(), 4);
            text = Fmt("很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出%d两。(至少保留%d两)",
                       first - second, second);
            amount = first - second;
        } else {
            text = kGenericFailure;
        }
        break;
    case 211421:
        text = "已经准备的游戏不能划帐。";
        break;
    case 211422:
        text = "正在玩的游戏不能划帐。";
        break;
    case 211424:
        text = need(4) ? Fmt("低于房间最低银子限制【%d两】。", FirstInt(data)) : kGenericFailure;
        break;
    default:
        GetLobbyErrorText(text, replyCode);
        break;
    }
    return false;
}

// The counterpart of MoveSilverToSafeBox on the same 112-byte layout, with the answer added at 24.
// It sets a text on success too.
bool CGameConnection::MoveSilverToGame(std::string& text, int amount, int answer) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || !app->CanUseSafeBox()) return false;
    std::vector<uint8_t> b = SilverHead(app, 112, amount), data;
    proto::PutI32(b, 24, answer);
    PutMachineId(b, 48);
    proto::PutI32(b, 80, OwnSilver(app));
    proto::PutI32(b, 84, 2);
    int32_t len = 112, rc = 0;
    if (!Request(text, 200041, len, b.data(), rc, data, true)) return false;
    const std::string title = app->GetWindowTitle();
    switch (rc) {
    case REPLY_OK:
        text = "银子已经成功划入您指定的游戏。";
        return true;
    case 1011:
        text = "保护密码计算结果错误。";
        break;
    case 60005:
        text = "您的保险箱里的银子不够。";
        break;
    case 60029:
        text = "由于您连续的保护密码计算结果错误,系统禁止您在这段时间内取银子。";
        break;
    case 60042:
        text = Fmt("系统禁止在【%s】里存放银子。", title.c_str());
        break;
    case 60086:
        if (data.size() >= 8) {
            const int moved = ReadI32(data.data(), 0), limit = ReadI32(data.data(), 4);
            // Widened to 64 bits before subtracting, because the difference of two server values
            // may not fit an int. A limit of 10000 with 7000 moved leaves 3000; with 10000 moved
            // it leaves 0, and the text puts the player off until tomorrow.
            const int64_t left = int64_t{limit} - moved;
            text = left < 1
                       ? Fmt("系统限定每日划入【%s】不能超过%d两，\r\n今天您已经超限，到明天才能划银。",
                             title.c_str(), limit)
                       : Fmt("系统限定每日划入【%s】不能超过%d两，\r\n今天您最多还可以划入%" PRId64 "两。",
                             title.c_str(), limit, left);
        } else {
            text = kGenericFailure;
        }
        break;
    case 60095:
        // The monthly figures are two 64-bit numbers, hence 16 bytes instead of the 8 of the daily
        // case. They are copied out with memcpy, which needs no alignment of the reply buffer.
        if (data.size() >= 16) {
            int64_t moved, limit;
            memcpy(&moved, data.data(), 8);
            memcpy(&limit, data.data() + 8, 8);
            // Wrapping arithmetic: the values come from the server.
            const int64_t left =
                static_cast<int64_t>(static_cast<uint64_t>(limit) - static_cast<uint64_t>(moved));
            text = left <= 0 ? Fmt("系统限定每月划入游戏不能超过%" PRId64
                                   "两，\r\n本月您已经超限，到下个月才能划银。",
                                   limit)
                             : Fmt("系统限定每月划入游戏总额不能超过%" PRId64
                                   "两，\r\n本月您最多还可以划入%" PRId64 "两。",
                                   limit, left);
        } else {
            text = kGenericFailure;
        }
        break;
    case 211421:
        text = "已经准备的游戏不能划帐。";
        break;
    case 211422:
        text = "正在玩的游戏不能划帐。";
        break;
    case 211425:
        text = data.size() >= 4 ? Fmt("高于房间最高银子限制【%d两】。", FirstInt(data)) : kGenericFailure;
        break;
    default:
        GetLobbyErrorText(text, rc);
        break;
    }
    return false;
}

// Replaces the text in every case, with a general failure for an unknown code, so a text left by
// Request does not survive this call.
void CGameConnection::GetLobbyErrorText(std::string& text, int32_t code) {
    switch (code) {
    case 60017:
        text = "该功能暂不支持。";
        break;
    case 60019:
        text = "非常抱歉，系统正在维护中，请稍候再操作。";
        break;
    case 60023:
        text = "与服务器连接已经断开。";
        break;
    case 60027:
        text = "请求失败，请您重新登录大厅进行身份验证。";
        break;
    case 60038:
        text = "密码位数不正确。";
        break;
    case 60039:
        text = "请先登录游戏大厅。";
        break;
    case 60040:
        text = "对不起，此房间已关闭，请到别的房间。";
        break;
    case 60050:
        text = "该房间暂时关闭，请换一个房间。";
        break;
    case 60078:
        text = "房间未开放。";
        break;
    case 60087:
        text = "服务器繁忙！";
        break;
    case 60101:
        text = "帐户已被禁用，请与管理员联系。";
        break;
    default:
        text = "操作失败！";
        break;
    }
}

// Unlike GetLobbyErrorText, an unknown code leaves the text alone.
void CGameConnection::GetAccountErrorText(std::string& text, int32_t code) {
    switch (code) {
    case 1000:
        text = "对象不存在。";
        break;
    case 1001:
        text = "对象已存在。";
        break;
    case 1010:
        text = "请求处理失败。";
        break;
    case 1011:
        text = "无效的参数。";
        break;
    case 1020:
        text = "密码错误。";
        break;
    case 10000:
        text = "不支持的请求。";
        break;
    case 60021:
        text = "密码太简单，容易被盗号，请换一个密码。";
        break;
    case 60035:
        text = "没有许可！";
        break;
    case 60043:
        text = "用户名位数不正确。";
        break;
    case 60060:
        text = "身份证号码无效，请准确输入您本人的身份证号码。";
        break;
    case 60061:
        text = "真实姓名无效，请准确输入您本人的真实姓名。";
        break;
    // The lobby's codes are listed one by one, because passing on all others would overwrite the
    // text with the lobby's general failure. A code added there has to be added here as well to be
    // recognised.
    case 60017:
    case 60019:
    case 60023:
    case 60027:
    case 60038:
    case 60039:
    case 60040:
    case 60050:
    case 60078:
    case 60087:
    case 60101:
        GetLobbyErrorText(text, code);
        break;
    default:
        break;
    }
}

// The value goes at 20, not at 52 as in the requests that take the allowance. The reply must bring
// at least 124 bytes; out124 may be null.
bool CGameConnection::GetAllowanceConfig(std::string& text, int value, uint8_t* out124) {
    text.clear();
    if (!GetApp()) return false;
    std::vector<uint8_t> b = HeadBody(320), data;
    proto::PutI32(b, 20, value);
    int32_t len = 320, rc = 0;
    if (!Request(text, 214010, len, b.data(), rc, data, true)) return false;
    if (rc != REPLY_OK || data.size() < 124) return false;
    if (out124) memcpy(out124, data.data(), 124);
    return true;
}

// Calls Request through a member pointer formed in the calling methods, so this free function
// needs no access to the name itself. result is written only when an OK reply brings at least 4
// bytes.
static bool Allowance(CGameConnection& c, CGameApp* app, std::vector<uint8_t> b, int32_t code,
                      std::string& text, int& result,
                      bool (CGameConnection::*request)(std::string&, int32_t, int32_t&, const void*, int32_t&,
                                                       std::vector<uint8_t>&, bool)) {
    (void)app;
    int32_t len = static_cast<int32_t>(b.size()), rc = 0;
    std::vector<uint8_t> data;
    if (!(c.*request)(text, code, len, b.data(), rc, data, true)) return false;
    if (rc != REPLY_OK || data.size() < 4) return false;
    result = FirstInt(data);
    return true;
}

// A looker-on or a flag other than 0 and 1 is refused before sending, and result then keeps its
// old value; past that check it is 0 until the server grants something. The name takes 16 to 51,
// so the value follows at 52.
bool CGameConnection::TakeAllowance(std::string& text, int value, int flag, int& result) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || app->IsLookOn() || (flag != 0 && flag != 1)) return false;
    result = 0;
    std::vector<uint8_t> b = HeadBody(104);
    proto::PutGbk(b, 16, 36, Utf8ToGbk(app->GetUserName(app->GetUserID())));
    proto::PutI32(b, 52, value);
    proto::PutI32(b, 56, flag);
    return Allowance(*this, app, b, 214000, text, result, &CGameConnection::Request);
}

// Has the same checks and fields as TakeAllowance, with a longer body that carries the machine id
// at 72 under code 214001.
bool CGameConnection::TakeAllowance2(std::string& text, int value, int flag, int& result) {
    text.clear();
    CGameApp* app = GetApp();
    if (!app || app->IsLookOn() || (flag != 0 && flag != 1)) return false;
    result = 0;
    std::vector<uint8_t> b = HeadBody(136);
    proto::PutGbk(b, 16, 36, Utf8ToGbk(app->GetUserName(app->GetUserID())));
    proto::PutI32(b, 52, value);
    proto::PutI32(b, 56, flag);
    PutMachineId(b, 72);
    return Allowance(*this, app, b, 214001, text, result, &CGameConnection::Request);
}

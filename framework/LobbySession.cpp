/*
 * Turns the lobby's bar-separated command line into session state and seat data in the roster,
 * then talks to the lobby window over a link. Parse must succeed before anything can be sent,
 * since it creates that link; without one the senders do nothing or report failure. Outgoing
 * records are filled from the roster at the moment of sending, so they carry the current seat.
 * Sign requests cross threads: RequestSign waits while OnSignReply fills in the pending request
 * under m_signLock. Relaunching writes the same state back out in the field order Parse reads.
 */
#include "framework/LobbySession.h"

#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/GameSettings.h"
#include "framework/UrlPolicy.h"
#include "platform/LobbyLink.h"
#include "platform/Process.h"
#include "platform/UiWait.h"
#include "support/Fmt.h"
#include "support/PacketCodec.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <cstdlib>
#include <cstring>

namespace {

// Decimal conversion as the lobby writes numbers; text that is not a number is 0.
int64_t ParseNumber(const char* s) {
    if (!s) return 0;
    char* end = nullptr;
    const long long v = strtoll(s, &end, 10);
    // strtoll leaves end at s when it finds no digits, so "abc" gives 0, while "12abc" still gives
    // 12.
    return end == s ? 0 : v;
}

} // namespace

CLobbySession::CLobbySession(CTableRoster& roster, int defaultPort)
    : m_roster(roster), m_defaultPort(defaultPort), m_serverPort(defaultPort), m_selfExe(GetSelfExePath()) {}

CLobbySession::~CLobbySession() {
    FreeSignRequests();
    m_link.reset();
}

// ---------------------------------------------------------------- the command line

bool CLobbySession::Parse(const std::string& commandLine) {
    std::string line = commandLine;
    if (!line.empty() && line[0] == '"') {
        line.erase(0, 1);
        if (!line.empty()) line.pop_back();
    }
    // SplitBar takes a writable, null-terminated buffer, so the line is copied first.
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    char* fields[30] = {};
    char* rest = nullptr;
    const int n = SplitBar(buf.data(), fields, 30, &rest);
    auto num = [&](int i) { return static_cast<int32_t>(ParseNumber(fields[i])); };
    // A chair outside 0..7 would be used as a seat index: refused like a bad line.
    const int32_t chair = n >= 9 ? num(7) : -1;
    // Checked before any member or roster value is set, so a refused line leaves the earlier state
    // whole.
    if (n < 9 || chair < 0 || chair >= kMaxChairs) {
        if (n >= 9) LogPrintf("command line names chair %d: refused", chair);
        return false;
    }
    m_gameId = num(0);
    m_serverHost = std::string(fields[1]).substr(0, 31);
    m_roomId = num(2);
    // Goes through uint32_t, not num(), so a handle above 2147483647 keeps its value;
    // BuildRelaunchArgs prints it with %u to match.
    m_hallWnd = static_cast<HWND>(static_cast<uint32_t>(ParseNumber(fields[3])));
    m_field4 = num(4);
    m_roster.SetPosition(num(5), num(6), chair, num(8));
    // From here on the fields are optional: a shorter line leaves the members and roster values it
    // doesn't reach as they were.
    if (n > 9) m_relaunched = num(9);
    if (n > 10) m_title = std::string(Utf8Cut(fields[10], 127));
    if (n > 11) {
        const int port = num(11);
        // A port of 0 or 70000 falls back to the default port.
        m_serverPort = port > 0 && port <= 65535 ? port : m_defaultPort;
    }
    if (n > 12) m_roster.SetRoomType(num(12));
    if (n > 13) m_roster.SetRoomOption(num(13));
    if (n > 14) m_roster.SetRoomField14(num(14));
    m_link = std::make_unique<CLobbyLink>(m_hallWnd);
    return true;
}

// ---------------------------------------------------------------- the link

void CLobbySession::CloseLink() {
    m_link.reset();
}

bool CLobbySession::IsHallWindow() {
    return m_link && m_link->IsWindow();
}

bool CLobbySession::PostToHall(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_link && m_link->Post(msg, wParam, lParam);
}

LRESULT CLobbySession::AnnounceWindow(HWND mainWindow) {
    // A result of 0 can therefore also mean that there is no hall window.
    if (!IsHallWindow()) return 0;
    LRESULT result = 0;
    m_link->Send(WM_HALL_GAMEWND, mainWindow, m_roster.TableNo(), 5000, &result);
    return result;
}

void CLobbySession::SendLobbyEvent(HWND sender) {
    if (m_relaunch) return;
    LOBBY_EVENT ev{};
    ev.sender = static_cast<int32_t>(sender);
    ev.userId = m_roster.UserId();
    ev.tableNo = m_roster.TableNo();
    ev.chair = m_roster.Chair();
    ev.serverMajor = m_serverMajor;
    ev.lookOn = m_roster.LookOnFlag();
    ev.dropped = m_dropped ? 1 : 0;
    ev.gameId = m_gameId;
    ev.serverMinor = m_serverMinor;
    ev.roomId = m_roomId;
    if (!IsHallWindow()) return;
    LRESULT r = 0;
    m_link->SendCopyData(sender, m_dropped ? COPYDATA_LOBBY_EVENT_DROPPED : COPYDATA_LOBBY_EVENT, &ev,
                         sizeof ev, 5000, &r);
}

bool CLobbySession::SwitchRoom(int roomId, bool& accepted) {
    accepted = false;
    // The room looked up is the one we are in, not the target; roomId goes to the lobby unchecked.
    if (!m_roster.ListsRoom(m_roomId)) return false;
    ROOM_SWITCH rs{};
    rs.listMode = m_roster.RoomListMode();
    rs.userId = m_roster.UserId();
    rs.gameId = m_gameId;
    rs.roomId = m_roomId;
    rs.tableNo = m_roster.TableNo();
    rs.chair = m_roster.Chair();
    rs.targetRoom = roomId;
    std::vector<uint8_t> sealed;
    // The return value says only that the list names our room, so a failed encipherment is still
    // true, with accepted left false.
    if (!EncipherCopyData(sizeof rs, reinterpret_cast<const uint8_t*>(&rs), sealed)) return true;
    if (IsHallWindow()) {
        LRESULT r = 0;
        // The fixed 160 must equal the enciphered size of ROOM_SWITCH, that is, a record of 145 to
        // 160 bytes. Change it along with the record.
        accepted = m_link->SendCopyData(0, COPYDATA_ROOM_SWITCH, sealed.data(), 160, 5000, &r) && r != 0;
    }
    return true; // also when nothing could be sent, as the lobby expects
}

bool CLobbySession::EncipherCopyData(uint32_t length, const uint8_t* in, std::vector<uint8_t>& out) {
    uint32_t outLen = 0;
    const auto& key = GetGameSettings().lobbyKey;
    const int32_t flags = QEL_TRANSFORM_AES | QEL_TRANSFORM_ENCODE;
    // The first pass has no output buffer and only yields the size needed; the second one writes.
    if (!CPacketCipher::Transform(key.data(), 128, in, length, nullptr, &outLen, flags)) return false;
    out.assign(outLen, 0);
    if (!CPacketCipher::Transform(key.data(), 128, in, length, out.data(), &outLen, flags)) return false;
    // Cut to the whole blocks that cover the input: 150 bytes give 160, and 160 stay 160.
    out.resize((length + 15) / 16 * 16);
    return true;
}

bool CLobbySession::DecipherCopyData(uint32_t length, std::vector<uint8_t>& out, const uint8_t* in) {
    // Deciphered into whole blocks; the caller reads only length bytes.
    const uint32_t rounded = (length + 15) / 16 * 16;
    // The input is padded with zeros to a full block, so a length that is no multiple of 16 never
    // reads past in.
    std::vector<uint8_t> padded(rounded, 0);
    if (in && length) memcpy(padded.data(), in, length);
    uint32_t outLen = 0;
    const auto& key = GetGameSettings().lobbyKey;
    const int32_t flags = QEL_TRANSFORM_AES | QEL_TRANSFORM_DECODE;
    out.assign(rounded + 16, 0);
    // With a length of 0 the cipher is not called, and the result is an empty out and true.
    if (rounded &&
        !CPacketCipher::Transform(key.data(), 128, padded.data(), rounded, out.data(), &outLen, flags))
        return false;
    out.resize(rounded);
    return true;
}

// ---------------------------------------------------------------- sign requests

std::string CLobbySession::RequestSign(HWND replyPort) {
    if (!IsHallWindow()) return {};
    SignRequest* req;
    {
        std::lock_guard<std::mutex> g(m_signLock);
        auto r = std::make_unique<SignRequest>();
        r->userId = m_roster.UserId();
        // A 32-bit token stands for the request; it is compared, never used as
        // an address.
        if (++m_nextToken == 0) ++m_nextToken;
        r->token = m_nextToken;
        // The pointer outlives the lock: the list owns the request through a unique_ptr, so
        // growing the list doesn't move it. It is valid until FreeSignRequests clears the list.
        req = r.get();
        m_signRequests.push_back(std::move(r));
        m_pendingSign = req;
    }
    // Posted after the request is pending, as a reply that finds none pending is dropped. The lock
    // is already released, because OnSignReply and the wait below both take it.
    PostToHall(WM_HALL_SIGN, replyPort, static_cast<LPARAM>(req->token));
    UiWait::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> g(m_signLock);
            return req->signalled;
        },
        6000);
    std::lock_guard<std::mutex> g(m_signLock);
    // A reply that comes after the timeout now finds nothing pending and is ignored.
    m_pendingSign = nullptr;
    return req->signalled ? GbkToUtf8(req->answer) : std::string();
}

std::string CLobbySession::MakeSignedUrl(const std::string& url, int sign, HWND replyPort) {
    const std::vector<std::string> hosts =
        PlatformHosts(GetGameSettings().webBase, m_roster.NotifyHost(), m_roster.Portal());
    if (sign == 0 || !IsPlatformAddress(url, hosts)) return url;
    return SignedWebAddress(url, sign, hosts, m_roster.UserId(), [&] { return RequestSign(replyPort); });
}

void CLobbySession::OnSignReply(const uint8_t* data, uint32_t length) {
    // Tested before deciphering, because the user, token and text are read at fixed offsets below.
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
            // Reads at most 255 bytes, so text without a terminator still ends.
            m_pendingSign->answer.assign(text, strnlen(text, 255));
        }
        // Set even when the user differs: the waiter then returns at once with an empty answer
        // instead of sitting out the 6 s.
        m_pendingSign->signalled = true;
    }
    // Called once the lock is released, so the woken waiter can take it to look at signalled.
    UiWait::Wake();
}

void CLobbySession::FreeSignRequests() {
    std::lock_guard<std::mutex> g(m_signLock);
    m_pendingSign = nullptr;
    m_signRequests.clear();
}

// ---------------------------------------------------------------- starting again

std::vector<std::string> CLobbySession::BuildRelaunchArgs() const {
    const ROOM_INFO& room = m_roster.Room();
    // The order must stay that of Parse, which strips the quotes again. The constants 0 and 1 are
    // the looking-on and relaunched fields, so the new process starts as a player whatever the
    // roster says.
    const std::string line =
        Fmt("\"%d|%s|%d|%u|%d|%d|%d|%d|%d|%d|%s|%d|%d|%d|%d\"", m_gameId, m_serverHost.c_str(), m_roomId,
            m_hallWnd, m_field4, m_roster.UserId(), m_roster.TableNo(), m_roster.Chair(), 0, 1,
            m_title.c_str(), m_serverPort, room.roomType, room.roomOption, room.field14);
    return {m_selfExe, line};
}

bool CLobbySession::Relaunch() {
    m_relaunched = 1;
    m_roster.SetLookOn(0);
    return StartProgram(BuildRelaunchArgs());
}

bool CLobbySession::RelaunchWithArgs(const std::string& args) {
    // Sets the same state as Relaunch, but args goes out as given, as one single argument.
    m_relaunched = 1;
    m_roster.SetLookOn(0);
    return StartProgram({m_selfExe, args});
}

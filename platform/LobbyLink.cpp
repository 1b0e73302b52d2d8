/*
 * Carries window messages between this process and the lobby as length-checked packets over a
 * local socket. Outgoing posts and sends connect on first use and go through a channel whose
 * reader thread hands incoming packets back to the link. A reply is matched by sequence number to
 * the waiting send, while a record from the lobby goes to the target window's thread and its
 * result is written back. Sends for UI-thread windows pass through a queue that either a posted
 * event or a waiting send of ours can drain. Once the connection fails or closes, the link stays
 * dead.
 */
#include "platform/LobbyLink.h"

#include "platform/Paths.h"
#include "platform/UiWait.h"
#include "support/QelLog.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Lowest byte first whatever the machine's own order: 36 becomes the bytes 24 00 00 00 in hex.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The one client link of the process, for the UI thread's queued-send events.
std::recursive_mutex g_linkLock; // a handler may send to the lobby again
// The latest link constructed. Callbacks read it under g_linkLock instead of holding a pointer of
// their own, so one that runs after the link is gone finds null.
CLobbyLink* g_link = nullptr;

// The wire has 32 bits per value, so a wider one such as 0x100000000 is refused rather than cut to
// 0.
bool FitsU32(WPARAM w) {
    return w <= 0xFFFFFFFFu;
}
bool FitsI32(LPARAM l) {
    return l >= INT32_MIN && l <= INT32_MAX;
}

} // namespace

// Nine fields of four bytes make up the 36 of LINK_HEADER_SIZE. Their order must match the offsets
// in DecodeLinkPacket.
std::vector<uint8_t> EncodeLinkPacket(const LinkPacket& p) {
    std::vector<uint8_t> out;
    out.reserve(LINK_HEADER_SIZE + p.data.size());
    PutU32(out, p.version);
    PutU32(out, p.type);
    PutU32(out, p.seq);
    PutU32(out, p.target);
    PutU32(out, p.msg);
    PutU32(out, p.wParam);
    PutU32(out, static_cast<uint32_t>(p.lParam));
    PutU32(out, p.dwData);
    PutU32(out, static_cast<uint32_t>(p.data.size()));
    out.insert(out.end(), p.data.begin(), p.data.end());
    return out;
}

// Fields are written to out before they are checked, so its content means nothing when the result
// is false.
bool DecodeLinkPacket(const uint8_t* b, size_t length, LinkPacket& out) {
    if (!b || length < LINK_HEADER_SIZE) return false;
    out.version = GetU32(b);
    out.type = GetU32(b + 4);
    out.seq = GetU32(b + 8);
    out.target = GetU32(b + 12);
    out.msg = GetU32(b + 16);
    out.wParam = GetU32(b + 20);
    out.lParam = static_cast<int32_t>(GetU32(b + 24));
    out.dwData = GetU32(b + 28);
    const uint32_t cb = GetU32(b + 32);
    if (out.version != LINK_VERSION || out.type < LINK_POST || out.type > LINK_REPLY) return false;
    // The subtraction cannot wrap, since shorter input was refused above. A packet of 40 bytes
    // must state a payload of exactly 4.
    if (cb > LINK_MAX_PAYLOAD || cb != length - LINK_HEADER_SIZE) return false;
    out.data.assign(b + LINK_HEADER_SIZE, b + length);
    return true;
}

std::string GetLinkFolder() {
    std::string folder;
    if (const char* env = getenv("VUSK_LINK_DIR"); env && *env) {
        // A relative XDG_RUNTIME_DIR is skipped, as it would name a different folder for each
        // working directory.
        folder = env;
    } else if (const char* xdg = getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        folder = std::string(xdg) + "/ravozizo";
    } else {
        folder = "/tmp/ravozizo-" + std::to_string(geteuid());
    }
    // Trailing slashes go so that the one added at the end is the only one: /a/b// gives /a/b/.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // A folder that exists already is fine here, because the ownership check below judges it. Only
    // the last path component is created, so a missing parent gives an empty result.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!IsOursAlone(folder, true, 077, false)) {
        LogPrintf("link folder %s is not ours alone", folder.c_str());
        return {};
    }
    return folder + "/";
}

std::string GetLinkEndpointPath(uint32_t handle) {
    const std::string folder = GetLinkFolder();
    if (folder.empty()) return {};
    return folder + "hwnd-" + std::to_string(handle);
}

// The kernel supplies these credentials, so the answer does not rest on anything the peer sends.
bool PeerIsSameUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == geteuid();
}

static bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused too, which leaves at least one zero byte
    // from the memset as its terminator.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

int ConnectLinkEndpoint(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Non-blocking: a lobby that does not accept, its queue full, would block
    // a plain connect for good. A full queue is retried for about a second.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rc = -1;
    for (int tries = 0; tries < 50; ++tries) {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc == 0 || (errno != EAGAIN && errno != EINTR)) break;
        poll(nullptr, 0, 20);
    }
    if (rc != 0) {
        // close may change errno, and the caller is promised the reason connect failed.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Non-blocking mode was needed for connect alone. Later writes and reads ask for it per call
    // with MSG_DONTWAIT.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!PeerIsSameUser(fd)) {
        LogPrintf("lobby link peer refused: another user");
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int ListenLinkEndpoint(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // bind fails on a path that exists, even when no process listens there any more, so the old
    // name is removed first.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---- CLinkChannel

CLinkChannel::CLinkChannel(int fd, PacketHandler onPacket, std::function<void()> onClosed)
    : m_fd(fd), m_onPacket(std::move(onPacket)), m_onClosed(std::move(onClosed)) {
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    // Started last, when the handlers and the wake pipe are set, because the reader uses them at
    // once.
    m_reader = std::thread([this] { ReadLoop(); });
}

CLinkChannel::~CLinkChannel() {
    Close();
}

bool CLinkChannel::Write(const LinkPacket& p) {
    if (!m_open.load() || p.data.size() > LINK_MAX_PAYLOAD) return false;
    const std::vector<uint8_t> bytes = EncodeLinkPacket(p);
    // A SEQPACKET send goes out whole or not at all, so a full buffer gives false without leaving
    // half a packet. MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
    const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(bytes.size());
}

// The order matters: the flag and the wake byte end the reader's loop, the join waits for it, and
// only then are the descriptors it polls closed. A second call finds them at -1 and does nothing
// more.
void CLinkChannel::Close() {
    m_open.store(false);
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1);
    }
    if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id()) m_reader.join();
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
    for (int& w : m_wake) {
        if (w >= 0) close(w);
        w = -1;
    }
}

void CLinkChannel::ReadLoop() {
    std::vector<uint8_t> buf(LINK_HEADER_SIZE + LINK_MAX_PAYLOAD);
    bool peerGone = false;
    while (m_open.load()) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The wake pipe ends the wait at once. Without a pipe only the socket is polled, and the
        // 500 ms limit bounds how long a close goes unnoticed.
        const int r = poll(fds, m_wake[0] >= 0 ? 2 : 1, 500);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            peerGone = true;
            break;
        }
        if (r > 0 && (fds[1].revents & POLLIN)) break;
        if (r == 0) continue;
        // Input is looked at before a hang-up, so packets the peer sent just before closing are
        // still delivered.
        if (fds[0].revents & POLLIN) {
            // MSG_TRUNC makes recv return the packet's real length even when it did not fit, which
            // is how the size test below detects an oversized one.
            const ssize_t n = recv(m_fd, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
            if (n == 0) {
                peerGone = true;
                break;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                peerGone = true;
                break;
            }
            LinkPacket p;
            if (static_cast<size_t>(n) > buf.size() ||
                !DecodeLinkPacket(buf.data(), static_cast<size_t>(n), p)) {
                LogPrintf("lobby link: malformed packet of %zd bytes dropped", n);
                continue;
            }
            if (m_onPacket) m_onPacket(std::move(p));
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            peerGone = true;
            break;
        }
    }
    m_open.store(false);
    // Runs when the peer went away or the socket failed, not when our own Close ended the loop.
    if (peerGone && m_onClosed) m_onClosed();
}

// ---- CLobbyLink

namespace {
// Keyed by sequence number. An entry without a value is a send still waiting; no entry means that
// nobody waits.
struct Waiting {
    std::map<uint32_t, std::optional<LRESULT>> replies;
};
std::mutex g_waitLock;
Waiting g_waiting;
} // namespace

CLobbyLink::CLobbyLink(HWND hall) : m_hall(hall) {
    std::lock_guard<std::recursive_mutex> guard(g_linkLock);
    g_link = this;
    // The answerer captures nothing and looks the link up under the lock on each call, so it
    // cannot reach a destroyed one.
    UiWait::SetLobbyAnswerer([] {
        std::lock_guard<std::recursive_mutex> g(g_linkLock);
        if (g_link) g_link->DrainUiSends();
    });
}

CLobbyLink::~CLobbyLink() {
    Close();
    std::lock_guard<std::recursive_mutex> guard(g_linkLock);
    // A newer link may have taken the place by now; its registration must stay.
    if (g_link == this) {
        g_link = nullptr;
        UiWait::SetLobbyAnswerer(nullptr);
    }
}

void CLobbyLink::Close() {
    std::shared_ptr<CLinkChannel> channel;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = std::move(m_channel);
        m_dead.store(true);
    }
    // Outside m_lock, because closing joins the reader, and the reader may be in OnPacket waiting
    // for that same lock.
    if (channel) channel->Close();
    UiWait::Wake();
}

// The first call may take about a second while the lobby's queue is full, and holds m_lock
// meanwhile. One failure sets m_dead, so later calls return false without trying again.
bool CLobbyLink::EnsureConnected() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_dead.load()) return false;
    if (m_channel) return m_channel->IsOpen();
    const std::string path = GetLinkEndpointPath(m_hall);
    const int fd = path.empty() ? -1 : ConnectLinkEndpoint(path);
    if (fd < 0) {
        m_dead.store(true);
        return false;
    }
    // The reader may deliver a packet before this assignment is done. OnPacket then waits for
    // m_lock, held here, and so finds m_channel set.
    m_channel = std::make_shared<CLinkChannel>(
        fd, [this](LinkPacket&& p) { OnPacket(std::move(p)); }, [this] { OnClosed(); });
    return true;
}

bool CLobbyLink::IsWindow() {
    return EnsureConnected();
}

void CLobbyLink::OnClosed() {
    m_dead.store(true);
    UiWait::Wake();
}

namespace {
// A count rather than a flag, since a handler may wait and deliver another record: the inner one
// returns from 2 to 1, and the outer still counts as a lobby record.
thread_local int t_lobbyRecordDepth = 0;
}

bool CLobbyLink::DeliveringLobbyRecord() {
    return t_lobbyRecordDepth > 0;
}

void CLobbyLink::Deliver(const MsgHandler& handler, const LinkPacket& p, LRESULT* result) {
    LRESULT r = 0;
    if (handler) {
        if (p.msg == WM_COPYDATA) {
            COPYDATASTRUCT cds;
            cds.dwData = p.dwData;
            cds.cbData = static_cast<uint32_t>(p.data.size());
            // Points into the packet, so the handler must copy what it wants to keep after it
            // returns.
            cds.lpData = p.data.empty() ? nullptr : p.data.data();
            ++t_lobbyRecordDepth;
            r = handler(WM_COPYDATA, p.wParam, reinterpret_cast<LPARAM>(&cds));
            --t_lobbyRecordDepth;
        } else {
            r = handler(p.msg, p.wParam, p.lParam);
        }
    }
    if (result) *result = r;
}

// Runs on the reader thread, so it does not call window handlers itself: it stores a reply or
// passes the packet on to the target's thread.
void CLobbyLink::OnPacket(LinkPacket&& p) {
    if (p.type == LINK_REPLY) {
        {
            std::lock_guard<std::mutex> guard(g_waitLock);
            auto it = g_waiting.replies.find(p.seq);
            // The first reply stands; a repeated one with the same number changes nothing.
            if (it != g_waiting.replies.end() && !it->second) it->second = p.lParam;
        }
        UiWait::Wake(); // a late reply finds no waiter and is dropped
        return;
    }
    std::shared_ptr<CLinkChannel> channel;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = m_channel;
    }
    // Holds its own reference to the channel, so an event that runs after the link has closed can
    // still call Write, which then returns false.
    auto reply = [channel](uint32_t seq, LRESULT r) {
        if (!channel) return;
        LinkPacket out;
        out.type = LINK_REPLY;
        out.seq = seq;
        out.lParam = static_cast<int32_t>(r);
        channel->Write(out);
    };
    // The lobby's side of the contract is WM_COPYDATA records only. Our other
    // messages carry pointers in wParam or lParam; one of them from the link
    // would have us free or read an address the lobby chose.
    if (p.msg != WM_COPYDATA) {
        LogPrintf("lobby link: message 0x%x refused", p.msg);
        // Refused sends are answered with 0 too, so the sender does not wait out its time limit.
        if (p.type == LINK_SEND) reply(p.seq, 0);
        return;
    }
    QThread* thread = PortThread(p.target);
    QCoreApplication* app = QCoreApplication::instance();
    if (!thread) {
        if (p.type == LINK_SEND) reply(p.seq, 0);
        return;
    }
    if (p.type == LINK_SEND && app && thread == app->thread()) {
        // A send to a UI window: queued so that a timed send of ours can answer
        // it while it waits; the posted event answers it otherwise.
        const uint32_t target = p.target;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Queued before the event is posted, so the event finds it. A waiting send may drain
            // it earlier, ahead of posts still in Qt's queue; the event then finds nothing to do.
            m_uiSends.push_back(std::move(p));
        }
        auto* ev = new CMsgEvent(0, 0, 0);
        ev->deliver = [](const MsgHandler&) {
            std::lock_guard<std::recursive_mutex> g(g_linkLock);
            if (g_link) g_link->DrainUiSends();
        };
        PostMsgEvent(target, ev);
        UiWait::Wake();
        return;
    }
    // Read now, because p is moved from before the event is posted.
    const uint32_t target = p.target;
    auto* ev = new CMsgEvent(p.msg, p.wParam, p.lParam);
    auto shared = std::make_shared<LinkPacket>(std::move(p));
    ev->deliver = [shared, reply](const MsgHandler& handler) {
        LRESULT r = 0;
        Deliver(handler, *shared, &r);
        if (shared->type == LINK_SEND) reply(shared->seq, r);
    };
    // The window may have gone since PortThread found it. PostMsgEvent has then freed the event,
    // and the sender still gets its 0.
    if (!PostMsgEvent(target, ev) && shared->type == LINK_SEND) reply(shared->seq, 0);
}

void CLobbyLink::DrainUiSends() {
    for (;;) {
        LinkPacket p;
        std::shared_ptr<CLinkChannel> channel;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_uiSends.empty()) return;
            // Taken off the queue before the handler runs, and m_lock is released. The handler may
            // send to the lobby and drain again from inside, without a deadlock or a second
            // delivery.
            p = std::move(m_uiSends.front());
            m_uiSends.pop_front();
            channel = m_channel;
        }
        LRESULT r = 0;
        CMsgPort* port = FindPort(p.target);
        // The window is looked up afresh, as it may have gone while the send was queued; the reply
        // is then 0.
        if (port && port->thread() == QThread::currentThread())
            Deliver([port](uint32_t m, WPARAM w, LPARAM l) { return port->Call(m, w, l); }, p, &r);
        if (channel) {
            LinkPacket out;
            out.type = LINK_REPLY;
            out.seq = p.seq;
            out.lParam = static_cast<int32_t>(r);
            channel->Write(out);
        }
    }
}

bool CLobbyLink::Post(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // The values are checked before connecting, so one that does not fit never marks the link
    // dead. True means the packet was handed to the socket, not that the lobby handled it.
    if (!FitsU32(wParam) || !FitsI32(lParam) || !EnsureConnected()) return false;
    LinkPacket p;
    p.type = LINK_POST;
    p.seq = ++m_seq;
    p.target = m_hall;
    p.msg = msg;
    p.wParam = static_cast<uint32_t>(wParam);
    p.lParam = static_cast<int32_t>(lParam);
    std::shared_ptr<CLinkChannel> channel;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = m_channel;
    }
    return channel && channel->Write(p);
}

// Returns 1 when a reply came, even one whose result is 0, so callers can tell that from a
// failure.
LRESULT CLobbyLink::SendPacket(LinkPacket& p, int timeoutMs, LRESULT* result) {
    if (!EnsureConnected()) return 0;
    std::shared_ptr<CLinkChannel> channel;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = m_channel;
    }
    if (!channel) return 0;
    p.type = LINK_SEND;
    p.seq = ++m_seq;
    p.target = m_hall;
    {
        std::lock_guard<std::mutex> guard(g_waitLock);
        // Registered before the write, because the reader thread may receive the reply before
        // Write returns.
        g_waiting.replies[p.seq] = std::nullopt;
    }
    std::optional<LRESULT> got;
    if (channel->Write(p)) {
        UiWait::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(g_waitLock);
                got = g_waiting.replies[p.seq];
                // A dead link ends the wait early, and a reply stored before the link died still
                // counts.
                return got.has_value() || m_dead.load();
            },
            timeoutMs, true);
    }
    {
        std::lock_guard<std::mutex> guard(g_waitLock);
        // Erased on every outcome after registration, so a reply that comes later finds no entry.
        g_waiting.replies.erase(p.seq);
    }
    if (!got) return 0;
    if (result) *result = *got;
    return 1;
}

LRESULT CLobbyLink::Send(uint32_t msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result) {
    if (!FitsU32(wParam) || !FitsI32(lParam)) return 0;
    LinkPacket p;
    p.msg = msg;
    p.wParam = static_cast<uint32_t>(wParam);
    p.lParam = static_cast<int32_t>(lParam);
    return SendPacket(p, timeoutMs, result);
}

LRESULT CLobbyLink::SendCopyData(HWND sender, uint32_t kind, const void* data, uint32_t length, int timeoutMs,
                                 LRESULT* result) {
    // Exactly 65536 bytes still pass; one more is refused before anything is sent.
    if (length > LINK_MAX_PAYLOAD) return 0;
    LinkPacket p;
    p.msg = WM_COPYDATA;
    p.wParam = sender;
    p.dwData = kind;
    if (data && length)
        p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return SendPacket(p, timeoutMs, result);
}

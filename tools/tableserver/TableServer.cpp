#include "tools/tableserver/TableServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/QelLog.h"

namespace {

// Most messages one connection may send within a second before it counts as a flood.
constexpr int kFloodMessages = 10000;
// Frames that fail their checks before the connection counts as garbage.
constexpr int kMaxBadFrames = 4;
constexpr size_t kReadChunk = 64 * 1024;

} // namespace

struct CTableServer::Session {
    Session(int id_, int fd_, const TableSettings& s)
        : id(id_), fd(fd_), stream(s.packetKey.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, true) {
        sendCodec.Init(s.packetKey.data(), 128, QEL_TRANSFORM_AES, 0);
    }
    int id;
    int fd;
    CServerStream stream;
    CPacketCodec sendCodec;
    int32_t serial = 0;
    int32_t messageIds = 0;
    std::vector<uint8_t> out;
    size_t outPos = 0;
    int64_t lastBytes = 0; // real ms of the last bytes received
    int64_t floodStart = 0;
    int floodCount = 0;
    int table = -1; // index, once entered
    TableSession ts;
    bool dropping = false;
    bool written = false; // in m_written: bytes of this pass wait for its end
};

namespace {
int64_t SteadyNs() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}
} // namespace

CTableServer::CTableServer(const TableSettings& settings) : m_settings(settings) {
    m_epochNs = SteadyNs();
    ReadClock();
    for (int i = 0; i < std::max(1, m_settings.tables); ++i)
        m_tables.push_back(std::make_unique<CServerTable>(
            i, m_settings, *this, [this] { return RulesNow(); }, [this] { return RealMs(); }));
}

CTableServer::~CTableServer() {
    for (auto& [id, s] : m_sessions)
        close(s->fd);
    m_sessions.clear();
    m_tables.clear();
    if (m_listenFd >= 0) close(m_listenFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

int64_t CTableServer::ReadClock() {
    const int64_t ns = SteadyNs();
    m_nowMs = (ns - m_epochNs) / 1000000;
    return ns;
}

int64_t CTableServer::RealMs() const {
    return m_nowMs;
}

uint32_t CTableServer::RulesNow() const {
    // Starts at 1000 so that a stamp of 0 always means "never".
    return static_cast<uint32_t>(1000 + RealMs() * m_settings.timeScale);
}

bool CTableServer::Start() {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_listenFd < 0 || m_wakeFd < 0) return false;
    int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_settings.port));
    if (inet_pton(AF_INET, m_settings.host.c_str(), &address.sin_addr) != 1) {
        LogPrintf("tableserver: bad listen address %s", m_settings.host.c_str());
        return false;
    }
    socklen_t len = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 64) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        LogPrintf("tableserver: cannot listen on %s:%d: %s", m_settings.host.c_str(), m_settings.port,
                  std::strerror(errno));
        return false;
    }
    m_port = ntohs(address.sin_port);
    if (m_settings.log)
        LogPrintf("tableserver: listening on %s:%u with %d tables", m_settings.host.c_str(), m_port,
                  TableCount());
    return true;
}

void CTableServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_stopRequested = true;
    }
    uint64_t one = 1;
    ssize_t ignored = write(m_wakeFd, &one, sizeof one);
    (void)ignored;
}

void CTableServer::Call(const std::function<void()>& fn) {
    PendingCall call{&fn, false};
    std::unique_lock<std::mutex> guard(m_callLock);
    m_calls.push_back(&call);
    uint64_t one = 1;
    ssize_t ignored = write(m_wakeFd, &one, sizeof one);
    (void)ignored;
    m_callDone.wait(guard, [&] { return call.done; });
}

void CTableServer::RunCalls() {
    std::vector<PendingCall*> calls;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        calls.swap(m_calls);
        if (m_stopRequested) m_stop = true;
    }
    for (PendingCall* c : calls)
        (*c->fn)();
    if (calls.empty()) return;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        for (PendingCall* c : calls)
            c->done = true;
    }
    m_callDone.notify_all();
}

void CTableServer::Run() {
    m_stop = false;
    while (!m_stop)
        RunOnce(100);
}

void CTableServer::RunOnce(int maxWaitMs) {
    ReadClock();
    int64_t wait = maxWaitMs;
    for (auto& t : m_tables) {
        int64_t w = t->NextWake();
        if (w >= 0 && w < wait) wait = w;
    }
    std::vector<pollfd> fds;
    std::vector<int> ids;
    fds.push_back({m_wakeFd, POLLIN, 0});
    fds.push_back({m_listenFd, POLLIN, 0});
    int64_t now = RealMs();
    for (auto& [id, s] : m_sessions) {
        short events = POLLIN;
        if (s->outPos < s->out.size()) events |= POLLOUT;
        fds.push_back({s->fd, events, 0});
        ids.push_back(id);
        if (Stalling(*s) && m_settings.stallMs > 0) {
            int64_t left = s->lastBytes + m_settings.stallMs - now;
            wait = std::min<int64_t>(wait, std::max<int64_t>(0, left));
        }
    }
    int n = poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait)));
    if (n < 0 && errno != EINTR) return;
    const int64_t passStart = SteadyNs();
    ReadClock();
    if (fds[0].revents) {
        uint64_t v;
        ssize_t ignored = read(m_wakeFd, &v, sizeof v);
        (void)ignored;
    }
    RunCalls();
    if (fds[1].revents) Accept();
    for (size_t i = 2; i < fds.size(); ++i) {
        auto it = m_sessions.find(ids[i - 2]);
        if (it == m_sessions.end()) continue;
        Session& s = *it->second;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) OnReadable(s);
        if (m_sessions.count(ids[i - 2]) && (fds[i].revents & POLLOUT)) OnWritable(s);
    }
    TickTables();
    FlushWritten();
    // Half frames, missing greetings and connections that never enter are dropped when they stall.
    ReadClock();
    now = RealMs();
    std::vector<int> stalled;
    for (auto& [id, s] : m_sessions)
        if (m_settings.stallMs > 0 && Stalling(*s) && now - s->lastBytes > m_settings.stallMs)
            stalled.push_back(id);
    for (int id : stalled)
        Drop(id, "stalled");
    std::vector<int> gone;
    for (auto& [id, s] : m_sessions)
        if (s->dropping) gone.push_back(id);
    for (int id : gone)
        Drop(id, "send failed");
    FlushWritten(); // what the drops told the others
    ++m_counters.passes;
    m_counters.longestPassNs = std::max(m_counters.longestPassNs, SteadyNs() - passStart);
}

// Round-robin over the tables, a batch of acts each, until a whole round of tables had nothing to do or the
// budget is spent; the next pass goes on with the table after the last one served.
void CTableServer::TickTables() {
    const size_t count = m_tables.size();
    const int64_t start = SteadyNs();
    size_t idle = 0;
    while (idle < count) {
        CServerTable& t = *m_tables[m_nextTick];
        m_nextTick = (m_nextTick + 1) % count;
        const int acts = t.Tick(kActsPerBatch);
        if (acts == 0) {
            ++idle;
            continue;
        }
        idle = 0;
        m_counters.acts += acts;
        if (ReadClock() - start >= kTickBudgetNs) break;
    }
}

// The connection whose turn it now is goes first: it is the one the table waits for. Every session's own
// bytes keep their order.
void CTableServer::FlushWritten() {
    std::vector<int> written;
    written.swap(m_written);
    std::stable_partition(written.begin(), written.end(), [this](int id) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) return false;
        const Session& s = *it->second;
        return s.table >= 0 && !s.ts.looker && s.ts.chair >= 0 &&
               m_tables[static_cast<size_t>(s.table)]->Rules().GetCurrentChair() == s.ts.chair;
    });
    for (int id : written) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) continue;
        it->second->written = false;
        OnWritable(*it->second);
    }
}

bool CTableServer::Stalling(const Session& s) const {
    return s.stream.Pending() || s.table < 0;
}

void CTableServer::Accept() {
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int id = m_nextSession++;
        auto s = std::make_unique<Session>(id, fd, m_settings);
        s->lastBytes = RealMs();
        m_sessions[id] = std::move(s);
    }
}

void CTableServer::OnReadable(Session& s) {
    const int id = s.id;
    uint8_t buffer[kReadChunk];
    ssize_t n = recv(s.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Drop(id, "closed");
        return;
    }
    if (n < 0) return;
    if (m_trace) m_trace->push_back(static_cast<int32_t>(n));
    s.lastBytes = RealMs();
    std::vector<PeerMessage> messages;
    if (s.stream.Feed(buffer, static_cast<size_t>(n), messages) == CServerStream::Status::Lost) {
        Drop(id, "framing lost");
        return;
    }
    if (s.stream.BadFrames() > kMaxBadFrames) {
        Drop(id, "bad frames");
        return;
    }
    for (const PeerMessage& m : messages) {
        if (s.lastBytes - s.floodStart > 1000) {
            s.floodStart = s.lastBytes;
            s.floodCount = 0;
        }
        if (++s.floodCount > kFloodMessages) {
            Drop(id, "flood");
            return;
        }
        if (m.replyWanted) ++m_counters.waitedRequests;
        Handle(s, m);
        if (!m_sessions.count(id)) return;
    }
}

void CTableServer::OnWritable(Session& s) {
    while (s.outPos < s.out.size()) {
        ssize_t n = send(s.fd, s.out.data() + s.outPos, s.out.size() - s.outPos, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            s.dropping = true;
            return;
        }
        s.outPos += static_cast<size_t>(n);
        ++m_counters.sends;
        if (m_trace) m_trace->push_back(-static_cast<int32_t>(n));
    }
    // Counted after the socket was offered the bytes: what a pass gathers for a client that reads is no
    // backlog.
    if (s.out.size() - s.outPos > static_cast<size_t>(m_settings.maxOutBytes)) {
        s.dropping = true; // a client that reads nothing
        return;
    }
    if (s.outPos == s.out.size()) {
        s.out.clear();
        s.outPos = 0;
    } else if (s.outPos > (1u << 16)) {
        s.out.erase(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(s.outPos));
        s.outPos = 0;
    }
}

void CTableServer::Send(Session& s, int32_t kind, int32_t messageId, int32_t code, const proto::Bytes& data) {
    if (s.dropping) return;
    // All fragments of one message go out back to back: the client reassembles one push at a time.
    for (const PeerBytes& f : BuildServerFrames(s.sendCodec, s.serial, kind, messageId, 0, code, data.data(),
                                                data.size(), kMaxFragment, true))
        s.out.insert(s.out.end(), f.begin(), f.end());
    if (!s.written) {
        s.written = true;
        m_written.push_back(s.id);
    }
}

void CTableServer::Reply(int session, int32_t messageId, int32_t code, const proto::Bytes& data) {
    auto it = m_sessions.find(session);
    if (it != m_sessions.end()) Send(*it->second, QEL_FRAME_REPLY, messageId, code, data);
}

void CTableServer::Push(int session, int32_t code, const proto::Bytes& data) {
    auto it = m_sessions.find(session);
    if (it == m_sessions.end()) return;
    Session& s = *it->second;
    Send(s, QEL_FRAME_MESSAGE, ++s.messageIds, code, data);
}

void CTableServer::Drop(int id, const char* why) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    std::unique_ptr<Session> s = std::move(it->second);
    m_sessions.erase(it);
    ++m_dropped;
    if (m_settings.log) LogPrintf("tableserver: connection %d dropped (%s)", id, why);
    close(s->fd);
    if (s->table >= 0) m_tables[static_cast<size_t>(s->table)]->OnDisconnect(s->ts);
}

void CTableServer::Handle(Session& s, const PeerMessage& m) {
    auto reply = [&](int32_t code, const proto::Bytes& data) {
        if (m.replyWanted) Reply(s.id, m.messageId, code, data);
    };
    if (m.code == REQ_VERSION) {
        VERSION_INFO v{};
        v.major = 4;
        v.minor = 2;
        return reply(REPLY_OK, proto::BodyOf(v));
    }
    if (m.code == REQ_ENTER_GAME) {
        if (s.table >= 0) return reply(REPLY_EXISTS, {});
        if (m.data.size() != kEnterGameBody && m.data.size() != kEnterGameSeatBody)
            return reply(REPLY_NO_OBJECT, {});
        const proto::BodyReader body(m.data);
        ENTER_GAME_USER enter{};
        body.Record(enter);
        NET_USER seat{};
        const bool withSeat = body.Record(seat, kEnterGameBody);
        int index = enter.tableNo - m_settings.firstTableNo;
        if (index < 0 || index >= TableCount()) return reply(REPLY_NO_OBJECT, {});
        s.ts.id = s.id;
        int32_t code = 0;
        proto::Bytes data;
        m_tables[static_cast<size_t>(index)]->Enter(s.ts, enter, withSeat ? &seat : nullptr, code, data);
        if (code == REPLY_ENTERED || code == REPLY_ENTERED_WITH_PLAYERS) s.table = index;
        return reply(code, data);
    }
    if (s.table < 0) {
        if (m_settings.log) LogPrintf("tableserver: connection %d sent %d before the enter", s.id, m.code);
        return reply(REPLY_NOT_ENTERED, {});
    }
    m_tables[static_cast<size_t>(s.table)]->OnRequest(s.ts, m);
}

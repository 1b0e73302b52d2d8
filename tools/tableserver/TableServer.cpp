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
#include "support/QelSocket.h"

namespace {

// Most messages one connection may send within a second before it counts as a flood.
constexpr int kFloodMessages = 10000;
// Frames that fail their checks before the connection counts as garbage.
constexpr int kMaxBadFrames = 4;
constexpr size_t kReadChunk = 64 * 1024;
// Out of descriptors (or kernel memory), the listening socket rests this long, or until a connection closes.
constexpr int64_t kAcceptPauseMs = 100;
// Most bytes of frames one send offers: far more than a pass writes to a session that reads.
constexpr size_t kStageBytes = 256 * 1024;

} // namespace

struct CTableServer::Session {
    Session(int id_, int fd_, uint32_t address_, const TableSettings& s)
        : id(id_), fd(fd_), address(address_),
          stream(s.packetKey.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, true) {}
    int id;
    int fd;
    uint32_t address; // IPv4, host order: the per-address bound counts by it
    CServerStream stream;
    int32_t serial = 0; // of the last frame of the last message sent whole
    int32_t messageIds = 0;
    // What waits to be sent, in order: each message shared with its other recipients.
    struct Queued {
        CSharedMessage* message;
        int32_t messageId;
        int32_t kind;
    };
    std::deque<Queued> out;
    size_t frontSent = 0; // wire bytes of the front message sent
    size_t unsent = 0;    // wire bytes queued and not sent
    bool blocked = false; // the socket took nothing, or not all, at the last try
    int64_t acceptedMs = 0;    // real ms: the enter bound counts from here
    int64_t lastUnitMs = 0;    // real ms of the last whole frame or the greeting (else the accept)
    int64_t lastMessageMs = 0; // real ms of the last whole message (else the accept)
    size_t held = 0;           // what the stream held when last counted into the server's total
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
    m_sendCodec.Init(m_settings.packetKey.data(), 128, QEL_TRANSFORM_AES, 0);
    for (int i = 0; i < std::max(1, m_settings.tables); ++i)
        m_tables.push_back(std::make_unique<CServerTable>(
            i, m_settings, *this, m_refusalLog, m_seatLog, [this] { return RulesNow(); }, [this] { return RealMs(); }));
}

CTableServer::~CTableServer() {
    for (auto& [id, s] : m_sessions) {
        close(s->fd);
        while (!s->out.empty())
            Unqueue(*s);
    }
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

void CTableServer::Stop() noexcept {
    m_stopRequested.store(true);
    if (m_wakeFd < 0) return; // not started: Run sees the flag at its first pass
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
    }
    if (m_stopRequested.load()) m_stop = true;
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
    int64_t now = RealMs();
    if (m_acceptPausedUntil >= 0 && now >= m_acceptPausedUntil) m_acceptPausedUntil = -1;
    if (m_acceptPausedUntil >= 0) wait = std::min(wait, m_acceptPausedUntil - now);
    std::vector<pollfd> fds;
    std::vector<int> ids;
    fds.push_back({m_wakeFd, POLLIN, 0});
    // Resting, the listening socket is left out (a negative descriptor is skipped): the connections waiting
    // in its backlog would wake every pass while no descriptor is free for them.
    fds.push_back({m_acceptPausedUntil >= 0 ? -1 : m_listenFd, POLLIN, 0});
    for (auto& [id, s] : m_sessions) {
        short events = POLLIN;
        if (!s->out.empty()) events |= POLLOUT;
        fds.push_back({s->fd, events, 0});
        ids.push_back(id);
        const Deadline deadline = NextDeadline(*s);
        if (deadline.at >= 0) wait = std::min<int64_t>(wait, deadline.at - now);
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
        if (m_sessions.count(ids[i - 2]) && (fds[i].revents & POLLOUT)) {
            s.blocked = false;
            OnWritable(s);
        }
    }
    TickTables();
    FlushWritten();
    ReadClock();
    DropIdle();
    std::vector<int> gone;
    for (auto& [id, s] : m_sessions)
        if (s->dropping) gone.push_back(id);
    for (int id : gone)
        Drop(id, "send failed");
    FlushWritten(); // what the drops told the others
    DropOverOutput(); // what these drops tell the others goes with the next pass
    now = RealMs();
    for (CLogLimiter* l : {&m_refuseLog, &m_dropLog, &m_beforeEnterLog, &m_acceptLog, &m_refusalLog, &m_seatLog})
        l->Flush(now);
    ++m_counters.passes;
    m_counters.longestPassNs = std::max(m_counters.longestPassNs, SteadyNs() - passStart);
}

namespace {
bool Seated(const TableSession& ts) {
    return ts.chair >= 0 && !ts.looker;
}
} // namespace

// The bounds of one connection, each a real ms it must not reach: a half frame, half a message or a missing
// greeting since the last whole frame; the enter since the accept; a looker-on's (or a chair-leaver's)
// silence. Seated people have only the first: their own clocks and trusteeship deal with their idleness.
CTableServer::Deadline CTableServer::NextDeadline(const Session& s) const {
    Deadline d;
    auto take = [&d](int64_t at, const char* why) {
        if (d.at < 0 || at < d.at) d = {at, why};
    };
    if (m_settings.stallMs > 0 && s.stream.Pending()) take(s.lastUnitMs + m_settings.stallMs, "stalled");
    if (s.table < 0 && m_settings.enterMs > 0) take(s.acceptedMs + m_settings.enterMs, "did not enter");
    if (s.table >= 0 && !Seated(s.ts) && m_settings.lookerIdleMs > 0)
        take(s.lastMessageMs + m_settings.lookerIdleMs, "idle looker-on");
    return d;
}

// Past the bound of output held, the connection waiting for the most goes first; of two waiting for as much,
// a looker-on before a seated person, else the older. Output is never cut short: a connection that lost
// part of it would play on at a table it no longer sees as it is.
void CTableServer::DropOverOutput() {
    while (m_outputHeld > static_cast<size_t>(m_settings.maxUnsentBytes)) {
        const Session* most = nullptr;
        for (auto& [id, s] : m_sessions) { // by id: the older of two first
            if (s->unsent == 0) continue;
            if (!most || s->unsent > most->unsent ||
                (s->unsent == most->unsent && Seated(most->ts) && !Seated(s->ts)))
                most = s.get();
        }
        if (!most) return;
        Drop(most->id, "waits for too much output");
    }
}

void CTableServer::DropIdle() {
    const int64_t now = RealMs();
    std::vector<std::pair<int, const char*>> idle;
    for (auto& [id, p] : m_sessions) {
        const Deadline d = NextDeadline(*p);
        if (d.at >= 0 && now >= d.at) idle.emplace_back(id, d.why);
    }
    for (const auto& [id, why] : idle)
        Drop(id, why);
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

// A pass takes at most kAcceptsPerPass connections: one past the bounds is closed at once, so a flood of
// them would otherwise keep the loop here, away from the sessions and the tables. The rest wait in the
// backlog for the next pass.
void CTableServer::Accept() {
    for (int taken = 0; taken < kAcceptsPerPass; ++taken) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue; // that one is gone
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Polling the listening socket again at once would spin: its backlog stays readable.
                m_acceptPausedUntil = RealMs() + kAcceptPauseMs;
                if (!m_acceptFailing && m_settings.log && m_acceptLog.Allow(RealMs()))
                    LogPrintf("tableserver: cannot accept connections (%s); new ones wait",
                              std::strerror(errno));
                m_acceptFailing = true;
            }
            return;
        }
        if (m_acceptFailing && m_settings.log && m_acceptLog.Allow(RealMs()))
            LogPrintf("tableserver: accepting connections again");
        m_acceptFailing = false;
        const uint32_t address = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
        auto from = m_perAddress.find(address);
        if (m_sessions.size() >= static_cast<size_t>(std::max(0, m_settings.maxConnections))) {
            Refuse(fd, peer, "too many connections");
            continue;
        }
        if (from != m_perAddress.end() && from->second >= m_settings.maxPerAddress) {
            Refuse(fd, peer, "too many connections from its address");
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int id = m_nextSession++;
        auto s = std::make_unique<Session>(id, fd, address, m_settings);
        s->acceptedMs = s->lastUnitMs = s->lastMessageMs = RealMs();
        ++m_perAddress[address];
        m_sessions[id] = std::move(s);
    }
}

// Closed at once: the client sees its connection end before any reply, which is the clearest refusal it
// reads.
void CTableServer::Refuse(int fd, const sockaddr_in& peer, const char* why) {
    ++m_refused;
    if (m_settings.log && m_refuseLog.Allow(RealMs())) {
        char text[INET_ADDRSTRLEN] = "?";
        if (peer.sin_family == AF_INET) inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        LogPrintf("tableserver: connection from %s refused (%s)", text, why);
    }
    close(fd);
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
    const int64_t now = RealMs();
    const uint64_t units = s.stream.Units();
    std::vector<PeerMessage> messages;
    if (s.stream.Feed(buffer, static_cast<size_t>(n), messages) == CServerStream::Status::Lost) {
        Drop(id, "framing lost");
        return;
    }
    if (s.stream.Units() != units) s.lastUnitMs = now;
    const size_t held = s.stream.Held();
    m_heldBytes = m_heldBytes - s.held + held;
    s.held = held;
    if (s.stream.BadFrames() > kMaxBadFrames) {
        Drop(id, "bad frames");
        return;
    }
    if (m_heldBytes > static_cast<size_t>(m_settings.maxHeldBytes)) {
        DropOverHeld();
        if (!m_sessions.count(id)) return;
    }
    if (!messages.empty()) s.lastMessageMs = now;
    for (const PeerMessage& m : messages) {
        if (now - s.floodStart > 1000) {
            s.floodStart = now;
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

// Past the bound of held bytes the connections holding the most go first (of two that hold as much, the
// older): a client that completes its messages holds next to nothing, so those that hold back their ends
// are hit, however often they complete others in between.
void CTableServer::DropOverHeld() {
    while (m_heldBytes > static_cast<size_t>(m_settings.maxHeldBytes)) {
        const Session* most = nullptr;
        for (auto& [id, s] : m_sessions) // by id: the older of two first
            if (s->held > 0 && (!most || s->held > most->held)) most = s.get();
        if (!most) return;
        Drop(most->id, "holds too much of unfinished messages");
    }
}

// A blocked session (its socket took nothing, or not all, at the last try) is offered one frame only, until
// its socket polls writable again: a connection that reads nothing costs a pass next to nothing.
void CTableServer::OnWritable(Session& s) {
    while (!s.out.empty()) {
        size_t skip = 0;
        StageFrom(s, s.blocked ? 1 : kStageBytes, skip);
        const size_t size = m_stage.size() - skip;
        ssize_t n = send(s.fd, m_stage.data() + skip, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            s.blocked = true;
            break;
        }
        if (n <= 0) {
            s.dropping = true;
            return;
        }
        ++m_counters.sends;
        if (m_trace) m_trace->push_back(-static_cast<int32_t>(n));
        s.unsent -= static_cast<size_t>(n);
        s.frontSent += static_cast<size_t>(n);
        while (!s.out.empty() && s.frontSent >= s.out.front().message->WireSize()) {
            s.frontSent -= s.out.front().message->WireSize();
            s.serial += s.out.front().message->Frames();
            Unqueue(s);
        }
        s.blocked = static_cast<size_t>(n) < size;
        if (s.blocked) break;
    }
    // Counted after the socket was offered the bytes: what a pass gathers for a client that reads is no
    // backlog.
    if (s.unsent > static_cast<size_t>(m_settings.maxOutBytes)) s.dropping = true; // a client that reads nothing
}

// The frames of s's queue from its first unsent byte into m_stage, whole frames until it holds limit bytes
// (one frame at least); skip is what of the first frame went before. Framed as the session sends them: its
// serials raised per frame, its message ids, each frame's CRC.
void CTableServer::StageFrom(const Session& s, size_t limit, size_t& skip) {
    m_stage.clear();
    skip = 0;
    int32_t serial = s.serial;
    size_t from = s.frontSent;
    for (const Session::Queued& q : s.out) {
        FRAME_HEADER header{};
        header.kind = q.kind;
        header.messageId = q.messageId;
        bool more = true;
        q.message->ForEachFrameFrom(
            from, [&](int32_t fragment, bool last, const uint8_t* chunk, uint32_t n, size_t wire) {
                if (m_stage.empty()) skip = from - wire;
                header.serial = serial + fragment;
                header.fragment = fragment;
                header.lastFragment = last ? 1 : 0;
                const size_t at = m_stage.size();
                m_stage.resize(at + FrameSize(n));
                WriteFrame(m_stage.data() + at, header, chunk, n, true);
                more = m_stage.size() < limit;
                return more;
            });
        if (!more) break;
        serial += q.message->Frames();
        from = 0;
    }
}

void CTableServer::Send(Session& s, int32_t kind, int32_t messageId, int32_t code, const proto::Bytes& data) {
    if (s.dropping) return;
    if (EncodeServerChunks(m_sendCodec, code, data.data(), data.size(), kMaxFragment, m_chunks))
        Queue(s, kind, messageId, CSharedMessage::Make(m_chunks));
}

// The message joins s's queue; the first session to take it brings its block into what the server holds.
void CTableServer::Queue(Session& s, int32_t kind, int32_t messageId, CSharedMessage* message) {
    if (!message->Held()) m_outputHeld += message->Footprint();
    message->Ref();
    s.out.push_back({message, messageId, kind});
    m_outputHeld += sizeof(Session::Queued);
    s.unsent += message->WireSize();
    m_counters.queuedBytes += static_cast<int64_t>(message->WireSize());
    MarkWritten(s);
}

void CTableServer::Unqueue(Session& s) {
    CSharedMessage* message = s.out.front().message;
    s.out.pop_front();
    m_outputHeld -= sizeof(Session::Queued);
    const size_t footprint = message->Footprint();
    if (message->Unref()) m_outputHeld -= footprint;
}

void CTableServer::MarkWritten(Session& s) {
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
    PushMany(&session, 1, code, data);
}

// The chunks are encoded once and held once; each session frames them with its own serials, message id and
// CRCs as it sends them. A message that cannot be encoded goes to nobody and raises no session's message ids.
void CTableServer::PushMany(const int* sessions, size_t n, int32_t code, const proto::Bytes& data) {
    if (n == 0 || !EncodeServerChunks(m_sendCodec, code, data.data(), data.size(), kMaxFragment, m_chunks))
        return;
    CSharedMessage* message = CSharedMessage::Make(m_chunks);
    for (size_t i = 0; i < n; ++i) {
        auto it = m_sessions.find(sessions[i]);
        if (it == m_sessions.end()) continue;
        Session& s = *it->second;
        const int32_t messageId = ++s.messageIds;
        if (!s.dropping) Queue(s, QEL_FRAME_MESSAGE, messageId, message);
    }
    if (!message->Held()) CSharedMessage::FreeUnheld(message);
}

void CTableServer::Drop(int id, const char* why) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    std::unique_ptr<Session> s = std::move(it->second);
    m_sessions.erase(it);
    ++m_dropped;
    if (m_settings.log && m_dropLog.Allow(RealMs()))
        LogPrintf("tableserver: connection %d dropped (%s)", id, why);
    close(s->fd);
    m_heldBytes -= s->held;
    while (!s->out.empty())
        Unqueue(*s);
    auto from = m_perAddress.find(s->address);
    if (from != m_perAddress.end() && --from->second <= 0) m_perAddress.erase(from);
    m_acceptPausedUntil = -1; // a descriptor is free again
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
        if (m_settings.log && m_beforeEnterLog.Allow(RealMs()))
            LogPrintf("tableserver: connection %d sent %d before the enter", s.id, m.code);
        return reply(REPLY_NOT_ENTERED, {});
    }
    m_tables[static_cast<size_t>(s.table)]->OnRequest(s.ts, m);
}

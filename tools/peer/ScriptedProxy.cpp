/*
 * Plays a list of steps against the first client that connects, on a thread of its own. Start
 * stores the script, listens and launches Run, which accepts one connection and lets Serve work
 * through the steps. The results (done_, matched_, received_) pass to the test's thread under
 * lock_. An eventfd that is written once and never read ends the waits in poll, so Stop can join
 * the thread. Two free helpers find an unused port and wait for a daemon to listen.
 */
#include "tools/peer/ScriptedProxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads n bytes; a readable stopFd ends the wait, so Stop never waits for a
// client that keeps its connection open without sending.
bool ReadExactly(int fd, uint8_t* p, size_t n, int stopFd) {
    while (n > 0) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Stop wins over data that is ready at the same time, and the caller sees it as a failed
        // read.
        if (fds[0].revents) return false;
        // Asks for no more than is still missing, so bytes meant for a later step stay in the
        // socket.
        ssize_t rc = recv(fd, p, n, 0);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        p += rc;
        n -= static_cast<size_t>(rc);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // send may take only part of the buffer, so the loop goes on from where it stopped;
        // MSG_NOSIGNAL makes a closed peer an error, not a signal.
        ssize_t rc = send(fd, p, n, MSG_NOSIGNAL);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        p += rc;
        n -= static_cast<size_t>(rc);
    }
    return true;
}

int ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // On success the caller owns the descriptor and must close it; every failure gives -1 with
    // nothing left open.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

} // namespace

uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    // The address leaves the port at 0, so bind picks a free one and getsockname tells which. A
    // return of 0 means that a step failed.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

bool WaitListening(uint16_t port, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is tested before each try, so a timeout of zero returns false without
    // connecting. Each success is a real connection, which the daemon sees open and close at once.
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ConnectLoopback(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20)); // polling a daemon that has no ready signal
    }
    return false;
}

CScriptedProxy::~CScriptedProxy() {
    Stop();
}

bool CScriptedProxy::Start(std::vector<ProxyStep> script) {
    // Set before the thread starts and not changed by it, so Serve reads the script without a
    // lock.
    script_ = std::move(script);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // A listen socket that fails here stays in listenFd_, and Stop or the destructor closes it.
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd_, 4) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    port_ = ntohs(a.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CScriptedProxy::Stop() {
    // Write, join, then close: the thread polls both descriptors until it ends, so they must stay
    // open up to the join.
    if (stopFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
    if (stopFd_ >= 0) close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

bool CScriptedProxy::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return done_; });
}

bool CScriptedProxy::Matched() {
    std::lock_guard<std::mutex> guard(lock_);
    return matched_;
}

PeerBytes CScriptedProxy::Received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

void CScriptedProxy::Run() {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    // Repeats only when a signal interrupted the wait; any other failure leaves revents at zero
    // and skips the accept.
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (!fds[0].revents && fds[1].revents) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Serve(fd);
            close(fd);
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set when Serve has returned and the client socket is closed, and also when Stop came
        // before any client. If the script ran through without Close or Relay, this comes after
        // the final hold, so WaitDone then needs the client to close or Stop to be called.
        done_ = true;
    }
    changed_.notify_all();
}

void CScriptedProxy::Serve(int fd) {
    for (const ProxyStep& step : script_) {
        switch (step.kind) {
        case ProxyStep::Expect:
        case ProxyStep::Read: {
            // An Expect step reads as many bytes as it will compare: a text of 9 characters waits
            // for 9 bytes, and what follows is left to the next step.
            PeerBytes got(step.kind == ProxyStep::Expect ? step.bytes.size() : step.count);
            bool ok = ReadExactly(fd, got.data(), got.size(), stopFd_);
            // Taken after the blocking read, so Matched and Received can answer while the proxy
            // waits for the client.
            std::lock_guard<std::mutex> guard(lock_);
            received_.insert(received_.end(), got.begin(), got.end());
            // A Read step has nothing to compare, but one cut short by a close or by Stop clears
            // matched_ too.
            if (!ok || (step.kind == ProxyStep::Expect && got != step.bytes)) {
                matched_ = false;
                return;
            }
            break;
        }
        case ProxyStep::Send:
            // A failed send ends the script but leaves matched_ as it is, since that tells only
            // about what was read.
            if (!WriteAll(fd, step.bytes.data(), step.bytes.size())) return;
            break;
        case ProxyStep::SendSlowly:
            for (uint8_t b : step.bytes) {
                if (!WriteAll(fd, &b, 1)) return;
                // 2 ms apart, so the bytes arrive apart; Stop ends the pacing.
                pollfd stop{stopFd_, POLLIN, 0};
                // The poll serves as the pause: it returns 0 after 2 ms without a stop, and a
                // positive value at once when Stop has written.
                if (poll(&stop, 1, 2) > 0) return;
            }
            break;
        case ProxyStep::Close:
            // Run closes the socket when this returns, which is what the client sees.
            return;
        case ProxyStep::Relay: {
            // Relay is always the last step played, as each path from here returns. The bytes it
            // passes on are not added to received_.
            int target = ConnectLoopback(step.port);
            if (target < 0) return;
            uint8_t piece[16384];
            for (;;) {
                pollfd fds[3] = {{stopFd_, POLLIN, 0}, {fd, POLLIN, 0}, {target, POLLIN, 0}};
                if (poll(fds, 3, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                if (fds[0].revents) break;
                bool ended = false;
                // Index 1 is the client and 2 the target, and each one's bytes go to the other.
                // The end of either side ends the relay in both directions.
                for (int i = 1; i <= 2 && !ended; ++i) {
                    if (!fds[i].revents) continue;
                    ssize_t n = recv(fds[i].fd, piece, sizeof piece, 0);
                    // n is tested first, so a negative result never reaches the cast to size_t.
                    if (n <= 0 || !WriteAll(i == 1 ? target : fd, piece, static_cast<size_t>(n)))
                        ended = true;
                }
                if (ended) break;
            }
            close(target);
            return;
        }
        }
    }
    // After the script, hold the connection until the client closes or Stop.
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd, POLLIN, 0}};
    // Bytes that come after the last step are read only to notice the close; they are dropped and
    // not recorded.
    uint8_t sink[256];
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (fds[1].revents && recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
}

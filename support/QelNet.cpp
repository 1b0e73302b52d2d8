/*
 * Provides IPv4 helpers: resolving host text, creating and preparing non-blocking sockets, and
 * connecting or sending with limited waits. Addresses and ports are passed in network order
 * throughout. The two waiting functions poll the socket together with an optional stopFd, which
 * ends the wait once it is readable. The replaceable name lookup is shared by all threads under a
 * mutex.
 */
#include "support/QelNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/QelUtil.h"

namespace {

bool SystemLookup(const std::string& host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // The hints limit the answer to IPv4 stream entries. The first usable one is copied out before
    // the list is freed; on failure address is left unchanged.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    bool found = false;
    for (addrinfo* p = result; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

std::mutex g_lookupLock;
QelNameLookup g_lookup;

} // namespace

void SetNameLookup(QelNameLookup lookup) {
    // An empty lookup makes ResolveAddress use SystemLookup again.
    std::lock_guard<std::mutex> guard(g_lookupLock);
    g_lookup = std::move(lookup);
}

bool ResolveAddress(const std::string& host, uint32_t& address) {
    // An embedded NUL would cut the name at c_str(), and a different host would be looked up.
    if (host.size() > QEL_MAX_HOST || host.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (host.empty()) {
        address = htonl(INADDR_ANY);
        return true;
    }
    in_addr parsed{};
    // Dotted text is converted here and never reaches the lookup.
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        address = parsed.s_addr;
        return true;
    }
    QelNameLookup lookup;
    {
        // Copied under the lock but called outside it, so a slow lookup does not hold up other
        // threads and may itself call SetNameLookup.
        std::lock_guard<std::mutex> guard(g_lookupLock);
        lookup = g_lookup;
    }
    bool ok = lookup ? lookup(host, address) : SystemLookup(host, address);
    if (!ok) errno = EINVAL;
    return ok;
}

int CreateTcpSocket() {
    // Setting both flags at creation leaves no moment in which another thread's fork and exec
    // could inherit the descriptor.
    return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool PrepareSocket(int fd) {
    if (fd < 0) return false;
    // Existing flags are read first so that only the new bit is added. On failure the descriptor
    // stays open and belongs to the caller.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int fdFlags = fcntl(fd, F_GETFD);
    return fdFlags >= 0 && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) >= 0;
}

int MillisecondsLeft(QelClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - QelClock::now()).count();
    // Never negative, since poll takes a negative timeout as no limit. A remainder under one
    // millisecond becomes 0.
    if (left <= 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

bool ConnectWithDeadline(int fd, uint32_t address, uint16_t port, QelClock::time_point deadline, int stopFd) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    // After EINTR the connection attempt goes on in the kernel, so it is awaited like EINPROGRESS
    // rather than started again.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        // The time left is computed anew each round, so interruptions do not extend the deadline.
        int rc = poll(fds, stopFd >= 0 ? 2 : 1, MillisecondsLeft(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return false;
        if (fds[0].revents == 0) continue;
        // Readiness only says that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
        if (error != 0) {
            errno = error;
            return false;
        }
        return true;
    }
}

bool IsTcpEstablished(int fd) {
    if (fd < 0) return false;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
    // Strictly the established state: a connection the peer has already closed on its side
    // (CLOSE_WAIT) gives false.
    return info.tcpi_state == TCP_ESTABLISHED;
}

// Returns the bytes the kernel accepted; fewer than n means an error, a timeout or a stop. waitMs
// limits each wait, not the whole call: with 100, three stalls may take almost 300 ms. With 0 it
// never waits.
size_t SendBounded(int fd, const void* data, size_t n, int waitMs, int stopFd) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < n) {
        ssize_t rc = send(fd, p + sent, n - sent, MSG_NOSIGNAL);
        if (rc > 0) {
            sent += static_cast<size_t>(rc);
            continue;
        }
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            int prc;
            do {
                prc = poll(fds, stopFd >= 0 ? 2 : 1, waitMs);
            } while (prc < 0 && errno == EINTR);
            if (prc <= 0) break;
            if (stopFd >= 0 && (fds[1].revents & POLLIN)) break;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            continue;
        }
        break;
    }
    return sent;
}

std::string AddressToText(uint32_t address) {
    // INET_ADDRSTRLEN covers the longest dotted address and its terminator.
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

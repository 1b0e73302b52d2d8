/*
 * Runs a proxy connect to its end inside one call. ConnectAndWait sets up the proxy and starts the
 * connect, then polls the socket and passes each event to the inherited OnConnect or OnReceive.
 * OnSend and OnProxyFailed report back only through completed_ and failed_, which the loop tests
 * before every wait.
 */
#include "support/ProxyConnectSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "support/QelLog.h"
#include "support/QelNet.h"

void CProxyConnectSocket::OnSend(int error) {
    ++sendCount_;
    if (error == 0) completed_ = true;
}

void CProxyConnectSocket::OnProxyFailed(int operation) {
    (void)operation;
    failed_ = true;
}

bool CProxyConnectSocket::ConnectAndWait(const std::string& host, int port, int type,
                                         const std::string& proxyHost, int proxyPort, const std::string* user,
                                         const std::string* password, int timeoutSec) {
    switch (type) {
    case QEL_PROXY_DIRECT:
        SetProxy(QEL_PROXY_DIRECT, std::string(), 0);
        break;
    case QEL_PROXY_SOCKS4:
    case QEL_PROXY_SOCKS4A:
        SetProxy(type, proxyHost, proxyPort);
        break;
    case QEL_PROXY_SOCKS5:
    case QEL_PROXY_HTTP:
        // A null password beside a user becomes an empty string; with a null user the password is
        // ignored.
        if (user)
            SetProxy(type, proxyHost, proxyPort, *user, password ? *password : std::string());
        else
            SetProxy(type, proxyHost, proxyPort);
        break;
    default:
        return false;
    }
    if (!Create()) return false;
    // Cleared before Connect, so that an earlier call's result cannot end the loop at once.
    completed_ = false;
    failed_ = false;
    sendCount_ = 0;
    // One deadline for the whole connect and handshake, however many bytes arrive.
    const auto deadline = QelClock::now() + std::chrono::seconds(timeoutSec < 0 ? 0 : timeoutSec);
    bool started = Connect(host, port);
    while (started && !completed_ && !failed_) {
        pollfd p{GetSocket(), static_cast<short>(IsConnecting() ? POLLOUT : POLLIN), 0};
        int rc = poll(&p, 1, MillisecondsLeft(deadline));
        // A signal only restarts the wait, with the time left worked out again from the same
        // deadline.
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break; // the deadline
        if (IsConnecting()) {
            int error = 0;
            socklen_t len = sizeof error;
            // A failed connect also makes the socket writable; SO_ERROR tells the two apart, 0
            // meaning connected.
            if (getsockopt(GetSocket(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            OnConnect(error);
        } else {
            OnReceive(0);
        }
    }
    if (completed_) return true;
    LogPrintf("proxy connect failed: type %d, proxy error %d%s", type, GetLastProxyError(),
              started && !failed_ ? ", timed out" : "");
    Close();
    return false;
}

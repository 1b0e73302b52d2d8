/*
 * Opens a TCP connection, directly or through a proxy handshake that advances on socket events.
 * Connect resolves the target, starts the TCP connection and, for a proxy, marks the operation
 * pending; OnConnect sends the first message, and OnReceive passes later events to the code for
 * the chosen protocol. step_, expected_, buffer_ and httpResponse_ keep the position between
 * events, so replies may arrive in fragments. Success ends in OnSend(0), a failure after the start
 * in Close and then OnProxyFailed. The proxy must be set before Connect.
 */
#include "support/ProxySocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Base64.h"
#include "support/QelNet.h"

namespace {

// A response header longer than this is not a proxy's answer to CONNECT.
constexpr size_t kMaxHttpResponse = 16384;

// A target name goes into a SOCKS length byte or an HTTP request line: at most
// 255 bytes, and nothing that could end the line or the field.
bool IsSendableName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and fail the
    // 0x20 test.
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// The port is already in network order, so its bytes are copied as they lie in memory: port 1080
// gives 04 38 on any host.
void PutPort(std::vector<uint8_t>& m, uint16_t portNet) {
    const auto* p = reinterpret_cast<const uint8_t*>(&portNet);
    m.push_back(p[0]);
    m.push_back(p[1]);
}

void PutAddress(std::vector<uint8_t>& m, uint32_t addressNet) {
    const auto* p = reinterpret_cast<const uint8_t*>(&addressNet);
    m.insert(m.end(), p, p + 4);
}

} // namespace

// In a destructor the virtual call reaches this class's Close, so an override in a derived class
// does not run here.
CProxySocket::~CProxySocket() {
    Close();
}

void CProxySocket::SetProxy(int type, const std::string& host, int port) {
    proxyType_ = type;
    proxyHost_ = host;
    proxyPort_ = port;
    user_.clear();
    password_.clear();
    credentials_ = false;
}

void CProxySocket::SetProxy(int type, const std::string& host, int port, const std::string& user,
                            const std::string& password) {
    // Must come first: the shorter overload clears the credentials stored below.
    SetProxy(type, host, port);
    user_ = user;
    password_ = password;
    credentials_ = true;
}

// Closing first keeps an earlier descriptor from leaking, and also resets any handshake in
// progress.
bool CProxySocket::Create() {
    Close();
    fd_ = CreateTcpSocket();
    return fd_ >= 0;
}

// The proxy settings, the target and lastError_ survive, so the error can still be read
// afterwards. A second call does nothing more, since fd_ is then -1.
void CProxySocket::Close() {
    buffer_.clear();
    expected_ = 0;
    httpResponse_.clear();
    step_ = 0;
    pending_ = QEL_PROXY_OP_NONE;
    connecting_ = false;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int CProxySocket::Detach() {
    int fd = fd_;
    // Forgotten before Close, which then resets the state without closing the descriptor handed
    // out.
    fd_ = -1;
    Close();
    return fd;
}

ssize_t CProxySocket::Send(const void* data, size_t n) {
    if (pending_ != QEL_PROXY_OP_NONE) {
        errno = EWOULDBLOCK;
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that could
    // end the process. The count returned may be less than n.
    return send(fd_, data, n, MSG_NOSIGNAL);
}

ssize_t CProxySocket::Receive(void* data, size_t n) {
    if (pending_ != QEL_PROXY_OP_NONE) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return recv(fd_, data, n, 0);
}

// True means started, not connected: EINPROGRESS is the normal answer of a non-blocking socket,
// and the outcome arrives later through OnConnect.
static bool StartConnect(int fd, uint32_t addressNet, uint16_t portNet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addressNet;
    to.sin_port = portNet;
    return connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS;
}

bool CProxySocket::StartProxyConnection() {
    uint32_t proxyAddress = 0;
    // A socket made earlier by Create is reused. The port range is checked before the cast to 16
    // bits, which would otherwise turn 65616 into 80.
    if ((fd_ < 0 && !Create()) || proxyPort_ <= 0 || proxyPort_ > 65535 || proxyHost_.empty() ||
        !ResolveAddress(proxyHost_, proxyAddress) ||
        !StartConnect(fd_, proxyAddress, htons(static_cast<uint16_t>(proxyPort_)))) {
        lastError_ = QEL_PROXY_ERROR_CONNECT;
        return false;
    }
    connecting_ = true;
    return true;
}

bool CProxySocket::Connect(const std::string& host, int port) {
    lastError_ = 0;
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return false;
    }
    if (!IsSendableName(host)) {
        lastError_ = QEL_PROXY_ERROR_NAME;
        errno = EINVAL;
        return false;
    }
    uint32_t address = 0;
    // A name that does not resolve here can still be sent as text to a SOCKS4A, SOCKS5 or HTTP
    // proxy, which then looks it up itself.
    if (!ResolveAddress(host, address)) {
        if (proxyType_ == QEL_PROXY_DIRECT || proxyType_ == QEL_PROXY_SOCKS4) {
            // SOCKS4 cannot carry a name, and a direct connect needs an address.
            lastError_ = QEL_PROXY_ERROR_NAME;
            errno = EINVAL;
            return false;
        }
        if (!StartProxyConnection()) return false;
        // The target and pending state are set only after the start, because StartProxyConnection
        // may call Create, whose Close resets pending_ and step_.
        targetPortNet_ = htons(static_cast<uint16_t>(port));
        // Zero tells the SOCKS request builders to send targetName_ instead of an address.
        targetAddressNet_ = 0;
        targetName_ = host;
        pending_ = QEL_PROXY_OP_CONNECT;
        step_ = 0;
        return true;
    }
    if (!Connect(address, port)) return false;
    // Stored after the address overload, which clears targetName_.
    targetName_ = host; // the HTTP request always names the host
    return true;
}

bool CProxySocket::Connect(uint32_t addressNet, int port) {
    lastError_ = 0;
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return false;
    }
    // A direct connection leaves pending_ at QEL_PROXY_OP_NONE, so IsConnecting, not IsPending,
    // shows that it is under way.
    if (proxyType_ == QEL_PROXY_DIRECT) {
        if ((fd_ < 0 && !Create()) || !StartConnect(fd_, addressNet, htons(static_cast<uint16_t>(port)))) {
            lastError_ = QEL_PROXY_ERROR_CONNECT;
            return false;
        }
        connecting_ = true;
        return true;
    }
    if (!StartProxyConnection()) return false;
    targetPortNet_ = htons(static_cast<uint16_t>(port));
    targetAddressNet_ = addressNet;
    targetName_.clear();
    pending_ = QEL_PROXY_OP_CONNECT;
    step_ = 0;
    return true;
}

void CProxySocket::Fail(int error) {
    lastError_ = error;
    // Saved before Close resets it, so the callback learns which operation failed. The callback
    // comes last, when the object is already reset, and callers return right after Fail.
    int operation = pending_;
    Close();
    OnProxyFailed(operation);
}

void CProxySocket::Done() {
    buffer_.clear();
    expected_ = 0;
    httpResponse_.clear();
    step_ = 0;
    // Cleared before OnSend(0), so that the owner can call Send from inside that callback without
    // getting EWOULDBLOCK.
    pending_ = QEL_PROXY_OP_NONE;
    OnSend(0);
}

bool CProxySocket::SendWhole(const std::vector<uint8_t>& message) {
    // A wait of 0 keeps the event handler from blocking. No unsent remainder is stored, so a
    // partly sent message counts as a failure.
    return SendBounded(fd_, message.data(), message.size(), 0) == message.size();
}

int CProxySocket::ReceiveMissing() {
    while (buffer_.size() < expected_) {
        uint8_t piece[512];
        // Never asks for more than the current reply needs: with 5 of 10 bytes held it reads at
        // most 5. Data the target sends right behind the reply stays in the socket for Receive.
        size_t want = expected_ - buffer_.size();
        ssize_t rc = recv(fd_, piece, want < sizeof piece ? want : sizeof piece, 0);
        if (rc > 0) {
            buffer_.insert(buffer_.end(), piece, piece + rc);
            continue;
        }
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1; // closed by the proxy, or failed
    }
    return 1;
}

void CProxySocket::OnConnect(int error) {
    connecting_ = false;
    if (error != 0) {
        // Reported at once, so that a refused connect does not cost the whole wait.
        lastError_ = QEL_PROXY_ERROR_CONNECT;
        int operation = pending_;
        Close();
        OnProxyFailed(operation);
        return;
    }
    if (proxyType_ == QEL_PROXY_DIRECT) {
        OnSend(0); // a direct connect is complete when the socket is connected
        return;
    }
    // A repeated connect notification must not send the first message again.
    if (pending_ == QEL_PROXY_OP_NONE || step_ != 0) return;
    buffer_.clear();
    std::vector<uint8_t> first;
    switch (proxyType_) {
    case QEL_PROXY_SOCKS4:
    case QEL_PROXY_SOCKS4A:
        // Version 4, command 1 (connect), then port and address. For port 80 the message starts 04
        // 01 00 50.
        first = {4, 1};
        PutPort(first, targetPortNet_);
        if (targetAddressNet_ != 0) {
            PutAddress(first, targetAddressNet_);
            first.push_back(0); // an empty user id
        } else {
            first.insert(first.end(), {0, 0, 0, 1, 0});
            first.insert(first.end(), targetName_.begin(), targetName_.end());
            first.push_back(0);
        }
        expected_ = 8;
        break;
    case QEL_PROXY_SOCKS5:
        // Version 5, the number of methods offered, then the methods: 2 is user/password, 0 is no
        // authentication. Method 2 is offered only when there are credentials to answer with.
        first = credentials_ ? std::vector<uint8_t>{5, 2, 2, 0} : std::vector<uint8_t>{5, 1, 0};
        expected_ = 2;
        break;
    case QEL_PROXY_HTTP: {
        const std::string target = targetName_ + ":" + std::to_string(ntohs(targetPortNet_));
        std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (credentials_) {
            // Without line breaks: a CR LF inside a header line would cut the request.
            std::vector<uint8_t> encoded;
            CBase64().Encode(user_ + ":" + password_, encoded);
            std::string basic(encoded.begin(), encoded.end());
            request += "Authorization: Basic " + basic + "\r\n";
            request += "Proxy-Authorization: Basic " + basic + "\r\n";
        }
        request += "\r\n";
        first.assign(request.begin(), request.end());
        expected_ = 1;
        break;
    }
    default:
        Fail(QEL_PROXY_ERROR_REFUSED);
        return;
    }
    if (!SendWhole(first)) {
        Fail(QEL_PROXY_ERROR_REFUSED);
        return;
    }
    // Set only once the message is out; until then OnReceive ignores readable events.
    step_ = 1;
}

void CProxySocket::OnReceive(int error) {
    if (pending_ == QEL_PROXY_OP_NONE || step_ == 0) return;
    if (error != 0) {
        // In SOCKS5 step 2 the credentials have been sent and their answer is awaited, so a broken
        // connection there is reported as an authentication error.
        Fail(step_ == 2 && proxyType_ == QEL_PROXY_SOCKS5 ? QEL_PROXY_ERROR_AUTH : QEL_PROXY_ERROR_REFUSED);
        return;
    }
    switch (proxyType_) {
    case QEL_PROXY_SOCKS4:
    case QEL_PROXY_SOCKS4A:
        OnSocks4Reply();
        break;
    case QEL_PROXY_SOCKS5:
        OnSocks5Receive();
        break;
    case QEL_PROXY_HTTP:
        OnHttpReceive();
        break;
    default:
        Fail(QEL_PROXY_ERROR_REFUSED);
    }
}

void CProxySocket::OnSocks4Reply() {
    int r = ReceiveMissing();
    if (r < 0) return Fail(QEL_PROXY_ERROR_REFUSED);
    if (r == 0) return;
    // A granted request has 0 in the first byte and 0x5A in the second. The other six bytes are
    // not examined, but reading them keeps them out of the application data.
    if (buffer_[0] != 0 || buffer_[1] != 0x5A) return Fail(QEL_PROXY_ERROR_REFUSED);
    Done();
}

std::vector<uint8_t> CProxySocket::BuildSocks5Request() const {
    // Sized once for the longest request (a 255-byte name): growing a vector made from an initializer list
    // here trips GCC 12's overflow analysis at -O3.
    std::vector<uint8_t> m;
    m.reserve(7 + 255);
    m.assign({5, 1, 0});
    // Type 1 carries a 4-byte address, type 3 a length byte and a name. An 11-character name with
    // port 443 gives 05 01 00 03 0B, the name, then 01 BB: 18 bytes.
    if (targetAddressNet_ != 0) {
        m.push_back(1);
        PutAddress(m, targetAddressNet_);
    } else {
        m.push_back(3);
        m.push_back(static_cast<uint8_t>(targetName_.size())); // checked to be at most 255
        m.insert(m.end(), targetName_.begin(), targetName_.end());
    }
    PutPort(m, targetPortNet_);
    return m;
}

void CProxySocket::OnSocks5Receive() {
    // Loops so that a reply already waiting is handled in the same event. Steps run 1, 2, 3, or 1,
    // 3 when the proxy asks for no authentication.
    for (;;) {
        int r = ReceiveMissing();
        if (r < 0) return Fail(step_ == 2 ? QEL_PROXY_ERROR_AUTH : QEL_PROXY_ERROR_REFUSED);
        if (r == 0) return;
        if (step_ == 1) {
            if (buffer_[0] != 5 || buffer_[1] == 0xFF) return Fail(QEL_PROXY_ERROR_METHOD);
            if (buffer_[1] == 0) {
                // Emptied before each new reply, because ReceiveMissing counts what is already in
                // buffer_ towards expected_.
                buffer_.clear();
                if (!SendWhole(BuildSocks5Request())) return Fail(QEL_PROXY_ERROR_REFUSED);
                step_ = 3;
                // Five bytes are enough to work out the full length: the address type is at index
                // 3 and a name's length at index 4.
                expected_ = 5;
                continue;
            }
            if (buffer_[1] != 2) return Fail(QEL_PROXY_ERROR_BAD_METHOD);
            if (!credentials_) return Fail(QEL_PROXY_ERROR_NO_CREDENTIALS);
            // Each length travels in a single byte, so a longer value cannot be expressed.
            if (user_.size() > 255 || password_.size() > 255) return Fail(QEL_PROXY_ERROR_REFUSED);
            std::vector<uint8_t> auth; // sized first, as the connect request is
            auth.reserve(3 + user_.size() + password_.size());
            auth.push_back(1);
            auth.push_back(static_cast<uint8_t>(user_.size()));
            auth.insert(auth.end(), user_.begin(), user_.end());
            auth.push_back(static_cast<uint8_t>(password_.size()));
            auth.insert(auth.end(), password_.begin(), password_.end());
            buffer_.clear();
            bool sent = SendWhole(auth);
            std::fill(auth.begin(), auth.end(), 0);
            if (!sent) return Fail(QEL_PROXY_ERROR_REFUSED);
            step_ = 2;
            expected_ = 2;
            continue;
        }
        if (step_ == 2) {
            if (buffer_[1] != 0) return Fail(QEL_PROXY_ERROR_AUTH);
            buffer_.clear();
            if (!SendWhole(BuildSocks5Request())) return Fail(QEL_PROXY_ERROR_REFUSED);
            step_ = 3;
            expected_ = 5;
            continue;
        }
        // Step 3: the reply, whose length follows from its address type.
        if (buffer_[0] != 5 || buffer_[1] != 0) return Fail(QEL_PROXY_ERROR_REFUSED);
        size_t whole;
        // Four header bytes, the address and a 2-byte port: 4+4+2 is 10 for IPv4, 4+16+2 is 22 for
        // IPv6. A name adds its length byte, so 9 characters make 16.
        switch (buffer_[3]) {
        case 1:
            whole = 10;
            break;
        case 3:
            whole = 7 + buffer_[4];
            break;
        case 4:
            whole = 22;
            break;
        default:
            return Fail(QEL_PROXY_ERROR_REFUSED);
        }
        // The first pass holds only 5 bytes, so the loop goes round again for the rest. buffer_ is
        // kept, and the second pass repeats the checks before Done.
        if (buffer_.size() < whole) {
            expected_ = whole;
            continue;
        }
        return Done();
    }
}

void CProxySocket::OnHttpReceive() {
    static const char kPrefix[] = "HTTP/";
    for (;;) {
        char c;
        ssize_t rc = recv(fd_, &c, 1, 0); // one byte at a time: nothing after the header is taken
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (rc <= 0) return Fail(QEL_PROXY_ERROR_REFUSED);
        httpResponse_ += c;
        const size_t n = httpResponse_.size();
        // Stops at the first wrong byte, so a server speaking another protocol is not read up to
        // the size limit.
        if (n <= 5 && c != kPrefix[n - 1]) return Fail(QEL_PROXY_ERROR_REFUSED);
        if (n > kMaxHttpResponse) return Fail(QEL_PROXY_ERROR_REFUSED);
        // The index n - 2 is valid: a line feed among the first five bytes has already failed the
        // prefix check.
        if (c != '\n' || httpResponse_[n - 2] != '\r') continue;
        size_t lineEnd = httpResponse_.find("\r\n");
        // True only when the first line break has just arrived, so the status is checked once.
        // "HTTP/1.1 200 OK" passes on the 2 after the space; a 407 fails.
        if (lineEnd + 2 == n) { // the status line is complete
            size_t space = httpResponse_.find(' ');
            if (space == std::string::npos || space > lineEnd || httpResponse_[space + 1] != '2')
                return Fail(QEL_PROXY_ERROR_REFUSED);
        }
        if (n >= 4 && httpResponse_.compare(n - 4, 4, "\r\n\r\n") == 0) return Done();
    }
}

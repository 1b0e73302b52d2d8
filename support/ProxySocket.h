#pragma once
// CProxySocket: a non-blocking TCP socket that opens its connection through a
// SOCKS4, SOCKS4A, SOCKS5 (with user name and password) or HTTP CONNECT (with
// Basic credentials) proxy. The handshake is a state machine driven by the
// socket's notifications (connected, readable), which the owner's poll loop
// delivers through OnConnect and OnReceive; CProxyConnectSocket adds the loop.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

constexpr int QEL_PROXY_DIRECT = 0;
constexpr int QEL_PROXY_SOCKS4 = 1;
constexpr int QEL_PROXY_SOCKS4A = 2;
constexpr int QEL_PROXY_SOCKS5 = 3;
constexpr int QEL_PROXY_HTTP = 4;

// Last proxy error (0 none).
constexpr int QEL_PROXY_ERROR_CONNECT = 1;    // the TCP connection to the proxy could not be started
constexpr int QEL_PROXY_ERROR_REFUSED = 2;    // a send or receive failed, a refusal, a non-2xx HTTP status
constexpr int QEL_PROXY_ERROR_METHOD = 3;     // SOCKS5: bad method reply version, or every method refused
constexpr int QEL_PROXY_ERROR_BAD_METHOD = 4; // SOCKS5: a method other than none and user/password
constexpr int QEL_PROXY_ERROR_AUTH = 5;       // SOCKS5: user/password refused or its reply unreadable
constexpr int QEL_PROXY_ERROR_NO_CREDENTIALS = 6; // SOCKS5: user/password wanted, none configured
constexpr int QEL_PROXY_ERROR_NAME = 7;           // the target name cannot be sent (SOCKS4 needs an address)

// Pending operations.
constexpr int QEL_PROXY_OP_NONE = 0;
constexpr int QEL_PROXY_OP_CONNECT = 1;

class CProxySocket {
  public:
    CProxySocket() = default;
    virtual ~CProxySocket();
    CProxySocket(const CProxySocket&) = delete;
    CProxySocket& operator=(const CProxySocket&) = delete;

    void SetProxyType(int type) { proxyType_ = type; }
    void SetProxy(int type, const std::string& host, int port);
    void SetProxy(int type, const std::string& host, int port, const std::string& user,
                  const std::string& password);

    // A non-blocking, close-on-exec TCP socket (any local port).
    bool Create();
    // Connects to host:port, directly or by starting the TCP connection to the
    // proxy (the handshake follows from the notifications). False when nothing
    // could be started; GetLastProxyError tells why.
    virtual bool Connect(const std::string& host, int port);
    // The same with an address (network order) and no name.
    virtual bool Connect(uint32_t addressNetOrder, int port);
    // Drops the handshake state and closes the socket.
    virtual void Close();

    // While an operation is pending no application data may mix with the
    // handshake: both refuse with EWOULDBLOCK.
    ssize_t Send(const void* data, size_t n);
    ssize_t Receive(void* data, size_t n);

    int GetSocket() const { return fd_; }
    // Gives the socket up to a new owner: this object forgets it, so the handle is
    // closed only once, by its new owner.
    int Detach();
    int GetLastProxyError() const { return lastError_; }
    int GetProxyType() const { return proxyType_; }
    bool IsPending() const { return pending_ != QEL_PROXY_OP_NONE; }
    // True while the TCP connection (to the proxy, or direct) is still being made.
    bool IsConnecting() const { return connecting_; }

    // Notifications. error is 0 or an errno value.
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    // A finished connect (direct, or the handshake done) is signalled by OnSend(0).
    virtual void OnSend(int error) { (void)error; }
    virtual void OnProxyFailed(int operation) = 0;

  protected:
    bool StartProxyConnection();
    void Fail(int error);
    void Done();
    bool SendWhole(const std::vector<uint8_t>& message);
    // Reads up to the step's expected length into buffer_. 1 complete, 0 wait, -1 failed.
    int ReceiveMissing();
    std::vector<uint8_t> BuildSocks5Request() const;
    void OnSocks4Reply();
    void OnSocks5Receive();
    void OnHttpReceive();

    int fd_ = -1;
    bool connecting_ = false;
    std::string targetName_;
    uint16_t targetPortNet_ = 0;
    uint32_t targetAddressNet_ = 0;
    std::vector<uint8_t> buffer_;
    size_t expected_ = 0;
    std::string httpResponse_;
    int step_ = 0;
    int pending_ = QEL_PROXY_OP_NONE;
    int lastError_ = 0;
    int proxyType_ = QEL_PROXY_DIRECT;
    std::string proxyHost_;
    int proxyPort_ = 0;
    std::string user_;
    std::string password_; // never logged
    bool credentials_ = false;
};

#pragma once
// CProxyConnectSocket: the blocking form of the proxy connector. ConnectAndWait
// runs the socket's notifications in its own poll loop until the connection
// through the proxy stands, the handshake fails, or one overall deadline passes.

#include <string>

#include "support/ProxySocket.h"

class CProxyConnectSocket : public CProxySocket {
  public:
    CProxyConnectSocket() = default;
    ~CProxyConnectSocket() override = default;

    // type: QEL_PROXY_DIRECT .. QEL_PROXY_HTTP. user null: no credentials (SOCKS5
    // and HTTP only; an empty user given counts as credentials). On true the socket
    // (GetSocket, or Detach to hand it over) is connected to host:port with every
    // handshake byte consumed. A failed handshake returns false at once; a silent
    // proxy at the deadline. Secrets are never logged.
    virtual bool ConnectAndWait(const std::string& host, int port, int type, const std::string& proxyHost,
                                int proxyPort, const std::string* user, const std::string* password,
                                int timeoutSec);

    void OnSend(int error) override;
    void OnProxyFailed(int operation) override;

  private:
    bool completed_ = false;
    bool failed_ = false;
    int sendCount_ = 0;
};

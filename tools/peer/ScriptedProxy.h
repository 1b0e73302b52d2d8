#pragma once
// A proxy that plays a script on one loopback connection: read and compare what
// the client sends, answer with given bytes (at once or one byte at a time),
// close, or relay the connection to a local port once the handshake is over.
// For the handshakes no Debian proxy speaks (SOCKS4A) and for refusals and
// malformed replies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/peer/PeerServer.h"

struct ProxyStep {
    enum Kind { Expect, Read, Send, SendSlowly, Close, Relay } kind;
    PeerBytes bytes;   // Expect: the exact bytes; Send, SendSlowly: what to send
    size_t count = 0;  // Read: how many bytes to take without comparing
    uint16_t port = 0; // Relay: the local port to connect to

    static ProxyStep ExpectBytes(PeerBytes b) { return {Expect, std::move(b), 0, 0}; }
    static ProxyStep ExpectText(const std::string& s) {
        return {Expect, PeerBytes(s.begin(), s.end()), 0, 0};
    }
    static ProxyStep ReadBytes(size_t n) { return {Read, {}, n, 0}; }
    static ProxyStep SendBytes(PeerBytes b) { return {Send, std::move(b), 0, 0}; }
    static ProxyStep SendText(const std::string& s) { return {Send, PeerBytes(s.begin(), s.end()), 0, 0}; }
    static ProxyStep SendSlowlyBytes(PeerBytes b) { return {SendSlowly, std::move(b), 0, 0}; }
    static ProxyStep SendSlowlyText(const std::string& s) {
        return {SendSlowly, PeerBytes(s.begin(), s.end()), 0, 0};
    }
    static ProxyStep CloseNow() { return {Close, {}, 0, 0}; }
    static ProxyStep RelayTo(uint16_t port) { return {Relay, {}, 0, port}; }
};

class CScriptedProxy {
  public:
    CScriptedProxy() = default;
    ~CScriptedProxy();
    CScriptedProxy(const CScriptedProxy&) = delete;
    CScriptedProxy& operator=(const CScriptedProxy&) = delete;

    // Listens on 127.0.0.1 at a free port and plays script on the first connection.
    bool Start(std::vector<ProxyStep> script);
    uint16_t Port() const { return port_; }

    // Waits until the script has ended (its last step done, or a step failed).
    bool WaitDone(std::chrono::milliseconds timeout);
    // Every Expect step saw exactly its bytes.
    bool Matched();
    // What the client sent, in order (Expect and Read steps).
    PeerBytes Received();
    void Stop();

  private:
    void Run();
    void Serve(int fd);

    std::vector<ProxyStep> script_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    bool matched_ = true;
    PeerBytes received_;
};

// A free loopback TCP port (bound and released; good for a daemon started next).
uint16_t FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitListening(uint16_t port, std::chrono::milliseconds timeout);

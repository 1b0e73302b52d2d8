#pragma once
// Connections to the table server on raw loopback sockets, for the tests that break the wire or lean on its
// bounds: bytes sent as a client frames them (or not), and the server's replies read back frame by frame.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/FrameReceiver.h"
#include "support/QelSocket.h"
#include "tests/tableserver/ServerFixture.h"
#include "tools/peer/Loopback.h"

inline bool SendAll(int fd, const uint8_t* data, size_t size) {
    size_t off = 0;
    while (off < size) {
        ssize_t n = send(fd, data + off, size - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

inline bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    return SendAll(fd, bytes.data(), bytes.size());
}

// True when the server closed the connection within ms (what it sent before is read and dropped).
inline bool ClosedWithin(int fd, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            uint8_t b[4096];
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

// The client's side of one connection: its codec and frame counter, its requests framed as the client
// frames them.
class CRawClient {
  public:
    explicit CRawClient(int fd) : fd_(fd), codec_(DefaultPacketKey().data(), 128, QEL_TRANSFORM_AES, 0) {}
    ~CRawClient() {
        if (fd_ >= 0) close(fd_);
    }
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;
    int Fd() const { return fd_; }

    // The frames of one request (each fragment a frame of its own), with the next message id.
    std::vector<PeerBytes> Frames(int32_t code, const std::vector<uint8_t>& body, bool replyWanted) {
        return BuildServerFrames(codec_, serial_, QEL_FRAME_MESSAGE, ++lastId_, replyWanted ? 1 : 0, code,
                                 body.data(), body.size(), kMaxFragment, true);
    }
    bool Greet() { return SendAll(fd_, Greeting()); }
    // A version request that wants its reply; true when the reply to it came within ms.
    bool Served(int ms) {
        std::vector<uint8_t> out;
        for (const PeerBytes& f : Frames(REQ_VERSION, {}, true))
            out.insert(out.end(), f.begin(), f.end());
        return SendAll(fd_, out) && ReplyWithin(lastId_, ms);
    }
    // True when a reply frame to id came within ms (pushes before it are skipped).
    bool ReplyWithin(int32_t id, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            while (in_.size() >= 4) {
                uint32_t length = 0;
                std::memcpy(&length, in_.data(), 4);
                if (in_.size() < 4 + length) break;
                const bool answer = length >= kFrameHeaderSize &&
                                    ReadFrameHeader(in_.data()).kind == QEL_FRAME_REPLY &&
                                    ReadFrameHeader(in_.data()).messageId == id;
                in_.erase(in_.begin(), in_.begin() + 4 + length);
                if (answer) return true;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t b[8192];
            ssize_t n = recv(fd_, b, sizeof b, 0);
            if (n <= 0) return false;
            in_.insert(in_.end(), b, b + n);
        }
        return false;
    }

  private:
    int fd_;
    CPacketCodec codec_;
    int32_t serial_ = 0;
    int32_t lastId_ = 0;
    std::vector<uint8_t> in_;
};

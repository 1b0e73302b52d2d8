#pragma once
// Connections to the table server on raw loopback sockets, for the tests that break the wire or lean on its
// bounds: bytes sent as a client frames them (or not), and the server's replies read back frame by frame.

#include <netinet/tcp.h>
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

// A connection whose receive buffer is small and whose segments are small too: the server's side then
// sizes its send buffer after them, so that the kernel takes little of what the server sends and the rest
// waits in the server.
inline int DialNarrow(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int receiveBuffer = 4096, segment = 536;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A looker-on enters and then reads nothing (a small receive buffer fills at once); narrow, over
// DialNarrow.
inline int LookerThatReadsNothing(uint16_t port, int chair, int userId, bool narrow = false) {
    const int fd = narrow ? DialNarrow(port) : Dial(port, 4096);
    if (fd < 0) return -1;
    ENTER_GAME_USER enter{};
    enter.userId = userId;
    enter.tableNo = 0;
    enter.chair = chair;
    enter.lookOn = 1;
    NET_USER seat{};
    seat.userId = userId;
    seat.tableNo = 0;
    seat.chair = chair;
    proto::BodyWriter body(kEnterGameSeatBody);
    body.PutRecord(0, enter);
    body.PutRecord(kEnterGameBody, seat);
    body.PutText(kEnterGameBody + offsetof(NET_USER, userName), sizeof seat.userName, "不读的旁观者");
    CPacketCodec codec(DefaultPacketKey().data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    std::vector<uint8_t> out = Greeting();
    const std::vector<uint8_t> none;
    const std::pair<int32_t, const std::vector<uint8_t>*> requests[] = {{REQ_VERSION, &none},
                                                                        {REQ_ENTER_GAME, &body.Data()}};
    int messageId = 0;
    for (const auto& [code, data] : requests)
        for (const PeerBytes& f : BuildServerFrames(codec, serial, QEL_FRAME_MESSAGE, ++messageId, 0, code,
                                                    data->data(), data->size(), kMaxFragment, true))
            out.insert(out.end(), f.begin(), f.end());
    SendAll(fd, out);
    return fd;
}

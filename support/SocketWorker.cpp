// The worker thread of a connected CQelSocket: it polls the socket and the stop
// eventfd, drains what has arrived in 4096-byte reads, cuts it into frames and
// delivers pushes to the receiver and replies to the waiting request.

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/QelLog.h"
#include "support/QelSocket.h"

namespace {
constexpr size_t kReadSize = 4096;
// Reads handled before the worker looks at the stop signal again: a server that
// never stops sending must not keep Close waiting for the join.
constexpr int kReadsPerWake = 64;
} // namespace

class CQelSocket::Delivery : public CFrameReceiver::Delivery {
  public:
    explicit Delivery(CQelSocket& socket, PEER_CONTEXT& peer) : socket_(socket), peer_(peer) {}

    void DeliverMessage(CByteBuffer& message) override {
        auto carried = std::make_unique<QelSocketMessage>();
        if (!DecodeMessage(message.GetAt(0), message.GetSize(), carried->head, carried->record,
                           socket_.recvCodec_, socket_.maxFragment_))
            return; // undecodable: dropped without a notice
        socket_.Post(std::move(carried));
    }

    void DeliverReply(CByteBuffer& reply, int32_t messageId) override {
        MSG_HEAD head{};
        MSG_RECORD record{};
        if (!DecodeMessage(reply.GetAt(0), reply.GetSize(), head, record, socket_.recvCodec_,
                           socket_.maxFragment_))
            return; // the waiting request runs into its time-out
        peer_.replies.Store(messageId, record);
        FreeMessageData(&record);
    }

  private:
    CQelSocket& socket_;
    PEER_CONTEXT& peer_;
};

void CQelSocket::Post(std::unique_ptr<QelSocketMessage> message) {
    // One receiver only: the message has one owner, so it can never be freed twice.
    if (poster_) poster_(WM_QEL_SOCKET, std::move(message));
}

void CQelSocket::PostNotice(int32_t code) {
    if (!poster_) return;
    auto notice = std::make_unique<QelSocketMessage>();
    notice->head.socket = fd_.load();
    notice->head.socketId = socketId_.load();
    notice->record.code = code;
    Post(std::move(notice));
}

void CQelSocket::ThreadLoop(std::shared_ptr<PEER_CONTEXT> peer) {
    const int fd = fd_.load();
    bool watching = true; // false once the connection has ended: only the stop signal is awaited
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {watching ? fd : -1, POLLIN, 0}};
        int rc = poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            LogPrintf("socket worker poll failed: errno %d", errno);
            PostNotice(QEL_NOTICE_ERROR);
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents && !OnRead(*peer)) watching = false;
    }
}

bool CQelSocket::OnRead(PEER_CONTEXT& peer) {
    readCount_.fetch_add(1);
    const int fd = fd_.load();
    Delivery delivery(*this, peer);
    uint8_t piece[kReadSize];
    bool firstRead = false;
    if (mode_ != 0) {
        std::lock_guard<std::mutex> guard(firstDataLock_);
        firstRead = !firstData_;
    }
    bool badFrame = false;
    int ended = 0; // 0 open, QEL_NOTICE_CLOSED or QEL_NOTICE_ERROR
    uint64_t total = 0;
    // A bounded drain: poll reports what is left at once, after the stop signal.
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
        ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n > 0) {
            total += static_cast<uint64_t>(n);
            // In a mode without greeting the server speaks first; that data only
            // tells Create the server is there and is dropped.
            if (!firstRead && !peer.receiver.OnBytes(piece, static_cast<size_t>(n), delivery))
                badFrame = true;
            continue;
        }
        if (n == 0) {
            ended = QEL_NOTICE_CLOSED;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        ended = QEL_NOTICE_ERROR;
        break;
    }
    bytesReceived_.fetch_add(total);
    if (firstRead && total > 0) {
        {
            std::lock_guard<std::mutex> guard(firstDataLock_);
            firstData_ = true;
        }
        firstDataSeen_.notify_all();
    }
    // Nothing more can come on an ended connection: a waiting request ends now
    // instead of at its time-out.
    if (ended) peer.replies.Stop();
    if (badFrame || ended == QEL_NOTICE_ERROR) PostNotice(QEL_NOTICE_ERROR);
    if (ended == QEL_NOTICE_CLOSED) PostNotice(QEL_NOTICE_CLOSED);
    return ended == 0;
}

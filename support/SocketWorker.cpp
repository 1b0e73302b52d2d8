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
} // namespace

class CQelSocket::Delivery : public CFrameReceiver::Delivery {
  public:
    explicit Delivery(CQelSocket& socket, PEER_CONTEXT& peer) : socket_(socket), peer_(peer) {}

    void DeliverMessage(CByteBuffer& message) override {
        auto carried = std::make_unique<QelSocketMessage>();
        if (!DecodeMessage(message.GetAt(0), message.GetSize(), carried->head, carried->record,
                           socket_.recvCodec_, socket_.maxFragment_)) {
            // Undecodable: dropped without a notice. Too large: the server meant it,
            // and a message it relies on is lost, so the stream is no longer sound.
            if (socket_.recvCodec_.LastDecodeOverCap()) Fail("a push inflates past the size cap");
            return;
        }
        const uint64_t cost = CDeliveryBudget::kOverhead + static_cast<uint64_t>(carried->record.length);
        if (!peer_.budget->TryCharge(cost)) {
            Fail("pushes not yet handled passed the connection's budget");
            return;
        }
        carried->budget = peer_.budget;
        carried->charged = cost;
        socket_.Post(std::move(carried));
    }

    void DeliverReply(CByteBuffer& reply, int32_t messageId) override {
        MSG_HEAD head{};
        MSG_RECORD record{};
        if (!DecodeMessage(reply.GetAt(0), reply.GetSize(), head, record, socket_.recvCodec_,
                           socket_.maxFragment_)) {
            // An undecodable reply leaves the request to its time-out; one too
            // large ends it now, as a broken stream.
            if (socket_.recvCodec_.LastDecodeOverCap()) Fail("a reply inflates past the size cap");
            return;
        }
        peer_.replies.Store(messageId, record);
        FreeMessageData(&record);
        socket_.WakeReplyWaiter();
    }

    bool GoOn() override { return !failed_ && !socket_.stopping_.load(); }
    bool Failed() const { return failed_; }

  private:
    void Fail(const char* why) {
        if (!failed_) LogPrintf("socket stream broken: %s", why);
        failed_ = true;
    }

    CQelSocket& socket_;
    PEER_CONTEXT& peer_;
    bool failed_ = false;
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

void CQelSocket::PostError() {
    if (!errorPosted_.exchange(true)) PostNotice(QEL_NOTICE_ERROR);
}

void CQelSocket::BreakStream(PEER_CONTEXT& peer) {
    // Marked first, so that the request woken next sees why its wait ended.
    broken_.store(true);
    peer.replies.Stop();
    WakeReplyWaiter();
    const int fd = fd_.load();
    if (fd >= 0) shutdown(fd, SHUT_RD);
    PostError();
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
            BreakStream(*peer);
            break;
        }
        if (fds[0].revents || stopping_.load()) break;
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
    bool broken = false;
    int ended = 0; // 0 open, QEL_NOTICE_CLOSED or QEL_NOTICE_ERROR
    uint64_t total = 0;
    // Drains what has arrived; the stop flag is looked at before every read and,
    // inside OnBytes, after every message, so Close never waits for a flood to be
    // decoded.
    while (!stopping_.load()) {
        ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n > 0) {
            total += static_cast<uint64_t>(n);
            // In a mode without greeting the server speaks first; that data only
            // tells Create the server is there and is dropped.
            if (firstRead) continue;
            if (!peer.receiver.OnBytes(piece, static_cast<size_t>(n), delivery)) {
                LogPrintf("socket stream broken: a bad frame");
                broken = true;
                break;
            }
            if (delivery.Failed()) {
                broken = true;
                break;
            }
            continue;
        }
        if (n == 0) {
            ended = QEL_NOTICE_CLOSED;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        LogPrintf("socket read failed: errno %d", errno);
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
    if (broken || ended == QEL_NOTICE_ERROR) {
        // Nothing more can be read on from here: the waiting request ends now
        // instead of at its time-out, and the notice takes the lost-connection road.
        BreakStream(peer);
        return false;
    }
    if (ended == QEL_NOTICE_CLOSED) {
        peer.replies.Stop();
        WakeReplyWaiter();
        PostNotice(QEL_NOTICE_CLOSED);
        return false;
    }
    return true;
}

// The reading side of a connected CQelSocket. The worker thread waits on the
// socket and the stop eventfd, drains what has arrived in 4096-byte reads, cuts
// it into frames and delivers pushes to the receiver and replies to the waiting
// request. A request waiting in the default WaitReply does the same reading on
// its own thread until its reply is in: the reply is taken where it is read,
// and a push read before it is posted before it, by the one reader there is at
// any time (the holder of the read lock).

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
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

    int32_t LastStoredId() const { return storedId_; }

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
        storedId_ = messageId;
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
    int32_t storedId_ = 0;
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

namespace {

// Adds fd to a wait set (EPOLL_CTL_ADD) or changes what it is watched for (EPOLL_CTL_MOD).
bool Watch(int set, int fd, uint32_t events, int op = EPOLL_CTL_ADD) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    return epoll_ctl(set, op, fd, &ev) == 0;
}

} // namespace

bool CQelSocket::MakeWaitSets(int fd) {
    readerEpollFd_ = epoll_create1(EPOLL_CLOEXEC);
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    nudgeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    workerWakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const uint32_t in = EPOLLIN;
    const uint32_t exclusive = EPOLLIN | EPOLLEXCLUSIVE;
    // The worker's watch on the socket is turned off and on per request
    // (TakeReadRole), which an exclusive entry does not allow; while it is off the
    // reader's entry is the only one woken.
    const bool ok = readerEpollFd_ >= 0 && epollFd_ >= 0 && nudgeFd_ >= 0 && workerWakeFd_ >= 0 &&
                    Watch(readerEpollFd_, fd, exclusive) && Watch(readerEpollFd_, stopFd_, in) &&
                    Watch(readerEpollFd_, nudgeFd_, in) && Watch(epollFd_, stopFd_, in) &&
                    Watch(epollFd_, workerWakeFd_, in) && Watch(epollFd_, fd, OwnerReads() ? 0u : in);
    if (!ok) LogPrintf("socket wait sets could not be made: errno %d", errno);
    return ok;
}

void CQelSocket::UnwatchSocket() {
    const int fd = fd_.load();
    for (int set : {epollFd_, readerEpollFd_})
        if (set >= 0 && fd >= 0) epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr);
}

bool CQelSocket::TakeReadRole() {
    std::unique_lock<std::mutex> reading(readLock_, std::try_to_lock);
    if (!reading.owns_lock() || !watching_ || stopping_.load()) return false;
    const int fd = fd_.load();
    // Failing, the worker keeps watching and the nudge hands its wake-ups over.
    workerWatchOff_ = !OwnerReads() && fd >= 0 && Watch(epollFd_, fd, 0, EPOLL_CTL_MOD);
    role_ = std::move(reading);
    roleOwner_.store(std::this_thread::get_id());
    return true;
}

void CQelSocket::ReleaseReadRole() {
    if (!HoldsReadRole()) return;
    if (workerWatchOff_) {
        // Level-triggered: bytes already waiting wake the worker as soon as it watches.
        const int fd = fd_.load();
        if (watching_ && fd >= 0) Watch(epollFd_, fd, EPOLLIN, EPOLL_CTL_MOD);
        workerWatchOff_ = false;
    }
    roleOwner_.store(std::thread::id{});
    role_.unlock();
    role_ = std::unique_lock<std::mutex>();
}

void CQelSocket::ThreadLoop(std::shared_ptr<PEER_CONTEXT> peer) {
    for (;;) {
        epoll_event events[3];
        int rc = epoll_wait(epollFd_, events, 3, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            LogPrintf("socket worker wait failed: errno %d", errno);
            std::lock_guard<std::mutex> reading(readLock_);
            BreakStream(*peer);
            break;
        }
        bool stop = stopping_.load(), readable = false;
        for (int i = 0; i < rc; ++i) {
            if (events[i].data.fd == stopFd_) {
                stop = true;
            } else {
                // The socket, or a request that left bytes in it.
                if (events[i].data.fd == workerWakeFd_) {
                    uint64_t count;
                    ssize_t ignored = read(workerWakeFd_, &count, sizeof count);
                    (void)ignored;
                }
                readable = true;
            }
        }
        if (stop) break;
        if (!readable) continue;
        std::unique_lock<std::mutex> reading(readLock_, std::try_to_lock);
        if (!reading.owns_lock()) {
            // A request reads: it may be asleep for bytes that woke this thread
            // instead. It reads them; this thread waits for it to finish (the
            // socket's watch is level-triggered: waiting on it now would spin).
            uint64_t one = 1;
            ssize_t ignored = write(nudgeFd_, &one, sizeof one);
            (void)ignored;
            reading.lock();
        }
        // A request may have read the socket meanwhile (the bytes are gone: the
        // read below finds none) or the stream may have ended under it.
        if (stopping_.load()) break;
        if (!watching_ || !OnRead(*peer)) {
            watching_ = false;
            UnwatchSocket(); // only the stop signal is awaited from now on
        }
    }
}

void CQelSocket::SetOwnerReads(bool on) {
    // Waits for a worker amid its reading: what it read is delivered before the owner reads.
    std::lock_guard<std::mutex> reading(readLock_);
    if (ownerReads_ == on) return;
    ownerReads_ = on;
    const int fd = fd_.load();
    if (watching_ && fd >= 0 && mode_ == 0)
        Watch(epollFd_, fd, on ? 0u : static_cast<uint32_t>(EPOLLIN), EPOLL_CTL_MOD);
}

int CQelSocket::ReadHere(int timeoutMs) {
    std::shared_ptr<PEER_CONTEXT> peer = GetFirstPeer();
    if (!peer) return -1;
    std::unique_lock<std::mutex> reading(readLock_, std::try_to_lock);
    if (!reading.owns_lock()) return 0;
    if (!watching_ || stopping_.load()) return -1;
    if (timeoutMs <= 0) {
        // A look: one read that finds the socket empty costs what a wait of no time would, and one that
        // finds bytes saves the wait.
        const uint64_t before = bytesReceived_.load();
        if (!OnRead(*peer)) {
            watching_ = false;
            UnwatchSocket();
            return -1;
        }
        return bytesReceived_.load() != before ? 1 : 0;
    }
    const int fd = fd_.load();
    for (;;) {
        epoll_event events[3];
        const int rc = epoll_wait(readerEpollFd_, events, 3, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) {
            LogPrintf("socket wait for pushes failed: errno %d", errno);
            BreakStream(*peer);
            watching_ = false;
            UnwatchSocket();
            return -1;
        }
        bool readable = false;
        for (int i = 0; i < rc; ++i) {
            if (events[i].data.fd == stopFd_) return -1;
            if (events[i].data.fd == fd) readable = true;
            if (events[i].data.fd == nudgeFd_) {
                // The worker was woken all the same (a hang-up is always reported): read here.
                uint64_t count;
                ssize_t ignored = read(nudgeFd_, &count, sizeof count);
                (void)ignored;
                readable = true;
            }
        }
        if (!readable) return 0;
        if (!OnRead(*peer)) {
            watching_ = false;
            UnwatchSocket();
            return -1;
        }
        return 1;
    }
}

int CQelSocket::ReadOwnReply(PEER_CONTEXT& peer, int32_t id, std::chrono::steady_clock::time_point deadline,
                             MSG_RECORD& out) {
    int got = 0;
    {
        // The role taken before the send is given up when this scope ends.
        struct RoleEnd {
            CQelSocket& socket;
            ~RoleEnd() { socket.ReleaseReadRole(); }
        } roleEnd{*this};
        std::unique_lock<std::mutex> reading;
        if (!HoldsReadRole()) {
            // Another reader at work (the worker amid a burst of pushes, or a second
            // request): the reply comes through the slot as it did before.
            reading = std::unique_lock<std::mutex>(readLock_, std::try_to_lock);
            if (!reading.owns_lock()) return peer.replies.Wait(id, deadline, out);
        }
        if (!watching_ || stopping_.load()) {
            // never wait in the slot holding the lock Close takes
            if (reading.owns_lock()) reading.unlock();
            ReleaseReadRole();
            return peer.replies.Wait(id, deadline, out);
        }
        const int fd = fd_.load();
        bool lookFirst = readFirstWorked_;
        for (;;) {
            got = peer.replies.Wait(id, std::chrono::steady_clock::time_point{}, out);
            if (got != 0 || !watching_ || stopping_.load()) break;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) break;
            // Whole milliseconds, rounded up: a wait never ends before the deadline
            // only to wait again (epoll_wait runs on every kernel; its finer
            // sibling needs a recent one).
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            const int waitMs = ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
            epoll_event events[3];
            int rc;
            if (lookFirst) {
                // Where the server answered before this thread came here last time
                // (both ends on one core: the server runs as soon as the request
                // is sent), the reply is read without a wait first.
                lookFirst = false;
                const ReadFor readFor{id, deadline};
                const uint64_t before = bytesReceived_.load();
                if (!OnRead(peer, &readFor)) {
                    watching_ = false;
                    UnwatchSocket();
                    continue;
                }
                readFirstWorked_ = bytesReceived_.load() != before;
                if (readFirstWorked_) continue;
            }
            rc = epoll_wait(readerEpollFd_, events, 3, waitMs);
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) {
                LogPrintf("socket wait for a reply failed: errno %d", errno);
                break; // the worker reads on, and the wait goes on in the slot
            }
            bool readable = false;
            for (int i = 0; i < rc; ++i) {
                if (events[i].data.fd == fd) readable = true;
                if (events[i].data.fd == nudgeFd_) {
                    // The worker was woken for bytes instead: they are read here.
                    uint64_t count;
                    ssize_t ignored = read(nudgeFd_, &count, sizeof count);
                    (void)ignored;
                    readable = true;
                }
            }
            // The deadline and the stop are looked at above.
            const ReadFor readFor{id, deadline};
            if (readable && !OnRead(peer, &readFor)) {
                watching_ = false;
                UnwatchSocket();
            }
        }
    }
    // Not yet in: a stop (Close ends the slot's wait), a passed deadline (a take
    // that does not block) or a failed wait (the worker delivers).
    if (got == 0) got = peer.replies.Wait(id, deadline, out);
    return got;
}

bool CQelSocket::OnRead(PEER_CONTEXT& peer, const ReadFor* readFor) {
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
    // decoded. A read shorter than the piece emptied the socket: no further read
    // only to hear that (bytes coming later wake the reader again). A request
    // reading for its reply leaves once it is done, even while a sender keeps the
    // socket full: it must not run past its deadline, and the rest is the
    // worker's.
    bool leftBytes = false;
    while (!stopping_.load()) {
        if (readFor && total > 0 &&
            (delivery.LastStoredId() == readFor->id ||
             std::chrono::steady_clock::now() >= readFor->deadline)) {
            leftBytes = true;
            break;
        }
        ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n > 0) {
            total += static_cast<uint64_t>(n);
            const bool drained = static_cast<size_t>(n) < sizeof piece;
            // In a mode without greeting the server speaks first; that data only
            // tells Create the server is there and is dropped.
            if (firstRead) {
                if (drained) break;
                continue;
            }
            if (!peer.receiver.OnBytes(piece, static_cast<size_t>(n), delivery)) {
                LogPrintf("socket stream broken: a bad frame");
                broken = true;
                break;
            }
            if (delivery.Failed()) {
                broken = true;
                break;
            }
            if (drained) break;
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
    if (leftBytes && !OwnerReads()) {
        // The wake-up for these bytes was taken by the request (the watch is
        // exclusive), so the worker is told of them here. An owner that reads
        // finds them at its next wait (the watch is level-triggered).
        uint64_t one = 1;
        ssize_t ignored = write(workerWakeFd_, &one, sizeof one);
        (void)ignored;
    }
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
        ended_.store(true);
        BreakStream(peer);
        return false;
    }
    if (ended == QEL_NOTICE_CLOSED) {
        ended_.store(true);
        peer.replies.Stop();
        WakeReplyWaiter();
        PostNotice(QEL_NOTICE_CLOSED);
        return false;
    }
    return true;
}

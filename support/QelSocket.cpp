#include "support/QelSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "support/QelLog.h"
#include "support/QelNet.h"

const char kQelGreeting[21] = "Hello! Tide Outpost.";

namespace {

std::atomic<int32_t> g_nextSocketId{0};

int32_t NextSocketId() {
    int32_t id = g_nextSocketId.fetch_add(1) + 1;
    if (id <= 0) { // wrapped after two thousand million connections: skip 0 and negatives
        g_nextSocketId.store(1);
        id = 1;
    }
    return id;
}

uint32_t ClampFragment(int maxFragment) {
    if (maxFragment < 1) return 1;
    return maxFragment > static_cast<int>(kMaxFragment) ? kMaxFragment : static_cast<uint32_t>(maxFragment);
}

} // namespace

bool CDeliveryBudget::TryCharge(uint64_t bytes) {
    // One charging thread at a time: whichever holds the socket's read lock (the
    // worker or a request reading its own reply). Frees may run meanwhile and only
    // lower the counts.
    if (count_.load() >= kMaxCount || bytes > kMaxBytes || bytes_.load() > kMaxBytes - bytes) return false;
    count_.fetch_add(1);
    bytes_.fetch_add(bytes);
    return true;
}

void CDeliveryBudget::Release(uint64_t bytes) {
    count_.fetch_sub(1);
    bytes_.fetch_sub(bytes);
}

CQelSocket::CQelSocket(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags,
                       bool crcOn, int maxFragment)
    : crcOn_(crcOn), maxFragment_(ClampFragment(maxFragment)) {
    SetTransform(key, keyBits, cipherFlags, compressFlags);
}

CQelSocket::~CQelSocket() {
    Close();
}

std::string CQelSocket::MakePeerKey(const std::string& host, int port) {
    return host + ":" + std::to_string(port);
}

bool CQelSocket::SetTransform(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags) {
    std::lock_guard<std::mutex> guard(sendLock_);
    std::memset(key_, 0, sizeof key_);
    keyBits_ = (keyBits > 0 && keyBits <= 256) ? keyBits : 0;
    if (key && keyBits_) std::memcpy(key_, key, static_cast<size_t>(keyBits_) / 8);
    cipherFlags_ = cipherFlags;
    compressFlags_ = compressFlags;
    sendCodec_.Init(key_, keyBits_, cipherFlags_, compressFlags_);
    return true;
}

uint32_t CQelSocket::GetQueuedCount() {
    std::shared_ptr<PEER_CONTEXT> peer = GetFirstPeer();
    return peer ? peer->budget->Count() : 0;
}

uint64_t CQelSocket::GetQueuedBytes() {
    std::shared_ptr<PEER_CONTEXT> peer = GetFirstPeer();
    return peer ? peer->budget->Bytes() : 0;
}

bool CQelSocket::IsConnected() const {
    int fd = fd_.load();
    // Every way a connection ends is seen by this object and marked: the reader
    // sets ended_ at the end of the stream or a failed read, broken_ after a bad
    // stream or a partial send, Close clears fd_. No state query to the kernel per
    // request.
    return fd >= 0 && !broken_.load() && !ended_.load();
}

bool CQelSocket::Connect(const std::string& host, int port, int timeoutSec, QelSocketPoster poster, int mode,
                         const void* greeting, int greetingLen, int replyWaitMs) {
    Close();
    int fd = CreateTcpSocket();
    if (fd < 0) return false;
    return Create(fd, std::move(poster), mode, greeting, greetingLen, replyWaitMs, host, port, timeoutSec,
                  false);
}

bool CQelSocket::Attach(int fd, QelSocketPoster poster, int mode, const void* greeting, int greetingLen,
                        int replyWaitMs, const std::string& host, int port, int timeoutSec) {
    Close();
    if (fd < 0) return false;
    return Create(fd, std::move(poster), mode, greeting, greetingLen, replyWaitMs, host, port, timeoutSec,
                  true);
}

bool CQelSocket::Create(int fd, QelSocketPoster poster, int mode, const void* greeting, int greetingLen,
                        int replyWaitMs, const std::string& host, int port, int timeoutSec,
                        bool skipConnect) {
    poster_ = std::move(poster);
    mode_ = mode;
    {
        std::lock_guard<std::mutex> guard(firstDataLock_);
        firstData_ = false;
    }
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        fd_.store(fd);
        broken_.store(false);
        ended_.store(false);
    }
    errorPosted_.store(false);
    stopping_.store(false);
    socketId_.store(NextSocketId());
    if (stopFd_ < 0 || !PrepareSocket(fd) || !ConnectTo(host, port, timeoutSec, skipConnect) ||
        !AddPeer(host, port)) {
        Close();
        return false;
    }
    if (mode_ == 0 && (greetingLen < 0 || (greetingLen > 0 && !greeting) ||
                       !SendRaw(greeting, static_cast<uint32_t>(greetingLen)))) {
        Close();
        return false;
    }
    std::shared_ptr<PEER_CONTEXT> peer = GetFirstPeer();
    {
        std::lock_guard<std::mutex> reading(readLock_);
        peer->receiver.SetHeadValues(fd, socketId_.load());
        recvCodec_.Init(key_, keyBits_, cipherFlags_, compressFlags_);
        watching_ = MakeWaitSets(fd);
    }
    if (!watching_) {
        Close();
        return false;
    }

    // The worker says it runs before Create reports success; a worker that never
    // started is a failed connect, not a success over a dead worker.
    std::mutex readyLock;
    std::condition_variable readyChanged;
    bool ready = false;
    try {
        worker_ = std::thread([this, peer, &readyLock, &readyChanged, &ready] {
            {
                // Notified under the lock: Create's locals live until it can take it.
                std::lock_guard<std::mutex> guard(readyLock);
                ready = true;
                readyChanged.notify_all();
            }
            ThreadLoop(peer);
        });
    } catch (const std::system_error&) {
        LogPrintf("socket worker thread could not be started");
        Close();
        return false;
    }
    {
        std::unique_lock<std::mutex> guard(readyLock);
        if (!readyChanged.wait_for(guard, std::chrono::seconds(5), [&] { return ready; })) {
            guard.unlock();
            Close();
            return false;
        }
    }
    if (mode_ != 0 && !WaitFirstData(replyWaitMs)) {
        Close();
        return false;
    }
    return true;
}

bool CQelSocket::ConnectTo(const std::string& host, int port, int timeoutSec, bool skip) {
    if (skip) return true;
    uint32_t address = 0;
    if (port < 0 || port > 65535 || !ResolveAddress(host, address)) return false;
    auto deadline = QelClock::now() + std::chrono::seconds(timeoutSec < 0 ? 0 : timeoutSec);
    return ConnectWithDeadline(fd_.load(), address, htons(static_cast<uint16_t>(port)), deadline, stopFd_);
}

void CQelSocket::Close() {
    // The worker's poll wakes on the eventfd at once, so the join is bounded; it
    // must happen before the descriptor is closed, or the worker could read from
    // whatever file reuses the number next. The flag stops it between messages.
    stopping_.store(true);
    if (stopFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
    }
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id()) {
            LogPrintf("socket Close called on its own worker thread; refused");
            return;
        }
        worker_.join();
    }
    {
        // A request reading its own reply sees the stop signal and leaves its
        // reading; the descriptors it reads and waits on go only after that.
        std::lock_guard<std::mutex> reading(readLock_);
        std::lock_guard<std::mutex> guard(sendLock_); // waits for a send in progress to give up
        int fd = fd_.exchange(-1);
        if (fd >= 0) close(fd);
        for (int* set : {&epollFd_, &readerEpollFd_, &nudgeFd_, &workerWakeFd_}) {
            if (*set >= 0) close(*set);
            *set = -1;
        }
        watching_ = false;
        if (stopFd_ >= 0) close(stopFd_);
        stopFd_ = -1;
        broken_.store(false);
        ended_.store(false);
    }
    socketId_.store(0);
    bytesReceived_.store(0);
    readCount_.store(0);

    MarkPeersClosing();
    // Waiting requests were woken by MarkPeersClosing; give them a moment to leave.
    for (int i = 0; i < 300 && busy_.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FreePeers();
}

bool CQelSocket::AddPeer(const std::string& host, int port) {
    auto peer = std::make_shared<PEER_CONTEXT>(maxFragment_);
    CQelLockGuard guard(&peersLock_);
    ownPeer_.store(peer.get());
    peers_[MakePeerKey(host, port)] = std::move(peer);
    return true;
}

std::shared_ptr<PEER_CONTEXT> CQelSocket::GetFirstPeer() {
    CQelLockGuard guard(&peersLock_);
    return peers_.empty() ? nullptr : peers_.begin()->second;
}

void CQelSocket::MarkPeersClosing() {
    CQelLockGuard guard(&peersLock_);
    for (auto& [key, peer] : peers_) {
        peer->closing.fetch_add(1);
        peer->replies.Stop();
    }
    WakeReplyWaiter();
}

void CQelSocket::FreePeers() {
    CQelLockGuard guard(&peersLock_);
    ownPeer_.store(nullptr);
    peers_.clear();
}

bool CQelSocket::SendRequest(const MSG_HEAD& head, const MSG_RECORD& request, MSG_RECORD& reply,
                             bool& timedOut, int timeoutMs, int32_t cipherFlags, int32_t compressFlags,
                             bool crc, const std::string& host, int port) {
    CQelCountGuard busy(&busy_);
    timedOut = false;
    std::shared_ptr<PEER_CONTEXT> peer;
    {
        // The peer named, else the first; with one peer (always, for this client)
        // that is the first without building its key.
        CQelLockGuard guard(&peersLock_);
        auto it = peers_.size() == 1 ? peers_.begin() : peers_.find(MakePeerKey(host, port));
        if (it == peers_.end()) it = peers_.begin();
        if (it != peers_.end()) peer = it->second;
    }
    if (!peer || peer->closing.load() > 0) return false;

    const bool wantReply = head.replyWanted != 0;
    int32_t id = 0;
    // Given up by ReadOwnReply, or below when the request ends before its wait.
    const bool role = wantReply && ReadsOwnReply() && TakeReadRole();
    struct RoleEnd {
        CQelSocket& socket;
        bool armed;
        ~RoleEnd() {
            if (armed) socket.ReleaseReadRole();
        }
    } roleEnd{*this, role};
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        int32_t cipher = cipherFlags ? cipherFlags : cipherFlags_;
        int32_t compress = compressFlags ? compressFlags : compressFlags_;
        int chunks;
        if (cipher == cipherFlags_ && compress == compressFlags_) {
            chunks = EncodeMessage(request, sendCodec_, sendChunks_, maxFragment_);
        } else {
            CPacketCodec codec(key_, keyBits_, cipher, compress);
            chunks = EncodeMessage(request, codec, sendChunks_, maxFragment_);
        }
        if (chunks <= 0) return false;
        if (!SendPacket(sendChunks_, wantReply, crc, *peer, id)) return false;
    }
    if (!wantReply) return true;

    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    MSG_RECORD got{};
    if (WaitReply(peer->replies, id, deadline, got) != 1) {
        timedOut = true;
        return false;
    }
    reply = got;
    return true;
}

int CQelSocket::WaitReply(CReplySlot& slot, int32_t id, std::chrono::steady_clock::time_point deadline,
                          MSG_RECORD& out) {
    // The slot of the connection's peer is read for on this thread. The peer is
    // only looked at when the slot lies inside it, and then the request that owns
    // the slot holds the peer alive.
    PEER_CONTEXT* peer = ownPeer_.load();
    if (peer && &peer->replies == &slot) return ReadOwnReply(*peer, id, deadline, out);
    ReleaseReadRole(); // never wait in the slot holding the read lock
    return slot.Wait(id, deadline, out);
}

void CQelSocket::WakeReplyWaiter() {
    if (replyWake_) replyWake_();
}

// Called with sendLock_ held.
bool CQelSocket::SendPacket(CByteBuffer& chunks, bool wantReply, bool crc, PEER_CONTEXT& peer, int32_t& id) {
    // A connection the server closed or reset is known from the reading side,
    // which sees the end of the stream as soon as it comes: no state query per send.
    int fd = fd_.load();
    if (fd < 0 || broken_.load() || ended_.load() || peer.closing.load() > 0) return false;
    FRAME_HEADER header{};
    header.kind = QEL_FRAME_MESSAGE;
    header.replyWanted = wantReply ? 1 : 0;
    header.messageId = peer.messageIdCounter.fetch_add(1) + 1;
    id = header.messageId;
    if (wantReply) peer.replies.Arm(id); // before any frame can be answered

    // All frames of the message go out in one buffer and, where possible, one send.
    sendFrames_.Clear();
    uint32_t offset = 0;
    const uint32_t size = chunks.GetSize();
    // One block for all frames: the buffer grows by exact sizes, so growing per frame
    // would copy a large message over and over.
    uint64_t frames = 0;
    for (uint32_t at = 0; size - at > 4;) {
        uint32_t n;
        std::memcpy(&n, chunks.GetAt(at), 4);
        if (n > size - at - 4) return false;
        at += 4 + n;
        ++frames;
    }
    if (static_cast<uint64_t>(size) + frames * kFrameLengthBase > 0xFFFF0000u) return false;
    sendFrames_.Grow(size + static_cast<uint32_t>(frames) * kFrameLengthBase);
    while (size - offset > 4) {
        uint32_t n;
        std::memcpy(&n, chunks.GetAt(offset), 4);
        if (n > size - offset - 4) return false;
        header.serial = peer.serialCounter.fetch_add(1) + 1;
        header.fragment += 1;
        header.lastFragment = (size - offset - 4 - n <= 4) ? 1 : 0;
        if (!AppendFrame(sendFrames_, header, chunks.GetAt(offset + 4), n, crc || crcOn_)) return false;
        offset += 4 + n;
    }
    const uint32_t total = sendFrames_.GetSize();
    if (total == 0) return true;
    size_t sent = SendBounded(fd, sendFrames_.GetAt(0), total, 1000, stopFd_);
    if (sent != total) {
        BreakAfterPartialSend(sent, total);
        return false;
    }
    return true;
}

bool CQelSocket::SendRaw(const void* data, uint32_t n) {
    std::lock_guard<std::mutex> guard(sendLock_);
    int fd = fd_.load();
    if (fd < 0 || broken_.load() || !IsTcpEstablished(fd)) return false;
    sendFrames_.Clear();
    if (sendFrames_.Append(&n, 4) != 4 || (n && sendFrames_.Append(data, n) != n)) return false;
    const uint32_t total = sendFrames_.GetSize();
    size_t sent = SendBounded(fd, sendFrames_.GetAt(0), total, 1000, stopFd_);
    if (sent != total) {
        BreakAfterPartialSend(sent, total);
        return false;
    }
    return true;
}

void CQelSocket::BreakAfterPartialSend(size_t sent, size_t total) {
    if (sent == 0) return; // nothing went out: the stream is intact, only this message failed
    // The server now holds part of a frame and would misread every later one.
    broken_.store(true);
    LogPrintf("socket send gave up after %zu of %zu bytes; connection marked broken", sent, total);
    PostError();
}

bool CQelSocket::WaitFirstData(int ms) {
    std::unique_lock<std::mutex> guard(firstDataLock_);
    return firstDataSeen_.wait_for(guard, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                   [&] { return firstData_; });
}

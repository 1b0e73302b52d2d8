#pragma once
// CQelSocket: the client end of the game-server connection. A TCP socket that
// greets the server, carries messages cut into numbered, CRC-checked frames,
// sends requests and waits for their replies with a time-out, and hands pushed
// messages and connection notices to a receiver on another thread.
//
// Each connection has one worker thread that waits on the socket and an eventfd;
// it reads, reassembles and delivers (SocketWorker.cpp). The caller's thread
// connects, sends, waits and closes. A request waiting in the default WaitReply
// reads the socket itself meanwhile: the reply then needs no hand-over from the
// worker, and pushes that come first are delivered by the same reader, so their
// order is kept.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "support/ByteBuffer.h"
#include "support/FrameReceiver.h"
#include "support/MessageRecord.h"
#include "support/PacketCodec.h"
#include "support/QelLock.h"

// The delivery message id, kept from the platform this program came from.
constexpr uint32_t WM_QEL_SOCKET = 2025;
// Codes of the notices delivered as a record without data (message id 0).
constexpr int32_t QEL_NOTICE_CLOSED = 1; // the server closed the connection
constexpr int32_t QEL_NOTICE_ERROR = 2;  // a socket error, a failed read or a bad frame

// The greeting of mode 0: "Hello! Tide Outpost." with its NUL.
extern const char kQelGreeting[21];
constexpr int kQelGreetingLength = 21;

// What one connection has handed to its receiver and not yet seen freed. The
// UI thread does not take pushes while it waits in a request, so without a bound
// a server could queue messages until memory runs out.
class CDeliveryBudget {
  public:
    // Windows stops a thread's message queue at 10,000 messages, and a game posts
    // a few pushes a second at most: a real game never comes near this count.
    static constexpr uint32_t kMaxCount = 10000;
    // A real game's pushes during the longest wait (30 s) are some dozens of
    // records of a few KB; 32 MiB is still 128 messages of the largest size the
    // pipeline accepts.
    static constexpr uint64_t kMaxBytes = 32u << 20;
    // Charged per message besides its data: the message itself and the events
    // that carry it to the communication thread and on to the frame.
    static constexpr uint64_t kOverhead = 256;

    // Counts one message of bytes up; false (nothing counted) when that would pass a bound.
    bool TryCharge(uint64_t bytes);
    void Release(uint64_t bytes);
    uint32_t Count() const { return count_.load(); }
    uint64_t Bytes() const { return bytes_.load(); }

  private:
    std::atomic<uint32_t> count_{0};
    std::atomic<uint64_t> bytes_{0};
};

// A pushed message or a notice on its way to its receiver: the head and the
// record, which owns its data. A push carries its charge on the connection's
// budget and gives it back when it is freed, whoever frees it.
struct QelSocketMessage {
    MSG_HEAD head{};
    MSG_RECORD record{};
    std::shared_ptr<CDeliveryBudget> budget;
    uint64_t charged = 0;
    QelSocketMessage() = default;
    ~QelSocketMessage() {
        FreeMessageData(&record);
        if (budget) budget->Release(charged);
    }
    QelSocketMessage(const QelSocketMessage&) = delete;
    QelSocketMessage& operator=(const QelSocketMessage&) = delete;
};

// Hands one WM_QEL_SOCKET message to the receiver (the platform layer posts it
// to the communication thread). Called on the worker thread, on a requesting
// thread while it reads the socket for its own reply (pushes that come first and
// the notices of an ending stream), and on a sending thread for a connection
// broken by a partial send. The receiver takes the message; returning false says
// it is gone, and the message is freed. The poster must not call back into the
// socket (Close, SendRequest or any other request): it runs under the read lock
// or the send lock, and a request sent from inside it would wait for its reply
// on a reader that is itself.
using QelSocketPoster = std::function<bool(uint32_t message, std::unique_ptr<QelSocketMessage> carried)>;

// One peer's state (this client has exactly one: the server). Held by
// shared_ptr so that a request still running after Close never touches freed
// memory.
struct PEER_CONTEXT {
    explicit PEER_CONTEXT(uint32_t maxFragment) : receiver(replies, maxFragment) {}
    std::atomic<int32_t> closing{0}; // above 0: no new request or frame
    CReplySlot replies;              // awaited reply, its reassembly, the stored reply
    CFrameReceiver receiver;         // whoever holds the socket's read lock
    std::atomic<int32_t> messageIdCounter{0};
    std::atomic<int32_t> serialCounter{0};
    // Pushes of this connection posted and not yet freed.
    std::shared_ptr<CDeliveryBudget> budget = std::make_shared<CDeliveryBudget>();
};

class CQelSocket {
  public:
    // key holds keyBits / 8 bytes (copied). maxFragment is clamped to 1..4000.
    CQelSocket(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags, bool crcOn,
               int maxFragment);
    // Closes the connection: a running worker must never outlive the object.
    virtual ~CQelSocket();
    CQelSocket(const CQelSocket&) = delete;
    CQelSocket& operator=(const CQelSocket&) = delete;

    // Connects to host:port within timeoutSec, then as Create. mode 0 greets the
    // server with greeting (greetingLen bytes, the NUL included); any other mode
    // sends nothing and waits replyWaitMs for the server's first data (dropped).
    virtual bool Connect(const std::string& host, int port, int timeoutSec, QelSocketPoster poster, int mode,
                         const void* greeting, int greetingLen, int replyWaitMs);
    // The same over an already connected socket (from the proxy connector); the
    // socket now belongs to this object. host and port only name the peer.
    virtual bool Attach(int fd, QelSocketPoster poster, int mode, const void* greeting, int greetingLen,
                        int replyWaitMs, const std::string& host, int port, int timeoutSec);
    // Stops and joins the worker, closes the socket, wakes every waiting request
    // (which ends with timedOut set) and drops the peers. Safe when not connected.
    // Never call it from the poster.
    virtual void Close();

    // Sends request and, when head.replyWanted is set, waits at most timeoutMs for
    // the reply with the same message id, moved into reply (the caller owns its
    // data). Flags 0 take the socket's. False on failure; timedOut tells a wait that
    // ended without the reply (time-out or Close) from a send that failed.
    virtual bool SendRequest(const MSG_HEAD& head, const MSG_RECORD& request, MSG_RECORD& reply,
                             bool& timedOut, int timeoutMs, int32_t cipherFlags = 0,
                             int32_t compressFlags = 0, bool crc = true,
                             const std::string& host = std::string(), int port = 0);

    // While on, the socket is read by its owner's thread alone: the worker does
    // not watch it, and bytes wait in the kernel until the owner reads, in a
    // request (its own reply) or in ReadHere. For an owner that is itself the
    // receiver of the pushes while it waits for them (one thread that waits,
    // reads and acts): a push then needs no hand-over from the worker to that
    // thread. Off, the worker reads and delivers as ever (waiting for a reader
    // at work to finish). Any time, on any thread but the poster's; greeting
    // mode 0 only (in the others the worker reads the server's first data).
    void SetOwnerReads(bool on);
    // While the owner reads: waits at most timeoutMs (0: a look without a wait)
    // for bytes, reads what came and hands it to the poster on this thread. 1
    // bytes were read, 0 none came (or another reader is at work), -1 the
    // stream has ended or broken or the socket is closed (the notice is posted
    // as the worker would). Never from the poster.
    int ReadHere(int timeoutMs);

    // Called whenever a waiting request may end: its reply was stored or the wait
    // was stopped. It runs on the worker, on a requesting thread that reads the
    // socket itself (for its own reply or the end of the stream), or on the
    // closing thread. A caller that waits in a loop of its own (WaitReply) uses it
    // to look again at once. Set it before Connect.
    void SetReplyWake(std::function<void()> wake) { replyWake_ = std::move(wake); }

    int GetSocket() const { return fd_.load(); }
    int32_t GetSocketId() const { return socketId_.load(); }
    void SetSocketId(int32_t id) { socketId_.store(id); }
    // A socket that has neither ended (the server closed it, a read failed) nor
    // broken (a partial send, a broken incoming stream). Asks the kernel nothing.
    virtual bool IsConnected() const;
    // Whether the stream was found broken: a partial send, or incoming bytes that
    // cannot be read on from (a bad frame, a message over a size cap, the delivery
    // budget passed, a read error). A request waiting then ends at once with
    // timedOut set; nothing more is read or sent. Cleared by Close.
    bool StreamBroken() const { return broken_.load(); }
    // What the connection's pushes hold in the receiver's queues (0 when not connected).
    uint32_t GetQueuedCount();
    uint64_t GetQueuedBytes();
    // Replaces the pipeline settings for the next connection and for sending.
    bool SetTransform(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags);

    int GetMaxFragment() const { return static_cast<int>(maxFragment_); }
    uint64_t GetBytesReceived() const { return bytesReceived_.load(); }

    // "%s:%d" of host and port (an empty host for none).
    static std::string MakePeerKey(const std::string& host, int port);

  protected:
    // How SendRequest waits for the reply to id: 1 moved into out, 0 the deadline
    // passed, -1 the wait was stopped (as CReplySlot::Wait, which the default
    // blocks in). An override may wait its own way, polling the slot with a
    // deadline already past (a take that never blocks) on every reply wake.
    virtual int WaitReply(CReplySlot& slot, int32_t id, std::chrono::steady_clock::time_point deadline,
                          MSG_RECORD& out);
    // Whether a request on the calling thread reads the socket for its own reply
    // (the default WaitReply does). An override of WaitReply that waits its own
    // way must say no here, and its replies come through the worker.
    virtual bool ReadsOwnReply() const { return true; }
    void WakeReplyWaiter();

    bool Create(int fd, QelSocketPoster poster, int mode, const void* greeting, int greetingLen,
                int replyWaitMs, const std::string& host, int port, int timeoutSec, bool skipConnect);
    bool ConnectTo(const std::string& host, int port, int timeoutSec, bool skip);

    bool AddPeer(const std::string& host, int port);
    std::shared_ptr<PEER_CONTEXT> GetFirstPeer();
    void MarkPeersClosing();
    void FreePeers();

    // Numbers one message and sends its chunk list as frames; id receives its id.
    bool SendPacket(CByteBuffer& chunks, bool wantReply, bool crc, PEER_CONTEXT& peer, int32_t& id);
    // [u32 n][data], used for the greeting.
    bool SendRaw(const void* data, uint32_t n);
    // Waits for the server's first data in a mode other than 0.
    bool WaitFirstData(int ms);

    // Worker thread (SocketWorker.cpp).
    void ThreadLoop(std::shared_ptr<PEER_CONTEXT> peer);
    // What a request reading for its own reply stops at: its reply stored, or
    // its deadline passed.
    struct ReadFor {
        int32_t id;
        std::chrono::steady_clock::time_point deadline;
    };
    // Reads until the socket is empty (a short read) and hands on what came;
    // returns false when the connection ended (closed or failed), after posting
    // the notice. Called with readLock_ held, by the worker or a waiting request.
    // With readFor it also stops between pieces once that request is done, and
    // then wakes the worker for whatever is left in the socket.
    bool OnRead(PEER_CONTEXT& peer, const ReadFor* readFor = nullptr);
    // The default wait: reads the socket on the waiting thread until the reply to
    // id is stored, the deadline passes or the connection stops (as WaitReply).
    int ReadOwnReply(PEER_CONTEXT& peer, int32_t id, std::chrono::steady_clock::time_point deadline,
                     MSG_RECORD& out);
    // Sets up the two epoll sets that wait on the socket (see readerEpollFd_).
    bool MakeWaitSets(int fd);
    // Takes the socket out of both sets once its stream has ended.
    void UnwatchSocket();
    // A request that will read its own reply becomes the reader before it sends:
    // it takes the read lock and turns the worker's watch on the socket off, so
    // that a reply which comes before the request sleeps (on one core, the server
    // runs as soon as the request is sent) wakes no worker only to hand it over.
    // False (nothing taken) when another reader is at work or the stream is done.
    bool TakeReadRole();
    // Gives the role up: the worker watches again (bytes left wake it at once) and
    // the read lock is released. Only on the thread that took it.
    void ReleaseReadRole();
    bool OwnerReads() const { return ownerReads_ && mode_ == 0; }
    bool HoldsReadRole() const { return roleOwner_.load() == std::this_thread::get_id(); }
    void PostNotice(int32_t code);
    // The error notice, at most once per connection: after it the connection is lost.
    void PostError();
    void Post(std::unique_ptr<QelSocketMessage> message);
    // The incoming stream cannot be read on from: ends the waiting request, closes
    // the read side and reports the error notice.
    void BreakStream(PEER_CONTEXT& peer);

  private:
    class Delivery;
    // Marks the connection broken after a partial send: nothing more is sent on it.
    void BreakAfterPartialSend(size_t sent, size_t total);

    uint8_t key_[32] = {};
    int keyBits_ = 0;
    int32_t cipherFlags_ = 0;
    int32_t compressFlags_ = 0;
    bool crcOn_;
    uint32_t maxFragment_;
    int mode_ = 0;
    QelSocketPoster poster_;
    std::function<void()> replyWake_;

    std::atomic<int> fd_{-1};
    std::atomic<int32_t> socketId_{0};
    std::atomic<bool> broken_{false};
    // The server closed the connection or a read failed: nothing more is sent.
    std::atomic<bool> ended_{false};
    std::atomic<bool> errorPosted_{false};
    std::atomic<bool> stopping_{false}; // Close wants the worker out: checked between messages
    int stopFd_ = -1; // eventfd: readable once Close wants the worker and senders to stop
    std::thread worker_;
    // Two epoll sets wait on the socket. A request that reads its own reply turns
    // the worker's watch off before it sends and on again after the reply
    // (TakeReadRole), so the reply wakes the request alone, even when it comes
    // before the request sleeps. Should the worker be woken all the same (bytes
    // that came between the lock and the watch going off, or a watch that could
    // not be changed), it rings nudgeFd_ to wake the request before it waits for
    // the read lock.
    int readerEpollFd_ = -1; // the socket, stopFd_, nudgeFd_
    int epollFd_ = -1;       // the worker's: stopFd_, and the socket while its stream goes on
    int nudgeFd_ = -1;       // eventfd
    // eventfd in the worker's set: a request that left the socket unread rings it
    // (the wake-up for those bytes was the request's, and more may never come).
    int workerWakeFd_ = -1;

    // Held by whoever reads the socket (the worker, or a request waiting for its
    // reply) for the whole of its reading; guards the receiver, recvCodec_ and
    // watching_. Close takes it before the descriptors go.
    std::mutex readLock_;
    bool watching_ = false; // the stream is still read: it has neither ended nor broken
    bool ownerReads_ = false; // the worker does not watch the socket (SetOwnerReads)
    // The read lock as held by a request between its send and its reply
    // (TakeReadRole), and that request's thread; only that thread touches role_.
    std::unique_lock<std::mutex> role_;
    std::atomic<std::thread::id> roleOwner_{};
    bool workerWatchOff_ = false; // under readLock_: the worker's watch on the socket is off
    // Under readLock_: the last request's reply had come before it looked (its
    // first read, made without a wait, found bytes); the next one looks first too.
    bool readFirstWorked_ = true;

    // Serialises sends; guards the send codec and buffers, fd_ changes and stopFd_.
    std::mutex sendLock_;
    CPacketCodec sendCodec_;
    CByteBuffer sendBody_;
    CByteBuffer sendChunks_;
    CByteBuffer sendFrames_;

    CPacketCodec recvCodec_; // under readLock_

    std::mutex firstDataLock_;
    std::condition_variable firstDataSeen_;
    bool firstData_ = false;

    std::atomic<uint64_t> bytesReceived_{0};
    std::atomic<uint32_t> readCount_{0};

    CQelLock peersLock_;
    std::unordered_map<std::string, std::shared_ptr<PEER_CONTEXT>> peers_;
    // The peer in peers_ (null when none), for WaitReply to tell its slot without
    // the lock; only compared, and followed only for the slot's own request.
    std::atomic<PEER_CONTEXT*> ownPeer_{nullptr};
    std::atomic<int32_t> busy_{0}; // requests in progress
};

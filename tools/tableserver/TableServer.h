#pragma once
// The table server: one poll loop on one thread that accepts connections, reads
// the client's greeting and frames, keeps a session per connection and hands
// requests to the tables. Replies go only to requests that want one; pushes get
// the server's own message ids. Every other thread talks to it through Stop and
// Call.
//
// A pass of the loop plays the tables' robots for a few milliseconds at most,
// round-robin from where the last pass stopped, so that sockets are served
// while many tables play at zero delays. What a pass writes to a session is
// gathered and leaves in one send at the pass's end, in the order written.
//
// Connections are bounded as a server facing the open network must bound them:
// in number (in all and per address), in the time a half frame, half a message
// or a missing greeting may last (counted from the last whole frame, so a
// trickle of single bytes buys nothing), in the time before the enter, in a
// looker-on's silence, and in the bytes all of them together hold in unfinished
// messages. At the descriptor limit the loop stops accepting for a moment
// instead of spinning on the listening socket; a pass accepts a bounded number
// of connections, so that a flood of them cannot keep it from the others.
//
// What waits to be sent is held once for all its recipients (CSharedMessage): each connection queues only
// its place in it. What all connections together wait for is bounded too; past the bound the one waiting
// for the most goes, looker-ons before seated people of as much. A connection never loses part of its
// output: it gets all of it or is dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "tools/peer/ServerWire.h"
#include "tools/tableserver/LogLimiter.h"
#include "tools/tableserver/ServerTable.h"
#include "tools/tableserver/SharedMessage.h"
#include "tools/tableserver/TableSettings.h"

class CTableServer : public ITableOutput {
  public:
    explicit CTableServer(const TableSettings& settings);
    ~CTableServer() override;
    CTableServer(const CTableServer&) = delete;
    CTableServer& operator=(const CTableServer&) = delete;

    // Binds and listens (port 0: any free port). False with the reason logged.
    bool Start();
    uint16_t Port() const { return m_port; }
    // Runs the loop until Stop.
    void Run();
    // One pass: waits at most maxWaitMs for sockets, handles them, ticks the tables within the pass's budget
    // and sends what the pass wrote.
    void RunOnce(int maxWaitMs);
    // Any thread, a signal handler too: ends Run. Async-signal-safe: sets a flag, writes the wake-up, takes
    // no lock.
    void Stop() noexcept;
    // Any thread: runs fn on the loop's thread and waits for it (the loop must be running).
    void Call(const std::function<void()>& fn);

    // Loop thread only (or inside Call).
    CServerTable& Table(int i) { return *m_tables.at(static_cast<size_t>(i)); }
    int TableCount() const { return static_cast<int>(m_tables.size()); }
    size_t SessionCount() const { return m_sessions.size(); }
    long DroppedConnections() const { return m_dropped; }
    long RefusedConnections() const { return m_refused; } // closed at once past a connection bound
    // Bytes the connections hold in half frames and half messages, as their streams count them.
    size_t HeldBytes() const { return m_heldBytes; }
    // Bytes held for output not sent yet: every queued message once, however many connections it goes to,
    // and each connection's places in its queue.
    size_t OutputHeld() const { return m_outputHeld; }
    const TableSettings& Settings() const { return m_settings; }

    // What the loop did so far (loop thread only, or inside Call).
    struct Counters {
        long passes = 0;
        long sends = 0;            // send calls that wrote bytes
        long waitedRequests = 0;   // requests that wanted a reply
        long acts = 0;             // robot and time-out acts of the tables
        int64_t longestPassNs = 0; // a pass's work, from the end of its wait to its last send
        int64_t queuedBytes = 0;   // wire bytes queued for the sessions, each session's counted
    };
    const Counters& GetCounters() const { return m_counters; }
    void ResetCounters() { m_counters = Counters{}; }
    // Bytes as they cross the sockets, for replaying a round's traffic elsewhere: +n for n bytes received,
    // -n for n bytes sent (null: nothing kept).
    void SetWireTrace(std::vector<int32_t>* trace) { m_trace = trace; }
    // The longest a pass plays the tables before it serves the sockets again.
    static constexpr int64_t kTickBudgetNs = 3'000'000;
    // Acts one table makes before the loop reads the clock and may move on.
    static constexpr int kActsPerBatch = 64;
    // Connections one pass accepts at most.
    static constexpr int kAcceptsPerPass = 64;

    // ITableOutput
    void Reply(int session, int32_t messageId, int32_t code, const proto::Bytes& data) override;
    void Push(int session, int32_t code, const proto::Bytes& data) override;
    void PushMany(const int* sessions, size_t n, int32_t code, const proto::Bytes& data) override;

  private:
    struct Session;
    void Accept();
    void Refuse(int fd, const sockaddr_in& peer, const char* why);
    void OnReadable(Session& s);
    void DropOverHeld();                                // the largest unfinished messages past the bound
    void DropOverOutput();                              // the largest unsent output past the bound
    void DropIdle();                                    // stalls, missing enters and silent lookers-on
    // The first bound s will reach: its real ms (-1: none) and why s goes when it does.
    struct Deadline {
        int64_t at = -1;
        const char* why = nullptr;
    };
    Deadline NextDeadline(const Session& s) const;
    void OnWritable(Session& s);
    void Handle(Session& s, const PeerMessage& m);
    void Send(Session& s, int32_t kind, int32_t messageId, int32_t code, const proto::Bytes& data);
    void Queue(Session& s, int32_t kind, int32_t messageId, CSharedMessage* message);
    void Unqueue(Session& s); // the front message, sent
    void StageFrom(const Session& s, size_t limit, size_t& skip);
    void MarkWritten(Session& s); // bytes of this pass wait for its end
    void TickTables();
    void FlushWritten(); // one send per session that the pass wrote to
    int64_t ReadClock(); // the steady clock's ns, after setting m_nowMs from them
    void Drop(int id, const char* why);
    void RunCalls();
    int64_t RealMs() const;
    uint32_t RulesNow() const;

    TableSettings m_settings;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    bool m_stop = false;
    int m_nextSession = 1;
    long m_dropped = 0;
    long m_refused = 0;
    size_t m_heldBytes = 0;
    std::map<uint32_t, int> m_perAddress; // connections by IPv4 peer address
    int64_t m_acceptPausedUntil = -1; // real ms: out of descriptors, the listening socket rests until then
    bool m_acceptFailing = false;     // an episode of failed accepts, logged once
    CLogLimiter m_refuseLog{"refused connections"};
    CLogLimiter m_dropLog{"dropped connections"};
    CLogLimiter m_beforeEnterLog{"requests before the enter"};
    CLogLimiter m_acceptLog{"failed accepts"};
    // The tables' refused requests, and apart from them their seat changes, all tables together.
    CLogLimiter m_refusalLog{"refused requests"};
    CLogLimiter m_seatLog{"seat changes"};
    std::atomic<bool> m_stopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler's flag must not lock");
    int64_t m_epochNs = 0;
    int64_t m_nowMs = 0;        // read once a pass and once per batch of acts: the tables' acts share it
    size_t m_nextTick = 0;      // the table the next pass ticks first
    std::vector<int> m_written; // sessions the pass wrote to, in the order first written
    Counters m_counters;
    std::vector<int32_t>* m_trace = nullptr;
    // The cipher keeps nothing between messages and every session has the same key: one codec encodes for
    // all of them.
    CPacketCodec m_sendCodec;
    CByteBuffer m_chunks; // the message being sent, encoded, kept for its capacity
    size_t m_outputHeld = 0;
    std::vector<uint8_t> m_stage; // the frames of one send, built from a session's queue
    std::map<int, std::unique_ptr<Session>> m_sessions;
    std::vector<std::unique_ptr<CServerTable>> m_tables;
    struct PendingCall {
        const std::function<void()>* fn;
        bool done;
    };
    std::mutex m_callLock;
    std::condition_variable m_callDone;
    std::vector<PendingCall*> m_calls;
};

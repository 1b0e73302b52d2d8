#pragma once
// One table of the table server: four chairs (people, robots or empty), the
// looker-ons, one rules object and the round driver. It acts for the chair of the
// session a request came from, never for a chair a body names, except for the
// claims and acts for another chair, which it checks against the rules' own
// time-out tests first. Single-threaded: the server's loop calls everything.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protocol/GameBodies.h"
#include "rules/VuSkRule.h"
#include "tools/peer/ServerWire.h"
#include "tools/tableserver/LogLimiter.h"
#include "tools/tableserver/SeatRecords.h"
#include "tools/tableserver/TableSettings.h"

class CUser;

// Where a table's replies and pushes go (the server's sessions, by id).
class ITableOutput {
  public:
    virtual ~ITableOutput() = default;
    virtual void Reply(int session, int32_t messageId, int32_t code, const proto::Bytes& data) = 0;
    virtual void Push(int session, int32_t code, const proto::Bytes& data) = 0;
    // The same push to n sessions, in that order.
    virtual void PushMany(const int* sessions, size_t n, int32_t code, const proto::Bytes& data) {
        for (size_t i = 0; i < n; ++i)
            Push(sessions[i], code, data);
    }
};

// What a session is to its table.
struct TableSession {
    int id = -1;
    int userId = 0;
    int chair = -1;
    bool looker = false;
    // A looker-on's ask to see the chair's cards: open from this real ms until the player answers or the
    // answer popup has gone by itself (-1: none open).
    int64_t lookAskAt = -1;
};

class CServerTable {
  public:
    enum class SeatKind { Empty, Human, Robot };
    struct Seat {
        SeatKind kind = SeatKind::Empty;
        int session = -1; // -1: a person whose connection dropped (offline), or a robot
        int userId = 0;
        bool ready = false;
        bool left = false; // left or dropped during the round: trusteeship to its end
        int exitAsks = 0;  // asks to leave this occupant made (a client makes at most kMaxExitAsks)
        NET_USER net{};
    };
    struct Stats {
        long rounds = 0;
        long refused = 0;  // requests checked and refused
        long timeouts = 0; // acts the time-out driver made
        long claims = 0;   // acts for another chair a client claimed and the checks allowed
    };

    // The two allowances bound the lines a peer can repeat as fast as it likes: refusalLog its refused
    // requests, seatLog the seat changes (a connection taking, leaving or coming back to a chair). Apart,
    // so that a busy table's ordinary seatings never hide the refusals. The server owns both, shares them
    // among its tables and flushes them.
    CServerTable(int index, const TableSettings& settings, ITableOutput& out, CLogLimiter& refusalLog,
                 CLogLimiter& seatLog, std::function<uint32_t()> rulesClock,
                 std::function<int64_t()> realMs);
    // A client asks to leave a running round at most this often per chair.
    static constexpr int kMaxExitAsks = 2;
    // The client's answer popup stays this long; an ask it drops unanswered is no longer open after it.
    static constexpr int64_t kLookAskOpenMs = 30000;
    ~CServerTable();
    CServerTable(const CServerTable&) = delete;
    CServerTable& operator=(const CServerTable&) = delete;

    int TableNo() const { return m_tableNo; }

    // The enter request of a session; fills the reply. The session's chair and looker flag are set when it
    // is accepted.
    void Enter(TableSession& session, const ENTER_GAME_USER& enter, const NET_USER* seat, int32_t& code,
               proto::Bytes& data);
    // A request of an entered session: one handler per request code. Replies only when the request
    // wants one.
    void OnRequest(TableSession& session, const PeerMessage& m);
    // The session's connection is gone.
    void OnDisconnect(const TableSession& session);
    // Robots, readiness, round starts and time-outs: at most maxActs acts. Returns the acts made (0: nothing
    // to do now).
    int Tick(int maxActs);
    // Real milliseconds until Tick may have something to do (0: at once, -1: nothing waits on time).
    int64_t NextWake();

    CVuSkRule& Rules() { return *m_rules; }
    const Seat& GetSeat(int chair) const { return m_seats[static_cast<size_t>(chair & 3)]; }
    bool RoundRunning() const { return m_roundRunning; }
    size_t LookerCount() const { return m_lookers.size(); }
    const Stats& GetStats() const { return m_stats; }
    const std::vector<uint8_t>& LastResult() const { return m_lastResult; }

  private:
    // One request as its handler sees it.
    struct Request;
    using RequestHandler = void (CServerTable::*)(Request&);
    struct RequestEntry {
        int32_t code;
        RequestHandler handler;
        bool playerOnly; // the acts of a seated player
    };
    static const RequestEntry kRequests[];
    // Requests anyone entered at the table may send.
    void OnSnapshot(Request& q);
    void ActForTimedOut(Request& q, int phase, int actor, int wait, const char* why);
    void OnNetStats(Request& q);
    void OnInProgress(Request& q);
    void OnChat(Request& q);
    void OnExitAskOrAnswer(Request& q);
    void OnLookAsk(Request& q);
    void OnLookGrant(Request& q);
    void OnRelay(Request& q);
    void OnQuitOrLeave(Request& q);
    // The acts of a seated player.
    void OnReady(Request& q);
    void OnBid(Request& q);
    void OnCallTrump(Request& q);
    void OnBury(Request& q);
    void OnPlay(Request& q);
    void OnTimeoutClaim(Request& q);
    void Ok(Request& q, const proto::Bytes& data = {});

    // The acts; self is the session whose own request it is (-1: the server acts for the chair), which gets
    // a reply instead of the push.
    bool DoBid(int chair, int passed, int bid, int self);
    bool DoCall(int chair, int card, int suit, int count, int second, int self);
    bool DoBury(int chair, const int* ids32);
    // 1 played, 0 refused, -1 a failed throw (correction filled)
    int DoPlay(int chair, const int* ids64, int count, int self, proto::Bytes* reply,
               proto::Bytes* correction);
    bool ActFor(int chair, bool byTimeout); // the server's act for the chair whose turn it is
    void StartRound();
    void FinishRound();
    void SeatRobot(int chair);
    // The record a robot sits with: its id, a name by its number among the robot chairs, a level and silver.
    NET_USER RobotRecord(int chair) const;
    // The record a person sits with: the enter's own when it carries one, else one made from the id.
    NET_USER PersonRecord(int userId, int chair, const NET_USER* seat) const;
    // The rules' user takes the record's name, silver, points and level, which the result then settles.
    static void ToRulesUser(const NET_USER& net, CUser& u);
    // After a round: the records take what the rules settled, so that later entries see it.
    void SettleRecords();
    // The accepted enter's reply: every chair's record in chair order (zeros for an empty one), then the
    // table image during a round.
    void EnteredReply(int chair, bool omitHand, int32_t& code, proto::Bytes& data);
    void FillRobots();
    void RemoveSeat(int chair, bool tellOthers);
    bool
    Automated(int chair) const; // robots and chairs left under trusteeship act without waiting for time-outs
    int BidFloor() const;
    void Refuse(const TableSession& s, const PeerMessage& m, const char* why);
    void Refuse(Request& q, const char* why);
    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // As Log, within the seat changes' allowance (refusals have their own).
    void SeatLog(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void LogV(const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));

    // Someone at the table reads pushes: a person's connection or a looker-on (else no push body is built).
    bool Heard() const;
    void PushTo(int session, int32_t code, const proto::Bytes& data);
    // to every seated session and looker-on except `except`
    void PushAll(int32_t code, const proto::Bytes& data, int except = -1);
    void PushRelay(int32_t subCode, int chair, int except);
    // cards to the banker's own connection, hidden to the other people and the looker-ons
    void PushToBanker(int banker, int32_t code, const proto::Bytes& cards, const proto::Bytes& hidden);
    proto::Bytes TableImage(int chair, bool omitHand);
    proto::Head SeatHead(int chair) const; // {the chair's user, room 0, this table, chair}
    void SetActDelay(int64_t ms);

    int m_tableNo;
    const TableSettings& m_settings;
    ITableOutput& m_out;
    std::function<int64_t()> m_realMs;
    std::unique_ptr<CVuSkRule> m_rules;
    Seat m_seats[4];
    std::vector<TableSession> m_lookers;
    bool m_roundRunning = false;
    int64_t m_actAt = 0;     // real time before which robots wait
    uint64_t m_robotRng = 0; // the robots' own decisions, apart from the deal
    std::vector<uint8_t> m_lastResult;
    Stats m_stats;
    CLogLimiter& m_refusalLog;
    CLogLimiter& m_seatLog;
    std::vector<int> m_recipients; // of the push being made, kept for its capacity
};

#pragma once
// A robot that plays at the table server as a person's client would: over the
// client's own transport (CQelSocket), with the client's requests and bodies.
// Like the real client it keeps its own view of the table from the pushes (whose
// turn, the auction, the open trick, its hand) and decides from that; it asks for
// the table image only when the server refused an act, which its view could not
// foresee. It records what it saw of each round so that a test can check the
// round from the outside.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/GameBodies.h"
#include "rules/TableRecords.h"
#include "rules/VuSkRule.h"
#include "support/QelSocket.h"

struct RobotClientOptions {
    std::string host = "127.0.0.1";
    int port = 21277;
    int tableNo = 0;
    int chair = 0;
    int userId = 1;
    std::string name = "robot";
    std::array<uint8_t, 16> packetKey{};
    int requestTimeoutMs = 10000;
    bool act = true;     // false: only watch and record (the chair is left to the server's time-outs)
    bool lookOn = false; // enter as a looker-on of the chair
};

class CRobotClient {
  public:
    struct Play {
        int chair = -1;
        std::vector<int> ids; // in ascending order
    };
    struct Round {
        std::vector<int> hand; // dealt to this chair
        int firstBidder = -1;
        int banker = -1;
        int bid = 0;
        std::vector<int> bottom; // as the auction's end showed it
        std::vector<int> buried; // the banker's client only
        int trumpSuit = -1;
        std::vector<Play> plays; // every play of the round, in order
        std::vector<int> trickWinners;
        int captured[4] = {}; // after the last trick
        bool finished = false;
        bool resumed = false; // joined during the round: only what came after the return was seen
        GAME_RESULT result{};
    };
    struct Push {
        int32_t code = 0;
        proto::Bytes data;
    };

    explicit CRobotClient(RobotClientOptions options);
    ~CRobotClient();
    CRobotClient(const CRobotClient&) = delete;
    CRobotClient& operator=(const CRobotClient&) = delete;

    // Connects, checks the version and enters the chair. false with the reason in error.
    bool Join(std::string* error);
    bool SendReady();
    // Handles pushes (and acts on its turns) until `rounds` results more were seen, the connection ends or
    // the wait for the next push passes timeoutMs.
    bool PlayRounds(int rounds, int timeoutMs, std::string* error);
    // The same until stop() holds (asked after every push).
    bool PlayUntil(const std::function<bool()>& stop, int timeoutMs, std::string* error);
    int Results() const { return m_results; }
    // Handles pushes for at most ms.
    void Pump(int ms);
    // One request with the client's transport; code and data of the reply (code 0 when not waited).
    bool Request(int32_t code, const proto::Bytes& body, bool wait, int32_t* replyCode,
                 proto::Bytes* replyData);
    bool Snapshot(GAME_TABLE_INFO& image);
    void Close();
    bool Connected() const;

    const std::vector<Round>& Rounds() const { return m_rounds; }
    // The table image the enter reply carried (a return during a round), else empty.
    const proto::Bytes& EnterImage() const { return m_enterImage; }
    // The chairs' records the enter reply listed (in chair order; a zero id for an empty chair).
    const std::vector<NET_USER>& EnterPlayers() const { return m_enterPlayers; }
    std::vector<Push> TakePushes(); // every push seen since the last call
    int Chair() const { return m_options.chair; }
    int UserId() const { return m_options.userId; }
    int ReplyErrors() const { return m_replyErrors; }
    int Snapshots() const { return m_snapshots; } // images asked for
    proto::Bytes HeadBody(size_t size, int chair = -1) const;
    proto::Head Head(int chair = -1) const; // {own user, room 0, own table, chair (own: -1)}
    proto::Sender Me() const;               // own table, chair and user

  private:
    class OwnReading;
    // Only while OwnReading holds: the next push, reading the socket on this thread while none is in; false when none came within ms
    // or the connection ended.
    bool NextPush(int ms, Push& out);
    // Reads for at most ms until the connection's end is known; whether it is.
    bool WaitClosed(int ms);
    bool PushesWaiting();
    void OnPush(const Push& p);
    // The view of the table as the pushes tell it.
    void ViewPush(const Push& p);
    void ViewBid(int chair, int passed, int bid);
    void ViewPlay(int chair, int type, const int* ids, int n, int position, int nextChair, bool trickOver);
    bool Act(); // acts when its view says it is this chair's turn
    bool Bid(const GAME_TABLE_INFO& g);
    bool Call(const GAME_TABLE_INFO& g);
    bool Bury(const GAME_TABLE_INFO& g);
    bool PlayCards(const GAME_TABLE_INFO& g);
    bool SendPlay(const int* ids, int n, int t, int L, int* outcome); // 1 ok, 0 refused, -1 correction
    Round& Current();
    proto::Bytes
    TakeEnterPlayers(const proto::Bytes& data); // keeps the records, returns the image after them

    RobotClientOptions m_options;
    std::unique_ptr<CQelSocket> m_socket;
    CVuSkRule m_rules; // the client's card model and checks
    std::mutex m_lock; // the poster runs on the socket's worker or, while OwnReading holds, on this thread
    std::deque<Push> m_queue;
    bool m_closed = false;
    std::vector<Push> m_seen;
    std::vector<Round> m_rounds;
    int m_results = 0;
    int m_starts = 0; // round starts seen
    int m_replyErrors = 0;
    std::vector<int> m_wanted; // the cards a failed throw must be played as
    GAME_TABLE_INFO m_view{};  // status 0: no round it knows of
    int m_snapshots = 0;
    proto::Bytes m_enterImage;
    std::vector<NET_USER> m_enterPlayers;
};

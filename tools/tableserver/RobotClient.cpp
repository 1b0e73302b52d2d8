#include "tools/tableserver/RobotClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "rules/RobotBrain.h"
#include "support/QelLog.h"

using proto::BodyReader;
using proto::Bytes;

CRobotClient::CRobotClient(RobotClientOptions options) : m_options(std::move(options)) {
    m_rules.SetIniPath("");
}

CRobotClient::~CRobotClient() {
    Close();
}

void CRobotClient::Close() {
    if (m_socket) m_socket->Close();
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
}

bool CRobotClient::Connected() const {
    return m_socket && m_socket->IsConnected();
}

proto::Head CRobotClient::Head(int chair) const {
    return proto::Head{m_options.userId, 0, m_options.tableNo, chair < 0 ? m_options.chair : chair};
}

proto::Sender CRobotClient::Me() const {
    return proto::Sender{m_options.tableNo, m_options.chair, m_options.userId};
}

Bytes CRobotClient::HeadBody(size_t size, int chair) const {
    return proto::HeadBody(size, Head(chair));
}

bool CRobotClient::Request(int32_t code, const Bytes& body, bool wait, int32_t* replyCode, Bytes* replyData) {
    if (replyCode) *replyCode = 0;
    if (replyData) replyData->clear();
    if (!m_socket) return false;
    MSG_HEAD head{};
    head.replyWanted = wait ? 1 : 0;
    MSG_RECORD request{};
    request.code = code;
    request.length = static_cast<int32_t>(body.size());
    request.data = const_cast<uint8_t*>(body.data());
    MSG_RECORD reply{};
    bool timedOut = false;
    bool ok = m_socket->SendRequest(head, request, reply, timedOut, m_options.requestTimeoutMs);
    if (ok && wait) {
        if (replyCode) *replyCode = reply.code;
        if (replyData && reply.length > 0) replyData->assign(reply.data, reply.data + reply.length);
    }
    FreeMessageData(&reply);
    return ok;
}

bool CRobotClient::Join(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    m_socket =
        std::make_unique<CQelSocket>(m_options.packetKey.data(), 128, QEL_TRANSFORM_AES, 0, true, 4000);
    // On the worker while the robot does not wait for pushes; on the robot's thread while it does.
    auto poster = [this](uint32_t, std::unique_ptr<QelSocketMessage> message) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (message->head.messageId == 0) {
            m_closed = true; // a notice: the connection ended
        } else {
            Push p;
            p.code = message->record.code;
            if (message->record.length > 0)
                p.data.assign(message->record.data, message->record.data + message->record.length);
            m_queue.push_back(std::move(p));
        }
        return true;
    };
    // A server past its connection bounds accepts and closes at once: that is said as what it is.
    const std::string closedAtOnce = "the server closed the connection at once (past its connection bounds?)";
    if (!m_socket->Connect(m_options.host, m_options.port, 5, poster, 0, kQelGreeting, kQelGreetingLength, 0))
        return fail("cannot connect: no server there, or " + closedAtOnce);
    int32_t code = 0;
    Bytes data;
    VERSION_INFO version{};
    if (!Request(REQ_VERSION, {}, true, &code, &data) || !BodyReader(data).Record(version) ||
        version.major != 4 || version.minor != 2) {
        // The request may fail before the notice of the close is read.
        const bool closed = WaitClosed(500);
        return fail(closed || !Connected() ? closedAtOnce : "version check failed");
    }
    ENTER_GAME_USER enter{};
    enter.userId = m_options.userId;
    enter.tableNo = m_options.tableNo;
    enter.chair = m_options.chair;
    enter.lookOn = m_options.lookOn ? 1 : 0;
    NET_USER seat{};
    seat.userId = m_options.userId;
    seat.tableNo = m_options.tableNo;
    seat.chair = m_options.chair;
    proto::BodyWriter body(kEnterGameSeatBody);
    body.PutRecord(0, enter);
    body.PutRecord(kEnterGameBody, seat);
    body.PutText(kEnterGameBody + offsetof(NET_USER, userName), sizeof seat.userName, m_options.name);
    if (!Request(REQ_ENTER_GAME, body.Data(), true, &code, &data)) return fail("enter failed");
    if (code != REPLY_ENTERED && code != REPLY_ENTERED_WITH_PLAYERS)
        return fail("enter refused with " + std::to_string(code));
    if (code == REPLY_ENTERED_WITH_PLAYERS) data = TakeEnterPlayers(data);
    m_enterImage = data;
    GAME_TABLE_INFO g;
    if (data.size() == sizeof(GAME_TABLE_INFO) && BodyReader(data).Record(g)) {
        // Back in a running round: it goes on from the image.
        m_view = g;
        m_starts = g.roundNumber;
        m_rounds.emplace_back();
        m_rounds.back().resumed = true;
        m_rounds.back().banker = g.banker;
    }
    return true;
}

Bytes CRobotClient::TakeEnterPlayers(const Bytes& data) {
    m_enterPlayers.clear();
    const BodyReader r(data);
    const int32_t count = r.I32(8);
    if (data.size() < kTablePlayersHead || count < 0 ||
        static_cast<size_t>(count) > (data.size() - kTablePlayersHead) / sizeof(NET_USER))
        return {};
    for (int32_t i = 0; i < count; ++i) {
        NET_USER n{};
        r.Record(n, kTablePlayersHead + sizeof n * static_cast<size_t>(i));
        m_enterPlayers.push_back(n);
    }
    const size_t usersEnd = kTablePlayersHead + sizeof(NET_USER) * m_enterPlayers.size();
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(usersEnd), data.end());
}

bool CRobotClient::SendReady() {
    return Request(REQ_READY, proto::HeadOnlyBody(Head()), false, nullptr, nullptr);
}

bool CRobotClient::Snapshot(GAME_TABLE_INFO& image) {
    ++m_snapshots;
    int32_t code = 0;
    Bytes data;
    if (!Request(REQ_SNAPSHOT, proto::HeadOnlyBody(Head()), true, &code, &data)) return false;
    if (code != REPLY_OK || data.size() != sizeof(GAME_TABLE_INFO)) return false;
    return BodyReader(data).Record(image);
}

std::vector<CRobotClient::Push> CRobotClient::TakePushes() {
    std::vector<Push> out;
    out.swap(m_seen);
    return out;
}

// While the robot waits for pushes (and acts on them) its one thread reads the socket itself: a push then
// comes to it without a hand-over from the socket's worker, a wake and a wait each. Between its waits the
// worker reads, so that a robot that only watches still hears everything and the end of its connection.
class CRobotClient::OwnReading {
  public:
    explicit OwnReading(CQelSocket* socket) : m_socket(socket) {
        if (m_socket) m_socket->SetOwnerReads(true);
    }
    ~OwnReading() {
        if (m_socket) m_socket->SetOwnerReads(false);
    }
    OwnReading(const OwnReading&) = delete;
    OwnReading& operator=(const OwnReading&) = delete;

  private:
    CQelSocket* m_socket;
};

bool CRobotClient::NextPush(int ms, Push& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_queue.empty()) {
                out = std::move(m_queue.front());
                m_queue.pop_front();
                return true;
            }
            if (m_closed) return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_socket) return false;
        // Not under m_lock: the poster takes it on this thread.
        if (m_socket->ReadHere(static_cast<int>(std::min<int64_t>(left.count(), 0x7fffffff))) < 0) {
            // Pushes read before the end are still handed out, then the end is final.
            std::lock_guard<std::mutex> guard(m_lock);
            m_closed = true;
        }
    }
}

bool CRobotClient::WaitClosed(int ms) {
    const OwnReading reading(m_socket.get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_closed) return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_socket) return false;
        if (m_socket->ReadHere(static_cast<int>(left.count())) < 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_closed = true; // ended, broken or closed here: no more comes
            return true;
        }
    }
}

bool CRobotClient::PushesWaiting() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_queue.empty()) return true;
    }
    // What the kernel holds already counts too: a look without a wait.
    if (m_socket) m_socket->ReadHere(0);
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_queue.empty();
}

CRobotClient::Round& CRobotClient::Current() {
    if (m_rounds.empty()) m_rounds.emplace_back();
    return m_rounds.back();
}

void CRobotClient::OnPush(const Push& p) {
    m_seen.push_back(p);
    ViewPush(p);
    const BodyReader d(p.data);
    switch (p.code) {
    case EV_GAME_START: {
        START_INFO s;
        if (!d.Record(s)) return;
        m_rounds.emplace_back();
        ++m_starts;
        Round& r = m_rounds.back();
        for (int id : s.hand)
            if (IsCardId(id)) r.hand.push_back(id);
        r.firstBidder = s.currentChair;
        return;
    }
    case EV_BIDDING_DONE: {
        Round& r = Current();
        const proto::BiddingDone done = proto::ReadBiddingDone(d);
        r.banker = done.banker;
        r.bid = done.bid;
        r.bottom.clear();
        for (int id : done.bottom)
            if (IsCardId(id)) r.bottom.push_back(id);
        return;
    }
    case EV_BOTTOM_CARDS:
        Current().trumpSuit = proto::ReadTrumpCalled(d).suit;
        return;
    case EV_BOTTOM_BURIED: {
        Round& r = Current();
        r.buried.clear();
        for (int i = 0; i < proto::kBottomIds; ++i)
            if (IsCardId(proto::ReadBuriedId(d, i))) r.buried.push_back(proto::ReadBuriedId(d, i));
        return;
    }
    case EV_CARDS_PLAYED: {
        PLAY_INFO info;
        if (!d.Record(info)) return;
        Play play;
        play.chair = info.chair;
        int n = std::clamp(info.count, 0, 64);
        play.ids.assign(info.ids, info.ids + n);
        std::sort(play.ids.begin(), play.ids.end());
        Current().plays.push_back(play);
        return;
    }
    case EV_TRICK_SCORE: {
        Round& r = Current();
        const proto::TrickOver t = proto::ReadTrickOver(d);
        r.trickWinners.push_back(t.winner);
        for (int c = 0; c < 4; ++c)
            r.captured[c] = t.captured[c];
        return;
    }
    case EV_GAME_RESULT: {
        Round& r = Current();
        d.Record(r.result);
        r.finished = true;
        ++m_results;
        return;
    }
    default:
        return;
    }
}

void CRobotClient::Pump(int ms) {
    const OwnReading reading(m_socket.get());
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        Push p;
        if (!NextPush(static_cast<int>(left.count()), p)) return;
        OnPush(p);
    }
}

bool CRobotClient::PlayRounds(int rounds, int timeoutMs, std::string* error) {
    const int target = m_results + rounds;
    return PlayUntil([&] { return m_results >= target; }, timeoutMs, error);
}

bool CRobotClient::PlayUntil(const std::function<bool()>& stop, int timeoutMs, std::string* error) {
    const OwnReading reading(m_socket.get());
    if (m_options.act) Act(); // it may be this chair's turn already
    while (!stop()) {
        Push p;
        if (!NextPush(timeoutMs, p)) {
            if (error) *error = m_closed ? "connection closed" : "no push within the wait";
            return false;
        }
        OnPush(p);
        if (stop()) break;
        if (p.code == EV_GAME_RESULT) {
            if (m_options.act) SendReady();
            continue;
        }
        // What already came goes into the view before it decides (an auction's end follows its last bid).
        if (m_options.act && !PushesWaiting()) Act();
    }
    return true;
}

// ---------------------------------------------------------------- the view

void CRobotClient::ViewPush(const Push& p) {
    GAME_TABLE_INFO& v = m_view;
    const int me = m_options.chair;
    const BodyReader d(p.data);
    switch (p.code) {
    case EV_GAME_START: {
        START_INFO s;
        if (!d.Record(s)) return;
        v = GAME_TABLE_INFO{};
        MapStartInfo(v, s);
        v.status = TS_PLAYING | TS_AUCTION;
        v.trickPlayCount = 0;
        std::fill(&v.trickChairs[0], &v.trickChairs[0] + 4, -1);
        std::fill(&v.trickPlays[0][0], &v.trickPlays[0][0] + 4 * 48, -1);
        std::sort(v.hand, v.hand + HAND_SLOTS, [](int a, int b) {
            return IsCardId(a) && (!IsCardId(b) || a < b); // the cards first, in id order
        });
        return;
    }
    case EV_BID: {
        const proto::BidPush b = proto::ReadBidPush(d);
        if (v.status & TS_AUCTION) ViewBid(b.chair, b.passed, b.bid);
        return;
    }
    case EV_BIDDING_DONE: {
        const proto::BiddingDone done = proto::ReadBiddingDone(d);
        v.status = TS_PLAYING | TS_CALLING;
        v.banker = done.banker;
        v.winningBid = done.bid;
        v.currentChair = done.banker;
        std::copy(done.bottom, done.bottom + proto::kBottomIds, v.bottom);
        return;
    }
    case EV_BOTTOM_CARDS: {
        v.status = TS_PLAYING | TS_BOTTOM;
        v.trumpSuit = proto::ReadTrumpCalled(d).suit;
        v.currentChair = v.banker;
        if (v.banker != me) return;
        // The banker takes the bottom into its hand.
        std::vector<int> hand;
        for (int id : v.hand)
            if (IsCardId(id)) hand.push_back(id);
        for (int i = 0; i < proto::kBottomIds; ++i)
            if (IsCardId(proto::ReadBottomCard(d, i))) hand.push_back(proto::ReadBottomCard(d, i));
        std::sort(hand.begin(), hand.end());
        std::fill(v.hand, v.hand + HAND_SLOTS, -1);
        std::copy_n(hand.begin(), std::min<size_t>(hand.size(), HAND_SLOTS), v.hand);
        return;
    }
    case EV_BOTTOM_BURIED: {
        v.status = TS_PLAYING | TS_TRICKS;
        v.currentChair = v.banker; // the banker leads the first trick
        if (v.banker != me) return;
        for (int i = 0; i < proto::kBottomIds; ++i) {
            const int id = proto::ReadBuriedId(d, i);
            if (!IsCardId(id)) continue;
            int* at = std::find(v.hand, v.hand + HAND_SLOTS, id);
            if (at != v.hand + HAND_SLOTS) *at = -1;
        }
        return;
    }
    case EV_CARDS_PLAYED: {
        PLAY_INFO info;
        if (!d.Record(info) || !(v.status & TS_TRICKS)) return;
        ViewPlay(info.chair, info.type, info.ids, std::clamp(info.count, 0, 48), info.position,
                 info.nextChair, info.trickOver != 0);
        return;
    }
    case EV_TRICK_SCORE:
        v.trickPlayCount = 0;
        return;
    case EV_GAME_RESULT:
        v.status = 0;
        v.currentChair = -1;
        return;
    default:
        return;
    }
}

// A bid entered into the auction; the turn goes on to the next chair that has not passed, unless the auction
// is over (its end comes as its own push). The view does not know the server's limit of bids per chair: a bid
// past it is refused, and the auction's end push, already on its way, puts the view right.
// A bid the view holds already (a snapshot taken while its push was on the way) changes nothing: a chair
// passes once, and no bid repeats one before it, since each must beat the best so far.
void CRobotClient::ViewBid(int chair, int passed, int bid) {
    GAME_TABLE_INFO& v = m_view;
    if (v.auctionCount < 0 || v.auctionCount >= 32) return;
    for (int i = 0; i < v.auctionCount; ++i) {
        const AUCTION_ENTRY& held = v.auction[i];
        if (held.chair == chair && (passed ? held.passed != 0 : !held.passed && held.bid == bid)) return;
    }
    AUCTION_ENTRY& e = v.auction[v.auctionCount++];
    e = AUCTION_ENTRY{};
    e.chair = chair;
    e.passed = passed ? 1 : 0;
    e.bid = bid;
    int passes = 0;
    for (int i = 0; i < v.auctionCount; ++i)
        passes += v.auction[i].passed ? 1 : 0;
    const bool over =
        (!passed && bid >= v.topBid) || (passes >= 3 && v.auctionCount >= 4) || v.auctionCount >= 32;
    v.currentChair = -1;
    if (over) return;
    for (int step = 1; step <= 4; ++step) {
        const int c = (chair + step) % 4;
        bool out = false;
        for (int i = 0; i < v.auctionCount; ++i)
            out = out || (v.auction[i].chair == c && v.auction[i].passed);
        if (!out) {
            v.currentChair = c;
            return;
        }
    }
}

void CRobotClient::ViewPlay(int chair, int type, const int* ids, int n, int position, int nextChair,
                            bool trickOver) {
    GAME_TABLE_INFO& v = m_view;
    if (chair == m_options.chair)
        for (int i = 0; i < n; ++i) {
            int* at = std::find(v.hand, v.hand + HAND_SLOTS, ids[i]);
            if (at != v.hand + HAND_SLOTS) *at = -1;
        }
    const int p = std::clamp(position - 1, 0, 3);
    v.trickChairs[p] = chair;
    v.trickTypes[p] = type;
    std::fill(v.trickPlays[p], v.trickPlays[p] + 48, -1);
    std::copy_n(ids, std::min(n, 48), v.trickPlays[p]);
    v.trickPlayCount = trickOver ? 0 : p + 1;
    v.currentChair = nextChair;
    // Every hand is as long as the others when a trick ends: an empty one ends the round, whose result
    // follows.
    if (trickOver && std::none_of(v.hand, v.hand + HAND_SLOTS, IsCardId)) v.currentChair = -1;
}

// ---------------------------------------------------------------- decisions

bool CRobotClient::Act() {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const GAME_TABLE_INFO& g = m_view;
        if (!(g.status & TS_PLAYING) || g.currentChair != m_options.chair) return true;
        bool done = false;
        if (g.status & TS_AUCTION)
            done = Bid(g);
        else if (g.status & TS_CALLING)
            done = g.banker == m_options.chair && Call(g);
        else if (g.status & TS_BOTTOM)
            done = g.banker == m_options.chair && Bury(g);
        else if (g.status & TS_TRICKS)
            done = PlayCards(g);
        else
            return true;
        if (done) return true;
        // Refused: the view missed something. Pushes that came meanwhile go into the view first (the loop
        // acts again after them); with none waiting (a time-out's act, a return mid-round), the server's
        // image puts it right.
        ++m_replyErrors;
        if (PushesWaiting()) return true;
        GAME_TABLE_INFO image;
        if (!Snapshot(image)) return false;
        m_view = image;
    }
    return false;
}

bool CRobotClient::Bid(const GAME_TABLE_INFO& g) {
    const int count = std::clamp(g.auctionCount, 0, 32);
    const int floor = CRobotBrain::BidFloor(g.auction, count, m_rules.GetBidStep(), g.lowestBid);
    // The random value follows from the seat and the auction so far: the same table bids the same way.
    uint64_t state = (static_cast<uint64_t>(static_cast<uint32_t>(g.roundNumber)) << 32) ^
                     (static_cast<uint64_t>(static_cast<uint32_t>(m_options.userId)) << 8) ^
                     static_cast<uint64_t>(count);
    int bid = CRobotBrain(m_rules).ChooseBid(g.hand, HAND_SLOTS, g.levelRank, floor, g.topBid,
                                             CRobotBrain::NextRandom(state));
    bool pass = bid == 0;
    Bytes b = proto::TwoValueBody(Head(), pass ? 1 : 0, pass ? 0 : bid);
    int32_t code = 0;
    if (!Request(REQ_BID, b, true, &code, nullptr) || code != REPLY_OK) return false;
    ViewBid(m_options.chair, pass ? 1 : 0, pass ? 0 : bid); // its own bid comes back only as the reply
    return true;
}

bool CRobotClient::Call(const GAME_TABLE_INFO& g) {
    int suit = CRobotBrain(m_rules).ChooseTrumpSuit(g.hand, HAND_SLOTS, g.levelRank);
    int card = m_rules.CardIdOf(suit, g.levelRank);
    Bytes b = proto::CallTrumpBody(Head(), {card, CardSuit(card), CardRank(card), 1, -1}, Me());
    int32_t code = 0;
    if (!Request(REQ_CALL_TRUMP, b, true, &code, nullptr) || code != REPLY_OK) return false;
    if (m_view.status & TS_CALLING) m_view.currentChair = -1; // the bottom's push hands it the bury
    return true;
}

bool CRobotClient::Bury(const GAME_TABLE_INFO& g) {
    int ids[32];
    int n = CRobotBrain(m_rules).ChooseBury(g.hand, HAND_SLOTS, g.trumpSuit, g.levelRank, g.bottomSize, ids);
    Bytes b = proto::BuryBody(Head(), ids, n, Me());
    int32_t code = 0;
    if (!Request(REQ_BURY, b, true, &code, nullptr) || code != REPLY_OK) return false;
    if (m_view.status & TS_BOTTOM) m_view.currentChair = -1; // the buried push hands it the lead
    return true;
}

bool CRobotClient::SendPlay(const int* ids, int n, int t, int L, int* outcome) {
    int places[HAND_SLOTS];
    std::fill(places, places + HAND_SLOTS, -1);
    for (int i = 0; i < n && i < HAND_SLOTS; ++i)
        places[i] = ids[i];
    const int type = m_rules.GetCardType(places, HAND_SLOTS, t, L);
    Bytes b = proto::PlayBody(Head(), Me(), nullptr, type, ids, n);
    int32_t code = 0;
    Bytes data;
    *outcome = 0;
    if (!Request(REQ_PLAY, b, true, &code, &data)) return false;
    if (code == REPLY_OK && data.size() >= 8) {
        // Its own play comes back only as the reply: record it as the others see it from their pushes.
        const proto::PlayReply r = proto::ReadPlayReply(BodyReader(data));
        if (m_view.status & TS_TRICKS)
            ViewPlay(m_options.chair, type, ids, n,
                     m_view.trickPlayCount + 1, r.nextChair, r.trickOver != 0);
        Play play;
        play.chair = m_options.chair;
        play.ids.assign(ids, ids + n);
        std::sort(play.ids.begin(), play.ids.end());
        Current().plays.push_back(play);
        *outcome = 1;
        return true;
    }
    if (code == REPLY_PLAY_CORRECTION && data.size() >= kPlayCorrectionHead) {
        const BodyReader d(data);
        int count = std::clamp(proto::ReadCorrectionCount(d), 0, 64);
        m_wanted.clear();
        for (int i = 0; i < count && d.Has(kPlayCorrectionHead + 4 * static_cast<size_t>(i), 4); ++i)
            m_wanted.push_back(proto::ReadCorrectionId(d, i));
        *outcome = -1;
        return true;
    }
    return true;
}

bool CRobotClient::PlayCards(const GAME_TABLE_INFO& g) {
    int t = g.trumpSuit, L = g.levelRank;
    // The seat's own checks pass the brain's play; a throw the others' cards beat comes back as a
    // correction, played below.
    int chosen[PLAY_SLOTS];
    int got = CRobotBrain(m_rules).ChoosePlay(ROBOT_SEAT::FromImage(g), chosen);
    std::stable_partition(chosen, chosen + PLAY_SLOTS, IsCardId); // the body lists the cards first
    if (got <= 0) return false;
    int outcome = 0;
    if (!SendPlay(chosen, got, t, L, &outcome)) return false;
    if (outcome == -1) {
        std::vector<int> wanted = m_wanted;
        if (wanted.empty()) return false;
        return SendPlay(wanted.data(), static_cast<int>(wanted.size()), t, L, &outcome) && outcome == 1;
    }
    return outcome == 1;
}

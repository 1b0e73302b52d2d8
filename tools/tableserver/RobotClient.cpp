#include "tools/tableserver/RobotClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "framework/GameRecords.h"
#include "rules/RobotBrain.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

using wire::Bytes;
using wire::Get;
using wire::Put;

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

Bytes CRobotClient::HeadBody(size_t size, int chair) const {
    return wire::Head(size, m_options.userId, 0, m_options.tableNo, chair < 0 ? m_options.chair : chair);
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
        m_changed.notify_all();
        return true;
    };
    if (!m_socket->Connect(m_options.host, m_options.port, 5, poster, 0, kQelGreeting, kQelGreetingLength, 0))
        return fail("cannot connect");
    int32_t code = 0;
    Bytes data;
    if (!Request(wire::kVersion, {}, true, &code, &data) || data.size() < sizeof(VERSION_INFO) ||
        Get(data, 0) != 4 || Get(data, 4) != 2)
        return fail("version check failed");
    ENTER_GAME_USER enter{};
    enter.userId = m_options.userId;
    enter.tableNo = m_options.tableNo;
    enter.chair = m_options.chair;
    enter.lookOn = m_options.lookOn ? 1 : 0;
    NET_USER seat{};
    seat.userId = m_options.userId;
    seat.tableNo = m_options.tableNo;
    seat.chair = m_options.chair;
    std::string gbk = Utf8ToGbk(m_options.name, sizeof seat.userName - 1);
    std::memcpy(seat.userName, gbk.data(), gbk.size());
    Bytes body = wire::Of(enter);
    Bytes s = wire::Of(seat);
    body.insert(body.end(), s.begin(), s.end());
    if (!Request(wire::kEnter, body, true, &code, &data)) return fail("enter failed");
    if (code != wire::kEntered && code != wire::kEnteredWithPlayers)
        return fail("enter refused with " + std::to_string(code));
    if (code == wire::kEnteredWithPlayers) data = TakeEnterPlayers(data);
    m_enterImage = data;
    if (data.size() == sizeof(GAME_TABLE_INFO)) {
        // Back in a running round: it goes on from the image.
        GAME_TABLE_INFO g;
        std::memcpy(&g, data.data(), sizeof g);
        m_starts = g.roundNumber;
        m_rounds.emplace_back();
        m_rounds.back().resumed = true;
        m_rounds.back().banker = g.banker;
    }
    return true;
}

Bytes CRobotClient::TakeEnterPlayers(const Bytes& data) {
    m_enterPlayers.clear();
    const int32_t count = Get(data, 8);
    if (data.size() < wire::kPlayersHead || count < 0 ||
        static_cast<size_t>(count) > (data.size() - wire::kPlayersHead) / sizeof(NET_USER))
        return {};
    for (int32_t i = 0; i < count; ++i) {
        NET_USER n;
        std::memcpy(&n, data.data() + wire::kPlayersHead + sizeof n * static_cast<size_t>(i), sizeof n);
        m_enterPlayers.push_back(n);
    }
    const size_t usersEnd = wire::kPlayersHead + sizeof(NET_USER) * m_enterPlayers.size();
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(usersEnd), data.end());
}

bool CRobotClient::SendReady() {
    return Request(wire::kReady, HeadBody(wire::kHeadBody), false, nullptr, nullptr);
}

bool CRobotClient::Snapshot(GAME_TABLE_INFO& image) {
    int32_t code = 0;
    Bytes data;
    if (!Request(wire::kSnapshot, HeadBody(wire::kHeadBody), true, &code, &data)) return false;
    if (code != wire::kOk || data.size() != sizeof(GAME_TABLE_INFO)) return false;
    std::memcpy(&image, data.data(), sizeof image);
    return true;
}

std::vector<CRobotClient::Push> CRobotClient::TakePushes() {
    std::vector<Push> out;
    out.swap(m_seen);
    return out;
}

bool CRobotClient::NextPush(int ms, Push& out) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::milliseconds(ms),
                            [&] { return !m_queue.empty() || m_closed; }))
        return false;
    if (m_queue.empty()) return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

CRobotClient::Round& CRobotClient::Current() {
    if (m_rounds.empty()) m_rounds.emplace_back();
    return m_rounds.back();
}

void CRobotClient::OnPush(const Push& p) {
    m_seen.push_back(p);
    const Bytes& d = p.data;
    switch (p.code) {
    case wire::kGameStart: {
        if (d.size() < sizeof(START_INFO)) return;
        START_INFO s;
        std::memcpy(&s, d.data(), sizeof s);
        m_rounds.emplace_back();
        ++m_starts;
        Round& r = m_rounds.back();
        for (int id : s.hand)
            if (IsCardId(id)) r.hand.push_back(id);
        r.firstBidder = s.currentChair;
        return;
    }
    case wire::kBiddingDone: {
        Round& r = Current();
        r.banker = Get(d, 0);
        r.bid = Get(d, 4);
        r.bottom.clear();
        for (int i = 0; i < 10; ++i)
            if (IsCardId(Get(d, 8 + 4 * static_cast<size_t>(i))))
                r.bottom.push_back(Get(d, 8 + 4 * static_cast<size_t>(i)));
        return;
    }
    case wire::kBottomPush:
        Current().trumpSuit = Get(d, 12);
        return;
    case wire::kBuriedPush: {
        Round& r = Current();
        r.buried.clear();
        for (int i = 0; i < 10; ++i)
            if (IsCardId(Get(d, 4 + 4 * static_cast<size_t>(i))))
                r.buried.push_back(Get(d, 4 + 4 * static_cast<size_t>(i)));
        return;
    }
    case wire::kPlayPush: {
        if (d.size() < wire::kPlayInfoSize) return;
        Play play;
        play.chair = Get(d, 4);
        int n = std::clamp(Get(d, 80), 0, 64);
        for (int i = 0; i < n; ++i)
            play.ids.push_back(Get(d, 84 + 4 * static_cast<size_t>(i)));
        std::sort(play.ids.begin(), play.ids.end());
        Current().plays.push_back(play);
        return;
    }
    case wire::kTrickOver: {
        Round& r = Current();
        r.trickWinners.push_back(Get(d, 0));
        for (int c = 0; c < 4; ++c)
            r.captured[c] = Get(d, 4 + 4 * static_cast<size_t>(c));
        return;
    }
    case wire::kGameResult: {
        Round& r = Current();
        if (d.size() >= sizeof(GAME_RESULT)) std::memcpy(&r.result, d.data(), sizeof r.result);
        r.finished = true;
        ++m_results;
        return;
    }
    default:
        return;
    }
}

void CRobotClient::Pump(int ms) {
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
    if (m_options.act) Act(); // it may be this chair's turn already
    while (!stop()) {
        Push p;
        if (!NextPush(timeoutMs, p)) {
            if (error) *error = m_closed ? "connection closed" : "no push within the wait";
            return false;
        }
        OnPush(p);
        if (stop()) break;
        if (p.code == wire::kGameResult) {
            if (m_options.act) SendReady();
            continue;
        }
        if (m_options.act && MayBeMyTurn(p)) Act();
    }
    return true;
}

// Whether a push can have handed the turn to this chair; the image is asked for only then.
bool CRobotClient::MayBeMyTurn(const Push& p) const {
    const int me = m_options.chair;
    switch (p.code) {
    case wire::kGameStart:
        return p.data.size() >= sizeof(START_INFO) && Get(p.data, 24) == me;
    case wire::kBidPush:
        return true; // the next bidder is the rules' to say
    case wire::kBiddingDone:
        return Get(p.data, 0) == me;
    case wire::kBottomPush:
    case wire::kTrumpPush:
        return Get(p.data, 4) == me;
    case wire::kBuriedPush:
    case wire::kTrickOver:
        return true;
    case wire::kPlayPush:
        return Get(p.data, 8) == me;
    case wire::kRelayPush:
        return true; // a chair dropped or came back: the turns may have moved by time-outs
    default:
        return false;
    }
}

// ---------------------------------------------------------------- decisions

bool CRobotClient::Act() {
    // A few rounds of asking: an act can be refused when a push was already on its way.
    for (int attempt = 0; attempt < 4; ++attempt) {
        GAME_TABLE_INFO g;
        if (!Snapshot(g)) return false;
        if (!(g.status & TS_PLAYING) || g.currentChair != m_options.chair) return true;
        // The round's start push is still on its way: act once it has come, so that the act is recorded
        // in its round.
        if (g.roundNumber > m_starts) return true;
        bool done = false;
        if (g.status & TS_AUCTION)
            done = Bid(g);
        else if (g.status & TS_CALLING)
            done = g.banker == m_options.chair && Call(g);
        else if (g.status & TS_BOTTOM)
            done = g.banker == m_options.chair && Bury(g);
        else if (g.status & TS_TRICKS) {
            // Plays whose pushes are still queued come first, so that every client records the same order.
            int inHands = 0, recorded = 0;
            for (int c = 0; c < 4; ++c)
                inHands += g.handCounts[c];
            for (const Play& p : Current().plays)
                recorded += static_cast<int>(p.ids.size());
            if (!Current().resumed && recorded != CARD_IDS - g.bottomSize - inHands) return true;
            done = PlayCards(g);
        } else
            return true;
        if (done) return true;
        ++m_replyErrors;
    }
    return false;
}

bool CRobotClient::Bid(const GAME_TABLE_INFO& g) {
    int best = 0;
    int count = std::clamp(g.auctionCount, 0, 32);
    for (int e = 0; e < count; ++e)
        if (!g.auction[e].passed) best = std::max(best, g.auction[e].bid);
    int floor = best > 0 ? best + 5 : g.lowestBid;
    // The random value follows from the seat and the auction so far: the same table bids the same way.
    uint64_t state = (static_cast<uint64_t>(static_cast<uint32_t>(g.roundNumber)) << 32) ^
                     (static_cast<uint64_t>(static_cast<uint32_t>(m_options.userId)) << 8) ^
                     static_cast<uint64_t>(count);
    int bid = CRobotBrain(m_rules).ChooseBid(g.hand, HAND_SLOTS, g.levelRank, floor, g.topBid,
                                             CRobotBrain::NextRandom(state));
    bool pass = bid == 0;
    Bytes b = HeadBody(wire::kTwoValueBody);
    Put(b, 16, pass ? 1 : 0);
    Put(b, 20, pass ? 0 : bid);
    int32_t code = 0;
    return Request(wire::kBid, b, true, &code, nullptr) && code == wire::kOk;
}

bool CRobotClient::Call(const GAME_TABLE_INFO& g) {
    int suit = CRobotBrain(m_rules).ChooseTrumpSuit(g.hand, HAND_SLOTS, g.levelRank);
    int card = m_rules.CardIdOf(suit, g.levelRank);
    Bytes b = HeadBody(wire::kCallBody);
    Put(b, 16, card);
    Put(b, 20, CardSuit(card));
    Put(b, 24, CardRank(card));
    Put(b, 28, 1);
    Put(b, 32, -1);
    Put(b, 36, m_options.tableNo);
    Put(b, 40, m_options.chair);
    Put(b, 44, m_options.userId);
    int32_t code = 0;
    return Request(wire::kCallTrump, b, true, &code, nullptr) && code == wire::kOk;
}

bool CRobotClient::Bury(const GAME_TABLE_INFO& g) {
    int ids[32];
    int n = CRobotBrain(m_rules).ChooseBury(g.hand, HAND_SLOTS, g.trumpSuit, g.levelRank, g.bottomSize, ids);
    std::vector<int> chosen(ids, ids + n);
    Bytes b = HeadBody(wire::kBuryBody);
    for (size_t i = 0; i < chosen.size(); ++i)
        Put(b, 16 + 4 * i, chosen[i]);
    Put(b, 144, m_options.tableNo);
    Put(b, 148, m_options.chair);
    Put(b, 152, m_options.userId);
    int32_t code = 0;
    if (!Request(wire::kBury, b, true, &code, nullptr) || code != wire::kOk) return false;
    return true;
}

bool CRobotClient::SendPlay(const int* ids, int n, int t, int L, int* outcome) {
    int places[HAND_SLOTS];
    std::fill(places, places + HAND_SLOTS, -1);
    for (int i = 0; i < n && i < HAND_SLOTS; ++i)
        places[i] = ids[i];
    Bytes b = HeadBody(wire::kPlayBodyBase + 4 * static_cast<size_t>(n));
    Put(b, 20, m_options.tableNo);
    Put(b, 24, m_options.chair);
    Put(b, 28, m_options.userId);
    Put(b, 80, m_rules.GetCardType(places, HAND_SLOTS, t, L));
    Put(b, 100, n);
    for (int i = 0; i < n; ++i)
        Put(b, 104 + 4 * static_cast<size_t>(i), ids[i]);
    int32_t code = 0;
    Bytes data;
    *outcome = 0;
    if (!Request(wire::kPlay, b, true, &code, &data)) return false;
    if (code == wire::kOk && data.size() >= 8) {
        // Its own play comes back only as the reply: record it as the others see it from their pushes.
        Play play;
        play.chair = m_options.chair;
        play.ids.assign(ids, ids + n);
        std::sort(play.ids.begin(), play.ids.end());
        Current().plays.push_back(play);
        *outcome = 1;
        return true;
    }
    if (code == wire::kPlayCorrection && data.size() >= 20) {
        int count = std::clamp(Get(data, 16), 0, 64);
        m_wanted.clear();
        for (int i = 0; i < count && 20 + 4 * static_cast<size_t>(i) + 4 <= data.size(); ++i)
            m_wanted.push_back(Get(data, 20 + 4 * static_cast<size_t>(i)));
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

#include "tools/tableserver/ServerTable.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "rules/RobotBrain.h"
#include "rules/User.h"
#include "support/QelLog.h"
#include "support/QelUtil.h"
#include "support/TextCodec.h"

using wire::Bytes;
using wire::Get;
using wire::Put;

namespace {

void CopyText(char* dst, size_t size, const std::string& utf8) {
    std::string gbk = Utf8ToGbk(utf8, size - 1);
    std::memset(dst, 0, size);
    std::memcpy(dst, gbk.data(), std::min(gbk.size(), size - 1));
}

} // namespace

CServerTable::CServerTable(int index, const TableSettings& settings, ITableOutput& out,
                           std::function<uint32_t()> rulesClock, std::function<int64_t()> realMs)
    : m_tableNo(settings.firstTableNo + index), m_settings(settings), m_out(out),
      m_realMs(std::move(realMs)) {
    RULE_PARAMS params;
    params.tableId = m_tableNo;
    params.options = settings.options;
    m_rules = std::make_unique<CVuSkRule>(params);
    m_rules->SetIniPath(settings.iniPath);
    m_rules->SetClock(std::move(rulesClock));
    uint64_t seed = settings.seed;
    if (seed != 0) {
        seed += static_cast<uint64_t>(index);
    } else if (!GetRandomBytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed)) {
        seed = static_cast<uint64_t>(m_realMs()) ^ 0x7ab1e5eedULL;
    }
    m_rules->SetRandomSeed(seed);
    m_robotRng = seed ^ 0x0b0770b0770ULL;
    FillRobots();
}

CServerTable::~CServerTable() {
    if (m_rules) m_rules->SetClock(nullptr);
}

void CServerTable::Log(const char* fmt, ...) {
    if (!m_settings.log) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    LogPrintf("table %d: %s", m_tableNo, text);
}

// ---------------------------------------------------------------- output

void CServerTable::PushTo(int session, int32_t code, const Bytes& data) {
    if (session >= 0) m_out.Push(session, code, data);
}

void CServerTable::PushAll(int32_t code, const Bytes& data, int except) {
    for (const Seat& s : m_seats)
        if (s.kind == SeatKind::Human && s.session >= 0 && s.session != except)
            m_out.Push(s.session, code, data);
    for (const TableSession& l : m_lookers)
        if (l.id != except) m_out.Push(l.id, code, data);
}

void CServerTable::PushRelay(int32_t subCode, int chair, int except) {
    Bytes b = wire::Head(wire::kRelayBase + 4, GetSeat(chair).userId, 0, m_tableNo, chair);
    Put(b, 16, -1);
    Put(b, 24, subCode);
    uint16_t n = 4;
    std::memcpy(b.data() + 36, &n, 2);
    Put(b, 38, chair);
    PushAll(wire::kRelayPush, b, except);
}

Bytes CServerTable::TableImage(int chair, bool omitHand) {
    Bytes b(sizeof(GAME_TABLE_INFO), 0);
    m_rules->FillTableInfo(b.data(), static_cast<int>(b.size()), chair, omitHand ? 1 : 0);
    return b;
}

void CServerTable::SetActDelay(int64_t ms) {
    m_actAt = m_realMs() + std::max<int64_t>(0, ms);
}

void CServerTable::Refuse(const TableSession& s, const PeerMessage& m, const char* why) {
    ++m_stats.refused;
    Log("refused %d from chair %d (user %d): %s", m.code, s.chair, s.userId, why);
    if (!m.replyWanted) return;
    if (m.code == wire::kBury) {
        // The client shows this text for a refused bury.
        std::string text = Utf8ToGbk("埋底失败，请重新选择要埋的牌。");
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        m_out.Reply(s.id, m.messageId, wire::kServerText, b);
        return;
    }
    m_out.Reply(s.id, m.messageId, wire::kRefused, {});
}

// ---------------------------------------------------------------- seats

bool CServerTable::Automated(int chair) const {
    const Seat& s = GetSeat(chair);
    return s.kind == SeatKind::Robot || (s.kind == SeatKind::Human && s.left);
}

void CServerTable::SeatRobot(int chair) {
    Seat& s = m_seats[chair];
    const NET_USER net = RobotRecord(chair);
    auto u = std::make_unique<CUser>(net.userId, 0);
    u->m_flags = CUser::ROBOT;
    ToRulesUser(net, *u);
    if (!m_rules->SeatPlayer(chair, u.get())) return;
    (void)u.release(); // the table owns it now
    s = Seat{};
    s.kind = SeatKind::Robot;
    s.userId = net.userId;
    s.net = net;
    PushAll(wire::kPlayerSeated, wire::Of(s.net));
    SetActDelay(m_settings.robotDelayMs);
}

NET_USER CServerTable::RobotRecord(int chair) const {
    NET_USER n{};
    n.userId = kRobotUserIdBase + (m_tableNo - m_settings.firstTableNo) * 4 + chair;
    n.tableNo = m_tableNo;
    n.chair = chair;
    n.portrait = chair + 1;
    // Numbered 1.. over the robot chairs, whichever chairs the settings give them.
    const int number = chair - (4 - std::clamp(m_settings.robots, 0, 4)) + 1;
    CopyText(n.userName, sizeof n.userName, "机器人" + std::to_string(std::max(1, number)));
    n.silver = m_settings.silver;
    n.levelId = 1;
    return n;
}

NET_USER CServerTable::PersonRecord(int userId, int chair, const NET_USER* seat) const {
    NET_USER n{};
    if (seat) {
        n = *seat;
    } else {
        // An enter without the seat record names nobody: the server makes a record as a lobby would.
        CopyText(n.userName, sizeof n.userName, "玩家" + std::to_string(userId));
        n.silver = m_settings.silver;
    }
    n.userId = userId;
    n.tableNo = m_tableNo;
    n.chair = chair;
    return n;
}

void CServerTable::ToRulesUser(const NET_USER& net, CUser& u) {
    u.m_name = GbkToUtf8(FieldText(net.userName, sizeof net.userName));
    u.m_silver = net.silver;
    u.m_score = net.points;
    u.m_level = net.levelId;
}

void CServerTable::SettleRecords() {
    for (Seat& s : m_seats) {
        if (s.kind == SeatKind::Empty) continue;
        if (const CUser* u = m_rules->FindPlayer(s.userId)) {
            s.net.silver = u->m_silver;
            s.net.points = u->m_score;
            s.net.levelId = u->m_level;
        }
    }
}

void CServerTable::EnteredReply(int chair, bool omitHand, int32_t& code, Bytes& data) {
    code = wire::kEnteredWithPlayers;
    data.assign(wire::kPlayersHead, 0);
    Put(data, 8, 4);
    for (const Seat& s : m_seats) {
        NET_USER n{};
        if (s.kind != SeatKind::Empty) n = s.net;
        const Bytes b = wire::Of(n);
        data.insert(data.end(), b.begin(), b.end());
    }
    if (m_roundRunning) {
        const Bytes image = TableImage(chair, omitHand);
        data.insert(data.end(), image.begin(), image.end());
    }
}

void CServerTable::FillRobots() {
    if (m_roundRunning) return;
    for (int c = 4 - std::clamp(m_settings.robots, 0, 4); c < 4; ++c)
        if (m_seats[c].kind == SeatKind::Empty) SeatRobot(c);
}

void CServerTable::RemoveSeat(int chair, bool tellOthers) {
    Seat& s = m_seats[chair];
    if (s.kind == SeatKind::Empty) return;
    int userId = s.userId;
    m_rules->RemovePlayer(userId, 1);
    s = Seat{};
    if (tellOthers) {
        Bytes b(32, 0);
        Put(b, 0, userId);
        Put(b, 4, chair);
        Put(b, 28, m_tableNo);
        PushAll(wire::kPlayerLeft, b);
    }
}

void CServerTable::Enter(TableSession& session, const ENTER_GAME_USER& enter, const NET_USER* seat,
                         int32_t& code, Bytes& data) {
    data.clear();
    const int chair = enter.chair;
    const int userId = enter.userId;
    if (userId <= 0 || userId >= kRobotUserIdBase || chair < 0 || chair > 3) {
        code = wire::kNoObject;
        return;
    }
    if (enter.lookOn) {
        for (const Seat& s : m_seats)
            if (s.userId == userId) {
                code = wire::kExists;
                return;
            }
        auto u = std::make_unique<CUser>(userId, 1);
        if (!m_rules->AddLooker(chair, u.get())) {
            code = wire::kExists;
            return;
        }
        (void)u.release();
        session.userId = userId;
        session.chair = chair;
        session.looker = true;
        m_lookers.push_back(session);
        EnteredReply(chair, true, code, data);
        return;
    }
    Seat& s = m_seats[chair];
    if (s.kind == SeatKind::Human && s.userId == userId && s.session < 0) {
        // Back after a drop or a leave during the round: the chair is this user's again.
        s.session = session.id;
        s.left = false;
        m_rules->ReturnToChair(userId);
        session.userId = userId;
        session.chair = chair;
        session.looker = false;
        EnteredReply(chair, false, code, data);
        if (m_roundRunning) PushRelay(wire::kRelayPlayerBack, chair, session.id);
        Log("user %d back in chair %d", userId, chair);
        return;
    }
    if (s.kind == SeatKind::Human || (s.kind == SeatKind::Robot && m_roundRunning)) {
        code = wire::kExists;
        return;
    }
    for (const Seat& other : m_seats)
        if (other.kind == SeatKind::Human && other.userId == userId) {
            code = wire::kExists; // one chair per user
            return;
        }
    if (s.kind == SeatKind::Robot) RemoveSeat(chair, true);
    const NET_USER net = PersonRecord(userId, chair, seat);
    auto u = std::make_unique<CUser>(userId, 0);
    ToRulesUser(net, *u);
    if (!m_rules->SeatPlayer(chair, u.get())) {
        code = wire::kExists;
        return;
    }
    (void)u.release();
    s = Seat{};
    s.kind = SeatKind::Human;
    s.session = session.id;
    s.userId = userId;
    s.net = net;
    session.userId = userId;
    session.chair = chair;
    session.looker = false;
    PushAll(wire::kPlayerSeated, wire::Of(s.net), session.id);
    EnteredReply(chair, false, code, data);
    Log("user %d sits in chair %d", userId, chair);
}

void CServerTable::OnDisconnect(const TableSession& session) {
    if (session.looker) {
        m_lookers.erase(std::remove_if(m_lookers.begin(), m_lookers.end(),
                                       [&](const TableSession& l) { return l.id == session.id; }),
                        m_lookers.end());
        m_rules->RemoveLooker(session.userId, session.chair);
        return;
    }
    if (session.chair < 0 || session.chair > 3) return;
    Seat& s = m_seats[session.chair];
    if (s.kind != SeatKind::Human || s.session != session.id) return;
    if (m_roundRunning) {
        // The chair stays; the round goes on by time-outs until the user is back or the round ends.
        s.session = -1;
        PushRelay(wire::kRelayPlayerOffline, session.chair, -1);
        Log("chair %d offline", session.chair);
        return;
    }
    RemoveSeat(session.chair, true);
    FillRobots();
}

// ---------------------------------------------------------------- the round

void CServerTable::StartRound() {
    CVuSkRule& r = *m_rules;
    int startRequest[2] = {0, 0}; // the rules keep the previous result themselves
    r.StartGame(startRequest, 0);
    START_PARAMS p;
    p.p[1] = 1;
    p.p[2] = 0;
    p.p[3] = 1;
    p.p[7] = 0;
    p.p[11] = m_settings.basePoints;
    p.p[12] = INT_MIN;
    p.p[13] = INT_MAX;
    p.p[14] = INT_MAX;
    p.p[15] = INT_MAX;
    int outChair = -1;
    int started = r.CheckStart(&outChair, p);
    for (Seat& s : m_seats) {
        s.ready = false;
        if (CUser* u = r.FindPlayer(s.userId)) u->m_ready = 0;
    }
    if (started != 1) {
        Log("start refused: %d at chair %d", started, outChair);
        return;
    }
    m_roundRunning = true;
    Log("round %d starts, first bidder %d", r.GetRoundNumber(), r.GetCurrentChair());
    for (int c = 0; c < 4; ++c) {
        const Seat& s = m_seats[c];
        if (s.kind != SeatKind::Human || s.session < 0) continue;
        Bytes b(sizeof(START_INFO), 0);
        r.FillStartInfo(b.data(), static_cast<int>(b.size()), c, 0);
        PushTo(s.session, wire::kGameStart, b);
    }
    if (!m_lookers.empty()) {
        Bytes b(sizeof(START_INFO), 0);
        r.FillStartInfo(b.data(), static_cast<int>(b.size()), -1, 1);
        for (const TableSession& l : m_lookers)
            PushTo(l.id, wire::kGameStart, b);
    }
    SetActDelay(m_settings.dealDelayMs + m_settings.robotDelayMs);
}

void CServerTable::FinishRound() {
    CVuSkRule& r = *m_rules;
    Bytes result(static_cast<size_t>(r.GetResultSize()), 0);
    if (!r.FinishGame(result.data(), 0, 0, 0, nullptr)) Log("FinishGame refused");
    SettleRecords();
    m_lastResult = result;
    PushAll(wire::kGameResult, result);
    m_roundRunning = false;
    r.SetStatus(0);
    ++m_stats.rounds;
    // Chairs that left or dropped keep their seats only to the round's end.
    r.ReleaseTrustees();
    for (int c = 0; c < 4; ++c) {
        Seat& s = m_seats[c];
        if (s.kind == SeatKind::Human && (s.left || s.session < 0)) RemoveSeat(c, true);
        if (s.kind == SeatKind::Robot) s.ready = false;
    }
    FillRobots();
    SetActDelay(m_settings.robotDelayMs);
    Log("round %d over, end kind %d", r.GetRoundNumber(), Get(result, 0));
}

int CServerTable::BidFloor() const {
    CVuSkRule& r = *m_rules;
    int best = 0;
    for (int e = 0; e < r.GetAuctionCount(); ++e)
        if (!r.GetAuctionEntry(e).passed) best = std::max(best, r.GetAuctionEntry(e).bid);
    return best > 0 ? best + r.GetBidStep() : r.GetLowestBid();
}

bool CServerTable::DoBid(int chair, int passed, int bid, int self) {
    CVuSkRule& r = *m_rules;
    if (!(r.GetStatus() & TS_AUCTION) || chair != r.GetCurrentChair()) return false;
    if (passed != 0 && passed != 1) return false;
    if (passed) {
        bid = 0;
    } else if (bid < BidFloor() || bid > r.GetTopBid() || bid % r.GetBidStep() != 0) {
        return false;
    }
    CCardRule::BID_REQUEST req{chair, passed, bid};
    int done = 0;
    if (!r.RecordBid(&req, &done)) return false;
    Bytes b(16, 0);
    Put(b, 0, GetSeat(chair).userId);
    Put(b, 4, chair);
    Put(b, 8, passed);
    Put(b, 12, bid);
    PushAll(wire::kBidPush, b, self);
    if (done) {
        r.EndAuction();
        Bytes d(48, 0);
        Put(d, 0, r.GetBankerChair());
        Put(d, 4, r.GetWinningBid());
        for (int i = 0; i < 10; ++i)
            Put(d, 8 + 4 * static_cast<size_t>(i), i < r.GetBottomCount() ? r.GetBottom()[i] : -1);
        PushAll(wire::kBiddingDone, d);
    }
    SetActDelay(m_settings.robotDelayMs);
    return true;
}

bool CServerTable::DoCall(int chair, int card, int suit, int count, int second, int self) {
    CVuSkRule& r = *m_rules;
    if (!(r.GetStatus() & TS_CALLING) || chair != r.GetBankerChair() || count != 1) return false;
    if (!IsCardId(card) || (second != -1 && !IsCardId(second))) return false;
    int shownSuit = CardSuit(second != -1 ? second : card);
    bool jokers = (r.GetOptions() & OPT_JOKER_CALL) != 0;
    if (suit != shownSuit || suit < 0 || suit > (jokers ? 4 : 3)) return false;
    CCardRule::TRUMP_REQUEST call{chair, card, suit, CardRank(card), count, second};
    if (!r.RecordTrumpCall(&call)) return false;
    if (!r.EndCalling()) {
        Log("the trump call did not end the calling");
        return false;
    }
    int userId = GetSeat(chair).userId;
    Bytes b(24, 0);
    Put(b, 0, userId);
    Put(b, 4, chair);
    Put(b, 8, card);
    Put(b, 12, suit);
    Put(b, 16, CardRank(card));
    Put(b, 20, count);
    PushAll(wire::kTrumpPush, b, self);
    // Only the banker learns the bottom it takes.
    Bytes d(64, 0);
    Put(d, 0, userId);
    Put(d, 4, chair);
    Put(d, 8, card);
    Put(d, 12, r.GetTrumpSuit());
    Put(d, 16, CardRank(card));
    Put(d, 20, count);
    Bytes hidden = d;
    for (int i = 0; i < 10; ++i) {
        Put(d, 24 + 4 * static_cast<size_t>(i), i < r.GetBottomCount() ? r.GetBottom()[i] : -1);
        Put(hidden, 24 + 4 * static_cast<size_t>(i), -1);
    }
    const Seat& banker = GetSeat(chair);
    for (const Seat& s : m_seats)
        if (s.kind == SeatKind::Human && s.session >= 0)
            PushTo(s.session, wire::kBottomPush, &s == &banker ? d : hidden);
    for (const TableSession& l : m_lookers)
        PushTo(l.id, wire::kBottomPush, hidden);
    SetActDelay(m_settings.robotDelayMs);
    return true;
}

bool CServerTable::DoBury(int chair, const int* ids32, int /*self*/) {
    CVuSkRule& r = *m_rules;
    if (!(r.GetStatus() & TS_BOTTOM) || chair != r.GetBankerChair()) return false;
    CCardRule::BURY_REQUEST req;
    req.chair = chair;
    std::memcpy(req.ids, ids32, sizeof req.ids);
    if (!r.FinishBottom(&req)) return false;
    Bytes d(44, 0), hidden(44, 0);
    Put(d, 0, GetSeat(chair).userId);
    Put(hidden, 0, GetSeat(chair).userId);
    for (int i = 0; i < 10; ++i) {
        Put(d, 4 + 4 * static_cast<size_t>(i), i < r.GetBottomCount() ? req.ids[i] : -1);
        Put(hidden, 4 + 4 * static_cast<size_t>(i), -1);
    }
    // The banker's client shows its play button on this push, so it goes to the banker too.
    const Seat& banker = GetSeat(chair);
    for (const Seat& s : m_seats)
        if (s.kind == SeatKind::Human && s.session >= 0)
            PushTo(s.session, wire::kBuriedPush, &s == &banker ? d : hidden);
    for (const TableSession& l : m_lookers)
        PushTo(l.id, wire::kBuriedPush, hidden);
    SetActDelay(m_settings.robotDelayMs);
    return true;
}

int CServerTable::DoPlay(int chair, const int* ids64, int count, int self, Bytes* reply, Bytes* correction) {
    CVuSkRule& r = *m_rules;
    int position = r.GetTrickPosition() + 1;
    int played[PLAY_SLOTS];
    CVuSkRule::PLAY_OUTCOME o;
    int got = r.SubmitPlay(chair, ids64, count, &o, played);
    if (got == 0) return 0;
    if (got == -1) {
        if (correction) {
            int n = 0;
            for (int i = 0; i < PLAY_SLOTS; ++i)
                if (IsCardId(played[i])) ++n;
            Bytes c(20 + 4 * static_cast<size_t>(n), 0);
            Put(c, 16, n);
            int w = 0;
            for (int i = 0; i < PLAY_SLOTS; ++i)
                if (IsCardId(played[i])) Put(c, 20 + 4 * static_cast<size_t>(w++), played[i]);
            *correction = c;
        }
        return -1;
    }
    int n = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (IsCardId(played[i])) ++n;
    if (reply) {
        reply->assign(8, 0);
        Put(*reply, 0, o.nextChair);
        Put(*reply, 4, o.trickOver);
    }
    Bytes info(wire::kPlayInfoSize, 0);
    Put(info, 0, GetSeat(chair).userId);
    Put(info, 4, chair);
    Put(info, 8, o.nextChair);
    Put(info, 12, o.trickOver);
    Put(info, 20, r.HandSize(chair));
    Put(info, 56, o.type);
    Put(info, 60, position);
    Put(info, 80, n);
    for (int i = 0; i < PLAY_SLOTS; ++i)
        Put(info, 84 + 4 * static_cast<size_t>(i), i < n ? played[i] : -1);
    PushAll(wire::kPlayPush, info, self);
    SetActDelay(m_settings.robotDelayMs);
    if (o.trickOver) {
        Bytes t(72, 0);
        Put(t, 0, o.winnerChair);
        for (int c = 0; c < 4; ++c)
            Put(t, 4 + 4 * static_cast<size_t>(c), r.GetCapturedPoints(c));
        Put(t, 68, o.redFiveMoved);
        PushAll(wire::kTrickOver, t);
        SetActDelay(m_settings.robotDelayMs + m_settings.trickDelayMs);
    }
    if (o.roundOver) FinishRound();
    return 1;
}

bool CServerTable::ActFor(int chair, bool byTimeout) {
    CVuSkRule& r = *m_rules;
    int status = r.GetStatus();
    bool robot = !byTimeout;
    CRobotBrain brain(r);
    if (status & TS_AUCTION) {
        int bid = robot ? brain.BidFor(chair, BidFloor(), CRobotBrain::NextRandom(m_robotRng)) : 0;
        return DoBid(chair, bid == 0 ? 1 : 0, bid, -1) || DoBid(chair, 1, 0, -1);
    }
    if (status & TS_CALLING) {
        // A robot calls its longest suit; a chair whose wait ran out gets diamonds called for it.
        int suit = robot ? brain.TrumpFor(chair) : 0;
        int card = r.CardIdOf(suit, r.GetLevelRankValue());
        return DoCall(chair, card, suit, 1, -1, -1);
    }
    if (status & TS_BOTTOM) {
        int ids[32];
        brain.BuryFor(chair, ids);
        return DoBury(chair, ids, -1);
    }
    if (status & TS_TRICKS) {
        CCardRule::PLAY_RECORD play;
        play.chair = chair;
        if (!r.AutoPlay(&play)) return false;
        return DoPlay(chair, play.ids, play.count, -1, nullptr, nullptr) == 1;
    }
    return false;
}

bool CServerTable::Tick() {
    bool any = false;
    for (int guard = 0; guard < 2000; ++guard) {
        CVuSkRule& r = *m_rules;
        int64_t now = m_realMs();
        bool acted = false;
        if (!m_roundRunning) {
            bool all = true;
            for (int c = 0; c < 4 && !acted; ++c) {
                Seat& s = m_seats[c];
                if (s.kind == SeatKind::Robot && !s.ready && now >= m_actAt) {
                    s.ready = true;
                    if (CUser* u = r.FindPlayer(s.userId)) u->m_ready = 1;
                    PushAll(wire::kReady, wire::Head(wire::kHeadBody, s.userId, 0, m_tableNo, c));
                    acted = true;
                }
                if (s.kind == SeatKind::Empty || !s.ready) all = false;
            }
            if (!acted && all) {
                StartRound();
                acted = m_roundRunning;
            }
        } else {
            int chair = r.GetCurrentChair();
            int status = r.GetStatus();
            if (chair >= 0 && chair < 4 && Automated(chair)) {
                if (now >= m_actAt) acted = ActFor(chair, false);
            } else if (chair >= 0 && chair < 4 && m_settings.serverTimeouts) {
                bool timedOut = false;
                if (status & TS_AUCTION)
                    timedOut = r.AuctionTimeUp(chair);
                else if (status & TS_CALLING)
                    timedOut = r.TurnTimeout(-1, r.GetCallWait()) != -1;
                else if (status & TS_BOTTOM)
                    timedOut = r.TurnTimeout(-1, r.GetBuryWait()) != -1;
                else if (status & TS_TRICKS)
                    timedOut = r.TurnTimedOut(0);
                if (timedOut) {
                    acted = ActFor(chair, true);
                    if (acted) {
                        ++m_stats.timeouts;
                        Log("time-out act for chair %d (status %#x)", chair, status);
                    }
                }
            }
        }
        if (!acted) break;
        any = true;
    }
    return any;
}

int64_t CServerTable::NextWake() {
    int64_t now = m_realMs();
    if (!m_roundRunning) {
        bool all = true;
        for (const Seat& s : m_seats) {
            if (s.kind == SeatKind::Robot && !s.ready) return std::max<int64_t>(0, m_actAt - now);
            if (s.kind == SeatKind::Empty || !s.ready) all = false;
        }
        return all ? 0 : -1;
    }
    int chair = m_rules->GetCurrentChair();
    if (chair >= 0 && chair < 4 && Automated(chair)) return std::max<int64_t>(0, m_actAt - now);
    return m_settings.serverTimeouts ? 20 : -1; // the time-out tests
}

// ---------------------------------------------------------------- requests

void CServerTable::OnRequest(TableSession& session, const PeerMessage& m) {
    CVuSkRule& r = *m_rules;
    const Bytes& d = m.data;
    const size_t size = d.size();
    auto ok = [&](const Bytes& data = {}) {
        if (m.replyWanted) m_out.Reply(session.id, m.messageId, wire::kOk, data);
    };
    const int own = session.chair;
    const int headChair = size >= 16 ? Get(d, 12) : -1;
    const bool player = !session.looker && own >= 0 && own < 4 && m_seats[own].session == session.id;

    switch (m.code) {
    case wire::kSnapshot:
        if (size < 16) return Refuse(session, m, "short body");
        return ok(TableImage(own, session.looker));
    case wire::kNetStats:
        return ok(); // the client's link times, once a minute: nothing here keeps them
    case wire::kInProgress:
        if (m.replyWanted)
            m_out.Reply(session.id, m.messageId, (m_roundRunning && player) ? wire::kPlaying : wire::kOk, {});
        return;
    case wire::kChat:
    case wire::kChat2: {
        if (size < 16 || size > 256) return Refuse(session, m, "chat body length");
        Bytes b = d;
        Put(b, 0, session.userId);
        Put(b, 8, m_tableNo);
        Put(b, 12, own);
        // 201211 writes no line of its own on the sender's side, so the echo goes to the sender too.
        PushAll(wire::kChat, b, m.code == wire::kChat ? session.id : -1);
        return ok();
    }
    case wire::kExitAsk:
    case wire::kExitAnswer: {
        if (size < 16 || size > 256) return Refuse(session, m, "body length");
        Bytes b = d;
        Put(b, 0, session.userId);
        Put(b, 12, own);
        PushAll(m.code, b, session.id);
        return ok();
    }
    case wire::kLookAsk: {
        if (!session.looker) return Refuse(session, m, "not a looker-on");
        Bytes b(32, 0);
        Put(b, 0, session.userId);
        PushTo(GetSeat(own).session, wire::kLookAsk, b);
        return ok();
    }
    case wire::kLookGrant: {
        if (!player || size != wire::kTwoValueBody) return Refuse(session, m, "look grant");
        int lookerId = Get(d, 16), allow = Get(d, 20) ? 1 : 0;
        for (const TableSession& l : m_lookers) {
            if (l.userId != lookerId || l.chair != own) continue;
            Bytes b(24, 0);
            Put(b, 0, session.userId);
            Put(b, 16, lookerId);
            Put(b, 20, allow);
            PushTo(l.id, wire::kLookAnswer, b);
            if (allow) {
                int hand[PLAY_SLOTS];
                int n = r.GetHand(own, hand, 48);
                Bytes h(12 + 4 * 48, 0);
                Put(h, 4, own);
                Put(h, 8, n);
                for (int i = 0; i < n; ++i)
                    Put(h, 12 + 4 * static_cast<size_t>(i), hand[i]);
                PushTo(l.id, wire::kWatchedHand, h);
            }
        }
        return ok();
    }
    case wire::kRelay: {
        if (size < wire::kRelayBase - 2) return Refuse(session, m, "short relay");
        uint16_t n = 0;
        std::memcpy(&n, d.data() + 36, 2);
        if (n > 256 || size < 38u + n) return Refuse(session, m, "relay length");
        Bytes b = d;
        Put(b, 0, session.userId);
        Put(b, 8, m_tableNo);
        Put(b, 12, own);
        PushAll(wire::kRelayPush, b, session.id);
        return ok();
    }
    case wire::kQuit:
    case wire::kLeave: {
        if (session.looker) {
            OnDisconnect(session);
            session.chair = -1;
            session.looker = false;
            return ok();
        }
        if (!player) return Refuse(session, m, "not seated");
        Seat& s = m_seats[own];
        if (m_roundRunning) {
            // Trusteeship: the chair stays to the round's end, its points stay with it.
            s.left = true;
            s.session = -1;
            r.RemovePlayer(s.userId, 1);
            PushRelay(wire::kRelayPlayerOffline, own, session.id);
            Log("user %d left chair %d during the round", s.userId, own);
        } else {
            RemoveSeat(own, true);
            FillRobots();
        }
        session.chair = -1;
        return ok();
    }
    default:
        break;
    }

    // The acts of a seated player.
    if (!player) return Refuse(session, m, "not a player of this table");
    switch (m.code) {
    case wire::kReady:
        if (size < 16) return Refuse(session, m, "short body");
        if (m_roundRunning || m_seats[own].ready) return Refuse(session, m, "wrong phase");
        m_seats[own].ready = true;
        if (CUser* u = r.FindPlayer(session.userId)) u->m_ready = 1;
        PushAll(wire::kReady, wire::Head(wire::kHeadBody, session.userId, 0, m_tableNo, own), session.id);
        return ok();
    case wire::kBid:
        if (size != wire::kTwoValueBody) return Refuse(session, m, "bid body length");
        if (headChair != own) return Refuse(session, m, "wrong chair");
        if (!DoBid(own, Get(d, 16), Get(d, 20), session.id)) return Refuse(session, m, "bid");
        return ok();
    case wire::kCallTrump: {
        if (size != wire::kCallBody) return Refuse(session, m, "call body length");
        if (headChair == own) {
            int card = Get(d, 16);
            if (!IsCardId(card) || Get(d, 24) != CardRank(card)) return Refuse(session, m, "bad card");
            if (!DoCall(own, card, Get(d, 20), Get(d, 28), Get(d, 32), session.id))
                return Refuse(session, m, "call");
            return ok();
        }
        // The diamonds call for a banker whose wait ran out.
        if (!(r.GetStatus() & TS_CALLING) || headChair != r.GetBankerChair() ||
            r.TurnTimeout(own, r.GetCallWait()) != headChair)
            return Refuse(session, m, "call for another chair");
        ++m_stats.claims;
        if (!ActFor(headChair, true)) return Refuse(session, m, "call for another chair");
        return ok();
    }
    case wire::kBury: {
        if (size != wire::kBuryBody) return Refuse(session, m, "bury body length");
        int ids[32];
        for (int i = 0; i < 32; ++i)
            ids[i] = Get(d, 16 + 4 * static_cast<size_t>(i));
        if (headChair == own) {
            for (int i = r.GetBottomCount(); i < 32; ++i)
                if (ids[i] != 0) return Refuse(session, m, "bury padding");
            if (!DoBury(own, ids, session.id)) return Refuse(session, m, "bury");
            return ok();
        }
        for (int id : ids)
            if (id != 0) return Refuse(session, m, "bury for another chair names cards");
        if (!(r.GetStatus() & TS_BOTTOM) || headChair != r.GetBankerChair() ||
            r.TurnTimeout(own, r.GetBuryWait()) != headChair)
            return Refuse(session, m, "bury for another chair");
        ++m_stats.claims;
        if (!ActFor(headChair, true)) return Refuse(session, m, "bury for another chair");
        return ok();
    }
    case wire::kPlay: {
        if (size < wire::kPlayBodyBase) return Refuse(session, m, "short play body");
        int n = Get(d, 100);
        if (n < 0 || n > HAND_SLOTS) return Refuse(session, m, "too many cards");
        if (size != wire::kPlayBodyBase + 4 * static_cast<size_t>(n))
            return Refuse(session, m, "play body length");
        if (headChair == own) {
            if (n == 0) return Refuse(session, m, "no cards");
            int ids[PLAY_SLOTS];
            std::fill(ids, ids + PLAY_SLOTS, -1);
            for (int i = 0; i < n; ++i) {
                ids[i] = Get(d, wire::kPlayBodyBase + 4 * static_cast<size_t>(i));
                if (!IsCardId(ids[i])) return Refuse(session, m, "not a card");
            }
            Bytes reply, correction;
            int got = DoPlay(own, ids, n, session.id, &reply, &correction);
            if (got == 1) {
                // The reply was due before the pushes; a client waits for it either way.
                return ok(reply);
            }
            if (got == -1) {
                if (m.replyWanted) m_out.Reply(session.id, m.messageId, wire::kPlayCorrection, correction);
                return;
            }
            return Refuse(session, m, "play");
        }
        // Play for a chair whose turn ran out.
        if (n != 0 || !(r.GetStatus() & TS_TRICKS) || headChair != r.GetCurrentChair() ||
            r.TurnTimeout(own, r.GetTurnWait()) != headChair)
            return Refuse(session, m, "play for another chair");
        ++m_stats.claims;
        if (!ActFor(headChair, true)) return Refuse(session, m, "play for another chair");
        return ok();
    }
    case wire::kTimeoutClaim: {
        if (size != wire::kClaimBody) return Refuse(session, m, "claim body length");
        int prev = (own + 3) % 4;
        if (headChair != prev || !(r.GetStatus() & TS_AUCTION) || r.GetCurrentChair() != prev ||
            !r.AuctionTimeUp(prev))
            return Refuse(session, m, "time-out claim");
        ++m_stats.claims;
        if (!DoBid(prev, 1, 0, -1)) return Refuse(session, m, "time-out claim");
        return ok();
    }
    default:
        return Refuse(session, m, "unknown request");
    }
}

/*
 * Runs one table on top of the rules object: who holds which chair, who looks on, and the round
 * from readiness to result. Work arrives by two ways, a client's message through OnRequest and the
 * passing of time through Tick, and both end in the same DoBid, DoCall, DoBury and DoPlay, which
 * let the rules decide first and push the outcome afterwards. The seat list here and the players
 * inside the rules describe the same chairs and have to change together. Nothing waits inside the
 * table: one deadline, m_actAt, holds back the automated chairs, and NextWake says when Tick is
 * next worth calling.
 */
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
#include "tools/tableserver/SeatRecords.h"

using proto::BodyReader;
using proto::BodyWriter;
using proto::Bytes;

namespace {

// The first count ids of the 10 places, -1 after them.
void BottomPlaces(const int* ids, int count, int (&out)[proto::kBottomIds]) {
    for (int i = 0; i < proto::kBottomIds; ++i)
        out[i] = i < count ? ids[i] : -1;
}

} // namespace

// The rules need their ini settings, clock and seed before anyone sits down, so FillRobots comes
// last: it seats players in the rules and sets the first act deadline from m_realMs.
CServerTable::CServerTable(int index, const TableSettings& settings, ITableOutput& out, CLogLimiter& refusalLog,
                           CLogLimiter& seatLog, std::function<uint32_t()> rulesClock,
                           std::function<int64_t()> realMs)
    : m_tableNo(settings.firstTableNo + index), m_settings(settings), m_out(out), m_realMs(std::move(realMs)),
      m_refusalLog(refusalLog), m_seatLog(seatLog) {
    RULE_PARAMS params;
    params.tableId = m_tableNo;
    params.options = settings.options;
    m_rules = std::make_unique<CVuSkRule>(params);
    m_rules->SetIniPath(settings.iniPath);
    m_rules->SetIniOverlay(settings.RulesIniOverlay(m_tableNo));
    m_rules->SetClock(std::move(rulesClock));
    uint64_t seed = settings.seed;
    // A set seed gives each table its own repeatable deals: seed 100 becomes 100 for index 0 and
    // 102 for index 2. Seed 0 asks for random bytes, and the clock stands in when those can't be
    // had.
    if (seed != 0) {
        seed += static_cast<uint64_t>(index);
    } else if (!GetRandomBytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed)) {
        seed = static_cast<uint64_t>(m_realMs()) ^ 0x7ab1e5eedULL;
    }
    m_rules->SetRandomSeed(seed);
    // The robots draw from a stream of their own, so their choices do not use up the numbers of
    // the rules. It derives from the same seed, so a set seed repeats the starting state of both.
    m_robotRng = seed ^ 0x0b0770b0770ULL;
    FillRobots();
}

CServerTable::~CServerTable() {
    // The clock callback came from outside the table; the rules let go of it here, before the
    // members are destroyed.
    if (m_rules) m_rules->SetClock(nullptr);
}

void CServerTable::Log(const char* fmt, ...) {
    if (!m_settings.log) return;
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

// A connection can sit down, leave and come back as fast as it can connect: those lines are bounded.
void CServerTable::SeatLog(const char* fmt, ...) {
    if (!m_settings.log || !m_seatLog.Allow(m_realMs())) return;
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

void CServerTable::LogV(const char* fmt, va_list ap) {
    // A longer text is cut to 511 characters and its closing 0.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    LogPrintf("table %d: %s", m_tableNo, text);
}

// ---------------------------------------------------------------- output

bool CServerTable::Heard() const {
    // Robots and dropped chairs do not count as listeners. The Do methods ask this before building
    // push bodies, so a table of robots alone spends no work on messages; the rules calls must
    // stay outside that test.
    if (!m_lookers.empty()) return true;
    for (const Seat& s : m_seats)
        if (s.kind == SeatKind::Human && s.session >= 0) return true;
    return false;
}

void CServerTable::PushTo(int session, int32_t code, const Bytes& data) {
    // A session of -1 marks a chair without a connection; its message is dropped here.
    if (session >= 0) m_out.Push(session, code, data);
}

void CServerTable::PushAll(int32_t code, const Bytes& data, int except) {
    // One push to all of them: the message is enciphered once however many look on.
    m_recipients.clear();
    // The excepted session is usually the one whose request caused the push, as it learns the
    // outcome from its reply; -1 leaves nobody out. m_recipients is a scratch list shared with
    // StartRound and PushToBanker, so each of them clears it before use and nothing may rely on
    // its content afterwards.
    for (const Seat& s : m_seats)
        if (s.kind == SeatKind::Human && s.session >= 0 && s.session != except)
            m_recipients.push_back(s.session);
    for (const TableSession& l : m_lookers)
        if (l.id != except) m_recipients.push_back(l.id);
    if (!m_recipients.empty()) m_out.PushMany(m_recipients.data(), m_recipients.size(), code, data);
}

void CServerTable::PushRelay(int32_t subCode, int chair, int except) {
    PushAll(EV_TABLE_RELAY, proto::ChairRelayBody(SeatHead(chair), subCode, chair), except);
}

proto::Head CServerTable::SeatHead(int chair) const {
    return proto::Head{GetSeat(chair).userId, 0, m_tableNo, chair};
}

Bytes CServerTable::TableImage(int chair, bool omitHand) {
    Bytes b(sizeof(GAME_TABLE_INFO), 0);
    // Both callers set omitHand for a looker-on, so a person in a chair and somebody watching that
    // chair get different images.
    m_rules->FillTableInfo(b.data(), static_cast<int>(b.size()), chair, omitHand ? 1 : 0);
    return b;
}

void CServerTable::SetActDelay(int64_t ms) {
    // There is one deadline for the whole table, and the latest call replaces it: at clock 5000 a
    // delay of 800 lets the next automated act happen from 5800. A negative delay counts as 0.
    m_actAt = m_realMs() + std::max<int64_t>(0, ms);
}

void CServerTable::Refuse(const TableSession& s, const PeerMessage& m, const char* why) {
    // Counted even when the log is off or its limiter drops the line, and even when the client
    // wants no reply.
    ++m_stats.refused;
    // A connection can send refused requests as fast as the flood bound lets it.
    if (m_settings.log && m_refusalLog.Allow(m_realMs()))
        Log("refused %d from chair %d (user %d): %s", m.code, s.chair, s.userId, why);
    if (!m.replyWanted) return;
    if (m.code == REQ_BURY) {
        // The client shows this text for a refused bury.
        std::string text = Utf8ToGbk("埋底失败，请重新选择要埋的牌。");
        // The text goes out as GBK with a closing 0 byte.
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        m_out.Reply(s.id, m.messageId, REPLY_SERVER_TEXT, b);
        return;
    }
    m_out.Reply(s.id, m.messageId, REPLY_REFUSED, {});
}

// ---------------------------------------------------------------- seats

bool CServerTable::Automated(int chair) const {
    const Seat& s = GetSeat(chair);
    // A person who left during the round is played by the robot logic. One whose connection merely
    // dropped has left == false, so that chair is not automated and its turns run into the
    // time-outs instead.
    return s.kind == SeatKind::Robot || (s.kind == SeatKind::Human && s.left);
}

void CServerTable::SeatRobot(int chair) {
    Seat& s = m_seats[chair];
    const NET_USER net = RobotRecord(chair);
    auto u = std::make_unique<CUser>(net.userId, 0);
    u->m_flags = CUser::ROBOT;
    ToRulesUser(net, *u);
    // The rules are asked before the seat changes. On a refusal the unique_ptr frees the user and
    // the seat stays as it was; on success ownership passes over, and the release keeps it from
    // being freed twice.
    if (!m_rules->SeatPlayer(chair, u.get())) return;
    (void)u.release(); // the table owns it now
    s = Seat{};
    s.kind = SeatKind::Robot;
    s.userId = net.userId;
    s.net = net;
    PushAll(EV_PLAYER_SEATED, proto::BodyOf(s.net));
    SetActDelay(m_settings.robotDelayMs);
}

NET_USER CServerTable::RobotRecord(int chair) const {
    return RobotSeatRecord(m_settings, m_tableNo, chair);
}

NET_USER CServerTable::PersonRecord(int userId, int chair, const NET_USER* seat) const {
    return PersonSeatRecord(m_settings, m_tableNo, userId, chair, seat);
}

void CServerTable::ToRulesUser(const NET_USER& net, CUser& u) {
    // A name that fills its whole field has no closing 0, so the length is bounded by the field.
    // The record holds GBK, the rules' user UTF-8.
    u.m_name = GbkToUtf8(std::string(net.userName, strnlen(net.userName, sizeof net.userName)));
    u.m_silver = net.silver;
    u.m_score = net.points;
    u.m_level = net.levelId;
}

void CServerTable::SettleRecords() {
    for (Seat& s : m_seats) {
        if (s.kind == SeatKind::Empty) continue;
        // The rules change silver, points and level at the end of a round. Copying them back keeps
        // the records that EnteredReply sends to later arrivals in step with the rules.
        if (const CUser* u = m_rules->FindPlayer(s.userId)) {
            s.net.silver = u->m_silver;
            s.net.points = u->m_score;
            s.net.levelId = u->m_level;
        }
    }
}

void CServerTable::EnteredReply(int chair, bool omitHand, int32_t& code, Bytes& data) {
    code = REPLY_ENTERED_WITH_PLAYERS;
    BodyWriter head(kTablePlayersHead);
    // The body is this head, then four seat records in chair order, an empty chair as an all-zero
    // record so that the places stay fixed, then the table image only while a round runs.
    head.PutI32(8, 4);
    data = head.Take();
    for (const Seat& s : m_seats) {
        NET_USER n{};
        if (s.kind != SeatKind::Empty) n = s.net;
        const Bytes b = proto::BodyOf(n);
        data.insert(data.end(), b.begin(), b.end());
    }
    if (m_roundRunning) {
        const Bytes image = TableImage(chair, omitHand);
        data.insert(data.end(), image.begin(), image.end());
    }
}

void CServerTable::FillRobots() {
    // A running round keeps its chairs as they are; FinishRound calls this again once the round is
    // marked as over.
    if (m_roundRunning) return;
    // Robots get the highest chairs: with 3 robots the loop covers chairs 1, 2 and 3 and leaves
    // chair 0 to a person. With 0 robots it starts at 4 and does nothing.
    for (int c = 4 - std::clamp(m_settings.robots, 0, 4); c < 4; ++c)
        if (m_seats[c].kind == SeatKind::Empty) SeatRobot(c);
}

void CServerTable::RemoveSeat(int chair, bool tellOthers) {
    Seat& s = m_seats[chair];
    if (s.kind == SeatKind::Empty) return;
    // The id is kept in a local because the seat is cleared before the push that names it.
    // Clearing first also takes the leaving person's session out of the recipients.
    int userId = s.userId;
    m_rules->RemovePlayer(userId, 1);
    s = Seat{};
    if (tellOthers) PushAll(EV_PLAYER_LEFT, proto::PlayerLeftBody(userId, chair, m_tableNo));
}

void CServerTable::Enter(TableSession& session, const ENTER_GAME_USER& enter, const NET_USER* seat,
                         int32_t& code, Bytes& data) {
    // The answer is handed back in code and data for the caller to send. The session's user, chair
    // and looker fields are set only on the ways that succeed, so a refused enter leaves the
    // session as it was.
    data.clear();
    const int chair = enter.chair;
    const int userId = enter.userId;
    // Ids from kRobotUserIdBase up belong to robots, so a person can't enter under one.
    if (userId <= 0 || userId >= kRobotUserIdBase || chair < 0 || chair > 3) {
        code = REPLY_NO_OBJECT;
        return;
    }
    if (enter.lookOn) {
        // A user who holds a chair can't look on at the same table as well.
        for (const Seat& s : m_seats)
            if (s.userId == userId) {
                code = REPLY_EXISTS;
                return;
            }
        auto u = std::make_unique<CUser>(userId, 1);
        if (!m_rules->AddLooker(chair, u.get())) {
            code = REPLY_EXISTS;
            return;
        }
        (void)u.release();
        session.userId = userId;
        session.chair = chair;
        session.looker = true;
        // The list holds a copy of the session, so the fields above have to be set first. Later
        // state such as lookAskAt is kept in that copy, not in the caller's session.
        m_lookers.push_back(session);
        EnteredReply(chair, true, code, data);
        return;
    }
    Seat& s = m_seats[chair];
    // The chair must have lost its connection. While the first connection is still there, a second
    // one under the same user id falls through to the refusal below instead of taking the chair
    // over.
    if (s.kind == SeatKind::Human && s.userId == userId && s.session < 0) {
        // Back after a drop or a leave during the round: the chair is this user's again.
        s.session = session.id;
        // From here the robot logic no longer plays for this chair. The seat record from the new
        // enter is not used: the one from the first sitting stays.
        s.left = false;
        m_rules->ReturnToChair(userId);
        session.userId = userId;
        session.chair = chair;
        session.looker = false;
        EnteredReply(chair, false, code, data);
        if (m_roundRunning) PushRelay(RELAY_PLAYER_BACK, chair, session.id);
        SeatLog("user %d back in chair %d", userId, chair);
        return;
    }
    // A robot gives up its chair only between rounds; a person's chair is not given to another
    // user, even while it is offline.
    if (s.kind == SeatKind::Human || (s.kind == SeatKind::Robot && m_roundRunning)) {
        code = REPLY_EXISTS;
        return;
    }
    // Dropped chairs count too: a user who lost the connection in chair 0 during a round has to
    // return to chair 0 and can't take chair 2.
    for (const Seat& other : m_seats)
        if (other.kind == SeatKind::Human && other.userId == userId) {
            code = REPLY_EXISTS; // one chair per user
            return;
        }
    // The robot has to leave the rules before the person can be seated in the same chair, and the
    // others are told of its going before they hear of the newcomer.
    if (s.kind == SeatKind::Robot) RemoveSeat(chair, true);
    const NET_USER net = PersonRecord(userId, chair, seat);
    auto u = std::make_unique<CUser>(userId, 0);
    ToRulesUser(net, *u);
    if (!m_rules->SeatPlayer(chair, u.get())) {
        code = REPLY_EXISTS;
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
    // The others get only the new record, while the newcomer gets all four seats in the reply.
    // Both need the seat filled in first.
    PushAll(EV_PLAYER_SEATED, proto::BodyOf(s.net), session.id);
    EnteredReply(chair, false, code, data);
    SeatLog("user %d sits in chair %d", userId, chair);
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
    // Only the connection that holds the chair now may free it; an end reported for another
    // session changes nothing.
    if (s.kind != SeatKind::Human || s.session != session.id) return;
    if (m_roundRunning) {
        // The chair stays; the round goes on by time-outs until the user is back or the round ends.
        s.session = -1;
        // The session is already -1 here, so the lost connection is not among the recipients.
        PushRelay(RELAY_PLAYER_OFFLINE, session.chair, -1);
        SeatLog("chair %d offline", session.chair);
        return;
    }
    RemoveSeat(session.chair, true);
    // A free chair goes back to a robot at once if the settings give it one; otherwise it stays
    // empty and no round can start.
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
    // CheckStart answers 1 when the round may start; otherwise outChair is written to the log with
    // the code.
    int started = r.CheckStart(&outChair, p);
    // Readiness is used up whether or not the start succeeds. If it stayed after a refusal,
    // NextWake would keep answering 0 and Tick would try the same start again and again.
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
    // Each person gets a body filled for the own chair, so these can't share one push. The
    // lookers-on share a single body, filled for chair -1.
    for (int c = 0; c < 4; ++c) {
        const Seat& s = m_seats[c];
        if (s.kind != SeatKind::Human || s.session < 0) continue;
        Bytes b(sizeof(START_INFO), 0);
        r.FillStartInfo(b.data(), static_cast<int>(b.size()), c, 0);
        PushTo(s.session, EV_GAME_START, b);
    }
    if (!m_lookers.empty()) {
        Bytes b(sizeof(START_INFO), 0);
        r.FillStartInfo(b.data(), static_cast<int>(b.size()), -1, 1);
        m_recipients.clear();
        for (const TableSession& l : m_lookers)
            m_recipients.push_back(l.id);
        m_out.PushMany(m_recipients.data(), m_recipients.size(), EV_GAME_START, b);
    }
    // The first automated bid waits for the deal as well: a deal delay of 3000 and a robot delay
    // of 800 hold it back 3800 ms.
    SetActDelay(m_settings.dealDelayMs + m_settings.robotDelayMs);
}

void CServerTable::FinishRound() {
    CVuSkRule& r = *m_rules;
    Bytes result(static_cast<size_t>(r.GetResultSize()), 0);
    if (!r.FinishGame(result.data(), 0, 0, 0, nullptr)) Log("FinishGame refused");
    // This has to follow FinishGame and come before the seats are emptied below, as it reads each
    // seated user back from the rules.
    SettleRecords();
    m_lastResult = result;
    // The result goes out while everyone still holds a seat.
    PushAll(EV_GAME_RESULT, result);
    // This must be cleared before FillRobots below, which does nothing while a round runs.
    m_roundRunning = false;
    r.SetStatus(0);
    ++m_stats.rounds;
    // Chairs that left or dropped keep their seats only to the round's end.
    r.ReleaseTrustees();
    // People who left or are offline lose their chairs now, and robots must get ready anew. The
    // ready marks of the people were already cleared in StartRound.
    for (int c = 0; c < 4; ++c) {
        Seat& s = m_seats[c];
        if (s.kind == SeatKind::Human && (s.left || s.session < 0)) RemoveSeat(c, true);
        if (s.kind == SeatKind::Robot) s.ready = false;
    }
    FillRobots();
    SetActDelay(m_settings.robotDelayMs);
    Log("round %d over, end kind %d", r.GetRoundNumber(), BodyReader(result).I32(0));
}

int CServerTable::BidFloor() const {
    return CRobotBrain(*m_rules).BidFloor();
}

bool CServerTable::DoBid(int chair, int passed, int bid, int self) {
    CVuSkRule& r = *m_rules;
    // A bid counts only in the auction and from the chair whose turn it is. The checks before
    // RecordBid change nothing, which lets ActFor try a pass after a refused bid.
    if (!(r.GetStatus() & TS_AUCTION) || chair != r.GetCurrentChair()) return false;
    if (passed != 0 && passed != 1) return false;
    if (passed) {
        // The amount sent along with a pass is ignored. A real bid must lie between the floor and
        // the top and be a multiple of the step: with a step of 5, 85 can pass this test and 82
        // can't.
        bid = 0;
    } else if (bid < BidFloor() || bid > r.GetTopBid() || bid % r.GetBidStep() != 0) {
        return false;
    }
    CCardRule::BID_REQUEST req{chair, passed, bid};
    int done = 0;
    if (!r.RecordBid(&req, &done)) return false;
    const bool heard = Heard();
    // The bid is pushed before the auction is closed, so the clients see the last bid ahead of the
    // outcome.
    if (heard) PushAll(EV_BID, proto::BidPushBody({GetSeat(chair).userId, chair, passed, bid}), self);
    // This runs whether or not anyone is listening, and before the banker and the winning bid are
    // read.
    if (done) r.EndAuction();
    if (done && heard) {
        proto::BiddingDone d;
        d.banker = r.GetBankerChair();
        d.bid = r.GetWinningBid();
        BottomPlaces(r.GetBottom(), r.GetBottomCount(), d.bottom);
        PushAll(EV_BIDDING_DONE, proto::BiddingDoneBody(d));
    }
    SetActDelay(m_settings.robotDelayMs);
    return true;
}

bool CServerTable::DoCall(int chair, int card, int suit, int count, int second, int self) {
    CVuSkRule& r = *m_rules;
    // Only the banker calls, with a count of exactly 1. A second card is optional, and -1 means
    // there is none.
    if (!(r.GetStatus() & TS_CALLING) || chair != r.GetBankerChair() || count != 1) return false;
    if (!IsCardId(card) || (second != -1 && !IsCardId(second))) return false;
    // The suit named in the call must be the one the cards show, taken from the second card when
    // there is one. Suit 4 is accepted only with OPT_JOKER_CALL; without it the highest is 3.
    int shownSuit = CardSuit(second != -1 ? second : card);
    bool jokers = (r.GetOptions() & OPT_JOKER_CALL) != 0;
    if (suit != shownSuit || suit < 0 || suit > (jokers ? 4 : 3)) return false;
    CCardRule::TRUMP_REQUEST call{chair, card, suit, CardRank(card), count, second};
    if (!r.RecordTrumpCall(&call)) return false;
    if (!r.EndCalling()) {
        Log("the trump call did not end the calling");
        return false;
    }
    SetActDelay(m_settings.robotDelayMs);
    if (!Heard()) return true;
    const int userId = GetSeat(chair).userId;
    PushAll(EV_TRUMP_CALLED, proto::TrumpCalledBody({userId, chair, card, suit, CardRank(card), count}),
            self);
    // Only the banker learns the bottom it takes.
    int bottom[proto::kBottomIds];
    BottomPlaces(r.GetBottom(), r.GetBottomCount(), bottom);
    // The suit in this body is the trump as the rules recorded it, not the argument. The two
    // versions differ only in the bottom: with nullptr the cards are not handed over.
    const proto::TrumpCalled called{userId, chair, card, r.GetTrumpSuit(), CardRank(card), count};
    const Bytes d = proto::BottomCardsBody(called, bottom);
    PushToBanker(chair, EV_BOTTOM_CARDS, d, proto::BottomCardsBody(called, nullptr));
    return true;
}

void CServerTable::PushToBanker(int banker, int32_t code, const Bytes& cards, const Bytes& hidden) {
    // The banker gets the version with the cards; the other people and all lookers-on, those
    // watching the banker included, share the hidden one. Unlike PushAll this leaves no one out,
    // so a banker who made the request gets the push as well.
    m_recipients.clear();
    for (int c = 0; c < 4; ++c) {
        const Seat& s = m_seats[c];
        if (s.kind != SeatKind::Human || s.session < 0) continue;
        if (c == banker)
            PushTo(s.session, code, cards);
        else
            m_recipients.push_back(s.session);
    }
    for (const TableSession& l : m_lookers)
        m_recipients.push_back(l.id);
    if (!m_recipients.empty()) m_out.PushMany(m_recipients.data(), m_recipients.size(), code, hidden);
}

bool CServerTable::DoBury(int chair, const int* ids32) {
    CVuSkRule& r = *m_rules;
    if (!(r.GetStatus() & TS_BOTTOM) || chair != r.GetBankerChair()) return false;
    CCardRule::BURY_REQUEST req;
    req.chair = chair;
    // This copies as many ids as the request holds, so the caller's array must be at least that
    // long, whatever the size of the bottom.
    std::memcpy(req.ids, ids32, sizeof req.ids);
    if (!r.FinishBottom(&req)) return false;
    SetActDelay(m_settings.robotDelayMs);
    if (!Heard()) return true;
    int buried[proto::kBottomIds];
    // Only the first GetBottomCount ids are cards of the bottom. With a bottom of 8, places 8 and
    // 9 of the push are -1.
    BottomPlaces(req.ids, r.GetBottomCount(), buried);
    // The banker's client shows its play button on this push, so it goes to the banker too.
    const int userId = GetSeat(chair).userId;
    PushToBanker(chair, EV_BOTTOM_BURIED, proto::BuriedBody(userId, buried), proto::BuriedBody(userId, nullptr));
    return true;
}

int CServerTable::DoPlay(int chair, const int* ids64, int count, int self, Bytes* reply, Bytes* correction) {
    CVuSkRule& r = *m_rules;
    // Read before the play is submitted, because the submit may move the trick on. The result is 1
    // for a play that was made, 0 for a refused one and -1 when the rules want other cards.
    int position = r.GetTrickPosition() + 1;
    int played[PLAY_SLOTS];
    CVuSkRule::PLAY_OUTCOME o;
    int got = r.SubmitPlay(chair, ids64, count, &o, played);
    if (got == 0) return 0;
    if (got == -1) {
        if (correction) {
            // On -1 the rules leave the cards they want in played. They are packed together
            // without the unused slots and handed to the caller; nothing is pushed.
            int wanted[PLAY_SLOTS];
            int n = 0;
            for (int i = 0; i < PLAY_SLOTS; ++i)
                if (IsCardId(played[i])) wanted[n++] = played[i];
            *correction = proto::PlayCorrectionBody(wanted, n);
        }
        return -1;
    }
    // The push takes the first n entries of played, so the ids have to stand at its front without
    // gaps.
    int n = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (IsCardId(played[i])) ++n;
    if (reply) *reply = proto::PlayReplyBody({o.nextChair, o.trickOver});
    const bool heard = Heard();
    if (heard) {
        PLAY_INFO info{};
        info.userId = GetSeat(chair).userId;
        info.chair = chair;
        info.nextChair = o.nextChair;
        info.trickOver = o.trickOver;
        info.cardsLeft = r.HandSize(chair);
        info.type = o.type;
        info.position = position;
        info.count = n;
        for (int i = 0; i < PLAY_SLOTS; ++i)
            info.ids[i] = i < n ? played[i] : -1;
        PushAll(EV_CARDS_PLAYED, proto::BodyOf(info), self);
    }
    SetActDelay(m_settings.robotDelayMs);
    if (o.trickOver && heard) {
        proto::TrickOver t;
        t.winner = o.winnerChair;
        for (int c = 0; c < 4; ++c)
            t.captured[c] = r.GetCapturedPoints(c);
        t.redFiveMoved = o.redFiveMoved;
        PushAll(EV_TRICK_SCORE, proto::TrickOverBody(t));
    }
    // This replaces the shorter delay set above so that a finished trick stays in view: 800 and
    // 1500 make 2300 ms before the next automated act.
    if (o.trickOver) SetActDelay(m_settings.robotDelayMs + m_settings.trickDelayMs);
    // This comes last: it empties seats, pushes the result and sets a delay of its own, so the
    // messages about the final trick must already be out.
    if (o.roundOver) FinishRound();
    return 1;
}

bool CServerTable::ActFor(int chair, bool byTimeout) {
    CVuSkRule& r = *m_rules;
    int status = r.GetStatus();
    // An automated chair chooses by RobotBrain. A person whose time ran out gets a plain act
    // instead, a pass or a diamonds call; burying and playing are the same for both.
    bool robot = !byTimeout;
    CRobotBrain brain(r);
    if (status & TS_AUCTION) {
        int bid = robot ? brain.BidFor(chair, BidFloor(), CRobotBrain::NextRandom(m_robotRng)) : 0;
        // A bid of 0 stands for a pass. If the rules or the limits refuse the chosen amount, the
        // chair passes, so the auction does not stand still on a refused bid.
        return DoBid(chair, bid == 0 ? 1 : 0, bid, -1) || DoBid(chair, 1, 0, -1);
    }
    if (status & TS_CALLING) {
        // A robot calls its longest suit; a chair whose wait ran out gets diamonds called for it.
        int suit = robot ? brain.TrumpFor(chair) : 0;
        // The call is made with the card of the level rank in the chosen suit.
        int card = r.CardIdOf(suit, r.GetLevelRankValue());
        return DoCall(chair, card, suit, 1, -1, -1);
    }
    if (status & TS_BOTTOM) {
        int ids[32];
        brain.BuryFor(chair, ids);
        return DoBury(chair, ids);
    }
    if (status & TS_TRICKS) {
        CCardRule::PLAY_RECORD play;
        play.chair = chair;
        if (!r.AutoPlay(&play)) return false;
        // The chosen cards take the same way as a person's play, so pushes, delays and the end of
        // the round are handled in one place.
        return DoPlay(chair, play.ids, play.count, -1, nullptr, nullptr) == 1;
    }
    return false;
}

int CServerTable::Tick(int maxActs) {
    int acts = 0;
    // Each pass does at most one act and looks at the state afresh. With a robot delay of 0, four
    // robots could play round after round without a pause; maxActs gives control back to the
    // caller.
    while (acts < maxActs) {
        CVuSkRule& r = *m_rules;
        int64_t now = m_realMs();
        bool acted = false;
        if (!m_roundRunning) {
            bool all = true;
            for (int c = 0; c < 4 && !acted; ++c) {
                Seat& s = m_seats[c];
                // Getting ready sets no new deadline, so all waiting robots follow in the same
                // Tick once it has passed: three robots take three acts, and the start of the
                // round is the fourth.
                if (s.kind == SeatKind::Robot && !s.ready && now >= m_actAt) {
                    s.ready = true;
                    if (CUser* u = r.FindPlayer(s.userId)) u->m_ready = 1;
                    if (Heard()) PushAll(EV_PLAYER_READY, proto::HeadOnlyBody({s.userId, 0, m_tableNo, c}));
                    acted = true;
                }
                if (s.kind == SeatKind::Empty || !s.ready) all = false;
            }
            // The value of all can be trusted only when no robot acted, since an act ends the loop
            // before the later chairs are looked at.
            if (!acted && all) {
                StartRound();
                // A refused start counts as no act and ends the loop.
                acted = m_roundRunning;
            }
        } else {
            int chair = r.GetCurrentChair();
            int status = r.GetStatus();
            if (chair >= 0 && chair < 4 && Automated(chair)) {
                if (now >= m_actAt) acted = ActFor(chair, false);
            } else if (chair >= 0 && chair < 4 && m_settings.serverTimeouts) {
                // People are measured by the rules' own clocks, not by m_actAt, and each phase has
                // its own test. The claimant -1 means that the server asks, not a chair.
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
        ++acts;
    }
    return acts;
}

int64_t CServerTable::NextWake() {
    // The answer is in milliseconds: 0 means there is work now, -1 that only a request can move
    // the table on. The cases have to match those of Tick, or the caller would sleep past an act
    // or wake for nothing.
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
    // The rules can say whether a wait has run out but are not asked when it will, so the table
    // looks every 20 ms.
    return m_settings.serverTimeouts ? 20 : -1; // the time-out tests
}

// ---------------------------------------------------------------- requests

struct CServerTable::Request {
    TableSession& session;
    const PeerMessage& m;
    BodyReader body;
    size_t size;
    int own;       // the session's chair
    int headChair; // the chair the body's head names (-1 without a head)
    bool player;   // seated in its own chair with this connection
};

const CServerTable::RequestEntry CServerTable::kRequests[] = {
    {REQ_SNAPSHOT, &CServerTable::OnSnapshot, false},
    {REQ_NET_STATS, &CServerTable::OnNetStats, false},
    {REQ_GAME_IN_PROGRESS, &CServerTable::OnInProgress, false},
    {REQ_TABLE_CHAT, &CServerTable::OnChat, false},
    {REQ_TABLE_CHAT2, &CServerTable::OnChat, false},
    {REQ_EXIT_ASK, &CServerTable::OnExitAskOrAnswer, false},
    {REQ_EXIT_ANSWER, &CServerTable::OnExitAskOrAnswer, false},
    {REQ_LOOK_ASK, &CServerTable::OnLookAsk, false},
    {REQ_LOOK_GRANT, &CServerTable::OnLookGrant, false},
    {REQ_RELAY, &CServerTable::OnRelay, false},
    {REQ_USER_QUIT, &CServerTable::OnQuitOrLeave, false},
    {REQ_LEAVE_GAME, &CServerTable::OnQuitOrLeave, false},
    {REQ_READY, &CServerTable::OnReady, true},
    {REQ_BID, &CServerTable::OnBid, true},
    {REQ_CALL_TRUMP, &CServerTable::OnCallTrump, true},
    {REQ_BURY, &CServerTable::OnBury, true},
    {REQ_PLAY, &CServerTable::OnPlay, true},
    {REQ_TIMEOUT_CLAIM, &CServerTable::OnTimeoutClaim, true},
};

void CServerTable::OnRequest(TableSession& session, const PeerMessage& m) {
    const size_t size = m.data.size();
    const int own = session.chair;
    // The session decides who is asking; the chair in the body is only a claim. When the two
    // differ, it can be an act for a chair that ran out of time, and the handlers check that.
    // After a leave the chair is -1, so player is false.
    Request q{session,
              m,
              BodyReader(m.data),
              size,
              own,
              size >= proto::kHeadSize ? proto::ReadHead(BodyReader(m.data)).chair : -1,
              !session.looker && own >= 0 && own < 4 && m_seats[own].session == session.id};
    // Entries marked playerOnly are refused here before their handler runs, so those handlers may
    // index m_seats with own. The others have to check the session themselves.
    for (const RequestEntry& e : kRequests) {
        if (e.code != m.code) continue;
        if (e.playerOnly && !q.player) return Refuse(q, "not a player of this table");
        return (this->*e.handler)(q);
    }
    if (!q.player) return Refuse(q, "not a player of this table");
    Refuse(q, "unknown request");
}

void CServerTable::Ok(Request& q, const Bytes& data) {
    if (q.m.replyWanted) m_out.Reply(q.session.id, q.m.messageId, REPLY_OK, data);
}

void CServerTable::Refuse(Request& q, const char* why) {
    Refuse(q.session, q.m, why);
}

void CServerTable::OnSnapshot(Request& q) {
    if (q.size < proto::kHeadSize) return Refuse(q, "short body");
    Ok(q, TableImage(q.own, q.session.looker));
}

// The client's link times, once a minute: nothing here keeps them.
void CServerTable::OnNetStats(Request& q) {
    Ok(q);
}

void CServerTable::OnInProgress(Request& q) {
    // A looker-on is answered REPLY_OK even while a round runs; only a seated player learns of the
    // running game.
    if (q.m.replyWanted)
        m_out.Reply(q.session.id, q.m.messageId, (m_roundRunning && q.player) ? REPLY_GAME_RUNNING : REPLY_OK,
                    {});
}

void CServerTable::OnChat(Request& q) {
    if (q.size < proto::kHeadSize || q.size > 256) return Refuse(q, "chat body length");
    BodyWriter b(q.m.data);
    // User, table and chair are written over with the session's own, so a chat line can't appear
    // under another player's name.
    b.PutI32(0, q.session.userId);
    b.PutI32(8, m_tableNo);
    b.PutI32(12, q.own);
    // 201211 writes no line of its own on the sender's side, so the echo goes to the sender too.
    PushAll(EV_TABLE_CHAT, b.Data(), q.m.code == REQ_TABLE_CHAT ? q.session.id : -1);
    Ok(q);
}

// Every ask opens a popup at each other client for half a minute: only a player of a running round asks, as
// often as a client may (the answers have no popup of their own and go on as they come).
void CServerTable::OnExitAskOrAnswer(Request& q) {
    if (q.size < proto::kHeadSize || q.size > 256) return Refuse(q, "body length");
    if (q.m.code == REQ_EXIT_ASK) {
        if (!q.player || !m_roundRunning) return Refuse(q, "exit ask outside a running round of its player");
        // The count lives in the seat: returning after a drop does not reset it, while a newly
        // taken chair starts from zero.
        Seat& seat = m_seats[q.own];
        if (seat.exitAsks >= kMaxExitAsks) return Refuse(q, "exit asks used up");
        ++seat.exitAsks;
    }
    BodyWriter b(q.m.data);
    b.PutI32(0, q.session.userId);
    b.PutI32(12, q.own);
    // The ask and the answer are pushed under their own codes.
    PushAll(q.m.code, b.Data(), q.session.id);
    Ok(q);
}

// A looker-on asks the player of the chair it watches, one ask at a time: the next only once the player
// answered or the popup went by itself. A chair without a person's connection has nobody to ask.
void CServerTable::OnLookAsk(Request& q) {
    if (!q.session.looker) return Refuse(q, "not a looker-on");
    const Seat& seat = GetSeat(q.own);
    if (seat.kind != SeatKind::Human || seat.session < 0) return Refuse(q, "no player to ask");
    // The open ask is noted in the table's own list, not in the session, because OnLookGrant
    // clears it there.
    auto looker = std::find_if(m_lookers.begin(), m_lookers.end(),
                               [&](const TableSession& l) { return l.id == q.session.id; });
    if (looker == m_lookers.end()) return Refuse(q, "not a looker-on");
    const int64_t now = m_realMs();
    // A negative time means that no ask is open. Otherwise a new one is accepted once
    // kLookAskOpenMs have passed since the last, answered or not.
    if (looker->lookAskAt >= 0 && now - looker->lookAskAt < kLookAskOpenMs) return Refuse(q, "look ask open");
    looker->lookAskAt = now;
    PushTo(seat.session, EV_LOOK_ASK, proto::LookAskPushBody(q.session.userId));
    Ok(q);
}

void CServerTable::OnLookGrant(Request& q) {
    if (!q.player || q.size != kTwoValueBody) return Refuse(q, "look grant");
    const proto::TwoValues grant = proto::ReadTwoValues(q.body);
    const int lookerId = grant.first, allow = grant.second ? 1 : 0;
    for (TableSession& l : m_lookers) {
        // A player can answer only those who watch the own chair; a grant that names anybody else
        // reaches nobody and is still answered with Ok.
        if (l.userId != lookerId || l.chair != q.own) continue;
        l.lookAskAt = -1; // answered: it may ask again
        PushTo(l.id, EV_LOOK_ANSWER, proto::LookAnswerBody(q.session.userId, lookerId, allow));
        if (allow) {
            int hand[PLAY_SLOTS];
            // The hand is sent once, as it stands at this moment.
            int n = m_rules->GetHand(q.own, hand, 48);
            PushTo(l.id, EV_WATCHED_HAND, proto::WatchedHandBody(q.own, hand, n));
        }
    }
    Ok(q);
}

void CServerTable::OnRelay(Request& q) {
    if (!proto::RelayComplete(q.body)) return Refuse(q, "relay length");
    // A client relays only its own clock probes; the player-back and dropped notices are the server's, and
    // a forged one would reset the named chair's clock at every other client.
    const int32_t subCode = proto::ReadRelay(q.body).subCode;
    if (subCode != RELAY_PROBE && subCode != RELAY_PROBE_END && subCode != RELAY_PROBE_ANSWER)
        return Refuse(q, "relay sub-code");
    // Only the relay itself goes on to every session, never what a sender put behind it.
    const size_t used = std::min(q.m.data.size(), kRelayInfoBase + q.body.U16(proto::kRelayLengthAt));
    // Copies the fixed part and as many bytes as the length field states: with a length of 12 it
    // keeps kRelayInfoBase + 12 bytes and drops what follows. The head is then overwritten with
    // the sender's real user, table and chair.
    BodyWriter b(Bytes(q.m.data.begin(), q.m.data.begin() + static_cast<std::ptrdiff_t>(used)));
    b.PutI32(0, q.session.userId);
    b.PutI32(8, m_tableNo);
    b.PutI32(12, q.own);
    PushAll(EV_TABLE_RELAY, b.Data(), q.session.id);
    Ok(q);
}

void CServerTable::OnQuitOrLeave(Request& q) {
    TableSession& session = q.session;
    if (session.looker) {
        // The removal needs the chair the looker-on watched, so the session's fields are cleared
        // only afterwards.
        OnDisconnect(session);
        session.chair = -1;
        session.looker = false;
        return Ok(q);
    }
    if (!q.player) return Refuse(q, "not seated");
    const int own = q.own;
    Seat& s = m_seats[own];
    if (m_roundRunning) {
        // Trusteeship: the chair stays to the round's end, its points stay with it.
        s.left = true;
        // With left set, the robot logic plays this chair from its next turn. Dropping the session
        // before the push keeps the leaver out of the recipients, and Enter gives the chair back
        // if the same user returns before the round ends.
        s.session = -1;
        m_rules->RemovePlayer(s.userId, 1);
        PushRelay(RELAY_PLAYER_OFFLINE, own, session.id);
        SeatLog("user %d left chair %d during the round", s.userId, own);
    } else {
        RemoveSeat(own, true);
        FillRobots();
    }
    // Without a chair, the later end of this connection finds nothing to free, and further playing
    // requests are refused.
    session.chair = -1;
    Ok(q);
}

void CServerTable::OnReady(Request& q) {
    if (q.size < proto::kHeadSize) return Refuse(q, "short body");
    const int own = q.own;
    // A second ready is refused and not pushed again. The round does not start here: the next Tick
    // finds all four chairs ready and starts it.
    if (m_roundRunning || m_seats[own].ready) return Refuse(q, "wrong phase");
    m_seats[own].ready = true;
    // Readiness is kept twice: Tick reads the seat's mark, while the rules have their own in the
    // user. Both have to be set.
    if (CUser* u = m_rules->FindPlayer(q.session.userId)) u->m_ready = 1;
    PushAll(EV_PLAYER_READY, proto::HeadOnlyBody({q.session.userId, 0, m_tableNo, own}), q.session.id);
    Ok(q);
}

void CServerTable::OnBid(Request& q) {
    if (q.size != kTwoValueBody) return Refuse(q, "bid body length");
    // A bid is accepted only for the sender's own chair; passing for a chair that ran out of time
    // goes through OnTimeoutClaim. In the body the first value is the pass mark and the second the
    // amount.
    if (q.headChair != q.own) return Refuse(q, "wrong chair");
    const proto::TwoValues bid = proto::ReadTwoValues(q.body);
    if (!DoBid(q.own, bid.first, bid.second, q.session.id)) return Refuse(q, "bid");
    Ok(q);
}

void CServerTable::OnCallTrump(Request& q) {
    CVuSkRule& r = *m_rules;
    const int own = q.own, headChair = q.headChair;
    if (q.size != kCallTrumpBody) return Refuse(q, "call body length");
    if (headChair == own) {
        const proto::TrumpCall call = proto::ReadTrumpCall(q.body);
        // The rank in the body must agree with the card, as DoCall works it out from the card and
        // does not see the value sent.
        if (!IsCardId(call.card) || call.rank != CardRank(call.card)) return Refuse(q, "bad card");
        if (!DoCall(own, call.card, call.suit, call.count, call.second, q.session.id))
            return Refuse(q, "call");
        return Ok(q);
    }
    // The diamonds call for a banker whose wait ran out.
    ActForTimedOut(q, TS_CALLING, r.GetBankerChair(), r.GetCallWait(), "call for another chair");
}

void CServerTable::OnBury(Request& q) {
    CVuSkRule& r = *m_rules;
    const int own = q.own, headChair = q.headChair;
    if (q.size != kBuryBody) return Refuse(q, "bury body length");
    int ids[proto::kBuryIds];
    proto::ReadBuryIds(q.body, ids);
    if (headChair == own) {
        // The places after the bottom must be 0: with a bottom of 8 that is ids[8] to the end of
        // the array.
        for (int i = r.GetBottomCount(); i < proto::kBuryIds; ++i)
            if (ids[i] != 0) return Refuse(q, "bury padding");
        if (!DoBury(own, ids)) return Refuse(q, "bury");
        return Ok(q);
    }
    // A claimant may only trigger the bury, not choose the cards; those are picked in ActFor.
    for (int id : ids)
        if (id != 0) return Refuse(q, "bury for another chair names cards");
    ActForTimedOut(q, TS_BOTTOM, r.GetBankerChair(), r.GetBuryWait(), "bury for another chair");
}

void CServerTable::OnPlay(Request& q) {
    CVuSkRule& r = *m_rules;
    const int own = q.own, headChair = q.headChair;
    if (q.size < kPlayBodyBase) return Refuse(q, "short play body");
    const int n = proto::ReadPlayCount(q.body);
    // The count is checked before it goes into the size sum, where a negative one would turn into
    // a huge unsigned number. With 3 cards the body must be exactly kPlayBodyBase + 12 bytes long.
    if (n < 0 || n > HAND_SLOTS) return Refuse(q, "too many cards");
    if (q.size != kPlayBodyBase + 4 * static_cast<size_t>(n)) return Refuse(q, "play body length");
    if (headChair == own) {
        if (n == 0) return Refuse(q, "no cards");
        int ids[PLAY_SLOTS];
        // Slots without a card hold -1, which is not a card id.
        std::fill(ids, ids + PLAY_SLOTS, -1);
        for (int i = 0; i < n; ++i) {
            ids[i] = proto::ReadPlayId(q.body, i);
            if (!IsCardId(ids[i])) return Refuse(q, "not a card");
        }
        Bytes reply, correction;
        int got = DoPlay(own, ids, n, q.session.id, &reply, &correction);
        if (got == 1) {
            // The reply was due before the pushes; a client waits for it either way.
            return Ok(q, reply);
        }
        if (got == -1) {
            // A correction is not counted as a refusal: the client is told which cards the rules
            // want and may play again.
            if (q.m.replyWanted) m_out.Reply(q.session.id, q.m.messageId, REPLY_PLAY_CORRECTION, correction);
            return;
        }
        return Refuse(q, "play");
    }
    // Play for a chair whose turn ran out.
    if (n != 0) return Refuse(q, "play for another chair");
    ActForTimedOut(q, TS_TRICKS, r.GetCurrentChair(), r.GetTurnWait(), "play for another chair");
}

// An act for another chair: allowed when the phase is on, the body names the chair that must act and the
// rules' time-out gives that chair's turn to this claimant.
void CServerTable::ActForTimedOut(Request& q, int phase, int actor, int wait, const char* why) {
    CVuSkRule& r = *m_rules;
    // TurnTimeout names the chair whose turn this claimant may take over, so it must equal the
    // chair in the body. The wait differs by phase and comes from the caller.
    if (!(r.GetStatus() & phase) || q.headChair != actor || r.TurnTimeout(q.own, wait) != q.headChair)
        return Refuse(q, why);
    ++m_stats.claims;
    // The move is the server's plain one, so the claimant has no say in what is played.
    if (!ActFor(q.headChair, true)) return Refuse(q, why);
    Ok(q);
}

void CServerTable::OnTimeoutClaim(Request& q) {
    CVuSkRule& r = *m_rules;
    if (q.size != kTimeoutClaimBody) return Refuse(q, "claim body length");
    // Only the chair right after the waiting one may claim: for chair 2 that is chair 1, and for
    // chair 0 it is (0 + 3) % 4 = 3.
    const int prev = (q.own + 3) % 4;
    if (q.headChair != prev || !(r.GetStatus() & TS_AUCTION) || r.GetCurrentChair() != prev ||
        !r.AuctionTimeUp(prev))
        return Refuse(q, "time-out claim");
    ++m_stats.claims;
    // The claim turns into a pass for the late chair. Nobody is left out of the push, so the
    // claimant sees the pass as well.
    if (!DoBid(prev, 1, 0, -1)) return Refuse(q, "time-out claim");
    Ok(q);
}

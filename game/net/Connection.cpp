#include "game/net/Connection.h"

#include "framework/GameHelpers.h"
#include "framework/GameRecords.h"
#include "game/model/GameState.h"
#include "game/model/TableObject.h"
#include "rules/CardRule.h"
#include "rules/RulesObject.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace {

void Put(std::vector<uint8_t>& b, size_t off, int32_t v) {
    memcpy(b.data() + off, &v, 4);
}

void PutMachineId(std::vector<uint8_t>& b, size_t off) {
    char id[32] = {};
    GetMachineId(id);
    id[31] = 0;
    memcpy(b.data() + off, id, 32);
}

bool ValidChair(int chair) {
    return chair >= 0 && chair <= 3;
}

} // namespace

CConnection::CConnection(CGameState& state, const ITableContext& context)
    : m_state(state), m_context(context) {}
CConnection::~CConnection() = default;

int CConnection::GetRequestTimeout(int32_t code) {
    if (code == REQ_PLAY) return 10;
    return CGameConnection::GetRequestTimeout(code);
}

void CConnection::GetErrorText(std::string& text, int32_t code) {
    CGameConnection::GetErrorText(text, code);
}

bool CConnection::LookerOn() const {
    return m_context.IsLookOn();
}

std::vector<uint8_t> CConnection::ChairBody(size_t size, int chair) {
    std::vector<uint8_t> b(size, 0);
    Put(b, 0, m_context.ChairUserId(chair));
    Put(b, 4, m_context.RoomId());
    Put(b, 8, m_context.TableNo());
    Put(b, 12, chair);
    return b;
}

std::vector<uint8_t> CConnection::OwnBody(size_t size) {
    std::vector<uint8_t> b(size, 0);
    Put(b, 0, m_context.UserId());
    Put(b, 4, m_context.RoomId());
    Put(b, 8, m_context.TableNo());
    Put(b, 12, m_context.OwnChair());
    return b;
}

int32_t CConnection::Send(int32_t code, std::vector<uint8_t>& body, bool wantReply,
                          std::vector<uint8_t>& reply, std::string* text) {
    std::string local;
    int32_t length = static_cast<int32_t>(body.size());
    int32_t replyCode = 0;
    const bool ok = Request(text ? *text : local, code, length, body.data(), replyCode, reply, wantReply);
    return ok ? replyCode : -1;
}

bool CConnection::SendReady(std::string& text, const void* body32) {
    if (LookerOn()) return false;
    text.clear();
    std::vector<uint8_t> body(kHeadOnlyBody, 0);
    if (body32) memcpy(body.data(), body32, kHeadOnlyBody);
    std::vector<uint8_t> reply;
    return Send(REQ_READY, body, false, reply, &text) >= 0;
}

// The trump-call body for chair (its user at 0): the shown card, its suit (of
// the second card when there is one) and rank, the count and the second card.
void CConnection::FillCallBody(std::vector<uint8_t>& b, int cardId, int shown, int secondId) const {
    Put(b, 16, cardId);
    Put(b, 20, CardSuit(secondId != -1 ? secondId : cardId));
    Put(b, 24, CardRank(cardId));
    Put(b, 28, shown);
    Put(b, 32, secondId);
    Put(b, 36, m_context.TableNo());
    Put(b, 40, m_context.OwnChair());
    Put(b, 44, m_context.UserId());
}

bool CConnection::SendCallTrump(int cardId, int shown, int secondId) {
    std::vector<uint8_t> body = OwnBody(kCallTrumpBody);
    FillCallBody(body, cardId, shown, secondId);
    std::vector<uint8_t> reply;
    return Send(REQ_CALL_TRUMP, body, true, reply) == REPLY_OK;
}

bool CConnection::SendCallTrumpFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = ChairBody(kCallTrumpBody, chair);
    FillCallBody(body, 0, 1, -1); // card 0: suit 0, rank 1
    std::vector<uint8_t> reply;
    Send(REQ_CALL_TRUMP, body, false, reply);
    return true;
}

void CConnection::FillOwnTail(std::vector<uint8_t>& b, size_t table, size_t chair, size_t user) const {
    Put(b, table, m_context.TableNo());
    Put(b, chair, m_context.OwnChair());
    Put(b, user, m_context.UserId());
}

bool CConnection::SendBuryBottom(std::string& text, const int* ids) {
    if (LookerOn()) return false;
    std::vector<uint8_t> body = OwnBody(kBuryBody);
    const int n = ids ? m_state.BottomCountClamped() : 0;
    for (int i = 0; i < n; ++i)
        Put(body, 16 + 4 * static_cast<size_t>(i), ids[i]);
    FillOwnTail(body, 144, 148, 152);
    std::vector<uint8_t> reply;
    return Send(REQ_BURY, body, true, reply, &text) == REPLY_OK;
}

bool CConnection::SendBuryBottomFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = ChairBody(kBuryBody, chair);
    FillOwnTail(body, 144, 148, 152);
    std::vector<uint8_t> reply;
    Send(REQ_BURY, body, false, reply);
    return true;
}

// The play body: head already in b; own table, chair and user; machine id; the type and n ids.
void CConnection::FillPlayBody(std::vector<uint8_t>& b, int type, const int* ids, int n) const {
    FillOwnTail(b, 20, 24, 28);
    PutMachineId(b, 32);
    Put(b, 80, type);
    Put(b, 100, n);
    for (int i = 0; i < n; ++i)
        Put(b, kPlayBodyBase + 4 * static_cast<size_t>(i), ids[i]);
}

bool CConnection::SendPlayCards(const int* ids48, int* wanted48, int& nextChair, int& trickOver,
                                PLAY_INFO& play) {
    if (LookerOn() || !ids48) return false;
    // The ids sent are the real cards of the list, packed; the own play record
    // takes these same ids.
    int sent[48];
    int n = 0;
    for (int i = 0; i < 48; ++i)
        if (IsCardId(ids48[i])) sent[n++] = ids48[i];
    const int trump = m_state.GetTrumpSuit(), level = m_state.GetLevelRank();
    const int type = Rules().GetCardType(ids48, 48, trump, level);
    std::vector<uint8_t> body = OwnBody(kPlayBodyBase + 4 * static_cast<size_t>(n));
    FillPlayBody(body, type, sent, n);
    std::vector<uint8_t> reply;
    const int32_t code = Send(REQ_PLAY, body, true, reply);
    if (code == REPLY_OK) {
        if (reply.size() < 8) {
            LogPrintf("play reply too short: %zu bytes", reply.size());
            return false;
        }
        const int next = ReadI32(reply.data(), 0);
        if (!ValidChair(next)) {
            LogPrintf("play reply names chair %d", next);
            return false;
        }
        nextChair = next;
        trickOver = ReadI32(reply.data(), 4);
        memset(&play, 0, sizeof play);
        play.userId = m_context.UserId();
        play.chair = m_context.OwnChair();
        play.nextChair = nextChair;
        play.trickOver = trickOver;
        play.type = type;
        play.count = n;
        for (int i = 0; i < n; ++i)
            play.ids[i] = sent[i];
        return true;
    }
    if (code == REPLY_PLAY_CORRECTION) {
        // The wanted ids must fit my hand's 48 places and lie inside the body;
        // anything else is a failed play (the caller resynchronises).
        if (reply.size() < kPlayCorrectionHead) {
            LogPrintf("play correction too short: %zu bytes", reply.size());
            return false;
        }
        const int count = ReadI32(reply.data(), 16);
        if (count < 0 || count > 48 || reply.size() < kPlayCorrectionHead + 4 * static_cast<size_t>(count)) {
            LogPrintf("play correction count %d in %zu bytes", count, reply.size());
            return false;
        }
        for (int i = 0; i < count; ++i)
            if (!IsCardId(ReadI32(reply.data(), kPlayCorrectionHead + 4 * static_cast<size_t>(i)))) {
                LogPrintf("play correction names a bad card");
                return false;
            }
        if (wanted48)
            for (int i = 0; i < count; ++i)
                wanted48[i] = ReadI32(reply.data(), kPlayCorrectionHead + 4 * static_cast<size_t>(i));
        return false;
    }
    return false;
}

bool CConnection::SendPlayFor(int chair, int value) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = ChairBody(kPlayBodyBase, chair);
    FillPlayBody(body, value, nullptr, 0);
    std::vector<uint8_t> reply;
    return Send(REQ_PLAY, body, false, reply) == REPLY_OK;
}

bool CConnection::SendTimeoutClaim() {
    if (LookerOn()) return false;
    const int prev = CTableObject::PrevChair(m_context.OwnChair());
    std::vector<uint8_t> body = ChairBody(kTimeoutClaimBody, prev);
    Put(body, 16, 1);
    FillOwnTail(body, 40, 44, 48);
    PutMachineId(body, 52);
    std::vector<uint8_t> reply;
    return Send(REQ_TIMEOUT_CLAIM, body, false, reply) == REPLY_OK;
}

bool CConnection::SendBid(int pass, int bid) {
    std::vector<uint8_t> body = OwnBody(kTwoValueBody);
    Put(body, 16, pass);
    Put(body, 20, bid);
    std::vector<uint8_t> reply;
    return Send(REQ_BID, body, true, reply) == REPLY_OK;
}

bool CConnection::SendLookCardsAsk() {
    std::vector<uint8_t> body = OwnBody(kHeadOnlyBody);
    std::vector<uint8_t> reply;
    return Send(REQ_LOOK_ASK, body, false, reply) >= 0;
}

bool CConnection::SendLookCardsGrant(int lookerUserId, int allow) {
    std::vector<uint8_t> body = OwnBody(kTwoValueBody);
    Put(body, 16, lookerUserId);
    Put(body, 20, allow);
    std::vector<uint8_t> reply;
    return Send(REQ_LOOK_GRANT, body, false, reply) >= 0;
}

bool CConnection::GetTableInfo() {
    std::vector<uint8_t> body = OwnBody(kHeadOnlyBody);
    std::vector<uint8_t> reply;
    if (Send(REQ_SNAPSHOT, body, true, reply) != REPLY_OK) return false;
    if (reply.size() != sizeof(GAME_TABLE_INFO)) {
        LogPrintf("table snapshot of %zu bytes", reply.size());
        return false;
    }
    memcpy(m_state.ImageBytes(), reply.data(), sizeof(GAME_TABLE_INFO));
    m_state.Sanitise();
    return true;
}

bool CConnection::SendExitRequest(const std::string& reason) {
    std::vector<uint8_t> body = OwnBody(kExitAskBody);
    const std::string gbk = Utf8ToGbk(reason, 63);
    memcpy(body.data() + 16, gbk.data(), std::min<size_t>(gbk.size(), 63));
    std::vector<uint8_t> reply;
    return Send(REQ_EXIT_ASK, body, false, reply) >= 0;
}

bool CConnection::SendExitAnswer(int requesterUserId, int agree) {
    std::vector<uint8_t> body = OwnBody(kTwoValueBody);
    Put(body, 16, requesterUserId);
    Put(body, 20, agree);
    std::vector<uint8_t> reply;
    return Send(REQ_EXIT_ANSWER, body, false, reply) >= 0;
}

int CConnection::SendTableRelay(int subCode, int length, const void* data, bool wantReply) {
    const int n = data ? std::clamp(length, 0, kRelayMaxData) : 0;
    std::vector<uint8_t> body = OwnBody(kRelayInfoBase + static_cast<size_t>(n));
    Put(body, 16, -1);
    Put(body, 20, m_context.GameId());
    Put(body, 24, subCode);
    Put(body, 32, wantReply ? 1 : 0);
    const uint16_t n16 = static_cast<uint16_t>(n);
    memcpy(body.data() + 36, &n16, 2);
    if (n > 0) memcpy(body.data() + 38, data, static_cast<size_t>(n));
    std::vector<uint8_t> reply;
    const int32_t code = Send(REQ_RELAY, body, wantReply, reply);
    return code < 0 ? RELAY_FAILED : code;
}

/*
 * Builds the bodies of the table's requests, passes them to Send and turns the reply code into a
 * simple result. A request in the own name carries OwnHead; one made for another chair carries
 * ChairHead, and Me then tells who really sent it. SendPlayCards checks the reply's chair, count
 * and card ids before it hands anything out. GetTableInfo checks the size, copies the image over
 * the game state and then has it sanitised.
 */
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

// Used as a temporary in the calls below: it lives until the full expression ends, so the body
// builder can read the pointer but must not keep it. The last byte is forced to 0, so the id is
// terminated whatever was filled in.
struct MachineId {
    char id[32] = {};
    MachineId() {
        GetMachineId(id);
        id[31] = 0;
    }
};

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

// An empty chair gives user id 0 in the head.
proto::Head CConnection::ChairHead(int chair) const {
    return {m_context.ChairUserId(chair), m_context.RoomId(), m_context.TableNo(), chair};
}

proto::Head CConnection::OwnHead() const {
    return {m_context.UserId(), m_context.RoomId(), m_context.TableNo(), m_context.OwnChair()};
}

proto::Sender CConnection::Me() const {
    return {m_context.TableNo(), m_context.OwnChair(), m_context.UserId()};
}

// Returns the server's reply code, or -1 when Request fails. Callers that test for >= 0 therefore
// learn only that the request went through, while those that compare with REPLY_OK need the
// server's consent. The code starts at 0, which is what comes back if Request succeeds without
// setting one. The error text goes to a throwaway string when the caller passes none.
int32_t CConnection::Send(int32_t code, std::vector<uint8_t>& body, bool wantReply,
                          std::vector<uint8_t>& reply, std::string* text) {
    std::string local;
    int32_t length = static_cast<int32_t>(body.size());
    int32_t replyCode = 0;
    const bool ok = Request(text ? *text : local, code, length, body.data(), replyCode, reply, wantReply);
    return ok ? replyCode : -1;
}

// The caller supplies the whole body: body32 must point to at least kHeadOnlyBody bytes, and null
// sends zeros.
bool CConnection::SendReady(std::string& text, const void* body32) {
    if (LookerOn()) return false;
    text.clear();
    std::vector<uint8_t> body(kHeadOnlyBody, 0);
    if (body32) memcpy(body.data(), body32, kHeadOnlyBody);
    std::vector<uint8_t> reply;
    return Send(REQ_READY, body, false, reply, &text) >= 0;
}

// The trump call: the shown card, its suit (of the second card when there is
// one) and rank, the count and the second card.
bool CConnection::SendCallTrump(int cardId, int shown, int secondId) {
    const proto::TrumpCall call{cardId, CardSuit(secondId != -1 ? secondId : cardId), CardRank(cardId), shown,
                                secondId};
    std::vector<uint8_t> body = proto::CallTrumpBody(OwnHead(), call, Me());
    std::vector<uint8_t> reply;
    return Send(REQ_CALL_TRUMP, body, true, reply) == REPLY_OK;
}

// True means only that the request was tried: Send's result is not looked at, and no reply is
// awaited.
bool CConnection::SendCallTrumpFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    // card 0: suit 0, rank 1, one card
    std::vector<uint8_t> body = proto::CallTrumpBody(ChairHead(chair), {0, CardSuit(0), CardRank(0), 1, -1}, Me());
    std::vector<uint8_t> reply;
    Send(REQ_CALL_TRUMP, body, false, reply);
    return true;
}

bool CConnection::SendBuryBottom(std::string& text, const int* ids) {
    if (LookerOn()) return false;
    // ids must hold at least this many entries, at most 10; null sends an empty list.
    const int n = ids ? m_state.BottomCountClamped() : 0;
    std::vector<uint8_t> body = proto::BuryBody(OwnHead(), ids, n, Me());
    std::vector<uint8_t> reply;
    return Send(REQ_BURY, body, true, reply, &text) == REPLY_OK;
}

bool CConnection::SendBuryBottomFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = proto::BuryBody(ChairHead(chair), nullptr, 0, Me());
    std::vector<uint8_t> reply;
    Send(REQ_BURY, body, false, reply);
    return true;
}

// Returns true only for an accepted play, and only then are nextChair, trickOver and play written.
// A correction also returns false but fills wanted48, so the caller must preset that array to tell
// a correction from a plain failure. ids48 must have 48 places.
bool CConnection::SendPlayCards(const int* ids48, int* wanted48, int& nextChair, int& trickOver,
                                PLAY_INFO& play) {
    if (LookerOn() || !ids48) return false;
    // The ids sent are the real cards of the list, packed; the own play record
    // takes these same ids.
    int sent[48];
    // Gaps are closed up and the order is kept: 5, -1, 17 followed by blanks gives sent = 5, 17
    // and n = 2.
    int n = 0;
    for (int i = 0; i < 48; ++i)
        if (IsCardId(ids48[i])) sent[n++] = ids48[i];
    const int trump = m_state.GetTrumpSuit(), level = m_state.GetLevelRank();
    // Judged on the unpacked list with the trump and level of the current image; the same type
    // goes into the request and the own play record.
    const int type = Rules().GetCardType(ids48, 48, trump, level);
    std::vector<uint8_t> body = proto::PlayBody(OwnHead(), Me(), MachineId().id, type, sent, n);
    std::vector<uint8_t> reply;
    const int32_t code = Send(REQ_PLAY, body, true, reply);
    if (code == REPLY_OK) {
        if (reply.size() < 8) {
            LogPrintf("play reply too short: %zu bytes", reply.size());
            return false;
        }
        const proto::PlayReply answer = proto::ReadPlayReply(proto::BodyReader(reply));
        const int next = answer.nextChair;
        // Tested before any output is written, so a bad chair leaves the caller's variables
        // untouched.
        if (!ValidChair(next)) {
            LogPrintf("play reply names chair %d", next);
            return false;
        }
        nextChair = next;
        trickOver = answer.trickOver;
        // Places past count stay 0, which is itself a card id, so readers of the record must go by
        // count and not look for an end mark.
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
        const proto::BodyReader correction(reply);
        const int count = proto::ReadCorrectionCount(correction);
        // A count of 3 needs the head plus 12 bytes. The negative test must come first, since the
        // cast to size_t would turn -1 into a huge number.
        if (count < 0 || count > 48 || reply.size() < kPlayCorrectionHead + 4 * static_cast<size_t>(count)) {
            LogPrintf("play correction count %d in %zu bytes", count, reply.size());
            return false;
        }
        // All ids are checked before the first one is copied, so wanted48 is never left half
        // filled by a bad correction.
        for (int i = 0; i < count; ++i)
            if (!IsCardId(proto::ReadCorrectionId(correction, i))) {
                LogPrintf("play correction names a bad card");
                return false;
            }
        // Only the first count places are written; the rest keep what the caller put there.
        if (wanted48)
            for (int i = 0; i < count; ++i)
                wanted48[i] = proto::ReadCorrectionId(correction, i);
        return false;
    }
    return false;
}

// Sends no cards; value travels in the place where SendPlayCards puts the card type.
bool CConnection::SendPlayFor(int chair, int value) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = proto::PlayBody(ChairHead(chair), Me(), MachineId().id, value, nullptr, 0);
    std::vector<uint8_t> reply;
    return Send(REQ_PLAY, body, false, reply) == REPLY_OK;
}

bool CConnection::SendTimeoutClaim() {
    if (LookerOn()) return false;
    // The head names the chair before mine, the one being claimed against: own chair 0 gives 3.
    const int prev = CTableObject::PrevChair(m_context.OwnChair());
    std::vector<uint8_t> body = proto::TimeoutClaimBody(ChairHead(prev), Me(), MachineId().id);
    std::vector<uint8_t> reply;
    return Send(REQ_TIMEOUT_CLAIM, body, false, reply) == REPLY_OK;
}

bool CConnection::SendBid(int pass, int bid) {
    std::vector<uint8_t> body = proto::TwoValueBody(OwnHead(), pass, bid);
    std::vector<uint8_t> reply;
    return Send(REQ_BID, body, true, reply) == REPLY_OK;
}

bool CConnection::SendLookCardsAsk() {
    std::vector<uint8_t> body = proto::HeadOnlyBody(OwnHead());
    std::vector<uint8_t> reply;
    return Send(REQ_LOOK_ASK, body, false, reply) >= 0;
}

// The head names the own user as the one who grants; the looker is named only in the body's first
// value.
bool CConnection::SendLookCardsGrant(int lookerUserId, int allow) {
    std::vector<uint8_t> body = proto::TwoValueBody(OwnHead(), lookerUserId, allow);
    std::vector<uint8_t> reply;
    return Send(REQ_LOOK_GRANT, body, false, reply) >= 0;
}

bool CConnection::GetTableInfo() {
    std::vector<uint8_t> body = proto::HeadOnlyBody(OwnHead());
    std::vector<uint8_t> reply;
    if (Send(REQ_SNAPSHOT, body, true, reply) != REPLY_OK) return false;
    // The size must match exactly, because the reply is copied byte for byte over the image; a
    // shorter one would be read past its end. On failure the old image stays as it was.
    if (reply.size() != sizeof(GAME_TABLE_INFO)) {
        LogPrintf("table snapshot of %zu bytes", reply.size());
        return false;
    }
    memcpy(m_state.ImageBytes(), reply.data(), sizeof(GAME_TABLE_INFO));
    // Has to follow the copy at once: the server's chairs, card ids and counts are used as
    // indexes, and nothing may read them before they are bounded.
    m_state.Sanitise();
    return true;
}

bool CConnection::SendExitRequest(const std::string& reason) {
    std::vector<uint8_t> body = proto::ExitAskBody(OwnHead(), reason);
    std::vector<uint8_t> reply;
    return Send(REQ_EXIT_ASK, body, false, reply) >= 0;
}

bool CConnection::SendExitAnswer(int requesterUserId, int agree) {
    std::vector<uint8_t> body = proto::TwoValueBody(OwnHead(), requesterUserId, agree);
    std::vector<uint8_t> reply;
    return Send(REQ_EXIT_ANSWER, body, false, reply) >= 0;
}

int CConnection::SendTableRelay(int subCode, int length, const void* data, bool wantReply) {
    // Null data or a negative length sends no data, and a longer block is cut to kRelayMaxData.
    const int n = data ? std::clamp(length, 0, kRelayMaxData) : 0;
    std::vector<uint8_t> body = proto::RelayBody(OwnHead(), m_context.GameId(), subCode, wantReply, data, n);
    std::vector<uint8_t> reply;
    const int32_t code = Send(REQ_RELAY, body, wantReply, reply);
    // Send's -1 and any other negative code become the one value RELAY_FAILED; other codes pass
    // through unchanged.
    return code < 0 ? RELAY_FAILED : code;
}

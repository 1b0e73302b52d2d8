#include "game/net/Connection.h"

#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameRecords.h"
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

// The table image's bottom size, as many ids as a bury carries (0..10).
int ImageBottomSize(CGameApp* app) {
    const uint8_t* image = app ? app->GetTableInfo() : nullptr;
    if (!image) return 0;
    return std::clamp(ReadI32(image, offsetof(GAME_TABLE_INFO, bottomSize)), 0, 10);
}

} // namespace

CConnection::CConnection() = default;
CConnection::~CConnection() = default;

int CConnection::GetRequestTimeout(int32_t code) {
    if (code == REQ_PLAY) return 10;
    return CGameConnection::GetRequestTimeout(code);
}

void CConnection::GetErrorText(std::string& text, int32_t code) {
    CGameConnection::GetErrorText(text, code);
}

bool CConnection::LookerOn() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsLookOn();
}

std::vector<uint8_t> CConnection::ChairBody(size_t size, int chair) {
    std::vector<uint8_t> b(size, 0);
    CGameApp* app = GetApp();
    if (!app) return b;
    Put(b, 0, app->GetChairUserID(chair));
    Put(b, 4, app->GetRoomID());
    Put(b, 8, app->GetTableNO());
    Put(b, 12, chair);
    return b;
}

std::vector<uint8_t> CConnection::OwnBody(size_t size) {
    std::vector<uint8_t> b(size, 0);
    CGameApp* app = GetApp();
    if (!app) return b;
    Put(b, 0, app->GetUserID());
    Put(b, 4, app->GetRoomID());
    Put(b, 8, app->GetTableNO());
    Put(b, 12, app->GetChairNO());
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

namespace {

// The trump-call body for chair (its user at 0): the shown card, its suit (of
// the second card when there is one) and rank, the count and the second card.
void FillCallBody(std::vector<uint8_t>& b, CGameApp* app, int cardId, int shown, int secondId) {
    Put(b, 16, cardId);
    Put(b, 20, CardSuit(secondId != -1 ? secondId : cardId));
    Put(b, 24, CardRank(cardId));
    Put(b, 28, shown);
    Put(b, 32, secondId);
    if (app) {
        Put(b, 36, app->GetTableNO());
        Put(b, 40, app->GetChairNO());
        Put(b, 44, app->GetUserID());
    }
}

} // namespace

bool CConnection::SendCallTrump(int cardId, int shown, int secondId) {
    std::vector<uint8_t> body = OwnBody(kCallTrumpBody);
    FillCallBody(body, GetApp(), cardId, shown, secondId);
    std::vector<uint8_t> reply;
    return Send(REQ_CALL_TRUMP, body, true, reply) == REPLY_OK;
}

bool CConnection::SendCallTrumpFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = ChairBody(kCallTrumpBody, chair);
    FillCallBody(body, GetApp(), 0, 1, -1); // card 0: suit 0, rank 1
    std::vector<uint8_t> reply;
    Send(REQ_CALL_TRUMP, body, false, reply);
    return true;
}

namespace {

void FillOwnTail(std::vector<uint8_t>& b, CGameApp* app, size_t table, size_t chair, size_t user) {
    if (!app) return;
    Put(b, table, app->GetTableNO());
    Put(b, chair, app->GetChairNO());
    Put(b, user, app->GetUserID());
}

} // namespace

bool CConnection::SendBuryBottom(std::string& text, const int* ids) {
    if (LookerOn()) return false;
    CGameApp* app = GetApp();
    std::vector<uint8_t> body = OwnBody(kBuryBody);
    const int n = ids ? ImageBottomSize(app) : 0;
    for (int i = 0; i < n; ++i)
        Put(body, 16 + 4 * static_cast<size_t>(i), ids[i]);
    FillOwnTail(body, app, 144, 148, 152);
    std::vector<uint8_t> reply;
    return Send(REQ_BURY, body, true, reply, &text) == REPLY_OK;
}

bool CConnection::SendBuryBottomFor(int chair) {
    if (LookerOn() || !ValidChair(chair)) return false;
    std::vector<uint8_t> body = ChairBody(kBuryBody, chair);
    FillOwnTail(body, GetApp(), 144, 148, 152);
    std::vector<uint8_t> reply;
    Send(REQ_BURY, body, false, reply);
    return true;
}

namespace {

// The play body: head already in b; own table, chair and user; machine id; the type and n ids.
void FillPlayBody(std::vector<uint8_t>& b, CGameApp* app, int type, const int* ids, int n) {
    FillOwnTail(b, app, 20, 24, 28);
    PutMachineId(b, 32);
    Put(b, 80, type);
    Put(b, 100, n);
    for (int i = 0; i < n; ++i)
        Put(b, kPlayBodyBase + 4 * static_cast<size_t>(i), ids[i]);
}

} // namespace

bool CConnection::SendPlayCards(const int* ids48, int* wanted48, int& nextChair, int& trickOver,
                                PLAY_INFO& play) {
    if (LookerOn() || !ids48) return false;
    CGameApp* app = GetApp();
    // The ids sent are the real cards of the list, packed; the own play record
    // takes these same ids.
    int sent[48];
    int n = 0;
    for (int i = 0; i < 48; ++i)
        if (IsCardId(ids48[i])) sent[n++] = ids48[i];
    int trump = 0, level = 1;
    if (const uint8_t* image = app ? app->GetTableInfo() : nullptr) {
        trump = ReadI32(image, offsetof(GAME_TABLE_INFO, trumpSuit));
        level = ReadI32(image, offsetof(GAME_TABLE_INFO, levelRank));
    }
    const int type = Rules().GetCardType(ids48, 48, trump, level);
    std::vector<uint8_t> body = OwnBody(kPlayBodyBase + 4 * static_cast<size_t>(n));
    FillPlayBody(body, app, type, sent, n);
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
        play.userId = app ? app->GetUserID() : 0;
        play.chair = app ? app->GetChairNO() : 0;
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
    FillPlayBody(body, GetApp(), value, nullptr, 0);
    std::vector<uint8_t> reply;
    return Send(REQ_PLAY, body, false, reply) == REPLY_OK;
}

bool CConnection::SendTimeoutClaim() {
    if (LookerOn()) return false;
    CGameApp* app = GetApp();
    const int prev = CTableObject::PrevChair(app ? app->GetChairNO() : 0);
    std::vector<uint8_t> body = ChairBody(kTimeoutClaimBody, prev);
    Put(body, 16, 1);
    FillOwnTail(body, app, 40, 44, 48);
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
    CGameApp* app = GetApp();
    uint8_t* image = app ? app->GetTableInfo() : nullptr;
    if (!image) return false;
    memcpy(image, reply.data(), sizeof(GAME_TABLE_INFO));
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
    CGameApp* app = GetApp();
    Put(body, 16, -1);
    Put(body, 20, app ? app->GetGameID() : 0);
    Put(body, 24, subCode);
    Put(body, 32, wantReply ? 1 : 0);
    const uint16_t n16 = static_cast<uint16_t>(n);
    memcpy(body.data() + 36, &n16, 2);
    if (n > 0) memcpy(body.data() + 38, data, static_cast<size_t>(n));
    std::vector<uint8_t> reply;
    const int32_t code = Send(REQ_RELAY, body, wantReply, reply);
    return code < 0 ? RELAY_FAILED : code;
}

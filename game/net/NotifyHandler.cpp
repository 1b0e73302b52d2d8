#include "game/net/NotifyHandler.h"

#include "framework/GameHelpers.h"
#include "framework/GameRecords.h"
#include "game/model/GameState.h"
#include "game/model/StateLine.h"
#include "game/net/Connection.h"
#include "game/net/PaneEvents.h"
#include "game/net/TableEvents.h"
#include "rules/CardRule.h"
#include "rules/TableRecords.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <algorithm>
#include <cstring>

namespace {

bool ChairOk(int32_t chair) {
    return chair >= 0 && chair <= 3;
}
// A push naming a chair outside the table is dropped whole.
bool CheckChair(int32_t code, int32_t chair) {
    if (ChairOk(chair)) return true;
    LogPrintf("push %d names chair %d: dropped", code, chair);
    return false;
}
// Reads count ids from body + offset into out (the rest of out -1); false when
// one is not a card id or -1.
bool ReadIds(int32_t code, const uint8_t* body, int32_t offset, int count, int* out, int places) {
    for (int i = 0; i < places; ++i)
        out[i] = -1;
    for (int i = 0; i < count && i < places; ++i) {
        const int32_t id = ReadI32(body, static_cast<size_t>(offset) + 4 * static_cast<size_t>(i));
        if (!IsCardIdOrNone(id)) {
            LogPrintf("push %d carries card id %d: dropped", code, id);
            return false;
        }
        out[i] = id;
    }
    return true;
}
// n ids at offset must lie inside the body and n in 0..limit.
bool CountFits(int32_t code, int32_t n, int32_t offset, int32_t length, int32_t limit) {
    if (n >= 0 && n <= limit && offset + 4 * static_cast<int64_t>(n) <= length) return true;
    LogPrintf("push %d: %d cards do not fit its %d bytes: dropped", code, n, length);
    return false;
}

} // namespace

CNotifyHandler::CNotifyHandler(CGameState& state, const ITableContext& context)
    : m_state(state), m_context(context) {
    using H = CNotifyHandler;
    // The game's codes, each with the smallest body its handler reads.
    On(EV_PLAYER_READY, kReadyHeadMin, &H::OnPlayerReady);
    On(EV_READY_FLAGS, kReadyFlagsMin, &H::OnReadyFlags);
    On(EV_IGNORED_202000, 0, &H::OnIgnored);
    On(EV_GAME_START, kStartInfoMin, &H::OnGameStart);
    On(EV_GAME_RESULT, kGameResultMin, &H::OnGameResult);
    On(EV_TRICK_SCORE, kTrickScoreMin, &H::OnScoreUpdate);
    On(EV_BLINK_READY, 0, &H::OnBlinkReady);
    On(EV_LOOK_ASK, kLookAskMin, &H::OnLookCardsAsk);
    On(EV_LOOK_ANSWER, kLookAnswerMin, &H::OnLookCardsAnswer);
    On(EV_BID, kBidMin, &H::OnBid);
    On(EV_BIDDING_DONE, kBiddingDoneMin, &H::OnBiddingDone);
    On(EV_CARDS_PLAYED, kPlayInfoMin, &H::OnCardsPlayed);
    On(EV_SHOW_CARDS, kShowCardsMin, &H::OnShowCards);
    On(EV_WATCHED_HAND, kWatchedHandMin, &H::OnWatchedHand);
    On(EV_TRUMP_CALLED, kTrumpCalledMin, &H::OnTrumpCalled);
    On(EV_BOTTOM_CARDS, kBottomCardsMin, &H::OnBottomCards);
    On(EV_BOTTOM_BURIED, kBottomBuriedMin, &H::OnBottomBuried);
    On(EV_EXIT_REQUEST, kExitRequestMin, &H::OnExitRequest);
    On(EV_EXIT_ANSWER, kExitAnswerMin, &H::OnExitAnswer);
    On(EV_TABLE_RELAY, kRelayMin, &H::OnTableRelay);
    On(EV_DELAYED_PLAY_FOR, kDelayedPlayForMin, &H::OnDelayedPlayFor);
    // The framework's codes whose handlers the game extends (the virtuals run
    // through the base's entries already; 211000 is taken over so the stop
    // runs on any body).
    On(EV_GAME_STOPPED, 0, &H::OnGameStopped);
}

CNotifyHandler::~CNotifyHandler() = default;

void CNotifyHandler::OnServerEvent(int32_t code, const uint8_t* data, int32_t length) {
    CGameNotifyHandler::OnServerEvent(code, data, length);
}

int CNotifyHandler::OnIgnored(const uint8_t*, int32_t) {
    return 0;
}

int CNotifyHandler::OnPlayerReady(const uint8_t* body, int32_t length) {
    if (!body || length < kReadyHeadMin) return 0;
    if (!CheckChair(EV_PLAYER_READY, ReadI32(body, 12))) return 0;
    if (IPaneEvents* p = m_panes) p->ShowGameStarted(ReadI32(body, 0));
    if (ITableEvents* v = m_events) v->OnPlayerReady(body, length);
    return 0;
}

int CNotifyHandler::OnReadyFlags(const uint8_t* body, int32_t) {
    if (m_events && m_events->IsPlaying()) return 0;
    int32_t flags[4];
    for (int i = 0; i < 4; ++i)
        flags[i] = ReadI32(body, 4 * static_cast<size_t>(i));
    if (ITableEvents* v = m_events) v->OnReadyFlags(flags);
    return 0;
}

int CNotifyHandler::OnGameStart(const uint8_t* body, int32_t length) {
    if (length < kStartInfoMin) return 0;
    START_INFO start;
    std::memcpy(&start, body, sizeof start);
    // A start record is trusted only as far as its chairs and cards go.
    for (int32_t chair : {start.banker, start.currentChair, start.dealStartChair})
        if (!CheckChair(EV_GAME_START, chair)) return 0;
    if (start.fullHandSize < 0 || start.fullHandSize > 48 || start.bottomSize < 0 || start.bottomSize > 10) {
        LogPrintf("game start with hand %d and bottom %d: dropped", start.fullHandSize, start.bottomSize);
        return 0;
    }
    for (int32_t id : start.hand)
        if (!IsCardIdOrNone(id)) return LogPrintf("game start with card id %d: dropped", id), 0;
    for (int32_t id : start.bottom)
        if (!IsCardIdOrNone(id)) return LogPrintf("game start with bottom id %d: dropped", id), 0;
    // The phase bits of the last round go with the new start, so a client
    // that joined or resynchronised mid-round sees the next round's phases.
    m_state.OnGameStart(start);
    m_state.SetRoundRunning(true);
    StateLine(Fmt("start round=%d banker=%d", start.roundNumber, start.banker));
    if (IPaneEvents* p = m_panes) p->ShowRoundInfo();
    if (ITableEvents* v = m_events) v->OnGameStart();
    return 0;
}

int CNotifyHandler::OnGameResult(const uint8_t* body, int32_t length) {
    if (length < kGameResultMin) return 0;
    GAME_RESULT result;
    std::memcpy(&result, body, sizeof result);
    m_state.SetRoundRunning(false);
    m_state.OnGameResult();
    if (ITableEvents* v = m_events) v->OnResultScores(body, length);
    StateLine(Fmt("result round=%d end=%d banker=%d made=%d points=%d", m_state.GetRoundNumber(),
                  result.endKind, result.banker, result.bankerMadeBid,
                  ChairOk(result.banker) ? result.trickPoints[result.banker] : 0));
    if (ITableEvents* v = m_events) v->OnGameResult(result);
    return 0;
}

int CNotifyHandler::OnScoreUpdate(const uint8_t* body, int32_t) {
    const int32_t winner = ReadI32(body, 0);
    if (!CheckChair(EV_TRICK_SCORE, winner)) return 0;
    int32_t points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = ReadI32(body, 4 + 4 * static_cast<size_t>(i));
    if (ITableEvents* v = m_events) v->OnScoreUpdate(winner, points, ReadI32(body, 68));
    return 0;
}

int CNotifyHandler::OnBlinkReady(const uint8_t*, int32_t) {
    if (!m_events || m_events->IsPlaying()) return 0;
    m_events->SetWaitAnimation(true);
    return 0;
}

int CNotifyHandler::OnLookCardsAsk(const uint8_t* body, int32_t) {
    if (ITableEvents* v = m_events) v->OnLookCardsAsked(ReadI32(body, 0));
    return 0;
}

int CNotifyHandler::OnLookCardsAnswer(const uint8_t* body, int32_t) {
    if (ITableEvents* v = m_events) v->OnLookCardsAnswer(ReadI32(body, 16), ReadI32(body, 20));
    if (IPaneEvents* p = m_panes) p->ShowLookPermission(ReadI32(body, 0), ReadI32(body, 16), ReadI32(body, 20) != 0);
    return 0;
}

int CNotifyHandler::OnBid(const uint8_t* body, int32_t) {
    if (!m_state.IsBiddingPhase()) return 0;
    const int32_t chair = ReadI32(body, 4);
    if (!CheckChair(EV_BID, chair)) return 0;
    if (ITableEvents* v = m_events) v->OnBid(ReadI32(body, 0), chair, ReadI32(body, 8), ReadI32(body, 12));
    return 0;
}

int CNotifyHandler::OnBiddingDone(const uint8_t* body, int32_t) {
    const int32_t banker = ReadI32(body, 0);
    if (!CheckChair(EV_BIDDING_DONE, banker)) return 0;
    int bottom[10];
    if (!ReadIds(EV_BIDDING_DONE, body, 8, 10, bottom, 10)) return 0;
    CGameState& s = m_state;
    s.BeginTrumpCall();
    if (m_events) m_events->PlaySound(2008, 5);
    s.SetBankerChair(banker);
    s.SetBid(ReadI32(body, 4));
    std::memcpy(s.Info().bottom, bottom, sizeof s.Info().bottom);
    StateLine(Fmt("banker chair=%d bid=%d", banker, s.GetBid()));
    if (ITableEvents* v = m_events) v->OnBiddingDone();
    if (IPaneEvents* p = m_panes) p->ShowBankerAndBid();
    return 0;
}

int CNotifyHandler::OnCardsPlayed(const uint8_t* body, int32_t length) {
    if (length < static_cast<int32_t>(sizeof(PLAY_INFO))) return 0;
    PLAY_INFO play;
    std::memcpy(&play, body, sizeof play);
    if (!CheckChair(EV_CARDS_PLAYED, play.chair) || !CheckChair(EV_CARDS_PLAYED, play.nextChair)) return 0;
    if (play.count < 0 || play.count > 48) {
        LogPrintf("play push with %d cards: dropped", play.count);
        return 0;
    }
    for (int i = 0; i < play.count; ++i)
        if (!IsCardIdOrNone(play.ids[i])) return LogPrintf("play push with card id %d: dropped", play.ids[i]), 0;
    if (ITableEvents* v = m_events) v->OnCardsPlayed(play);
    return 0;
}

int CNotifyHandler::OnShowCards(const uint8_t* body, int32_t length) {
    const int32_t chair = ReadI32(body, 4);
    const int32_t n = ReadI32(body, 80);
    if (!CheckChair(EV_SHOW_CARDS, chair) || !CountFits(EV_SHOW_CARDS, n, 84, length, 48)) return 0;
    int ids[48];
    if (!ReadIds(EV_SHOW_CARDS, body, 84, n, ids, 48)) return 0;
    if (ITableEvents* v = m_events) v->OnShowCards(chair, ids);
    return 0;
}

int CNotifyHandler::OnWatchedHand(const uint8_t* body, int32_t length) {
    const int32_t chair = ReadI32(body, 4);
    const int32_t n = ReadI32(body, 8);
    if (!CheckChair(EV_WATCHED_HAND, chair) || !CountFits(EV_WATCHED_HAND, n, 12, length, 48)) return 0;
    int ids[48];
    if (!ReadIds(EV_WATCHED_HAND, body, 12, n, ids, 48)) return 0;
    if (ITableEvents* v = m_events) v->OnWatchedHand(chair, n, ids);
    return 0;
}

int CNotifyHandler::OnTrumpCalled(const uint8_t* body, int32_t) {
    const int32_t caller = ReadI32(body, 4);
    const int32_t card = ReadI32(body, 8);
    if (!CheckChair(EV_TRUMP_CALLED, caller)) return 0;
    if (card < 0 || card > 161) return LogPrintf("trump call with card %d: dropped", card), 0;
    if (m_events) m_events->PlaySound(2006, 5);
    CGameState& s = m_state;
    s.SetCallCard(card);
    // The count is drawn as that many pictures; the status box keeps it small.
    s.SetCallCount(std::clamp(ReadI32(body, 20), 0, CGameState::kMaxStatusPictures));
    s.SetCaller(caller);
    // The table repaints the status box with the call.
    if (ITableEvents* v = m_events) v->OnTrumpCalled();
    return 0;
}

int CNotifyHandler::OnBottomCards(const uint8_t* body, int32_t) {
    const int32_t caller = ReadI32(body, 4);
    const int32_t card = ReadI32(body, 8);
    const int32_t suit = ReadI32(body, 12);
    // -1: nobody called the trump (the system's); the chat says so.
    if (caller != -1 && !CheckChair(EV_BOTTOM_CARDS, caller)) return 0;
    if (!IsCardIdOrNone(card) || suit < 0 || suit > 4) {
        LogPrintf("bottom push with card %d and suit %d: dropped", card, suit);
        return 0;
    }
    int bottom[10];
    if (!ReadIds(EV_BOTTOM_CARDS, body, 24, 10, bottom, 10)) return 0;
    CGameState& s = m_state;
    s.BeginBurying();
    int shown = ReadI32(body, 20);
    if (shown == 0) shown = 1;
    s.SetCallCount(std::clamp(shown, 0, CGameState::kMaxStatusPictures));
    s.SetTrumpSuit(suit);
    s.SetCallCard(card);
    s.SetCaller(caller);
    if (s.GetBankerChair() == m_context.OwnChair())
        std::memcpy(s.Info().bottom, bottom, sizeof s.Info().bottom);
    StateLine(Fmt("bottom trump=%d caller=%d", suit, caller));
    if (ITableEvents* v = m_events) v->OnBottomCards();
    if (IPaneEvents* p = m_panes) p->ShowTrumpCaller();
    return 0;
}

int CNotifyHandler::OnBottomBuried(const uint8_t* body, int32_t length) {
    CGameState& s = m_state;
    const int n = s.BottomCountClamped();
    if (!CountFits(EV_BOTTOM_BURIED, n, 4, length, 10)) return 0;
    int bottom[10];
    if (!ReadIds(EV_BOTTOM_BURIED, body, 4, n, bottom, 10)) return 0;
    s.EndBurying();
    for (int i = 0; i < n; ++i)
        s.Info().bottom[i] = bottom[i];
    StateLine("buried");
    if (ITableEvents* v = m_events) v->OnBottomBuried();
    return 0;
}

int CNotifyHandler::OnExitRequest(const uint8_t* body, int32_t length) {
    // The reason is at most its 64 bytes, cut at a whole character.
    const std::string reason = BodyText(body, length, 16, 64);
    const int32_t asker = ReadI32(body, 0);
    LogPrintf("exit request of %d: %s", asker, reason.c_str());
    if (IPaneEvents* p = m_panes) p->ShowExitRequestPopup(asker, reason);
    if (ITableEvents* v = m_events) v->OnExitRequest(asker, reason);
    return 0;
}

int CNotifyHandler::OnExitAnswer(const uint8_t* body, int32_t) {
    StateLine(Fmt("exit-answer from=%d asker=%d agree=%d", ReadI32(body, 0), ReadI32(body, 16), ReadI32(body, 20)));
    if (ITableEvents* v = m_events) v->OnExitAnswer(ReadI32(body, 0), ReadI32(body, 16), ReadI32(body, 20));
    return 0;
}

int CNotifyHandler::OnTableRelay(const uint8_t* body, int32_t length) {
    const int32_t sub = ReadI32(body, 24);
    uint16_t n = 0;
    std::memcpy(&n, body + 36, 2);
    // The data must lie inside the body, whatever its length field says.
    const int32_t fits = std::max(0, length - 38);
    const int data = std::min<int>({n, kRelayMaxData, fits});
    if (ITableEvents* v = m_events) v->OnTableRelay(sub, body + 38, data);
    return 0;
}

int CNotifyHandler::OnDelayedPlayFor(const uint8_t* body, int32_t) {
    if (!m_events || !m_events->IsPlaying()) return 0;
    // The chair is checked when the timer fires, as a server may name any.
    if (ITableEvents* v = m_events) v->OnDelayedPlayFor(ReadI32(body, 16), ReadI32(body, 24));
    return 0;
}

int CNotifyHandler::OnPlayersUpdated(const uint8_t* body, int32_t length) {
    return CGameNotifyHandler::OnPlayersUpdated(body, length);
}

int CNotifyHandler::OnPlayerSeated(const uint8_t* body, int32_t length) {
    return CGameNotifyHandler::OnPlayerSeated(body, length);
}

int CNotifyHandler::OnPlayerLeft(const uint8_t* body, int32_t length) {
    return CGameNotifyHandler::OnPlayerLeft(body, length);
}

int CNotifyHandler::OnTableStateChanged(const uint8_t* body, int32_t length) {
    return CGameNotifyHandler::OnTableStateChanged(body, length);
}

int CNotifyHandler::OnTableGameData(const uint8_t* data, int32_t length) {
    // Only a whole start record starts a round.
    if (!data || length < kTableGameDataSize) return 0;
    return OnGameStart(data, length);
}

int CNotifyHandler::OnGameStopped(const uint8_t* body, int32_t length) {
    CGameNotifyHandler::OnGameStopped(body, length);
    const int32_t chair = length >= kGameStoppedText ? ReadI32(body, 4) : -1;
    const bool forced = length >= kGameStoppedText && ReadI32(body, 8) != 0;
    const int silver = forced ? ReadI32(body, 24) : 0;
    const int score = forced ? ReadI32(body, 20) : 0;
    StateLine("stopped");
    if (ITableEvents* v = m_events) v->OnGameStopped(ChairOk(chair) ? chair : -1, forced, silver, score);
    return 0;
}

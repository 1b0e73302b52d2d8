/*
 * Turns pushed bodies into checked values, changes to the shared game state, and calls on the
 * table and the panes. The constructor binds each code to a handler with a smallest length, and
 * the base class does the dispatch. A handler reads its body through a bounded reader and drops a
 * push that fails its checks before the state is touched. A round moves from start through
 * bidding, trump call, bottom and burying to the result, and the handlers of those steps leave
 * facts in the state that later ones use. The game's own handlers return 0 whether a push was
 * taken or dropped, so the result tells a caller nothing.
 */
#include "game/net/NotifyHandler.h"

#include "framework/GameHelpers.h"
#include "game/model/GameState.h"
#include "game/model/StateLine.h"
#include "game/net/Connection.h"
#include "game/net/PaneEvents.h"
#include "game/net/TableEvents.h"
#include "protocol/GameBodies.h"
#include "rules/CardRule.h"
#include "rules/TableRecords.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <algorithm>
#include <cstring>

namespace {

// The silent form, for places where a chair outside 0..3 is replaced by a neutral value instead of
// ending the handler, as the result and the stop do.
bool ChairOk(int32_t chair) {
    return chair >= 0 && chair <= 3;
}
// A push naming a chair outside the table is dropped whole.
bool CheckChair(int32_t code, int32_t chair) {
    if (ChairOk(chair)) return true;
    LogPrintf("push %d names chair %d: dropped", code, chair);
    return false;
}
// The body as the protocol's readers take it (a negative length: none of it).
proto::BodyReader Reader(const uint8_t* body, int32_t length) {
    // Without the test, a length of -1 would be cast to the largest size_t and the reader's bound
    // would mean nothing.
    return proto::BodyReader(body, length > 0 ? static_cast<size_t>(length) : 0);
}
// Reads count ids (idAt(i) the i-th) into out (the rest of out -1); false when
// one is not a card id or -1.
template <typename Id> bool ReadIds(int32_t code, Id idAt, int count, int* out, int places) {
    // All places are set first because a caller may hand the array on without a count: with 3 ids
    // for 48 places, places 3 to 47 must read as empty.
    for (int i = 0; i < places; ++i)
        out[i] = -1;
    // Both bounds matter: a count above places is cut to the array, and a negative one reads
    // nothing.
    for (int i = 0; i < count && i < places; ++i) {
        const int32_t id = idAt(i);
        // On a bad id, out keeps the ids read so far, so a caller must not use it after false.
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
    // The range of n is tested first, and the sum is done in 64 bits so that it cannot wrap. With
    // offset 4, a count of 8 needs 4 + 32 = 36 bytes.
    if (n >= 0 && n <= limit && offset + 4 * static_cast<int64_t>(n) <= length) return true;
    LogPrintf("push %d: %d cards do not fit its %d bytes: dropped", code, n, length);
    return false;
}

} // namespace

// Both arguments are kept as references, so the state and the context must outlive this handler.
CNotifyHandler::CNotifyHandler(CGameState& state, const ITableContext& context)
    : m_state(state), m_context(context) {
    using H = CNotifyHandler;
    // The game's codes, each with the smallest body its handler reads.
    On(EV_PLAYER_READY, kReadyHeadMin, &H::OnPlayerReady);
    On(EV_READY_FLAGS, kReadyFlagsMin, &H::OnReadyFlags);
    // Bound to a handler that does nothing, so the code has an entry of its own in the table.
    On(EV_IGNORED_202000, 0, &H::OnIgnored);
    On(EV_GAME_START, kStartInfoMin, &H::OnGameStart);
    On(EV_GAME_RESULT, kGameResultMin, &H::OnGameResult);
    On(EV_TRICK_SCORE, kTrickScoreMin, &H::OnScoreUpdate);
    // No smallest length, as the handler reads nothing from the body.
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

// Checks the pointer and the length itself, because a direct call from the table view does not
// pass the event table's length check. The table gets the raw body, the pane only the user id from
// the head.
int CNotifyHandler::OnPlayerReady(const uint8_t* body, int32_t length) {
    if (!body || length < kReadyHeadMin) return 0;
    const proto::Head head = proto::ReadHead(Reader(body, length));
    if (!CheckChair(EV_PLAYER_READY, head.chair)) return 0;
    if (IPaneEvents* p = m_panes) p->ShowGameStarted(head.user);
    if (ITableEvents* v = m_events) v->OnPlayerReady(body, length);
    return 0;
}

int CNotifyHandler::OnReadyFlags(const uint8_t* body, int32_t length) {
    // Flags that arrive while a round is played here are dropped unread.
    if (m_events && m_events->IsPlaying()) return 0;
    int32_t flags[4];
    proto::ReadReadyFlags(Reader(body, length), flags);
    // The flags live on this stack frame, so the table must copy what it wants to keep.
    if (ITableEvents* v = m_events) v->OnReadyFlags(flags);
    return 0;
}

// Reached by the start push and through OnTableGameData, which tests against another constant,
// hence the length test here. Everything is checked before the state changes, so a refused record
// leaves the current round as it was.
int CNotifyHandler::OnGameStart(const uint8_t* body, int32_t length) {
    if (length < kStartInfoMin) return 0;
    START_INFO start;
    if (!Reader(body, length).Record(start)) return 0;
    // A start record is trusted only as far as its chairs and cards go.
    for (int32_t chair : {start.banker, start.currentChair, start.dealStartChair})
        if (!CheckChair(EV_GAME_START, chair)) return 0;
    if (start.fullHandSize < 0 || start.fullHandSize > 48 || start.bottomSize < 0 || start.bottomSize > 10) {
        LogPrintf("game start with hand %d and bottom %d: dropped", start.fullHandSize, start.bottomSize);
        return 0;
    }
    // Runs over the whole array and not just the first fullHandSize places, so a bad id in an
    // unused place also refuses the start. The comma expression logs and then returns 0.
    for (int32_t id : start.hand)
        if (!IsCardIdOrNone(id)) return LogPrintf("game start with card id %d: dropped", id), 0;
    for (int32_t id : start.bottom)
        if (!IsCardIdOrNone(id)) return LogPrintf("game start with bottom id %d: dropped", id), 0;
    // The phase bits of the last round go with the new start, so a client
    // that joined or resynchronised mid-round sees the next round's phases.
    m_state.OnGameStart(start);
    m_state.SetRoundRunning(true);
    StateLine(Fmt("start round=%d banker=%d", start.roundNumber, start.banker));
    // Neither call carries data, so the listeners can find the new round only in the state, which
    // has to be filled before this point.
    if (IPaneEvents* p = m_panes) p->ShowRoundInfo();
    if (ITableEvents* v = m_events) v->OnGameStart();
    return 0;
}

int CNotifyHandler::OnGameResult(const uint8_t* body, int32_t length) {
    if (length < kGameResultMin) return 0;
    GAME_RESULT result;
    if (!Reader(body, length).Record(result)) return 0;
    // The round is marked as over before the table hears of the result, so a listener that asks
    // the state sees it ended.
    m_state.SetRoundRunning(false);
    m_state.OnGameResult();
    if (ITableEvents* v = m_events) v->OnResultScores(body, length);
    // The banker serves as an index into trickPoints, so it is tested first: a banker of -1 logs 0
    // points instead of reading outside the array.
    StateLine(Fmt("result round=%d end=%d banker=%d made=%d points=%d", m_state.GetRoundNumber(),
                  result.endKind, result.banker, result.bankerMadeBid,
                  ChairOk(result.banker) ? result.trickPoints[result.banker] : 0));
    if (ITableEvents* v = m_events) v->OnGameResult(result);
    return 0;
}

// The state is not touched here; the trick's points go straight to the table once the winner is
// known to be a chair.
int CNotifyHandler::OnScoreUpdate(const uint8_t* body, int32_t length) {
    const proto::TrickOver t = proto::ReadTrickOver(Reader(body, length));
    if (!CheckChair(EV_TRICK_SCORE, t.winner)) return 0;
    if (ITableEvents* v = m_events) v->OnScoreUpdate(t.winner, t.captured, t.redFiveMoved);
    return 0;
}

int CNotifyHandler::OnBlinkReady(const uint8_t*, int32_t) {
    // Blinking belongs to the wait between rounds, so it is not started while one is played.
    if (!m_events || m_events->IsPlaying()) return 0;
    m_events->SetWaitAnimation(true);
    return 0;
}

int CNotifyHandler::OnLookCardsAsk(const uint8_t* body, int32_t length) {
    if (ITableEvents* v = m_events) v->OnLookCardsAsked(proto::ReadLookAsker(Reader(body, length)));
    return 0;
}

// The table learns the looker and the raw answer; the one who answered reaches only the panes,
// where any nonzero allow counts as permission.
int CNotifyHandler::OnLookCardsAnswer(const uint8_t* body, int32_t length) {
    const proto::LookAnswer a = proto::ReadLookAnswer(Reader(body, length));
    if (ITableEvents* v = m_events) v->OnLookCardsAnswer(a.looker, a.allow);
    if (IPaneEvents* p = m_panes) p->ShowLookPermission(a.player, a.looker, a.allow != 0);
    return 0;
}

// A bid outside the bidding phase is dropped without a log line. Single bids are only shown: the
// state takes its bid from OnBiddingDone.
int CNotifyHandler::OnBid(const uint8_t* body, int32_t length) {
    if (!m_state.IsBiddingPhase()) return 0;
    const proto::BidPush b = proto::ReadBidPush(Reader(body, length));
    const int32_t chair = b.chair;
    if (!CheckChair(EV_BID, chair)) return 0;
    if (ITableEvents* v = m_events) v->OnBid(b.user, chair, b.passed, b.bid);
    return 0;
}

int CNotifyHandler::OnBiddingDone(const uint8_t* body, int32_t length) {
    const proto::BiddingDone done = proto::ReadBiddingDone(Reader(body, length));
    const int32_t banker = done.banker;
    if (!CheckChair(EV_BIDDING_DONE, banker)) return 0;
    // The ids are read into a local array first, so a bad one among the ten leaves the phase, the
    // banker and the old bottom alone.
    int bottom[10];
    if (!ReadIds(EV_BIDDING_DONE, [&](int i) { return done.bottom[i]; }, 10, bottom, 10)) return 0;
    CGameState& s = m_state;
    s.BeginTrumpCall();
    if (m_events) m_events->PlaySound(2008, 5);
    s.SetBankerChair(banker);
    s.SetBid(done.bid);
    // The size copied is that of the state's array, so the local one must never be the smaller of
    // the two.
    std::memcpy(s.Info().bottom, bottom, sizeof s.Info().bottom);
    StateLine(Fmt("banker chair=%d bid=%d", banker, s.GetBid()));
    if (ITableEvents* v = m_events) v->OnBiddingDone();
    if (IPaneEvents* p = m_panes) p->ShowBankerAndBid();
    return 0;
}

int CNotifyHandler::OnCardsPlayed(const uint8_t* body, int32_t length) {
    // Record fills a whole PLAY_INFO, so the body must hold all of it, whatever smallest length
    // the table entry asks for.
    if (length < static_cast<int32_t>(sizeof(PLAY_INFO))) return 0;
    PLAY_INFO play;
    if (!Reader(body, length).Record(play)) return 0;
    if (!CheckChair(EV_CARDS_PLAYED, play.chair) || !CheckChair(EV_CARDS_PLAYED, play.nextChair)) return 0;
    if (play.count < 0 || play.count > 48) {
        LogPrintf("play push with %d cards: dropped", play.count);
        return 0;
    }
    // Only the first count ids are checked; places after them may hold anything, so a listener
    // must stop at count.
    for (int i = 0; i < play.count; ++i)
        if (!IsCardIdOrNone(play.ids[i])) return LogPrintf("play push with card id %d: dropped", play.ids[i]), 0;
    if (ITableEvents* v = m_events) v->OnCardsPlayed(play);
    return 0;
}

int CNotifyHandler::OnShowCards(const uint8_t* body, int32_t length) {
    const proto::BodyReader r = Reader(body, length);
    const proto::CardsOfChair shown = proto::ReadShownCards(r);
    const int32_t chair = shown.chair;
    const int32_t n = shown.count;
    // The count is proved to lie in 0..48 and inside the body before any id is read.
    if (!CheckChair(EV_SHOW_CARDS, chair) || !CountFits(EV_SHOW_CARDS, n, proto::kShownIdsAt, length, 48)) return 0;
    int ids[48];
    if (!ReadIds(EV_SHOW_CARDS, [&](int i) { return proto::ReadShownCardId(r, i); }, n, ids, 48)) return 0;
    // No count is passed on: the table knows the end of the cards by the -1 places that ReadIds
    // left.
    if (ITableEvents* v = m_events) v->OnShowCards(chair, ids);
    return 0;
}

// Works like OnShowCards, but the table also gets the count.
int CNotifyHandler::OnWatchedHand(const uint8_t* body, int32_t length) {
    const proto::BodyReader r = Reader(body, length);
    const proto::CardsOfChair hand = proto::ReadWatchedHand(r);
    const int32_t chair = hand.chair;
    const int32_t n = hand.count;
    if (!CheckChair(EV_WATCHED_HAND, chair) ||
        !CountFits(EV_WATCHED_HAND, n, proto::kWatchedHandIdsAt, length, 48))
        return 0;
    int ids[48];
    if (!ReadIds(EV_WATCHED_HAND, [&](int i) { return proto::ReadWatchedHandId(r, i); }, n, ids, 48)) return 0;
    if (ITableEvents* v = m_events) v->OnWatchedHand(chair, n, ids);
    return 0;
}

// A later call overwrites the card, count and caller of an earlier one. The trump suit is not set
// here but in OnBottomCards, when calling is over.
int CNotifyHandler::OnTrumpCalled(const uint8_t* body, int32_t length) {
    const proto::TrumpCalled call = proto::ReadTrumpCalled(Reader(body, length));
    const int32_t caller = call.chair;
    const int32_t card = call.card;
    if (!CheckChair(EV_TRUMP_CALLED, caller)) return 0;
    // Stricter than the usual id check: -1 is refused, because a call has to show a card.
    if (card < 0 || card > 161) return LogPrintf("trump call with card %d: dropped", card), 0;
    if (m_events) m_events->PlaySound(2006, 5);
    CGameState& s = m_state;
    s.SetCallCard(card);
    // The count is drawn as that many pictures; the status box keeps it small.
    s.SetCallCount(std::clamp(call.count, 0, CGameState::kMaxStatusPictures));
    s.SetCaller(caller);
    // The table repaints the status box with the call.
    if (ITableEvents* v = m_events) v->OnTrumpCalled();
    return 0;
}

int CNotifyHandler::OnBottomCards(const uint8_t* body, int32_t length) {
    const proto::BodyReader r = Reader(body, length);
    const proto::TrumpCalled call = proto::ReadTrumpCalled(r);
    const int32_t caller = call.chair;
    const int32_t card = call.card;
    const int32_t suit = call.suit;
    // -1: nobody called the trump (the system's); the chat says so.
    if (caller != -1 && !CheckChair(EV_BOTTOM_CARDS, caller)) return 0;
    // Here -1 is a valid card, unlike in OnTrumpCalled, since the trump may stand without a
    // caller.
    if (!IsCardIdOrNone(card) || suit < 0 || suit > 4) {
        LogPrintf("bottom push with card %d and suit %d: dropped", card, suit);
        return 0;
    }
    int bottom[10];
    if (!ReadIds(EV_BOTTOM_CARDS, [&](int i) { return proto::ReadBottomCard(r, i); }, 10, bottom, 10)) return 0;
    CGameState& s = m_state;
    s.BeginBurying();
    int shown = call.count;
    // A count of 0 is stored as 1, so one picture is still drawn; a negative count such as -2 is
    // clamped to 0.
    if (shown == 0) shown = 1;
    s.SetCallCount(std::clamp(shown, 0, CGameState::kMaxStatusPictures));
    s.SetTrumpSuit(suit);
    s.SetCallCard(card);
    s.SetCaller(caller);
    // Only the banker's own client takes these ids. The test relies on the banker chair that
    // OnBiddingDone stored earlier; on other clients the bottom in the state stays as it was.
    if (s.GetBankerChair() == m_context.OwnChair())
        std::memcpy(s.Info().bottom, bottom, sizeof s.Info().bottom);
    StateLine(Fmt("bottom trump=%d caller=%d", suit, caller));
    if (ITableEvents* v = m_events) v->OnBottomCards();
    if (IPaneEvents* p = m_panes) p->ShowTrumpCaller();
    return 0;
}

int CNotifyHandler::OnBottomBuried(const uint8_t* body, int32_t length) {
    CGameState& s = m_state;
    // The body's count is not read: the number of ids comes from the bottom size the state holds,
    // so a start must have been taken before.
    const int n = s.BottomCountClamped();
    if (!CountFits(EV_BOTTOM_BURIED, n, 4, length, 10)) return 0;
    int bottom[10];
    const proto::BodyReader r = Reader(body, length);
    if (!ReadIds(EV_BOTTOM_BURIED, [&](int i) { return proto::ReadBuriedId(r, i); }, n, bottom, 10)) return 0;
    // Burying ends only after the length and all ids have passed, so a dropped push leaves the
    // phase open.
    s.EndBurying();
    // Just the first n places are replaced; any after them keep their old ids.
    for (int i = 0; i < n; ++i)
        s.Info().bottom[i] = bottom[i];
    StateLine("buried");
    if (ITableEvents* v = m_events) v->OnBottomBuried();
    return 0;
}

// The asker is known by the user id in the head; no chair is used, so none is checked.
int CNotifyHandler::OnExitRequest(const uint8_t* body, int32_t length) {
    // The reason is at most its 64 bytes, cut at a whole character.
    const std::string reason = BodyText(body, length, 16, 64);
    const int32_t asker = proto::ReadHead(Reader(body, length)).user;
    LogPrintf("exit request of %d: %s", asker, reason.c_str());
    if (IPaneEvents* p = m_panes) p->ShowExitRequestPopup(asker, reason);
    if (ITableEvents* v = m_events) v->OnExitRequest(asker, reason);
    return 0;
}

int CNotifyHandler::OnExitAnswer(const uint8_t* body, int32_t length) {
    const proto::ExitAnswer a = proto::ReadExitAnswer(Reader(body, length));
    StateLine(Fmt("exit-answer from=%d asker=%d agree=%d", a.answerer, a.asker, a.agree));
    if (ITableEvents* v = m_events) v->OnExitAnswer(a.answerer, a.asker, a.agree);
    return 0;
}

int CNotifyHandler::OnTableRelay(const uint8_t* body, int32_t length) {
    const proto::Relay relay = proto::ReadRelay(Reader(body, length));
    const int32_t sub = relay.subCode;
    const uint16_t n = relay.length;
    // The data must lie inside the body, whatever its length field says.
    const int32_t fits = std::max(0, length - static_cast<int32_t>(proto::kRelayDataAt));
    // The smallest of three limits wins: a length field of 200 with 50 bytes present passes on at
    // most 50. The explicit int lets the 16-bit field be compared with the others.
    const int data = std::min<int>({n, kRelayMaxData, fits});
    // The pointer leads into the push's own body and is no copy, so it is good only as long as
    // that body is.
    if (ITableEvents* v = m_events) v->OnTableRelay(sub, body + proto::kRelayDataAt, data);
    return 0;
}

int CNotifyHandler::OnDelayedPlayFor(const uint8_t* body, int32_t length) {
    // The reverse of the ready flags: this push counts only while a round is played here.
    if (!m_events || !m_events->IsPlaying()) return 0;
    const proto::DelayedPlayFor d = proto::ReadDelayedPlayFor(Reader(body, length));
    // The chair is checked when the timer fires, as a server may name any.
    if (ITableEvents* v = m_events) v->OnDelayedPlayFor(d.chair, d.value);
    return 0;
}

// This override and the next three add nothing to the base's work and return its result.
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

// Calls OnGameStart directly, so the data passes the same checks as a pushed start and has the
// same effects.
int CNotifyHandler::OnTableGameData(const uint8_t* data, int32_t length) {
    // Only a whole start record starts a round.
    if (!data || length < kTableGameDataSize) return 0;
    return OnGameStart(data, length);
}

// The base handles the stop first, then the table is told. Since the entry accepts any length, a
// short body still stops the game, only without details.
int CNotifyHandler::OnGameStopped(const uint8_t* body, int32_t length) {
    CGameNotifyHandler::OnGameStopped(body, length);
    const proto::GameStopped stop = proto::ReadGameStopped(Reader(body, length));
    // The fields count only when the body reaches kGameStoppedText; a shorter one gives no chair,
    // not forced and no losses.
    const int32_t chair = length >= kGameStoppedText ? stop.chair : -1;
    const bool forced = length >= kGameStoppedText && stop.forced != 0;
    // Losses are reported for a forced stop alone; otherwise both stay 0, whatever the body
    // carries.
    const int silver = forced ? stop.silverLost : 0;
    const int score = forced ? stop.scoreLost : 0;
    StateLine("stopped");
    // A chair outside 0..3 becomes -1 rather than dropping the push, because the table must hear
    // of the stop in any case.
    if (ITableEvents* v = m_events) v->OnGameStopped(ChairOk(chair) ? chair : -1, forced, silver, score);
    return 0;
}

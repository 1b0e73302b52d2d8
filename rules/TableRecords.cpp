// The fill operations of the card, level and game levels. Each fill clears what it owns first; a buffer
// smaller than the record is refused (0) rather than overrun.
#include "rules/TableRecords.h"

#include <cstring>

#include "rules/VuSkRule.h"

namespace {

// The chair's hand in record order, at most n ids, the rest -1.
int HandOf(const std::vector<CARD>& cards, int chair, int32_t* out, int n) {
    // Every slot starts at -1, since 0 is a valid card id and could not mark an empty place.
    for (int i = 0; i < n; ++i)
        out[i] = -1;
    int w = 0;
    for (const CARD& c : cards)
        if (c.state == CARD_STATE_HAND && c.owner == chair && w < n) out[w++] = c.id;
    return w;
}

} // namespace

// Builds the snapshot in layers: the table base writes the first 444 bytes, then this level adds
// its part behind them. The size is tested against this level's whole record before anything is
// written, so a short buffer stays untouched.
int CCardRule::FillSnapshot(void* buffer, int size, int chair, int omitHand) {
    if (!buffer || size < (int)sizeof(TABLE_SNAPSHOT_CARD)) return 0;
    if (!CGameTable::FillSnapshot(buffer, size, chair, omitHand)) return 0;
    auto* s = static_cast<TABLE_SNAPSHOT_CARD*>(buffer);
    // Only the 5764 - 444 = 5320 bytes after the base part are cleared; clearing from the start
    // would wipe what the base has just written.
    std::memset(reinterpret_cast<char*>(s) + sizeof(TABLE_SNAPSHOT_BASE), 0,
                sizeof(TABLE_SNAPSHOT_CARD) - sizeof(TABLE_SNAPSHOT_BASE));
    int params[7] = {m_cardCount, m_decks,      m_fullHand,  m_bottomCount,
                     m_kindCount, m_kindStride, m_rankLength};
    std::memcpy(s->deckParams, params, sizeof(params));
    std::memcpy(s->minTractor, m_minTractor, sizeof(s->minTractor));
    s->turnWait = m_turnWait;
    s->trustSwitch = m_trustSwitch;
    s->trickShowSecs = m_trickShowSeconds;
    s->topBid = m_topBid;
    s->lowestBid = m_lowestBid;
    s->allPassBid = m_allPassBid;
    s->dealStartChair = m_firstDealChair;
    s->dealBanker = m_dealBanker;
    for (int i = 0; i < 32; ++i)
        s->bottom[i] = chair == m_banker ? m_bottom[i] : -1;
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 64; ++i)
            s->hands[c][i] = -1;
    // All eight rows are -1 by now, so just the asked chair's row gets ids. The range test guards
    // the row index.
    if (!omitHand && chair >= 0 && chair < 8) HandOf(m_cards, chair, s->hands[chair], 64);
    s->auctionCount = m_auctionCount;
    std::memcpy(s->auction, m_auction, sizeof(s->auction));
    s->winningBid = m_winningBid;
    s->dealPosition = m_dealPosition;
    s->halfDeck = m_cardCount / 2;
    s->flipCard = m_flipCard;
    s->pointsTaken = m_pointsTaken;
    std::memcpy(s->pointCards, m_pointCards, sizeof(s->pointCards));
    std::memcpy(s->pointCardCount, m_pointCardCount, sizeof(s->pointCardCount));
    s->trickPlayCount = m_trickPlayCount;
    return 1;
}

// The card record is the first member of the level record, so the same buffer pointer and size
// serve both fills. A refusal by the lower level is passed up as 0.
int CLevelRule::FillSnapshot(void* buffer, int size, int chair, int omitHand) {
    if (!buffer || size < (int)sizeof(TABLE_SNAPSHOT_LEVEL)) return 0;
    if (!CCardRule::FillSnapshot(buffer, size, chair, omitHand)) return 0;
    auto* s = static_cast<TABLE_SNAPSHOT_LEVEL*>(buffer);
    std::memset(reinterpret_cast<char*>(s) + sizeof(TABLE_SNAPSHOT_CARD), 0,
                sizeof(TABLE_SNAPSHOT_LEVEL) - sizeof(TABLE_SNAPSHOT_CARD));
    s->seriesEndLevel = m_seriesEndLevel;
    s->callWait = m_callWait;
    s->bottomWait = m_buryWait;
    s->trumpSuit = m_trumpSuit;
    s->levelRank = m_levelRank;
    std::memcpy(s->chairLevels, m_chairLevels, sizeof(s->chairLevels));
    s->decidedCount = m_decidedCount;
    s->trumpCaller = m_trumpCaller;
    std::memcpy(s->calls, m_calls, sizeof(s->calls));
    s->callCardCount = m_callCardCount;
    s->trickBest = m_trickBest;
    s->leadCount = m_leadCount;
    s->leadSuit = m_leadSuit;
    std::memcpy(s->trickChairs, m_trickChairs, sizeof(s->trickChairs));
    std::memcpy(s->trickTypes, m_trickTypes, sizeof(s->trickTypes));
    std::memcpy(s->trickPlays, m_trickPlays, sizeof(s->trickPlays));
    return 1;
}

// Copies field by field because the layouts differ: the image has status at offset 28, so
// dealStartChair sits at 32 there but at 28 in the start record. The record's auction count and
// entries are not taken over.
void MapStartInfo(GAME_TABLE_INFO& t, const START_INFO& s) {
    t.roundNumber = s.roundNumber;
    t.seriesEndLevel = s.seriesEndLevel;
    t.silverRate = s.silverRate;
    t.scoreBase = s.scoreBase;
    t.options = s.options;
    t.banker = s.banker;
    t.currentChair = s.currentChair;
    t.dealStartChair = s.dealStartChair;
    t.dealBanker = s.dealBanker;
    t.trumpSuit = s.trumpSuit;
    t.levelRank = s.levelRank;
    t.auctionWait = s.auctionWait;
    t.turnWait = s.turnWait;
    t.callWait = s.callWait;
    t.bottomWait = s.bottomWait;
    t.trustSwitch = s.trustSwitch;
    t.trickShowSecs = s.trickShowSecs;
    t.topBid = s.topBid;
    t.lowestBid = s.lowestBid;
    t.anyFlag4000 = s.anyFlag4000;
    memcpy(t.hand, s.hand, sizeof t.hand);
    t.fullHandSize = s.fullHandSize;
    t.bottomSize = s.bottomSize;
    memcpy(t.bottom, s.bottom, sizeof t.bottom);
    // A merged start opens with no trump call and no winning bid, whatever the record's winningBid
    // says. FillTableInfo sets the live values after this call.
    t.trumpCallCount = 0;
    t.winningBid = 0;
}

// Maps a start record into the image, then adds the live state of the round. This order matters,
// because MapStartInfo zeroes the winning bid and the call count that are set further down.
int CVuSkRule::FillTableInfo(void* buffer, int size, int chair, int omitHand) {
    if (!buffer || size < (int)sizeof(GAME_TABLE_INFO)) return 0;
    std::memset(buffer, 0, (size_t)size);
    auto* g = static_cast<GAME_TABLE_INFO*>(buffer);
    START_INFO start;
    FillStartInfo(&start, sizeof start, chair, omitHand);
    MapStartInfo(*g, start);
    g->status = m_status;
    g->auctionCount = m_auctionCount;
    std::memcpy(g->auction, m_auction, sizeof(g->auction));
    g->winningBid = m_winningBid;
    g->trumpCaller = m_trumpCaller;
    // Without a caller in range the card and the count stay 0. Card id 0 is valid, so it is the
    // count that tells a reader there was a call.
    if (m_trumpCaller >= 0 && m_trumpCaller < RULES_CHAIRS) {
        g->trumpCallCard = m_calls[m_trumpCaller].cardId;
        g->trumpCallCount = m_calls[m_trumpCaller].count;
    }
    g->trickPlayCount = m_trickPlayCount;
    // The image has rows for four chairs only, so the loops below must not run past that.
    int chairs = GetChairCount() < 4 ? GetChairCount() : 4;
    for (int i = 0; i < chairs; ++i) {
        g->trickChairs[i] = m_trickChairs[i];
        g->trickTypes[i] = m_trickTypes[i];
        std::memcpy(g->trickPlays[i], m_trickPlays[i], sizeof(g->trickPlays[i]));
    }
    // The image goes to anyone at the table who asks, looker-ons included: while the round runs the buried
    // bottom is the banker's alone (its own chair, hand shown); the others see -1 as during the auction.
    // Once the round is over it is shown to all.
    const bool roundOn = (m_status & TS_PLAYING) != 0;
    const bool bankersOwn = chair == m_banker && omitHand == 0;
    // When this does not hold, the slots keep what the start record brought. At most ten ids fit;
    // with a bottom of 6 the last four slots are not touched.
    if (!(m_status & TS_AUCTION) && (!roundOn || bankersOwn)) {
        int nb = m_bottomCount < 10 ? m_bottomCount : 10;
        for (int i = 0; i < nb; ++i)
            g->bottom[i] = m_bottom[i];
    }
    for (int i = 0; i < chairs; ++i) {
        int n = m_pointCardCount[i] < 36 ? m_pointCardCount[i] : 36;
        // The image was cleared first, so counting up here gives the number of ids really copied:
        // 40 point cards give 36 ids and a count of 36.
        for (int j = 0; j < n; ++j) {
            g->pointCards[i][j] = m_pointCards[i][j];
            ++g->pointCardCount[i];
        }
        g->trickPoints[i] = m_trickPoints[i];
        g->redFivesTaken[i] = m_redFivesTaken[i];
        g->redFivesLost[i] = m_redFivesLost[i];
        // The hand size is summed from the kind counts, so it goes out even for a chair whose hand
        // is withheld.
        int sum = 0;
        for (int k = 0; k < KIND_SLOTS; ++k)
            sum += m_handKinds[i][k];
        g->handCounts[i] = sum;
    }
    std::memcpy(g->history, m_scoreHistory, sizeof(g->history));
    std::memcpy(g->historyTotals, m_historyTotals, sizeof(g->historyTotals));
    std::memcpy(g->exitRequests, m_exitRequests, sizeof(g->exitRequests));
    // 0 when no turn was stamped, rather than the whole tick count.
    g->turnSeconds = (GetCurrentChair() >= 0 && m_turnStart) ? (int32_t)((Now() - m_turnStart) / 1000u) : 0;
    return 1;
}

// Returns whether all chairs have flag 0x20, not whether the record was written. A refused buffer
// also gives 0, so the result alone does not tell the two apart.
int CVuSkRule::FillStartInfo(void* buffer, int size, int chair, int omitHand) {
    if (!buffer || size < (int)sizeof(START_INFO)) return 0;
    std::memset(buffer, 0, (size_t)size);
    auto* s = static_cast<START_INFO*>(buffer);
    s->roundNumber = m_roundNumber;
    s->seriesEndLevel = m_seriesEndLevel;
    s->silverRate = m_silverRate;
    s->scoreBase = m_scoreBase;
    s->options = GetOptions();
    s->banker = m_banker;
    s->currentChair = GetCurrentChair();
    s->dealStartChair = m_firstDealChair;
    s->dealBanker = m_dealBanker;
    s->trumpSuit = m_trumpSuit;
    s->levelRank = m_levelRank;
    s->auctionWait = m_auctionWait;
    s->turnWait = m_turnWait;
    s->callWait = m_callWait;
    s->bottomWait = m_buryWait;
    s->trustSwitch = m_trustSwitch;
    s->trickShowSecs = m_trickShowSeconds;
    s->topBid = m_topBid;
    s->lowestBid = m_lowestBid;
    s->auctionCount = m_auctionCount;
    std::memcpy(s->auction, m_auction, sizeof(s->auction));
    s->winningBid = m_winningBid;
    s->anyFlag4000 = AnyFlag(0x4000) ? 1 : 0;
    if (omitHand || chair < 0 || chair >= RULES_CHAIRS)
        for (int i = 0; i < 48; ++i)
            s->hand[i] = -1;
    else
        HandOf(m_cards, chair, s->hand, 48);
    s->fullHandSize = m_fullHand;
    s->bottomSize = m_bottomCount;
    for (int i = 0; i < 10; ++i)
        s->bottom[i] = -1;
    int all20 = AllChairFlags(0x20) ? 1 : 0;
    // The bottom is disclosed here only when all chairs have the flag. With m_bottomCount 6, slots
    // 0 to 5 get ids and 6 to 9 stay -1.
    if (all20) {
        int nb = m_bottomCount < 10 ? m_bottomCount : 10;
        for (int i = 0; i < nb; ++i)
            s->bottom[i] = m_bottom[i];
    }
    return all20;
}

// The card level's server side: the card records, the shuffle and the deal, hands as kind counts, card moves,
// and the base rules of the auction, the turn and the trick that the later levels replace.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "rules/CardRule.h"
#include "rules/RulesIni.h"
#include "support/QelUtil.h"

namespace {
bool KindInRange(int k) {
    // Ranks start at 1, so kind 0 stands for no card and is never counted in a hand.
    return k > 0 && k < KIND_SLOTS;
}
} // namespace

int CCardRule::GetHandKindCount(int chair, int kind) const {
    if (chair < 0 || chair >= RULES_CHAIRS || kind < 0 || kind >= KIND_SLOTS) return 0;
    return m_handKinds[chair][kind];
}

int CCardRule::GetPointCard(int chair, int i) const {
    // The count limits the read to captured cards, and the separate check against 64 keeps it
    // inside the array whatever the count says.
    if (chair < 0 || chair >= RULES_CHAIRS || i < 0 || i >= m_pointCardCount[chair] || i >= 64) return -1;
    return m_pointCards[chair][i];
}

int CCardRule::AutoPlay(PLAY_RECORD*) {
    return 1;
}

int CCardRule::MarkOthers() {
    // The banker stands alone on team 0. With no banker set, the comparison fails for each chair
    // and all land on team 1.
    for (int c = 0; c < m_chairCount; ++c)
        m_teams[c] = (c == m_banker) ? 0 : 1;
    return 2;
}

int CCardRule::HalfDeck() {
    return m_cardCount / 2;
}
int CCardRule::GetFlipCard() {
    return CardAt(m_flipIndex);
}
int CCardRule::RandomDealChair() {
    return RandomBelow(m_chairCount);
}
int CCardRule::GetBanker() {
    return m_banker;
}
int CCardRule::RandomDealChairFor(const void*, int) {
    return RandomBelow(m_chairCount);
}
int CCardRule::GetBankerFor(const void*, int) {
    return m_banker;
}
int CCardRule::IsTrickClosed() {
    return (m_status & TS_TRICK_OPEN) == 0;
}

int CCardRule::NextActiveChair(int chair) {
    if (!ValidChair(chair)) return -1;
    // Walks in playing order, which follows PrevChair, and stops on coming back to the start. The
    // given chair is not considered itself, so -1 means nobody else holds cards.
    for (int c = PrevChair(chair); c != chair; c = PrevChair(c))
        if (HandSize(c) > 0) return c;
    return -1;
}

// The shuffle draws from the table's own random source: the server seeds it (a fixed seed gives the same
// deals forever), in place of the time and the first player's seed values.
int CCardRule::ShuffleDeck() {
    std::vector<int> perm(static_cast<size_t>(std::max(0, m_cardCount)));
    for (int i = 0; i < m_cardCount; ++i)
        perm[static_cast<size_t>(i)] = i;
    // Fisher-Yates shuffle: each place from the top down swaps with a random place at or below it,
    // so the result remains a permutation and no card is lost or doubled.
    for (int i = m_cardCount - 1; i > 0; --i)
        std::swap(perm[static_cast<size_t>(i)], perm[static_cast<size_t>(RandomBelow(i + 1))]);
    return BuildDeck(perm.data(), m_cardCount);
}

int CCardRule::BuildDeck(const int* ids, int count) {
    if (!ids) return 0;
    // Records are appended, not replaced, so the caller empties m_cards for a fresh deck. The
    // position in m_cards is the deck order that the deal and the flip card index into.
    ForgetPlaces();
    for (int i = 0; i < count; ++i) {
        int id = ids[i];
        m_cards.push_back(CARD{id, GetCardSuit(id), GetCardRank(id), CARD_STATE_DECK, -1, -1, 0});
    }
    return count;
}

namespace {
std::string TestIniPath() {
    return GetExeFolder() + "/test.ini";
}

// Writes key=value into [Card] of the test store, keeping the rest of the file.
void WriteTestKey(const std::string& key, const std::string& value) {
    std::ifstream in(TestIniPath());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    in.close();
    bool inCard = false, done = false;
    // Where a new key would go: just after the last line seen in the [Card] section, or npos while
    // no such section has been found.
    size_t cardEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && l[0] == '[') {
            if (inCard) {
                // The next section header closes [Card], so a missing key is inserted before it
                // and not into the wrong section.
                cardEnd = i;
                break;
            }
            inCard = (l.size() >= 6 && (l.compare(0, 6, "[Card]") == 0 || l.compare(0, 6, "[card]") == 0));
            if (inCard) cardEnd = i + 1;
            continue;
        }
        if (inCard) {
            cardEnd = i + 1;
            size_t eq = l.find('=');
            // The whole text before '=' must equal the key, so a longer key with the same
            // beginning is left alone.
            if (eq != std::string::npos && l.substr(0, eq) == key) {
                lines[i] = key + "=" + value;
                done = true;
            }
        }
    }
    if (!done) {
        if (cardEnd == std::string::npos) {
            lines.push_back("[Card]");
            lines.push_back(key + "=" + value);
        } else {
            lines.insert(lines.begin() + static_cast<long>(cardEnd), key + "=" + value);
        }
    }
    // Truncation is possible only because the whole file is already held in lines. The file is
    // rewritten even when one value changed.
    std::ofstream out(TestIniPath(), std::ios::trunc);
    for (auto& l : lines)
        out << l << "\n";
}
} // namespace

// Works in two directions, chosen by Made in [Card]. When it is nonzero, the stored ids overwrite
// the front of deck and their number is returned; otherwise the given deck is written to the store
// for later replay and left unchanged.
int CCardRule::TestDeck(int* deck) {
    if (!deck || TestIniPath().empty()) return 0;
    CRulesIni ini;
    ini.Load(TestIniPath());
    if (ini.GetInt("Card", "Made", 0) != 0) {
        std::string total = ini.GetString("Card", "Total", "");
        // A full list needs at most 162 ids of three digits plus a bar each, 648 characters, so
        // the cap does not cut a normal deck.
        if (total.size() > 4096) total.resize(4096);
        std::stringstream ss(total);
        std::string item;
        int n = 0;
        // "12|40|7|" gives three ids. The m_cardCount limit keeps a long list inside the caller's
        // array, and places past the returned count keep their old values.
        while (n < m_cardCount && std::getline(ss, item, '|')) {
            if (item.empty()) break;
            // The store is a file anyone may edit: a value that is no card id ends the list.
            int id = std::atoi(item.c_str());
            if (!IsCardId(id)) break;
            deck[n++] = id;
        }
        return n;
    }
    std::string total;
    for (int i = 0; i < m_cardCount; ++i)
        total += std::to_string(deck[i]) + "|";
    WriteTestKey("Total", total);
    return m_cardCount;
}

// Follows the same switch as TestDeck: replays the stored value, or records the given one and
// hands it back.
int CCardRule::TestValue(const char* key, int value) {
    if (!key || TestIniPath().empty()) return value;
    CRulesIni ini;
    ini.Load(TestIniPath());
    if (ini.GetInt("Card", "Made", 0) != 0) return ini.GetInt("Card", key, value);
    WriteTestKey(key, std::to_string(value));
    return value;
}

int CCardRule::CardsPerChair() {
    // With the default 162 cards, 10 for the bottom and 4 chairs, each chair gets 38.
    return m_chairCount > 0 ? (m_cardCount - m_bottomCount) / m_chairCount : 0;
}

int CCardRule::DealCards() {
    int total = static_cast<int>(m_cards.size());
    if (total == 0) return 0;
    // m_firstDealChair is -1 after a full reset, in which case chair 0 receives the first card.
    int first = ValidChair(m_firstDealChair) ? m_firstDealChair : 0;
    int position = m_dealPosition;
    int rounds = CardsPerChair();
    for (int r = 0; r < rounds; ++r) {
        int chair = first;
        for (int c = 0; c < m_chairCount; ++c) {
            // The second modulo keeps a negative start inside the deck: position -3 of 162 gives
            // -3, then 159. Positions past the end wrap to the front.
            size_t index = static_cast<size_t>(((position % total) + total) % total);
            PlaceCard(index, CARD_STATE_HAND, chair);
            int k = KindOf(m_cards[index].id);
            // The counts are kept apart from the records, so the deal must raise them itself. They
            // are added to, which is why they have to be zero beforehand.
            if (KindInRange(k)) ++m_handKinds[chair][k];
            ++position;
            // Cards go round downwards: from chair 0 the next are 3, 2 and 1 at a table of four.
            chair = (m_chairCount + chair - 1) % m_chairCount;
        }
    }
    // m_bottom has 32 places, so a larger configured count is cut to fit.
    int bottom = std::clamp(m_bottomCount, 0, 32);
    for (int b = 0; b < bottom; ++b) {
        // Bottom cards are only listed here. Their records stay in the deck state, so no hand read
        // returns them.
        m_bottom[b] = m_cards[static_cast<size_t>(((position % total) + total) % total)].id;
        ++position;
    }
    return m_bottomCount;
}

int CCardRule::CheckDeck() {
    int counts[KIND_SLOTS] = {};
    for (const CARD& c : m_cards) {
        int k = KindOf(c.id);
        if (k < 0 || k >= KIND_SLOTS) return 0;
        ++counts[k];
    }
    for (int k = 1; k <= 58; ++k) {
        // Kinds 14, 28, 42 and 56 name no card because ranks run from 1 to 13. That leaves 54
        // kinds, and three decks of them make 162 cards.
        if (k % 14 == 0) continue;
        if (counts[k] != m_decks) return 0;
    }
    return 1;
}

int CCardRule::IndexOfCard(int id) {
    // The index table answers at once when it matches the records. Other ids and oversized record
    // lists fall through to the scan, which also gives the first matching record or -1.
    if (IsCardId(id) && PlacesInStep()) return m_indexOfId[id];
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].id == id) return static_cast<int>(i);
    return -1;
}

int CCardRule::CardAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_cards.size())) return -1;
    return m_cards[static_cast<size_t>(index)].id;
}

// Sums the kind counts and does not look at the records, so any change of a hand must update both
// to keep turn order right.
int CCardRule::HandSize(int chair) {
    if (chair < 0 || chair >= RULES_CHAIRS) return 0;
    int n = 0;
    for (int k = 0; k < KIND_SLOTS; ++k)
        n += m_handKinds[chair][k];
    return n;
}

int CCardRule::Owns(int chair, int id) {
    if (id == -1) return 0;
    int i = IndexOfCard(id);
    if (i < 0) return 0;
    const CARD& c = m_cards[static_cast<size_t>(i)];
    return c.state == CARD_STATE_HAND && c.owner == chair;
}

// Accepts a list only if each card is in the chair's hand and none is named twice. Places holding
// -1 are skipped, but a list with nothing else in it returns 0.
int CCardRule::ValidateCards(int chair, const int* ids, int count) {
    if (!ids || !ValidChair(chair)) return 0;
    count = std::clamp(count, 0, PLAY_SLOTS);
    int any = 0;
    const bool sound = ForEachId(ids, count, [&](int i, int id) {
        if (id < 0 || !Owns(chair, id)) return false;
        // Ownership alone would pass a repeated id, because the card is still in the hand while
        // the list is checked.
        for (int j = 0; j < i; ++j)
            if (ids[j] == id) return false;
        any = 1;
        return true;
    });
    return sound ? any : 0;
}

int CCardRule::ValidateHandCards(int chair, const int* ids) {
    return ValidateCards(chair, ids, PLAY_SLOTS);
}

int CCardRule::ScanHand(int chair, int* out, int length) const {
    for (int i = 0; i < length; ++i)
        out[i] = -1;
    int n = 0;
    for (const CARD& c : m_cards) {
        if (n >= length) break;
        if (c.state == CARD_STATE_HAND && c.owner == chair) out[n++] = c.id;
    }
    return n;
}

int CCardRule::GetHand(int chair, int* out, int length) {
    if (!out) return 0;
    // A chair outside the bit table, or more records than it covers, is answered by the scan, with
    // the same order and the same -1 padding.
    if (chair < 0 || chair >= RULES_CHAIRS || !PlacesInStep()) return ScanHand(chair, out, length);
    for (int i = 0; i < length; ++i)
        out[i] = -1;
    int n = 0;
    for (int w = 0; w < kPlaceRecords / 64 && n < length; ++w)
        for (uint64_t bits = m_handBits[chair][w]; bits && n < length; bits &= bits - 1)
            out[n++] = m_cards[static_cast<size_t>(w * 64 + __builtin_ctzll(bits))].id;
#ifndef NDEBUG
    // Debug builds compare the bits with a full scan, which exposes a record changed without going
    // through PlaceCard.
    int scan[CARD_IDS + kPlaceRecords];
    int m = ScanHand(chair, scan, std::min(length, CARD_IDS + kPlaceRecords));
    assert(m == n && std::equal(out, out + n, scan));
#endif
    return n;
}

int CCardRule::FirstCardOf(int chair) {
    if (chair >= 0 && chair < RULES_CHAIRS && PlacesInStep()) {
        for (int w = 0; w < kPlaceRecords / 64; ++w)
            if (m_handBits[chair][w])
                return m_cards[static_cast<size_t>(w * 64 + __builtin_ctzll(m_handBits[chair][w]))].id;
        return -1;
    }
    for (const CARD& c : m_cards)
        if (c.state == CARD_STATE_HAND && c.owner == chair) return c.id;
    return -1;
}

// Rebuilds on demand, which is why the tables are mutable. Only the number of records is compared,
// so a change that keeps the number must go through PlaceCard or ForgetPlaces. False tells the
// caller to scan.
bool CCardRule::PlacesInStep() const {
    if (m_placesSize == m_cards.size()) return true;
    if (m_cards.size() > static_cast<size_t>(kPlaceRecords)) return false;
    RebuildPlaces();
    return true;
}

void CCardRule::RebuildPlaces() const {
    std::fill(std::begin(m_indexOfId), std::end(m_indexOfId), int16_t(-1));
    std::memset(m_handBits, 0, sizeof(m_handBits));
    for (size_t i = 0; i < m_cards.size(); ++i) {
        const CARD& c = m_cards[i];
        // The first record of an id wins, so a lookup agrees with a scan from the front.
        if (IsCardId(c.id) && m_indexOfId[c.id] < 0) m_indexOfId[c.id] = static_cast<int16_t>(i);
        if (c.state == CARD_STATE_HAND && c.owner >= 0 && c.owner < RULES_CHAIRS)
            m_handBits[c.owner][i / 64] |= uint64_t(1) << (i % 64);
    }
    m_placesSize = m_cards.size();
}

// Changes the record and its hand bit together, but not m_handKinds: callers that move cards in or
// out of hands adjust the counts themselves.
void CCardRule::PlaceCard(size_t index, int state, int owner) {
    if (index >= m_cards.size()) return;
    ++m_tableMoves;
    CARD& c = m_cards[index];
    // When the tables are out of step there is no valid bit to change, and the next rebuild reads
    // the new state from the record.
    if (m_placesSize == m_cards.size()) {
        uint64_t bit = uint64_t(1) << (index % 64);
        // The old bit is cleared before the new one is set, so placing a card again in the same
        // hand leaves it there.
        if (c.state == CARD_STATE_HAND && c.owner >= 0 && c.owner < RULES_CHAIRS)
            m_handBits[c.owner][index / 64] &= ~bit;
        if (state == CARD_STATE_HAND && owner >= 0 && owner < RULES_CHAIRS)
            m_handBits[owner][index / 64] |= bit;
    }
    c.state = state;
    c.owner = owner;
}

int CCardRule::OwnerOf(int id) {
    int i = IndexOfCard(id);
    return i < 0 ? -1 : m_cards[static_cast<size_t>(i)].owner;
}

int CCardRule::StateOf(int id) {
    int i = IndexOfCard(id);
    // Marks an id without a record.
    return i < 0 ? -999999 : m_cards[static_cast<size_t>(i)].state;
}

// Touches every record with this id and returns the state the last of them had, or 0 if there was
// none. The kind counts stay as they were, so a caller taking a card out of a hand this way needs
// DecCount too.
int CCardRule::SetState(int id, int state) {
    int previous = 0;
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].id == id) {
            previous = m_cards[i].state;
            PlaceCard(i, state, m_cards[i].owner);
        }
    return previous;
}

int CCardRule::SetOwner(int id, int chair) {
    int previous = 0;
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].id == id) {
            previous = m_cards[i].owner;
            PlaceCard(i, m_cards[i].state, chair);
        }
    return previous;
}

int CCardRule::MoveCard(int id, int chair) {
    if (!ValidChair(chair)) return 0;
    int i = IndexOfCard(id);
    if (i < 0) return 0;
    CARD& c = m_cards[static_cast<size_t>(i)];
    // All refusals come before the first change, so a failed move leaves counts and records as
    // they were.
    if (c.state != CARD_STATE_HAND || c.owner == chair || !ValidChair(c.owner)) return 0;
    int k = KindOf(id);
    if (!KindInRange(k) || m_handKinds[c.owner][k] <= 0) return 0;
    // c refers to the live record, so its old owner must be used before PlaceCard overwrites it.
    --m_handKinds[c.owner][k];
    ++m_handKinds[chair][k];
    PlaceCard(static_cast<size_t>(i), CARD_STATE_HAND, chair);
    return 1;
}

// Only cards the chair holds in its hand leave it: an id of another hand, the bottom or a buried card is
// skipped, so a lying client cannot corrupt the hands.
int CCardRule::PlayCards(int chair, const int* ids) {
    if (!ids) return 0;
    int n = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i) {
        int id = ids[i];
        if (id == -1) continue;
        int index = IndexOfCard(id);
        if (index < 0) continue;
        CARD& c = m_cards[static_cast<size_t>(index)];
        // This also handles an id listed twice: its first pass sets the played state, so the
        // second is skipped and the count drops once.
        if (c.state != CARD_STATE_HAND || c.owner != chair) continue;
        // The count is lowered first, and a card whose kind has no count left stays in the hand,
        // so counts cannot go negative.
        if (!DecCount(chair, index)) continue;
        // The owner is kept, so a played card still shows who played it.
        PlaceCard(static_cast<size_t>(index), CARD_STATE_PLAYED, c.owner);
        ++n;
    }
    m_lastPlayTick = Now();
    return n;
}

// Takes a record index, not a card id; DecCountById converts. The record itself is untouched, so
// the caller must also place the card elsewhere.
int CCardRule::DecCount(int chair, int index) {
    if (chair < 0 || chair >= RULES_CHAIRS) return 0;
    // Counted even if the change is then refused, which at worst makes a remembered answer be
    // worked out again.
    ++m_tableMoves;
    int k = KindOf(CardAt(index));
    if (!KindInRange(k) || m_handKinds[chair][k] <= 0) return 0;
    --m_handKinds[chair][k];
    return 1;
}

int CCardRule::IncCount(int chair, int index) {
    if (chair < 0 || chair >= RULES_CHAIRS) return 0;
    ++m_tableMoves;
    int k = KindOf(CardAt(index));
    if (!KindInRange(k)) return 0;
    ++m_handKinds[chair][k];
    return 1;
}

int CCardRule::DecCountById(int chair, int id) {
    return DecCount(chair, IndexOfCard(id));
}
int CCardRule::IncCountById(int chair, int id) {
    return IncCount(chair, IndexOfCard(id));
}

int CCardRule::IsLikeFlipCard(int id) {
    int flip = GetFlipCard();
    if (flip < 0 || id < 0) return 0;
    // Compares suit and rank, so the flip card's copies from the other decks match as well as the
    // card itself.
    return GetCardSuit(id) == GetCardSuit(flip) && GetCardRank(id) == GetCardRank(flip);
}

int CCardRule::PrepareRound() {
    // A round always starts from a fresh deck: preparing twice must not append a second deck.
    m_cards.clear();
    ForgetPlaces();
    // DealCards adds to these counts, so leftovers from the last round would make hands look
    // larger than they are.
    std::memset(m_handKinds, 0, sizeof(m_handKinds));
    ShuffleDeck();
    m_banker = ChooseBanker();
    // The start position and first chair must be set before DealCards reads them, and the flip
    // index before GetFlipCard. The banker is chosen earlier still, because GetBanker just reports
    // it.
    m_dealPosition = GetDealStart();
    m_firstDealChair = RandomDealChair();
    DealCards();
    m_flipIndex = HalfDeck();
    m_flipCard = GetFlipCard();
    m_dealBanker = GetBanker();
    return 1;
}

int CCardRule::StartGame(const void* startRequest, int value) {
    // Replaces the first chair and banker noted by PrepareRound, now that the start request is
    // known, and does so before the base class starts the game.
    m_firstDealChair = RandomDealChairFor(startRequest, value);
    m_dealBanker = GetBankerFor(startRequest, value);
    return CGameTable::StartGame(startRequest, value);
}

// The level-advance outcome (the wrap count) of the previous round's result adds to the series value.
int CCardRule::AddSeriesValue(const void*, int) {
    // The count lies in bytes 560 to 563, so a shorter result, such as an empty one, adds nothing.
    // Copying the bytes avoids a misaligned read.
    if (m_storedResult.size() >= 564) {
        int32_t wraps;
        std::memcpy(&wraps, m_storedResult.data() + 560, 4);
        if (wraps != 0) m_seriesValue += wraps;
    }
    return m_seriesValue;
}

int CCardRule::SetPlayStatus() {
    return SetStatusBits(TS_TRICKS);
}

int CCardRule::NextTurn() {
    int c = m_currentChair;
    // Unlike NextActiveChair, the walk includes the current chair as its last stop, so a lone
    // holder of cards keeps the turn and the loop ends even when all hands are empty.
    for (int i = 0; i < m_chairCount; ++i) {
        c = PrevChair(c);
        if (HandSize(c) > 0) break;
    }
    SetCurrentChair(c);
    return m_currentChair;
}

int CCardRule::RecordPlay(int, const int*, int) {
    return 1;
}

int CCardRule::PointsIn(int, const int* ids, int) {
    if (!ids) return 0;
    const int16_t* points = PointsTable();
    int n = 0;
    // The id is checked before the lookup because the table has just CARD_IDS entries and the walk
    // passes on anything except -1.
    ForEachId(ids, PLAY_SLOTS, [&](int, int id) { n += IsCardId(id) ? points[id] : 0; });
    return n;
}

int CCardRule::TrickPoints(int, const int* ids, int) {
    // Adds to one running total for the round, without regard to the chair.
    m_pointsTaken += PointsIn(0, ids, 0);
    return 0;
}

int CCardRule::CheckEnd(int) {
    m_endFlag = 0;
    return 0;
}

// The base auction (replaced by the game): highest (or, with 0x200000, lowest) bid.
int CCardRule::RecordBid(const BID_REQUEST* request, int* done) {
    // A refused bid changes nothing, and the 32 limit protects the array the entry is about to be
    // written to.
    if (!request || !ValidChair(request->chair) || m_auctionCount >= 32) return 0;
    int lowestWins = (m_options & 0x200000) != 0;
    AUCTION_ENTRY& e = m_auction[m_auctionCount++];
    std::memset(&e, 0, sizeof(e));
    e.chair = request->chair;
    e.passed = request->passed;
    e.bid = request->bid;
    bool over = false;
    // A bid at the limit cannot be beaten, so it ends the auction at once: 300 by default, or 80
    // and below when the lowest bid wins.
    if (!e.passed && !lowestWins && e.bid >= m_topBid) {
        m_winningBid = e.bid;
        m_banker = e.chair;
        over = true;
    } else if (!e.passed && lowestWins && e.bid <= m_lowestBid) {
        m_winningBid = e.bid;
        m_banker = e.chair;
        over = true;
    } else if ((m_options & 0x100000) && m_auctionCount >= m_chairCount) {
        over = true;
        int best = -1;
        // If each chair passed, this value stands and m_banker keeps its earlier holder.
        m_winningBid = m_allPassBid;
        for (int i = 0; i < m_chairCount; ++i) {
            const AUCTION_ENTRY& a = m_auction[i];
            if (a.passed) continue;
            // The first real bid is taken whatever its size, and equal bids go to the later one:
            // after 100, 120, 120 and a pass, the third chair to bid becomes banker.
            if (best < 0 || (lowestWins ? a.bid <= m_winningBid : a.bid >= m_winningBid)) {
                best = i;
                m_winningBid = a.bid;
                m_banker = a.chair;
            }
        }
    }
    // The array is full, so no further bid could be stored.
    if (m_auctionCount >= 32) over = true;
    if (over) {
        if (done) *done = 1;
    } else {
        // The turn moves on only while bidding continues; once it is over, EndAuction gives the
        // turn to the banker.
        SetCurrentChair(PrevChair(m_currentChair));
    }
    return 1;
}

int CCardRule::EndAuction() {
    ClearStatusBits(TS_AUCTION);
    SetCurrentChair(m_banker);
    // Teams are derived from m_banker, so this belongs after the auction has settled it.
    MarkOthers();
    return 1;
}

int CCardRule::TurnTimedOut(int) {
    // Allows two seconds beyond the configured wait: 30 seconds run out once more than 32000
    // milliseconds have passed.
    return static_cast<int64_t>(Now() - m_turnStart) > static_cast<int64_t>(m_turnWait) * 1000 + 2000;
}

int CCardRule::ValidatePlay(int, const int* ids, int, int, int* out) {
    if (!ids || !out) return 0;
    // Accepts any play unchanged. All 64 places are copied whatever the count, so both arrays must
    // be that long.
    std::memcpy(out, ids, sizeof(int) * PLAY_SLOTS);
    return 1;
}

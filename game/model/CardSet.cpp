/*
 * Keeps the table's cards as fixed arrays of slots for hands, played blocks, captured points, the
 * bottom and the pile. A slot has a place, a card id and flags; the layout methods set places and
 * the setters then fill in ids and present flags, so layout comes first. A deal runs StartDeal,
 * then DealOneCard until it reports the last card, then EndDeal, while ResetForGame rebuilds the
 * table from the state's table info. Sorting depends on the current key card, and the follow
 * checks on the led cards kept in m_led.
 */
#include "game/model/CardSet.h"

#include "game/model/GameState.h"
#include "rules/CardRule.h"
#include "rules/RulesObject.h"
#include "rules/TableRecords.h"

#include <algorithm>
#include <cstring>

// Gives a card its sorting key, higher going first in a hand: the special cards get 158 to 167,
// the rest their rank plus 13 per suit row. The first matching test wins, so the five of hearts
// gets 167 even when it is also a level card. An id that is no card gets -1 and sorts last.
int CardOrderKey(int id, int keyCard) {
    if (!IsCardId(id)) return -1;
    const int s = CardSuit(id), r = CardRank(id);
    const int ts = CardSuit(keyCard), tr = CardRank(keyCard);
    if (s == 2 && r == 4) return 167; // five of hearts
    if (s == 4 && r == 2) return 165; // big joker
    if (s == 4 && r == 1) return 164; // small joker
    const bool suitKey = ts >= 0 && ts <= 3;
    if (s == ts && r == 2) return 163;
    // Suit numbers of equal parity share a colour: with trump suit 1, suit 3 passes since (3 + 1)
    // % 2 is 0, while suits 0 and 2 do not.
    if (ts >= 0 && (s + ts) % 2 == 0 && r == 2) return 162; // no colour without a key card
    if (s == ts && r == tr) return 161;
    if (r == tr) {
        // The other suits' level cards, in increasing suit number.
        int index = s;
        // Closes the gap the trump suit leaves in the numbering: with trump suit 1, suits 0, 2 and
        // 3 get index 0, 1 and 2, so keys 158, 159 and 160.
        if (suitKey && s > ts) index -= 1;
        return 158 + std::min(index, 2);
    }
    // Rows alternate colours with the trump suit on top.
    static const int kRows[4][4] = {
        {3, 0, 1, 2}, // ts 0: clubs, hearts, spades, diamonds
        {0, 3, 2, 1}, // ts 1: diamonds, spades, hearts, clubs
        {1, 0, 3, 2}, // ts 2: clubs, diamonds, spades, hearts
        {0, 1, 2, 3}, // ts 3: diamonds, clubs, hearts, spades
    };
    // With trump suit 1, rank 7 of suit 3 lands in row 1 and gets 7 + 13 = 20; the same rank of
    // suit 1 lands in row 3 and gets 46.
    const int row = suitKey ? kRows[ts][s] : s;
    return r + 13 * row;
}

int CompareCardOrder(int a, int b, int keyCard) {
    const int ka = CardOrderKey(a, keyCard), kb = CardOrderKey(b, keyCard);
    if (ka > kb) return -1;
    if (ka < kb) return 1;
    return 0;
}

CCardOrderTable::CCardOrderTable(int keyCard) : m_keyCard(keyCard) {
    for (int id = 0; id < static_cast<int>(m_key.size()); ++id)
        m_key[static_cast<size_t>(id)] = static_cast<int16_t>(CardOrderKey(id, keyCard));
}

void CCardOrderTable::Sort(int* ids, int count) const {
    if (!ids || count <= 1) return;
    std::sort(ids, ids + count, [this](int a, int b) { return Key(a) > Key(b); });
}

// ---------------------------------------------------------------- construction and pictures

CCardSet::CCardSet(CGameState& state, const ITableContext& context, ICardSetView* view,
                   ITrumpCallSender* calls)
    : m_state(state), m_context(context), m_view(view), m_calls(calls),
      m_spacing(context.IsSmallScreen() ? 14 : 15) {
    m_led.fill(-1);
    ClearTrickRecord();
}

CCardSet::~CCardSet() = default;

int CCardSet::HandLimit() const {
    return m_state.HandSizeClamped();
}

int CCardSet::BottomCount() const {
    return m_state.BottomCountClamped();
}

// Moves only the ids: places, present flags and raised flags stay with their slots, so a raised
// place may hold another card afterwards. Present flags are not read, so an id left in an absent
// slot within the range takes part. A bottom of 0 cards gives the range 0 to -1 and returns at
// once.
void CCardSet::SortSlotRange(CardSlot* range, int first, int last) const {
    if (first < 0 || last < first) return;
    std::vector<int> cards;
    for (int i = first; i <= last; ++i)
        cards.push_back(range[i].card);
    if (m_order.KeyCard() != m_sortKey) m_order = CCardOrderTable(m_sortKey);
    m_order.Sort(cards.data(), static_cast<int>(cards.size()));
    for (int i = first; i <= last; ++i)
        range[i].card = cards[static_cast<size_t>(i - first)];
}

// ---------------------------------------------------------------- hands and selection

void CCardSet::LayoutHandSlots() {
    const bool lookOn = IAmLookOn();
    // A hand of 45 leaves three of the 48 slots free, so it shifts right by half a spacing for
    // each: 7 * 3 = 21, for a spacing of 14 as well as 15.
    const int extra = m_state.GetHandSize() == 45 ? (m_spacing / 2) * 3 : 0;
    for (int seat = 0; seat < kSeats; ++seat)
        for (int i = 0; i < kHandSlots; ++i) {
            CardSlot& s = m_hands[seat][i];
            s = CardSlot{};
            switch (seat) {
            case 0:
                s.y = kBackStep * i;
                break;
            case 1:
                s.x = (47 - i) * kBackStep;
                break;
            case 2:
                s.y = (47 - i) * kBackStep;
                break;
            default:
                s.x = i * m_spacing + extra;
                s.y = kLoweredY;
                s.faceUp = lookOn ? 0 : 1;
                s.selectable = 1;
                break;
            }
        }
}

// Replaces a seat's hand and centres it: with a limit of 45 and n = 10 the cards take slots 17 to
// 26. n serves only the centring; ids come from the first limit entries of list, so list needs
// that many entries and n should match the cards in it.
void CCardSet::SetHand(int seat, int n, const int* list) {
    if (!SeatOk(seat) || !list) return;
    const int limit = HandLimit();
    n = std::clamp(n, 0, limit); // a count from the server may exceed the hand
    // Without this, a card put into a formerly raised place would count as selected.
    SetAllUp(seat, 0);
    for (auto& s : m_hands[seat])
        s.present = 0;
    int slot = (limit - n) / 2;
    for (int i = 0; i < limit && slot < kHandSlots; ++i) {
        if (list[i] == -1) continue;
        m_hands[seat][slot].card = list[i];
        m_hands[seat][slot].present = 1;
        ++slot;
    }
}

// Gives all four seats backs by count, then replaces mine with the real ids; a looker-on returns
// before that. My hand is sorted here, so the sort key card must be set beforehand.
void CCardSet::LayoutHands() {
    const GAME_TABLE_INFO& t = m_state.Info();
    for (int c = 0; c < 4; ++c) {
        const int count = std::clamp(t.handCounts[c], 0, kHandSlots);
        int list[48];
        for (int i = 0; i < 48; ++i)
            list[i] = i < count ? 0 : -1;
        const int seat = m_context.ChairToSeat(c);
        SetHand(seat, count, list);
        SetFaceDown(seat, 1);
    }
    if (IAmLookOn()) return;
    const int me = m_context.OwnChair();
    if (me < 0 || me > 3) return;
    SetHand(kMySeat, t.handCounts[me], t.hand);
    SortHand(kMySeat);
    SetFaceDown(kMySeat, 0);
}

// Writes real ids over backs already in place: it starts at the seat's first present slot and
// changes no present flag, so SetHand must have shown the right number of cards before.
void CCardSet::SetWatchedHand(int seat, const int* list48) {
    if (!SeatOk(seat) || !list48) return;
    const int first = FirstCardSlot(seat);
    if (first < 0) return;
    for (auto& s : m_hands[seat])
        s.card = -1;
    int slot = first;
    for (int i = 0; i < 48 && slot < kHandSlots; ++i) {
        if (list48[i] == -1) continue;
        m_hands[seat][slot++].card = list48[i];
    }
}

// Fills the gaps of my hand from the left, within the hand limit; cards left over when no slot is
// free are dropped. The new cards stay unsorted until SortHand runs.
void CCardSet::AddToMyHand(const int* list, int n) {
    if (!list) return;
    n = std::clamp(n, 0, 48);
    int next = 0;
    const int limit = HandLimit();
    for (int slot = 0; slot < limit; ++slot) {
        CardSlot& s = m_hands[kMySeat][slot];
        if (s.present) continue;
        while (next < n && list[next] == -1)
            ++next;
        if (next >= n) break;
        s.card = list[next++];
        s.present = 1;
    }
}

void CCardSet::RemoveFromMyHand(const int* list, int n) {
    if (!list) return;
    n = std::clamp(n, 0, 48);
    for (auto& s : m_hands[kMySeat]) {
        if (!s.present) continue;
        for (int i = 0; i < n; ++i)
            if (list[i] != -1 && list[i] == s.card) {
                s.present = 0;
                break;
            }
    }
}

void CCardSet::SetFaceDown(int seat, int flag) {
    if (!SeatOk(seat)) return;
    for (auto& s : m_hands[seat])
        s.faceUp = flag ? 0 : 1;
}

// Each id stays at its slot's index, with -1 for gaps, whereas GetRaisedCards and GetLoweredCards
// pack theirs to the front.
int CCardSet::GetHandCards(int seat, int* list48) const {
    CCardList::Clear(list48);
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (int i = 0; i < kHandSlots; ++i)
        if (m_hands[seat][i].present) {
            list48[i] = m_hands[seat][i].card;
            ++n;
        }
    return n;
}

int CCardSet::CountHand(int seat) const {
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (const auto& s : m_hands[seat])
        n += s.present != 0;
    return n;
}

int CCardSet::FirstCardSlot(int seat) const {
    if (!SeatOk(seat)) return -1;
    for (int i = 0; i < kHandSlots; ++i)
        if (m_hands[seat][i].present) return i;
    return -1;
}

int CCardSet::LastCardSlot(int seat) const {
    if (!SeatOk(seat)) return -1;
    for (int i = kHandSlots - 1; i >= 0; --i)
        if (m_hands[seat][i].present) return i;
    return -1;
}

int CCardSet::FindHandCard(int seat, int id) const {
    if (!SeatOk(seat)) return -1;
    for (int i = 0; i < kHandSlots; ++i)
        if (m_hands[seat][i].present && m_hands[seat][i].card == id) return i;
    return -1;
}

int CCardSet::IsFaceUp(int seat) const {
    const int first = FirstCardSlot(seat);
    return first < 0 ? 0 : m_hands[seat][first].faceUp;
}

int CCardSet::CountSameCards(int seat, int id) const {
    if (!SeatOk(seat) || !IsCardId(id)) return 0;
    int n = 0;
    for (const auto& s : m_hands[seat])
        n += s.present && IsCardId(s.card) && CardSuit(s.card) == CardSuit(id) &&
             CardRank(s.card) == CardRank(id);
    return n;
}

// My cards move between y 0 (raised) and 14 (lowered). For other seats the flag is stored but the
// card does not stand out: the coordinate across their row is just reset to 0, y for seat 1 and x
// for the rest.
void CCardSet::SetCardUp(int seat, int slot, int up) {
    if (!SeatOk(seat) || slot < 0 || slot >= kHandSlots) return;
    CardSlot& s = m_hands[seat][slot];
    s.raised = up;
    if (seat == kMySeat)
        s.y = up ? 0 : kLoweredY;
    else if (seat == 1)
        s.y = 0;
    else
        s.x = 0;
}

void CCardSet::SetAllUp(int seat, int up) {
    if (!SeatOk(seat)) return;
    for (int i = 0; i < kHandSlots; ++i)
        SetCardUp(seat, i, up);
}

void CCardSet::RaiseLastCard(int seat) {
    const int last = LastCardSlot(seat);
    if (last < 0) return;
    SetAllUp(seat, 0);
    SetCardUp(seat, last, 1);
}

int CCardSet::IsRaised(int seat, int slot) const {
    if (!SeatOk(seat) || slot < 0 || slot >= kHandSlots) return 0;
    return m_hands[seat][slot].raised;
}

// Replaces the current selection rather than adding to it. The test for -1 is needed because Has
// finds -1 in a list with an empty place.
void CCardSet::RaiseCards(int seat, const int* list48) {
    if (!SeatOk(seat) || !list48) return;
    SetAllUp(seat, 0);
    for (int i = 0; i < kHandSlots; ++i)
        if (m_hands[seat][i].present && m_hands[seat][i].card != -1 &&
            CCardList::Has(list48, m_hands[seat][i].card))
            SetCardUp(seat, i, 1);
}

int CCardSet::CountRaised(int seat) const {
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (const auto& s : m_hands[seat])
        n += s.present && s.raised;
    return n;
}

int CCardSet::GetRaisedCards(int seat, int* list48) const {
    CCardList::Clear(list48);
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (const auto& s : m_hands[seat])
        if (s.present && s.raised) list48[n++] = s.card;
    return n;
}

int CCardSet::GetLoweredCards(int seat, int* list48) const {
    CCardList::Clear(list48);
    if (!SeatOk(seat)) return 0;
    int n = 0;
    const int limit = HandLimit();
    for (int i = 0; i < limit; ++i) {
        const CardSlot& s = m_hands[seat][i];
        if (s.present && !s.raised) list48[n++] = s.card;
    }
    return n;
}

int CCardSet::HandWithout(int seat, int* list48, const int* ids48) const {
    GetHandCards(seat, list48);
    int n = 0;
    for (int i = 0; i < 48; ++i) {
        if (list48[i] == -1) continue;
        if (ids48 && CCardList::Has(ids48, list48[i]))
            list48[i] = -1;
        else
            ++n;
    }
    return n;
}

// Makes backs for a hand that still includes the played cards: 20 in hand and 3 played give 17
// zeros. The clamp gives 0 when more were played than are held.
int CCardSet::MakeBackList(int seat, int* list48, const int* played48) const {
    const int n = std::clamp(CountHand(seat) - (played48 ? CCardList::Count(played48) : 0), 0, 48);
    for (int i = 0; i < 48; ++i)
        list48[i] = i < n ? 0 : -1;
    return n;
}

// Searches from the right because each card covers part of the one to its left: with a spacing of
// 15 and no shift, x = 20 lies within card 0 (0 to 70) and card 1 (15 to 85), and 1 is returned. x
// and y count from the hand's own origin.
int CCardSet::HitTestCard(int x, int y) const {
    for (int i = kHandSlots - 1; i >= 0; --i) {
        const CardSlot& s = m_hands[kMySeat][i];
        if (s.present && s.selectable && x >= s.x && x < s.x + kCardWidth && y >= s.y && y < s.y + kCardHeight) return i;
    }
    return -1;
}

void CCardSet::SortHand(int seat) {
    const int first = FirstCardSlot(seat);
    if (first < 0) return;
    SortSlotRange(m_hands[seat].data(), first, LastCardSlot(seat));
}

// ---------------------------------------------------------------- played areas and trick data

void CCardSet::LayoutPlayedSlots() {
    for (int seat = 0; seat < kSeats; ++seat)
        for (int i = 0; i < kHandSlots; ++i) {
            CardSlot& s = m_played[seat][i];
            s = CardSlot{};
            s.x = seat == 2 ? (kHandSlots - 1 - i) * kPlayedStep : kPlayedStep * i; // the right seat's cards grow leftwards
            s.faceUp = 1;
            s.card = -1;
        }
    // The last trick and the captured points use the same places, so both become copies of the
    // emptied played areas; their former cards are gone after this.
    m_lastTrick = m_played;
    m_points = m_played;
}

// Seats 1 and 3 centre the block in the 48 slots, so 6 cards start at slot 21. Seats 0 and 2 start
// at slot 0, which for seat 2 is the right end.
void CCardSet::SetPlayed(int seat, int n, const int* list48) {
    if (!SeatOk(seat) || !list48) return;
    ClearPlayed(seat);
    n = std::clamp(n, 0, 48);
    int slot = (seat == 1 || seat == 3) ? (48 - n) / 2 : 0;
    for (int i = 0; i < 48 && slot < kHandSlots; ++i) {
        if (list48[i] == -1) continue;
        m_played[seat][slot].card = list48[i];
        m_played[seat][slot].present = 1;
        ++slot;
    }
}

void CCardSet::ClearPlayed(int seat) {
    if (!SeatOk(seat)) return;
    for (auto& s : m_played[seat]) {
        s.card = -1;
        s.present = 0;
    }
}

int CCardSet::GetPlayedCards(int seat, int* list48) const {
    CCardList::Clear(list48);
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (const auto& s : m_played[seat])
        if (s.present) list48[n++] = s.card;
    return n;
}

int CCardSet::CountPlayed(int seat) const {
    if (!SeatOk(seat)) return 0;
    int n = 0;
    for (const auto& s : m_played[seat])
        n += s.present != 0;
    return n;
}

// Compares each seat's count with mine, so a table with nothing played also gives 1.
int CCardSet::IsTrickComplete() const {
    const int mine = CountPlayed(kMySeat);
    for (int seat = 0; seat < kSeats; ++seat)
        if (CountPlayed(seat) != mine) return 0;
    return 1;
}

void CCardSet::ClearOtherPlayed(int seat) {
    for (int other = 0; other < kSeats; ++other) {
        if (other == seat || CountPlayed(other) == 0) continue;
        if (m_view) m_view->ClearPlayedArea(other);
        ClearPlayed(other);
    }
}

void CCardSet::SetLedCards(const int* list48) {
    if (!list48) {
        m_led.fill(-1);
        return;
    }
    CCardList::Pack(list48, m_led.data());
}

void CCardSet::LoadTrick() {
    const GAME_TABLE_INFO& t = m_state.Info();
    m_led.fill(-1);
    // The trick comes from a server image: only counts 0..4 and chairs 0..3.
    const int plays = t.trickPlayCount;
    if (plays < 0 || plays > kTrickPlays) return;
    for (int i = 0; i < plays; ++i) {
        const int seat = m_context.ChairToSeat(t.trickChairs[i]);
        if (seat < 0) continue;
        // The first play is the lead that CheckSelection and the follow helpers measure against.
        // If its chair has no seat, it is skipped and no lead is set.
        if (i == 0) SetLedCards(t.trickPlays[0]);
        SetPlayed(seat, CCardList::Count(t.trickPlays[i]), t.trickPlays[i]);
    }
}

void CCardSet::ClearTrickRecord() {
    for (auto& p : m_trick) {
        p.chair = -1;
        p.type = 0;
        p.count = 0;
        p.ids.fill(-1);
    }
    m_trickCount = 0;
}

// Position 1 starts a new record; a later play is appended at the current count, so position 2
// lands at index 1 and the count becomes 2. At most 64 ids are kept, and ids64 must hold as many
// as are copied.
void CCardSet::AddTrickPlay(int position, int chair, int type, int count, const int32_t* ids64) {
    // The position and the chair come from the push: a play outside the
    // record's four places or of no chair is not recorded.
    if (position < 1 || position > kTrickPlays || chair < 0 || chair > 3 || !ids64) return;
    auto record = [&](int index) {
        TrickPlay& p = m_trick[static_cast<size_t>(index)];
        p.chair = chair;
        p.type = type;
        p.count = std::clamp(count, 0, 64);
        p.ids.fill(-1);
        for (int i = 0; i < p.count; ++i)
            p.ids[static_cast<size_t>(i)] = ids64[i];
    };
    if (position == 1) {
        ClearTrickRecord();
        record(0);
        m_trickCount = 1;
        return;
    }
    // A later play without a recorded lead is ignored, for example right after ClearTrickRecord.
    if (m_trick[0].chair == -1 || m_trick[0].ids[0] == -1) return;
    if (m_trickCount < 0 || m_trickCount >= kTrickPlays) return;
    record(m_trickCount);
    m_trickCount = position;
}

// ---------------------------------------------------------------- bottom and pile

void CCardSet::SetBottomCards(const int* list) {
    if (!list) return;
    const int n = BottomCount();
    for (int i = 0; i < n; ++i)
        m_bottom[i].card = list[i];
    SortSlotRange(m_bottom.data(), 0, n - 1);
}

void CCardSet::ShowBottomSlots(int v) {
    const int n = BottomCount();
    for (int i = 0; i < n; ++i)
        m_bottom[i].present = v;
}

void CCardSet::LayoutBottom(int faceUp) {
    m_bottom = BottomLaidOut(faceUp);
}

std::array<CardSlot, kBottomSlots> CCardSet::BottomLaidOut(int faceUp) const {
    std::array<CardSlot, kBottomSlots> bottom = m_bottom;
    const int n = BottomCount();
    for (int i = 0; i < kBottomSlots; ++i) {
        CardSlot& s = bottom[static_cast<size_t>(i)];
        if (faceUp) {
            s.x = kPlayedStep * i;
            s.y = 0;
            s.large = 1;
            s.faceUp = 1;
        } else {
            // The backs are centred by their count: 6 of them start at (153 - 36) / 2 = 58 and go
            // on at 64, 70 and so forth.
            s.x = (153 - kBottomBackStep * n) / 2 + kBottomBackStep * i;
            s.y = kBottomBackY;
            s.large = 0;
            s.faceUp = 0;
        }
    }
    return bottom;
}

void CCardSet::ClearBottomCards() {
    for (auto& s : m_bottom) {
        s = CardSlot{};
        s.card = 0;
    }
    LayoutBottom(0);
}

// Slots below presentFrom are absent. The deal takes cards from index 0 upwards, so a higher start
// leaves the undealt rest, and 0 shows the full pile.
void CCardSet::LayoutPile(int presentFrom) {
    for (int i = 0; i < kPileSlots; ++i) {
        CardSlot& s = m_pile[i];
        s = CardSlot{};
        const int inStack = i % 81;
        s.x = i < 81 ? 0 : 58;
        // Three cards share each height: slot 85 has inStack 4, so it lies at x 58 and y 14 + 2 *
        // 1 = 16.
        s.y = 14 + 2 * (inStack / 3);
        s.card = 0;
        s.present = i >= presentFrom ? 1 : 0;
    }
}

void CCardSet::ClearPile() {
    for (auto& s : m_pile)
        s.present = 0;
}

void CCardSet::ShowPile() {
    for (auto& s : m_pile)
        s.present = 1;
}

void CCardSet::LayoutPileWithBottom() {
    LayoutPile(kPileSlots - BottomCount());
}

// ---------------------------------------------------------------- the deal

int CCardSet::DealTotal() const {
    return kPileSlots - BottomCount();
}

// The layouts come first because they wipe the slots. My ids then go into their slots in advance,
// and DealOneCard marks them present one by one.
void CCardSet::StartDeal() {
    LayoutPlayedSlots();
    LayoutHandSlots();
    ClearBottomCards();
    LayoutPile();
    ShowPile();
    SetSortKeyCard(m_state.GetTrumpCard());
    const int firstRow = BottomCount() / 2;
    const int32_t* mine = m_state.Info().hand;
    for (int i = 0; firstRow + i < kHandSlots; ++i) {
        // A looker-on sees my seat's cards as backs.
        const int id = mine[i];
        m_hands[kMySeat][firstRow + i].card = IAmLookOn() ? (id >= 0 ? 0 : -1) : id;
    }
    m_dealt = 0;
    m_dealRow = firstRow;
    m_dealStartSeat = m_context.ChairToSeat(m_state.Info().dealStartChair);
    // An unknown start chair falls back to seat 0, because this value indexes m_hands and the row
    // advances only when the deal comes back to it.
    if (!SeatOk(m_dealStartSeat)) m_dealStartSeat = 0;
    m_dealSeat = m_dealStartSeat;
}

// Moves one card from the pile to a hand and reports where it went; returns false with out
// untouched once the cards or rows run out. Seats advance by 3 modulo 4, so from seat 2 the order
// is 2, 1, 0, 3, and then the next row begins.
bool CCardSet::DealOneCard(DealtCard& out) {
    if (m_dealt >= DealTotal() || m_dealRow >= kHandSlots) return false;
    m_pile[m_dealt].present = 0;
    ++m_dealt;
    out.dealt = m_dealt;
    out.seat = m_dealSeat;
    out.row = m_dealRow;
    CardSlot& slot = m_hands[m_dealSeat][m_dealRow];
    slot.present = 1;
    // My face-up cards are sorted in at once. SortHand ends at the last present slot, so ids
    // waiting in later slots are not disturbed, but the new card may end up in a slot other than
    // out.row.
    if (m_dealSeat != kMySeat) slot.card = 0;
    else if (slot.faceUp) SortHand(kMySeat);
    m_dealSeat = (m_dealSeat + 3) % 4;
    if (m_dealSeat == m_dealStartSeat) ++m_dealRow;
    out.last = m_dealt == DealTotal() || m_dealRow >= kHandSlots;
    return true;
}

void CCardSet::EndDeal() {
    m_dealt = 0;
    SortHand(kMySeat);
}

// ---------------------------------------------------------------- points of tricks

std::vector<CCardSet::PointCard> CCardSet::PointCardsOfTrick(int winnerSeat) const {
    // Reads the played areas, so it has to run before they are cleared. A trick won by the
    // banker's own seat yields none.
    std::vector<PointCard> cards;
    if (!SeatOk(winnerSeat) || winnerSeat == m_context.ChairToSeat(m_state.GetBankerChair())) return cards;
    for (int seat = 0; seat < kSeats; ++seat)
        for (int i = 0; i < kHandSlots; ++i) {
            const CardSlot& s = m_played[seat][i];
            if (s.present && IsCardId(s.card) && Rules().CardPoints(s.card) > 0)
                cards.push_back({seat, i, s.card});
        }
    return cards;
}

// Joins the seat's present captured cards with the point cards of m_lastTrick, since
// SetCapturedCards replaces the whole row. The played areas are not read, so m_lastTrick must hold
// the finished trick by then.
void CCardSet::AddCapturedPoints(int chair) {
    const int seat = m_context.ChairToSeat(chair);
    if (!SeatOk(seat)) return;
    int list[kHandSlots];
    int n = 0;
    for (const CardSlot& s : m_points[seat])
        if (s.present && n < kHandSlots) list[n++] = s.card;
    for (const auto& block : m_lastTrick)
        for (const CardSlot& s : block)
            if (s.present && IsCardId(s.card) && Rules().CardPoints(s.card) > 0 && n < kHandSlots)
                list[n++] = s.card; // the seat's 48 slots bound the list
    SetCapturedCards(seat, n, list);
}

// A count of 0 or less leaves the row as it was, so this cannot empty it. Seats 1 and 3 are
// centred anew: 5 cards start at slot 21.
void CCardSet::SetCapturedCards(int seat, int n, const int* list) {
    if (!SeatOk(seat) || !list || n <= 0) return;
    n = std::min(n, kHandSlots);
    auto& slots = m_points[seat];
    for (auto& s : slots) {
        s.present = 0;
        s.card = -1;
    }
    const int first = (seat == 1 || seat == 3) ? (kHandSlots - n) / 2 : 0;
    for (int i = 0; i < n; ++i) {
        slots[first + i].card = list[i];
        slots[first + i].present = 1;
    }
    SortSlotRange(slots.data(), first, first + n - 1);
}

int CCardSet::SoundForPlay(const int* cards48) const {
    if (!cards48) return 2001;
    // This kind is looked for before the card type, so a play containing it gets 2016 whatever its
    // type.
    if (Rules().GetKindCount(cards48, HandLimit(), Rules().KindOf(81)) != 0) return 2016;
    switch (Rules().GetCardType(cards48, kHandSlots, m_state.GetTrumpSuit(), m_state.GetLevelRank())) {
    case 4:
        return 2017;
    case 16:
        return 2018;
    case 32:
        return 2019;
    default:
        return 2001;
    }
}

// ---------------------------------------------------------------- rules checks

int CCardSet::CheckSelection(int seat, int leading) const {
    if (seat != kMySeat || CountRaised(kMySeat) == 0) return 0;
    int hand[48], raised[48];
    GetHandCards(kMySeat, hand);
    const int n = GetRaisedCards(kMySeat, raised);
    const int t = m_state.GetTrumpSuit(), L = m_state.GetLevelRank();
    if (leading) return Rules().CheckLeadEx(hand, raised, 48, t, L);
    const int ledCount = CCardList::Count(m_led.data());
    const int first = CCardList::First(m_led.data());
    // A follow must have exactly as many cards as the lead; with no lead recorded the answer is 0.
    if (n != ledCount || first == -1) return 0;
    return Rules().SameStructure(hand, 48, raised, n, Rules().LogicalSuit(first, t, L), n, m_led.data(), t,
                                 L);
}

void CCardSet::AutoSelectFollow() {
    const int first = CCardList::First(m_led.data());
    if (first == -1) return;
    const int t = m_state.GetTrumpSuit(), L = m_state.GetLevelRank();
    const int suit = Rules().LogicalSuit(first, t, L);
    int hand[48];
    GetHandCards(kMySeat, hand);
    const int k = Rules().CountOfSuit(hand, 48, suit, t, L);
    if (k <= 0 || k > CCardList::Count(m_led.data())) return;
    SetAllUp(kMySeat, 0);
    for (int i = 0; i < kHandSlots; ++i) {
        const CardSlot& s = m_hands[kMySeat][i];
        if (s.present && IsCardId(s.card) && Rules().LogicalSuit(s.card, t, L) == suit)
            SetCardUp(kMySeat, i, 1);
    }
    if (m_view) m_view->RedrawSeat(kMySeat);
}

int CCardSet::ChooseFollowCards(int* list48) const {
    CCardList::Clear(list48);
    const int first = CCardList::First(m_led.data());
    if (first == -1) return 0;
    const int t = m_state.GetTrumpSuit(), L = m_state.GetLevelRank();
    int hand[48];
    GetHandCards(kMySeat, hand);
    const int ok = Rules().FillFollow(hand, 48, list48, Rules().LogicalSuit(first, t, L),
                                      CCardList::Count(m_led.data()), m_led.data(), t, L);
    return ok ? 1 : 0;
}

int CCardSet::IsTrumpCard(int id) const {
    if (!IsCardId(id)) return 0;
    return Rules().IsTrump(CardSuit(id), CardRank(id), m_state.GetTrumpSuit(), m_state.GetLevelRank()) ? 1
                                                                                                       : 0;
}

int CCardSet::CountTrumps(const int* list48) const {
    int n = 0;
    for (int i = 0; i < 48; ++i)
        n += IsTrumpCard(list48[i]);
    return n;
}

int CCardSet::CountMyTrumps() const {
    int hand[48];
    GetHandCards(kMySeat, hand);
    return CountTrumps(hand);
}

// ---------------------------------------------------------------- rebuild

void CCardSet::ResetForGame() {
    const GAME_TABLE_INFO& t = m_state.Info();
    const bool lookOn = IAmLookOn();
    const bool revealRoom = (m_context.RoomType() & 0x20) != 0;
    ICardSetView* hooks = m_view;

    ClearTrickRecord();
    // Must come before LayoutHands, which sorts my hand by this key.
    SetSortKeyCard(m_state.GetTrumpCard());
    const int cur = m_context.ChairToSeat(t.currentChair);
    LoadTrick();
    LayoutHands();

    if (m_state.IsIdle()) {
        LayoutPile(0);
        ClearBottomCards();
    } else if (m_state.IsCallingPhase()) {
        LayoutPileWithBottom();
        if (!lookOn) {
            // A pass: the server ignores it unless it is the banker's call.
            if (m_calls) m_calls->SendCallTrump(0, 0, -1);
        }
        if (t.trumpCallCount != 0) {
            // A trump call already made supplies the sort key, so my hand, sorted by the earlier
            // key in LayoutHands, is sorted again. If the call holds no card, the state's trump
            // card stays the key.
            SetSortKeyCard(IsCardId(t.trumpCallCard) ? t.trumpCallCard : m_state.GetTrumpCard());
            SortHand(kMySeat);
        }
        if (revealRoom && hooks) hooks->RevealBottom();
    } else if (m_state.IsBiddingPhase()) {
        LayoutPileWithBottom();
        if (revealRoom && hooks) hooks->RevealBottom();
    } else if (m_state.IsBuryingPhase()) {
        ClearPile();
        if (cur == kMySeat && !lookOn && hooks) hooks->ShowBuryButton(1);
    } else {
        ClearPile();
        // Ids, face-down places and visibility are set by separate calls; without the last one the
        // present flags would stay as they were.
        SetBottomCards(t.bottom);
        LayoutBottom(0);
        ShowBottomSlots(1);
        if (!lookOn && hooks) {
            if (t.banker == m_context.OwnChair()) hooks->ShowTableControl(1055, true);
            if (cur == kMySeat) hooks->ShowPlayButton(1);
            hooks->ShowTableControl(1058, true);
            hooks->ShowTableControl(1057, true);
        }
    }
    if (!m_state.IsIdle() && !lookOn && hooks) {
        hooks->ShowTableControl(1115, true);
        hooks->StopTrustee();
    }
    // Runs in each phase and for lookers-on too; the history is passed as one flat array from its
    // first element.
    if (hooks) hooks->LoadScoreBoard(&t.history[0][0], t.historyTotals);
}

#pragma once
// The card table's model of every place a card can be seen: four hands, four
// played areas of the current trick, a copy of the last trick, each seat's
// captured point cards, the bottom and the deal pile. It keeps my selection
// (raised cards), hit-tests my hand, orders hands for display, checks my
// selection with the rules engine, chooses follow cards when the client acts
// for me, keeps the record of the current trick, and rebuilds every layout
// from the game state. Seats: 3 is me (bottom), 0 left, 1 top, 2 right.
// Every by-seat operation does nothing for a seat outside 0..3. It holds no
// pictures and no timers: what it asks of the table view and the connection
// goes through the two interfaces below. UI thread only.

#include "game/model/CardGeometry.h"
#include "game/model/CardList.h"
#include "game/model/TableObject.h"
#include "rules/CardRule.h"

#include <array>
#include <cstdint>
#include <vector>

class CGameState;

// One card place.
struct CardSlot {
    int32_t card = -1;    // card id, -1, or a placeholder 0 where the card is hidden
    int32_t x = 0, y = 0; // relative to the origin of the slot's area
    int32_t large = 0;    // bottom slots only: drawn at full card size
    int32_t present = 0;  // holds a card that is shown
    int32_t faceUp = 0;
    int32_t selectable = 0; // my hand's slots only
    int32_t raised = 0;     // selected
};

constexpr int kSeats = 4;
constexpr int kHandSlots = 48;
constexpr int kBottomSlots = 10;
constexpr int kPileSlots = 162;
constexpr int kTrickPlays = 4;
constexpr int kMySeat = 3;

// The card by which the display order goes before any trump is known.
constexpr int kDefaultSortKeyCard = 117;
// Display order key of a card (higher first) under the key card (the card of
// trump suit and level rank).
int CardOrderKey(int id, int keyCard);
// -1 when a's key is greater, 1 when smaller, 0 when equal.
int CompareCardOrder(int a, int b, int keyCard);

// The display order under one key card as a table of every card id's key, made once: a hand sorts by
// looking its cards up. The order depends on the key card alone (its suit and rank are the trump suit and
// the level); the rules' option word does not enter it.
class CCardOrderTable {
  public:
    explicit CCardOrderTable(int keyCard = kDefaultSortKeyCard);
    int KeyCard() const { return m_keyCard; }
    // CardOrderKey(id, KeyCard()).
    int Key(int id) const { return IsCardId(id) ? m_key[static_cast<size_t>(id)] : -1; }
    // Higher keys first, as std::sort with CompareCardOrder leaves them.
    void Sort(int* ids, int count) const;

  private:
    int m_keyCard;
    std::array<int16_t, 162> m_key{};
};

// What the card set asks of the table view while it rebuilds or selects.
class ICardSetView {
  public:
    virtual ~ICardSetView() = default;
    virtual void ShowBuryButton(int show) = 0;
    virtual void ShowPlayButton(int show) = 0;
    // Shows a control of the table view by its id (1055 bottom view, 1057
    // points, 1058 last trick, 1115 trusteeship).
    virtual void ShowTableControl(int controlId, bool show) = 0;
    virtual void StopTrustee() = 0;
    // The score board's history (4 x 100 ints, chair-major) and the 4 totals.
    virtual void LoadScoreBoard(const int32_t* history, const int32_t* totals) = 0;
    // Repaints: a seat's hand drawn again, a seat's played area drawn empty;
    // the bottom shown in a room that reveals it. The defaults do nothing.
    virtual void RedrawSeat(int seat) { (void)seat; }
    virtual void ClearPlayedArea(int seat) { (void)seat; }
    virtual void RevealBottom() {}
};

// The one request the card set sends: the trump-call pass of a rebuild.
class ITrumpCallSender {
  public:
    virtual ~ITrumpCallSender() = default;
    virtual bool SendCallTrump(int cardId, int shown, int secondId) = 0;
};

class CCardSet : public CTableObject {
  public:
    // state: the game state whose image everything is read from; context: the
    // own chair, looker-on, room bits and screen size; view and calls may be null
    // (nothing is then shown or sent).
    CCardSet(CGameState& state, const ITableContext& context, ICardSetView* view = nullptr,
             ITrumpCallSender* calls = nullptr);
    ~CCardSet() override;

    CGameState& State() { return m_state; }
    const CGameState& State() const { return m_state; }
    const ITableContext& Context() const { return m_context; }
    void SetView(ICardSetView* view) { m_view = view; }
    int GetMyHandWidth() const { return 47 * m_spacing + kCardWidth; }

    // The card by which hands are ordered (the card of trump suit and level rank).
    int GetSortKeyCard() const { return m_sortKey; }
    void SetSortKeyCard(int id) { m_sortKey = id; }
    int CardOrderKey(int id) const { return ::CardOrderKey(id, m_sortKey); }

    // ---- hands and selection
    void LayoutHandSlots();
    // n is clamped to 0..hand size.
    void SetHand(int seat, int n, const int* list);
    void LayoutHands();
    void SetWatchedHand(int seat, const int* list48);
    void AddToMyHand(const int* list, int n);
    void RemoveFromMyHand(const int* list, int n);
    void SetFaceDown(int seat, int flag);
    int GetHandCards(int seat, int* list48) const;
    int CountHand(int seat) const;
    int FirstCardSlot(int seat) const;
    int LastCardSlot(int seat) const;
    int FindHandCard(int seat, int id) const;
    int IsFaceUp(int seat) const;
    int CountSameCards(int seat, int id) const;
    void SetCardUp(int seat, int slot, int up);
    void SetAllUp(int seat, int up);
    void RaiseLastCard(int seat);
    int IsRaised(int seat, int slot) const;
    void RaiseCards(int seat, const int* list48);
    int CountRaised(int seat) const;
    int GetRaisedCards(int seat, int* list48) const;
    int GetLoweredCards(int seat, int* list48) const;
    int HandWithout(int seat, int* list48, const int* ids48) const;
    int MakeBackList(int seat, int* list48, const int* played48) const;
    // (x, y) relative to my hand area's origin; -1 when no card is there.
    int HitTestCard(int x, int y) const;
    void SortHand(int seat);

    // ---- played areas and trick data
    void LayoutPlayedSlots();
    void SetPlayed(int seat, int n, const int* list48);
    void ClearPlayed(int seat);
    int GetPlayedCards(int seat, int* list48) const;
    int CountPlayed(int seat) const;
    int IsTrickComplete() const;
    void ClearOtherPlayed(int seat);
    void LoadTrick();
    // The table view calls it for every 221170 (unless a looker-on). Plays at
    // a position outside 1..4 are ignored.
    // ids: the play's 64 places, the first count of them cards.
    void AddTrickPlay(int position, int chair, int type, int count, const int32_t* ids64);
    // A play record of the wire (position, chair, type, count, ids[64]).
    template <typename Play> void AddTrickPlay(const Play& play) {
        AddTrickPlay(play.position, play.chair, play.type, play.count, play.ids);
    }
    void ClearTrickRecord();

    // ---- bottom
    void SetBottomCards(const int* list);
    void ShowBottomSlots(int v);
    void LayoutBottom(int faceUp);
    // The bottom's slots as LayoutBottom(faceUp) would lay them, the set left as it is.
    std::array<CardSlot, kBottomSlots> BottomLaidOut(int faceUp) const;
    void ClearBottomCards();

    // ---- deal pile: laid out with the slots from presentFrom on present (0
    // shows all, 162 none); the whole pile or only its last bottom-size slots shown
    void LayoutPile(int presentFrom = kPileSlots);
    void ShowPile();
    void LayoutPileWithBottom();
    void ClearPile();

    // ---- the deal: StartDeal lays everything out for it (the pile whole, my
    // dealt cards written into my slots, not yet shown); each DealOneCard moves
    // one card from the pile to a seat's row; EndDeal ends it. The table view
    // paints and paces the steps.
    struct DealtCard {
        int dealt = 0; // cards taken from the pile so far (the pile slot taken is dealt - 1)
        int seat = 0;
        int row = 0;
        bool last = false;
    };
    void StartDeal();
    int DealTotal() const; // 162 - bottom size
    // False when the deal is over (nothing moved).
    bool DealOneCard(DealtCard& out);
    void EndDeal();
    int Dealt() const { return m_dealt; }

    // ---- the points of tricks
    struct PointCard {
        int seat = 0, slot = 0, card = -1;
    };
    // The played block's point cards (seats 0..3, slots 0..47) that fly to the
    // score board after a trick won by winnerSeat: none when that is the banker's seat.
    std::vector<PointCard> PointCardsOfTrick(int winnerSeat) const;
    // The seat of chair takes the last trick's point cards into its captured cards.
    void AddCapturedPoints(int chair);
    void SetCapturedCards(int seat, int n, const int* list);
    // The sound of a play: the five of hearts 2016, a triple 2017, a tractor of
    // pairs 2018, of triples 2019, anything else 2001.
    int SoundForPlay(const int* cards48) const;

    // ---- rules checks (trump suit and level rank from the state)
    int CheckSelection(int seat, int leading) const;
    void AutoSelectFollow();
    int ChooseFollowCards(int* list48) const;
    int IsTrumpCard(int id) const;
    int CountTrumps(const int* list48) const;
    int CountMyTrumps() const;

    // The led cards (first play of the current trick).
    void SetLedCards(const int* list48);
    const int* GetLedCards() const { return m_led.data(); }

    // ---- rebuild from the state (entering a game, after a snapshot)
    void ResetForGame();

    // ---- the blocks, for painting and tests (slot indexes 0..47; bottom 0..9; pile 0..161)
    const CardSlot& HandSlot(int seat, int slot) const { return m_hands[Clamp4(seat)][Clamp48(slot)]; }
    const CardSlot& PlayedSlot(int seat, int slot) const { return m_played[Clamp4(seat)][Clamp48(slot)]; }
    const CardSlot& LastTrickSlot(int seat, int slot) const {
        return m_lastTrick[Clamp4(seat)][Clamp48(slot)];
    }
    const CardSlot& PointSlot(int seat, int slot) const { return m_points[Clamp4(seat)][Clamp48(slot)]; }
    const CardSlot& BottomSlot(int slot) const {
        return m_bottom[slot < 0 || slot >= kBottomSlots ? 0 : slot];
    }
    const CardSlot& PileSlot(int slot) const { return m_pile[slot < 0 || slot >= kPileSlots ? 0 : slot]; }
    using SeatBlock = std::array<std::array<CardSlot, kHandSlots>, kSeats>;
    SeatBlock& PlayedBlock() { return m_played; }
    SeatBlock& LastTrickBlock() { return m_lastTrick; }
    SeatBlock& PointsBlock() { return m_points; }
    // Copies the played block to the last-trick block (a completed trick).
    void CopyPlayedToLastTrick() { m_lastTrick = m_played; }

    // The trick record: chair (-1 empty), type, count and ids of each play.
    struct TrickPlay {
        int32_t chair = -1;
        int32_t type = 0;
        int32_t count = 0;
        std::array<int32_t, 64> ids{};
    };
    const TrickPlay& GetTrickPlay(int i) const { return m_trick[i < 0 || i >= kTrickPlays ? 0 : i]; }
    int GetTrickPlayCount() const { return m_trickCount; }

  private:
    static int Clamp4(int seat) { return seat < 0 || seat >= kSeats ? 0 : seat; }
    static int Clamp48(int slot) { return slot < 0 || slot >= kHandSlots ? 0 : slot; }
    static bool SeatOk(int seat) { return seat >= 0 && seat < kSeats; }
    int HandLimit() const;
    int BottomCount() const;
    void SortSlotRange(CardSlot* range, int first, int last) const;
    // The order of m_sortKey, remade when the key card changes.
    mutable CCardOrderTable m_order;
    bool IAmLookOn() const { return m_context.IsLookOn(); }

    CGameState& m_state;
    const ITableContext& m_context;
    ICardSetView* m_view = nullptr;
    ITrumpCallSender* m_calls = nullptr;
    int m_spacing;
    int m_sortKey = kDefaultSortKeyCard;
    SeatBlock m_hands{};
    SeatBlock m_played{};
    SeatBlock m_lastTrick{};
    SeatBlock m_points{};
    std::array<CardSlot, kBottomSlots> m_bottom{};
    std::array<CardSlot, kPileSlots> m_pile{};
    std::array<int, kHandSlots> m_led{};
    std::array<TrickPlay, kTrickPlays> m_trick{};
    int m_trickCount = 0;
    // the deal
    int m_dealRow = 0, m_dealSeat = 0, m_dealStartSeat = 0, m_dealt = 0;
};

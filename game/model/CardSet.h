#pragma once
// The card table's model of every place a card can be seen: four hands, four
// played areas of the current trick, a copy of the last trick, each seat's
// captured point cards, the bottom and the deal pile. It keeps my selection
// (raised cards), hit-tests my hand, orders hands for display, checks my
// selection with the rules engine, chooses follow cards when the client acts
// for me, keeps the record of the current trick, and rebuilds every layout
// from the game state. Seats: 3 is me (bottom), 0 left, 1 top, 2 right.
// Every by-seat operation does nothing for a seat outside 0..3. UI thread only.

#include "game/model/TableObject.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

class CGameState;
struct PLAY_INFO;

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
constexpr int kLoweredY = 14; // my lowered cards sit 14 px below the raised ones

// The card by which CardOrderKey orders (the card of trump suit and level
// rank); initially 117. Process-wide.
int GetSortKeyCard();
void SetSortKeyCard(int id);
// Display order key of a card (higher first).
int CardOrderKey(int id);
// -1 when a's key is greater, 1 when smaller, 0 when equal.
int CompareCardOrder(int a, int b);

// Card lists of 48 ids (-1 empty).
int CountCardIds(const int* list48);
int FirstCardId(const int* list48);
int CardListHas(const int* list48, int id);

class CCardSet : public CTableObject {
  public:
    // state: the game state whose image everything is read from (the one of
    // the application; tests give their own). small: the small-screen geometry.
    explicit CCardSet(CGameState& state, bool smallScreen = false);
    ~CCardSet() override;

    CGameState& State() { return m_state; }
    int GetCardSpacing() const { return m_spacing; }
    int GetMyHandWidth() const { return 47 * m_spacing + 71; }

    // ---- pictures (faces by PictureIndex, the 71 x 96 mask); loaded by the
    // painting code, empty until then. The status box uses them.
    static int PictureIndex(int id);
    void SetPictures(std::vector<QImage> faces54, QImage mask71);
    // null for an id outside 0..161 or before the pictures are loaded.
    const QImage* FacePicture(int id) const;
    const QImage* MaskPicture() const { return m_mask71.isNull() ? nullptr : &m_mask71; }

    // ---- hands and selection
    void LayoutHandSlots();
    // n is clamped to 0..hand size.
    void SetHand(int seat, int n, const int* list);
    void LayoutHands();
    void SetWatchedHand(int seat, const int* list48);
    void AddToMyHand(const int* list, int n);
    void RemoveFromMyHand(const int* list, int n);
    void SetFaceDown(int seat, int flag);
    void SetHandPresent(int seat, int v);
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
    void AddTrickPlay(const PLAY_INFO& play);
    void ClearTrickRecord();

    // ---- bottom
    void SetBottomCards(const int* list);
    void ShowBottomSlots(int v);
    void LayoutBottom(int faceUp);
    void ClearBottomCards();

    // ---- deal pile: slots from first on present (162 shows all, 0 none)
    void LayoutPile(int presentFrom);
    void ClearPile();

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

    // ---- timer: the table view records its play-for timer here.
    void SetViewTimer(uint32_t id) { m_timerId = id; }
    uint32_t GetViewTimer() const { return m_timerId; }
    void KillViewTimer();

    // ---- rebuild from the state (entering a game, after a snapshot)
    void ResetForGame();
    // Hooks of the bottom and deal views (their animations live elsewhere);
    // the default does nothing.
    virtual void RevealBottom() {}
    // Repaints of the painting code: a seat's hand drawn again, a seat's
    // played area drawn empty. The default does nothing.
    virtual void RedrawSeat(int seat) { (void)seat; }
    virtual void RepaintPlayedEmpty(int seat) { (void)seat; }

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

    // Deal state and fly state (the animations' own fields).
    int m_dealRow = 0, m_dealSeat = 0, m_dealt = 0;
    int m_flySeat = 0, m_flySlot = 0, m_flyCard = -1, m_flyStep = 0, m_flySteps = 0;
    QPoint m_flyFrom, m_flyTo;
    std::array<QRect, 64> m_flyRects{};

  private:
    static int Clamp4(int seat) { return seat < 0 || seat >= kSeats ? 0 : seat; }
    static int Clamp48(int slot) { return slot < 0 || slot >= kHandSlots ? 0 : slot; }
    static bool SeatOk(int seat) { return seat >= 0 && seat < kSeats; }
    int HandLimit() const;
    int BottomCount() const;
    static void SortSlotRange(CardSlot* range, int first, int last);
    bool IAmLookOn() const;

    CGameState& m_state;
    int m_spacing;
    SeatBlock m_hands{};
    SeatBlock m_played{};
    SeatBlock m_lastTrick{};
    SeatBlock m_points{};
    std::array<CardSlot, kBottomSlots> m_bottom{};
    std::array<CardSlot, kPileSlots> m_pile{};
    std::vector<QImage> m_faces;
    QImage m_mask71;
    uint32_t m_timerId = 0;
    std::array<int, kHandSlots> m_led{};
    std::array<TrickPlay, kTrickPlays> m_trick{};
    int m_trickCount = 0;
};

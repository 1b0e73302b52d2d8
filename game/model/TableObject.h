#pragma once
// The small base of the table's model objects (game state, card set): two
// layout constants, the panel width, the deck's card ids and the mapping
// between the server's chairs and the screen seats through the table context.
// UI thread only.

#include "game/model/TableContext.h"

class CTableObject {
  public:
    CTableObject() = default;
    virtual ~CTableObject();
    CTableObject(const CTableObject&) = default;
    CTableObject& operator=(const CTableObject&) = default;

    // 200 on a small screen, else 220.
    static int GetPanelWidth(const ITableContext& context) { return context.IsSmallScreen() ? 200 : 220; }
    static int GetEdgeOffset() { return 24; }
    static int GetStepOffset() { return 28; }

    // The rules object's first card id of suit and rank; -1 for no card.
    static int GetCardId(int suit, int rank);

    // -1 for a chair (seat) outside 0..3.
    static int ChairToSeat(const ITableContext& context, int chair) { return context.ChairToSeat(chair); }
    static int SeatToChair(const ITableContext& context, int seat) { return context.SeatToChair(seat); }
    // The two seats beside seat: 0 and 2 give (1, 3), 1 and 3 give (0, 2);
    // another seat leaves a and b as they are.
    static void SeatOrientation(int seat, int& a, int& b);
    static int PrevChair(int chair) { return (chair + 3) % 4; }
    static int NextChair(int chair) { return (chair + 1) % 4; }
};

#pragma once
// What the table and the card animations ask of the score board beside the
// table: where a captured point card can go, the card added, the round's
// cards cleared, the score list refilled or taken down, its rows kept to the
// players at the table. The board lives in a
// pane of the main frame; the table reaches it only through this. UI thread only.

#include <QPoint>

#include <string>

class IPointBoard {
  public:
    virtual ~IPointBoard() = default;
    virtual int FindPointCard(int card) const = 0;             // the slot showing that id, or -1
    virtual int FindFreeSlot(int card, QPoint* pos) const = 0; // first free slot of its suit row, -1 when full;
                                                               // pos = its top-left in the board's coordinates
    virtual void AddFlownCard(int card) = 0;
    virtual void AddPointCards(int n, const int* list) = 0;
    virtual void ClearPointCards() = 0;
    virtual void FillScoreList(int rounds) = 0;
    virtual void HideScoreList() = 0; // the list's ten seconds are over: shown flag off, refill
    // The players at the table changed: a seat taken, a seat left (with the
    // leaver's user name), the chairs reloaded, a new table.
    virtual void ListAddPlayer() = 0;
    virtual void ListRemovePlayer(const std::string& leavingName) = 0;
    virtual void ListShowTotals() = 0;
    virtual void ResetScores() = 0;
};

#pragma once
// The table's plain picture, a function of the const model: hands, plays and
// the bottom as small card rectangles with their names, the seats' names,
// points and clock as text, the round's line and the waiting marks.

#include "game/model/Seats.h"

#include <QImage>
#include <QRect>

#include <string>

class CCardSet;
class CGameState;

// Everything the picture shows beside the state and the card set.
struct TableScene {
    const CGameState& state;
    const CCardSet& cards;
    const SeatStates& seats;
    const TurnClock& clock;
    QRect myHand;           // my hand's rectangle in the surface
    int viewWidth = 0;      // the view's width (the seats' names are placed by it)
    std::string bankerName; // of the banker's chair, for the round's line
    bool trusteeMark = false;
    bool waitAnimation = false;
    int waitFrame = 0;
    bool showLastTrick = false;
    bool showBottom = false;
};

// A card's short name ("♠A", "大王"); "?" for no card.
std::string CardName(int id);

// The whole table (the status box apart) into surface.
void PaintTable(QImage& surface, const TableScene& scene);
// My hand's slot in the surface.
QRect HandCardRect(const CCardSet& cards, const QRect& myHand, int slot);

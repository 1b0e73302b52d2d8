#pragma once
// Where each block of the card set lies in the table view and how it is
// drawn: functions of the const card set, the pictures and the view's size.
// Rectangles are (left, top) to (right, bottom) exclusive, as QRect(QPoint(l, t),
// QPoint(r - 1, b - 1)). Every picture is drawn masked (DrawMaskedBitmap) with
// the library's mask of its size. A seat outside 0..3 gives an empty
// rectangle and draws nothing. UI thread only.

#include <QImage>
#include <QRect>
#include <QSize>

class CCardPictures;
class CCardSet;
struct CardSlot;

// The areas (E = the edge offset, 24).
QRect GetHandRect(const CCardSet& cards, int seat, QSize view);
QRect GetPlayedOrigin(int seat, QSize view);
// High (H/2 - 214) in rooms with type bit 0x20 while bidding or calling, else H/2 - 84.
QRect GetBottomRect(const CCardSet& cards, QSize view);
QRect GetPileRect(QSize view);
// The union of the seat's present played slots (71 x 96 each) at the played origin; empty when none.
QRect GetPlayedRect(const CCardSet& cards, int seat, QSize view);
// The same for any 48-slot block of a seat (the last trick, the captured points).
QRect GetPlayedSlotsRect(const CardSlot* slots48, int seat, QSize view);
// The same over present hand slots at the hand origin; false when none.
bool GetHandCardsRect(const CCardSet& cards, int seat, QSize view, QRect& rect);

// Seats 0..2: face-down slots as that seat's back. Seat 3: faces (the bottom
// mark on bottom cards while burying, or while bidding or calling in rooms
// with bit 0x20), face-down slots as the large back.
void DrawHand(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, int seat, QSize view);
// Every present played slot as its face; seat 2 from slot 47 down.
void DrawPlayed(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, int seat, QSize view);
// The same for any 48-slot block of a seat (the last trick, the captured points) at the played origin.
void DrawPlayedSlots(QImage& dc, const CardSlot* slots48, const CCardPictures& pictures, int seat, QSize view);
void DrawBottom(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, QSize view);
// The bottom drawn from slots laid out apart from the set (kBottomSlots of them), at the set's bottom rectangle.
void DrawBottomSlots(QImage& dc, const CCardSet& cards, const CardSlot* bottom, const CCardPictures& pictures,
                     QSize view);
// Pile slots 161 down to 0, so slot 0 lies on top.
void DrawPile(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, QSize view);

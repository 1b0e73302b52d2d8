#pragma once
// The seat panels drawn: strips as thick as the edge offset along the view's
// four edges (one per screen seat), the clock beside the clock seat's panel,
// and over my panel the trusteeship picture and the remaining-count banner.
// Functions of the const panel values, the pictures, the fonts and the view's
// size; positions are computed at every draw. Rectangles are (left, top) to
// (right, bottom) exclusive. UI thread only.

#include "platform/Painting.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

class CCardPictures;
class CSeatPanel;

// A normal (height 16, weight 400) and a bold font (height 20, weight 700) per
// seat, from the GUI font: seat 0's turned 270 degrees, seat 2's 90 degrees.
struct SeatFonts {
    std::array<QFont, 4> normal;
    std::array<QFont, 4> bold;
    int angle[4] = {270, 0, 90, 0}; // degrees counter-clockwise, as the text runs
};
SeatFonts MakeSeatFonts();

// What the panels take from around them.
struct SeatLook {
    COLORREF bankerColor = 0x004080; // the banker's fill
    COLORREF tableColor = 0x004000;  // every other panel's fill
    bool lookOn = false;             // no trusteeship picture for a looker-on
    int winningBid = 0;              // the banker's line shows only with a bid
};

// panelLength: the panel width of the context (200 on a small screen, else 220).
QRect GetPanelRect(int seat, QSize view, int panelLength);
QRect GetClockRect(int seat, QSize view, int panelLength);
// Where the seat's offline picture (79 x 42) lies.
QPoint GetOfflinePos(int seat, QSize view, int panelLength);
// The top-left of the trusteeship picture (108 x 30) over my panel.
QPoint GetTrusteePos(QSize view, int panelLength);
// Where the k-th five-of-hearts mark of a seat lies.
QRect GetMarkRect(int seat, QSize view, int panelLength, int k);
// The remaining-count banner (285 x 35) over my panel.
QRect GetBannerRect(QSize view, int panelLength);

// The panel: fill, frame, the banker's line, name, points and "分", the five
// marks (at most 32), for seat 3 the trusteeship picture, for seats 0..2 the
// offline picture.
void DrawPanel(QImage& dc, const CSeatPanel& panel, int seat, const CCardPictures& pictures,
               const SeatFonts& fonts, QSize view, const SeatLook& look);
// The clock's two digits from the digit strip, when shown.
void DrawClock(QImage& dc, const CSeatPanel& panel, const CCardPictures& pictures, QSize view);
// The remaining-count banner over my panel, when the count is not 0.
void DrawBanner(QImage& dc, const CSeatPanel& panel, const CCardPictures& pictures, QSize view);
// The offline picture of seat (0..2) when its flag is set.
void DrawOffline(QImage& dc, const CSeatPanel& panel, int seat, const CCardPictures& pictures, QSize view);

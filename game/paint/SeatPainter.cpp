#include "game/paint/SeatPainter.h"
SeatFonts MakeSeatFonts() { return {}; }
QRect GetPanelRect(int, QSize, int) { return {}; }
QRect GetClockRect(int, QSize, int) { return {}; }
QPoint GetOfflinePos(int, QSize, int) { return {}; }
void DrawPanel(QImage&, const CSeatPanel&, int, const CCardPictures&, const SeatFonts&, QSize, const SeatLook&) {}
void DrawClock(QImage&, const CSeatPanel&, const CCardPictures&, QSize) {}
void DrawBanner(QImage&, const CSeatPanel&, const CCardPictures&, QSize) {}
void DrawOffline(QImage&, const CSeatPanel&, int, const CCardPictures&, QSize) {}

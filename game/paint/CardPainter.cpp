#include "game/paint/CardPainter.h"
QRect GetHandRect(const CCardSet&, int, QSize) { return {}; }
QRect GetPlayedOrigin(int, QSize) { return {}; }
QRect GetBottomRect(const CCardSet&, QSize) { return {}; }
QRect GetPileRect(QSize) { return {}; }
QRect GetPlayedRect(const CCardSet&, int, QSize) { return {}; }
bool GetHandCardsRect(const CCardSet&, int, QSize, QRect&) { return false; }
void DrawHand(QImage&, const CCardSet&, const CCardPictures&, int, QSize) {}
void DrawPlayed(QImage&, const CCardSet&, const CCardPictures&, int, QSize) {}
void DrawPlayedSlots(QImage&, const CardSlot*, const CCardPictures&, int, QSize) {}
void DrawBottom(QImage&, const CCardSet&, const CCardPictures&, QSize) {}
void DrawPile(QImage&, const CCardSet&, const CCardPictures&, QSize) {}

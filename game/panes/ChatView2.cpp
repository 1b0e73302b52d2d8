/*
 * Paints by handing TileBitmap no picture, so the area gets the plain fill colour.
 */
#include "game/panes/ChatView2.h"

#include "platform/Painting.h"

CChatView2::CChatView2(QWidget* parent) : CGameFormView(parent) {}

CChatView2::~CChatView2() = default;

void CChatView2::OnPaint(QImage& surface, const QRect& area) {
    TileBitmap(surface, area, nullptr, kBackColor);
}

/*
 * Base widget for views that shows, repaints and places itself, and remembers its last size to
 * tell a real resize from a repeat.
 */
#include "framework/GameFormView.h"

#include "framework/GameApp.h"
#include "platform/SkinLibrary.h"

#include <QResizeEvent>

CGameFormView::CGameFormView(QWidget* parent) : CMsgWindow<QWidget>(parent) {}

CGameFormView::~CGameFormView() = default;

void CGameFormView::ShowView(QWidget* window, bool show) {
    if (!window) return;
    if (!show) SkinHideWindow(window);
    window->setVisible(show);
}

void CGameFormView::RefreshView() {
    update();
    // Paints before returning, where update() alone would wait for the event loop.
    if (isVisible()) repaint();
}

void CGameFormView::RefreshView(const QRect& rect) {
    update(rect);
    if (isVisible()) repaint(rect);
}

CGameApp* CGameFormView::GetApp() {
    return CGameApp::Get();
}

void CGameFormView::PlaceView(const QRect& rect) {
    setGeometry(WidenedRect(rect));
}

// True only for a new, positive size: after 800x600, a 0x0 leaves the stored size alone, so a
// second 800x600 returns false.
bool CGameFormView::OnSize(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return false;
    if (cx == m_width && cy == m_height) return false;
    m_width = cx;
    m_height = cy;
    return true;
}

void CGameFormView::resizeEvent(QResizeEvent* e) {
    CMsgWindow<QWidget>::resizeEvent(e);
    // Records the size, so a later OnSize call with the same numbers returns false.
    OnSize(e->size().width(), e->size().height());
}

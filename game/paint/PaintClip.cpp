/*
 * Keeps drawing inside one current rectangle, reached through a pointer shared by the whole file.
 * A CPaintClip installs its own rectangle and puts the previous one back when destroyed, so clips
 * must end in the reverse order of their creation. The blit wrappers trim their arguments before
 * drawing, while ClipPainter passes the rectangle to Qt.
 */
#include "game/paint/PaintClip.h"

namespace {

const QRect* g_clip = nullptr;

// The blit's destination cut to the clip, with its source moved along; false when nothing is left.
bool Cut(int& x, int& y, int& width, int& height, int& srcX, int& srcY) {
    if (!g_clip) return true;
    const QRect cut = QRect(x, y, width, height) & *g_clip;
    if (cut.isEmpty()) return false;
    // The source moves before x and y are overwritten: a blit at x 10 under a clip starting at 25
    // skips 15 source columns.
    srcX += cut.x() - x;
    srcY += cut.y() - y;
    x = cut.x();
    y = cut.y();
    width = cut.width();
    height = cut.height();
    return true;
}

} // namespace

CPaintClip::CPaintClip(const QRect& clip) : m_clip(g_clip ? clip & *g_clip : clip), m_outer(g_clip) {
    g_clip = &m_clip;
}

CPaintClip::~CPaintClip() {
    g_clip = m_outer;
}

const QRect* CPaintClip::Current() {
    return g_clip;
}

bool CPaintClip::Touches(const QRect& rect) {
    return !g_clip || rect.intersects(*g_clip);
}

void ClipPainter(QPainter& p) {
    if (g_clip) p.setClipRect(*g_clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void ClippedMaskedBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, const QImage& mask,
                         int srcX, int srcY) {
    if (Cut(x, y, width, height, srcX, srcY)) DrawMaskedBitmap(dst, x, y, width, height, src, mask, srcX, srcY);
}

void ClippedTransparentBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, int srcX,
                              int srcY, COLORREF transparent) {
    if (Cut(x, y, width, height, srcX, srcY))
        DrawTransparentBitmap(dst, x, y, width, height, src, srcX, srcY, transparent);
}

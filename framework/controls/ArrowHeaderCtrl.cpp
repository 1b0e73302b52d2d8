/*
 * Paints a list header either as Qt does or, with owner drawing on, with its own code. Qt's
 * paintEvent calls paintSection for the sections to be drawn; that runs DrawItem for the inside
 * and DrawItemEdge for the frame, and paintEvent then fills the strip behind the last column. The
 * mouse handlers keep m_pressed, which paintSection reads to draw an item sunk. The sort column
 * and direction affect only DrawItem, which keeps room for the triangle and draws it.
 */
#include "framework/controls/ArrowHeaderCtrl.h"

#include "framework/controls/SysColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace {

// One-pixel line from (x0, y0) towards (x1, y1), the end point left out, as a
// pen line of the platform draws it.
void PenLine(QPainter& dc, int x0, int y0, int x1, int y1) {
    // Bresenham's method with dy held negative, so err balances both axes and one step may move x,
    // y or both. From (0, 0) to (2, 1) it draws (0, 0) and (1, 1); equal end points draw nothing.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        dc.drawPoint(x0, y0);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace

CArrowHeaderCtrl::CArrowHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CArrowHeaderCtrl::SetSortColumn(int column, bool ascending) {
    m_sortColumn = column;
    m_ascending = ascending;
    // The header's content is painted on the viewport, so the repaint is asked of that and not of
    // the header widget.
    viewport()->update();
}

void CArrowHeaderCtrl::SetOwnerDraw(bool on) {
    m_ownerDraw = on;
    viewport()->update();
}

void CArrowHeaderCtrl::DrawItem(QPainter& dc, const QRect& rect, int logicalIndex, bool pressed) const {
    const SysColors& sys = GetSysColors();
    // The painter is the caller's: clip, pen and render hint changed below are put back by the
    // restore at the end.
    dc.save();
    dc.setClipRect(rect);
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.fillRect(rect, ColorFromRef(sys.btnFace));

    const QFontMetrics fm(dc.font());
    // The width of a blank is the unit for the margins and the triangle, so both grow with the
    // font.
    const int s = fm.horizontalAdvance(QLatin1Char(' '));
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString().left(255) : QString();
    // A missing model or an unset role gives 0, which ends as left alignment below.
    const int align =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt() : 0;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (align & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else if (align & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;

    // Platform-style rectangle edges: right and bottom are exclusive.
    int l = rect.x(), t = rect.y(), r = rect.x() + rect.width(), b = rect.y() + rect.height();
    // Moving both l and r shifts the text right without narrowing it. Only t moves down, by 2, so
    // the vertically centred text sinks by about 1 pixel.
    if (pressed) {
        l += 1;
        r += 1;
        t += 2;
    }
    const bool sorted = logicalIndex == m_sortColumn;
    // Six blanks are kept free for the triangle, besides the margins. An item 100 wide at x 0 with
    // s = 4 leaves the text 8 to 68 when sorted, 8 to 92 otherwise.
    if (sorted) r -= 6 * s;
    l += 2 * s;
    r -= 2 * s;
    if (r - l > 0) {
        dc.setPen(Qt::black);
        const QString shown = fm.elidedText(text, Qt::ElideRight, r - l);
        dc.drawText(QRect(l, t, r - l, b - t), flags, shown);
    }

    if (sorted) {
        // Taken from rect again, because r has been narrowed and may be shifted; the triangle
        // therefore stays in place when the item is pressed.
        const int R = rect.x() + rect.width(), B = rect.y() + rect.height();
        const QColor light = ColorFromRef(sys.btnHighlight), shadow = ColorFromRef(sys.btnShadow);
        // With s = 4, R = 100 and B = 24 the ascending triangle has its tip near (84, 6) and its
        // base at y 16 from x 79 to 88. The descending one has its base at y 7 and its tip near
        // (83, 16). Some end points lie one pixel further on because PenLine leaves the last point
        // out.
        if (m_ascending) {
            dc.setPen(light);
            PenLine(dc, R - 4 * s, 2 * s - 1, R - 3 * s, B - 2 * s);
            PenLine(dc, R - 3 * s, B - 2 * s, R - 5 * s - 2, B - 2 * s);
            dc.setPen(shadow);
            PenLine(dc, R - 5 * s - 1, B - 2 * s - 1, R - 4 * s, 2 * s - 2);
        } else {
            dc.setPen(light);
            PenLine(dc, R - 3 * s, 2 * s - 1, R - 4 * s - 1, B - 2 * s + 1);
            dc.setPen(shadow);
            PenLine(dc, R - 4 * s - 1, B - 2 * s, R - 5 * s - 1, 2 * s - 1);
            PenLine(dc, R - 5 * s - 1, 2 * s - 1, R - 3 * s, 2 * s - 1);
        }
    }
    dc.restore();
}

void CArrowHeaderCtrl::DrawItemEdge(QPainter& dc, const QRect& rect, bool pressed) {
    // A raised button edge per item, so neighbouring captions are divided; a
    // pressed item is drawn sunk.
    const SysColors& sys = GetSysColors();
    // These edges are inclusive, unlike the exclusive ones in DrawItem. The light lines stop one
    // pixel short, so the dark lines own the top right and bottom left corners.
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    const QColor light = ColorFromRef(pressed ? sys.btnShadow : sys.btnHighlight);
    const QColor dark = ColorFromRef(pressed ? sys.btnShadow : sys.darkShadow);
    dc.setPen(light);
    dc.drawLine(l, t, r - 1, t);
    dc.drawLine(l, t, l, b - 1);
    dc.setPen(dark);
    dc.drawLine(l, b, r, b);
    dc.drawLine(r, t, r, b);
    // The inner shadow needs room inside the frame; in a tiny item it would run over the outer
    // lines.
    if (!pressed && r - l > 2 && b - t > 2) {
        dc.setPen(ColorFromRef(sys.btnShadow));
        dc.drawLine(l + 1, b - 1, r - 1, b - 1);
        dc.drawLine(r - 1, t + 1, r - 1, b - 1);
    }
}

void CArrowHeaderCtrl::paintEvent(QPaintEvent* e) {
    QHeaderView::paintEvent(e);
    if (!m_ownerDraw) return;
    // The area past the last column is an empty header item of its own.
    const int end = length() - offset();
    // In viewport coordinates: with sections 300 long, scrolled by 40, in a viewport 400 wide, the
    // strip starts at 260 and is 140 wide.
    const QRect rest(end, 0, viewport()->width() - end, viewport()->height());
    if (rest.width() <= 0) return;
    QPainter dc(viewport());
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.fillRect(rest, ColorFromRef(GetSysColors().btnFace));
    DrawItemEdge(dc, rest, false);
}

void CArrowHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!m_ownerDraw) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The owner paints the item's inside; its edge is the header's own, as
    // the platform's header frames owner-drawn items itself.
    const bool pressed = logicalIndex == m_pressed;
    DrawItem(*painter, rect, logicalIndex, pressed);
    // DrawItemEdge changes the pen without putting it back, so the painter's state is kept here.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    DrawItemEdge(*painter, rect, pressed);
    painter->restore();
}

void CArrowHeaderCtrl::mousePressEvent(QMouseEvent* e) {
    // Set before the base handler runs, so a repaint it asks for already sees the item as pressed.
    // Behind the last column logicalIndexAt gives -1, the same as no item pressed.
    m_pressed = logicalIndexAt(e->position().toPoint());
    QHeaderView::mousePressEvent(e);
}

void CArrowHeaderCtrl::mouseReleaseEvent(QMouseEvent* e) {
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(e);
    // Repaints the item that was drawn sunk, now that m_pressed matches no section.
    viewport()->update();
}

/*
 * Lays out a grid of child widgets with bars between them and paints the bars and border.
 * SetColumnInfo and SetRowInfo only store wishes; RecalcLayout, which a resize also runs, turns
 * them into curSize through DistributePaneSizes and moves the panes. BarRects derives the bars
 * from the same curSize values, so painting agrees with the last layout. Paint events and Render
 * share PaintArea, which sends the border and each bar to OnDrawSplitter. A splitter nested in
 * another also repaints the strip of its parent's bars that it covers.
 */
#include "framework/controls/SkinSplitter.h"

#include "framework/controls/SysColors.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

void FillSolid(QPainter& dc, int x, int y, int w, int h, COLORREF c) {
    dc.fillRect(QRect(x, y, w, h), ColorFromRef(c));
}

// Outline: top and left edges in one colour, right and bottom in the other.
void Draw3dRect(QPainter& dc, const QRect& r, COLORREF topLeft, COLORREF bottomRight) {
    const int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    FillSolid(dc, x, y, cx - 1, 1, topLeft);
    FillSolid(dc, x, y, 1, cy - 1, topLeft);
    FillSolid(dc, x + cx - 1, y, 1, cy, bottomRight);
    FillSolid(dc, x, y + cy - 1, cx, 1, bottomRight);
}

// The plain splitter's look of each part.
void DrawStandard(QPainter& dc, int kind, const QRect& rect) {
    const SysColors& sys = GetSysColors();
    if (kind == CSkinSplitter::splitBorder)
        Draw3dRect(dc, rect, sys.btnShadow, sys.btnHighlight);
    else
        FillSolid(dc, rect.x(), rect.y(), rect.width(), rect.height(), sys.btnFace);
}

} // namespace

// At least one row and one column exist, so the grid is never empty. m_panes is sized from m_rows
// and m_cols and so must stay declared after them. The bar colour is copied here: a later change
// of the system table reaches it only through SetBarColor.
CSkinSplitter::CSkinSplitter(int rows, int cols, QWidget* parent)
    : QWidget(parent), m_rows(std::max(rows, 1)), m_cols(std::max(cols, 1)),
      m_panes(m_rows.size() * m_cols.size(), nullptr), m_barColor(GetSysColors().btnShadow) {
    // Every pixel of a paint is drawn here: the parent needs not paint below.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A cell outside the grid is ignored, and a null pane empties the cell. The pane gets its place at
// the next RecalcLayout, not here.
void CSkinSplitter::SetPane(int row, int col, QWidget* pane) {
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount()) return;
    m_panes[row * m_cols.size() + col] = pane;
    if (pane) {
        pane->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        pane->show();
    }
}

QWidget* CSkinSplitter::GetPane(int row, int col) const {
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount()) return nullptr;
    return m_panes[row * m_cols.size() + col];
}

void CSkinSplitter::SetColumnInfo(int col, int ideal, int minimum) {
    if (col < 0 || col >= GetColumnCount()) return;
    m_cols[col].idealSize = ideal;
    m_cols[col].minSize = minimum;
}

void CSkinSplitter::SetRowInfo(int row, int ideal, int minimum) {
    if (row < 0 || row >= GetRowCount()) return;
    m_rows[row].idealSize = ideal;
    m_rows[row].minSize = minimum;
}

// A value outside 0 to 4 leaves the current look in place. Nothing is redrawn.
void CSkinSplitter::SetStyle(int style) {
    if (style >= 0 && style <= 4) m_style = style;
}

void CSkinSplitter::SetBarBitmaps(const QImage* vertical, const QImage* horizontal) {
    m_verBar = vertical;
    m_horBar = horizontal;
}

void CSkinSplitter::TileBitmap(QPainter& dc, const QImage* bitmap, const QRect& rect) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    // The bitmap's colours as they stand, alpha or not, as a blit would copy them.
    if (bitmap->hasAlphaChannel())
        dc.fillRect(rect, QBrush(bitmap->convertToFormat(QImage::Format_RGB32)));
    else
        dc.fillRect(rect, QBrush(*bitmap));
}

void CSkinSplitter::DrawBitmap(QPainter& dc, const QImage* bitmap, const QPoint& at) {
    if (!bitmap || bitmap->isNull()) return;
    if (bitmap->hasAlphaChannel())
        dc.drawImage(at, bitmap->convertToFormat(QImage::Format_RGB32));
    else
        dc.drawImage(at, *bitmap);
}

// A null painter means invalidate: RecalcLayout uses this to have the bars painted later through
// paintEvent.
void CSkinSplitter::OnDrawSplitter(QPainter* dc, int kind, const QRect& rect) {
    if (!dc) {
        update(rect);
        return;
    }
    const SysColors& sys = GetSysColors();
    if (kind == splitBorder) {
        switch (m_style) {
        case 0:
            Draw3dRect(*dc, rect, sys.btnShadow, sys.btnHighlight);
            return;
        case 1:
            Draw3dRect(*dc, rect, sys.grayText, sys.btnHighlight);
            return;
        // Styles 2 and 3 have no outline; the face colour PaintArea filled in stays visible.
        case 2:
        case 3:
            return;
        case 4:
            Draw3dRect(*dc, rect, m_barColor, m_barColor);
            return;
        }
    }
    // The plain look goes down first, so a bar whose bitmap is not set still shows the face colour
    // instead of stale pixels.
    DrawStandard(*dc, kind, rect);
    if (kind != splitBar) return;
    switch (m_style) {
    case 1:
    case 4:
        FillSolid(*dc, rect.x(), rect.y(), rect.width(), rect.height(), m_barColor);
        break;
    case 2:
    case 3:
        // The longer side tells the direction: wider than high is a bar between rows.
        TileBitmap(*dc, rect.width() > rect.height() ? m_horBar : m_verBar, rect);
        if (m_style == 3) DrawBitmap(*dc, m_corner, rect.topLeft());
        break;
    default:
        break;
    }
}

// Works from first to last with s as the space still free. An entry gets its ideal size, or what
// is left if that is less, and a gap is taken off after each but the last. With 100 available, a
// gap of 5, an ideal of 60 and a last minimum of 20, the sizes are 60 and 35.
void CSkinSplitter::DistributePaneSizes(std::vector<SplitterRowColInfo>& info, int available, int gap) {
    const int n = static_cast<int>(info.size());
    if (n == 0) return;
    int s = std::max(available, 0);
    for (int i = 0; i < n - 1; ++i) {
        // An ideal below the minimum hides the entry. The zero is written back to idealSize, so
        // the entry stays hidden in later layouts until its info is set again.
        if (info[i].idealSize < info[i].minSize) info[i].idealSize = 0;
        info[i].curSize = info[i].idealSize;
    }
    info[n - 1].curSize = INT_MAX; // the last takes the rest
    for (int i = 0; i < n; ++i) {
        SplitterRowColInfo& e = info[i];
        if (s == 0) {
            e.curSize = 0;
            continue;
        }
        // Too little is left for this entry's minimum, so it is hidden and its space goes to the
        // one before. The gap of 5 was already taken off; giving back 2 leaves 3 pixels for the
        // bar. With 100 available, a first ideal of 60 and a last minimum of 50, s is 35 here and
        // the first grows to 60 + 37 = 97.
        if (s < e.minSize && i > 0) {
            e.curSize = 0;
            info[i - 1].curSize += s + 2;
            s = 0;
        } else if (e.curSize == 0) {
            // stays hidden
        } else if (s < e.curSize) {
            e.curSize = s;
            s = 0;
        } else {
            s -= e.curSize;
        }
        if (i != n - 1) {
            if (s > gap) {
                s -= gap;
            } else {
                // No room for a full gap: this entry takes the remainder, then gives up gap - 2
                // pixels for the bar, and the entries after it get 0. An ideal of 200 in 100
                // pixels is first cut to 100, then to 97.
                e.curSize += s;
                if (e.curSize > gap - 2) e.curSize -= gap - 2;
                s = 0;
            }
        }
    }
}

QRect CSkinSplitter::InsideRect() const {
    return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

// The extra pixel around a nested splitter lies over this splitter's bars and border, and
// PaintParentBars in the nested one draws the covered bars again. A nested splitter lays out its
// own panes from the resize that setGeometry causes.
void CSkinSplitter::MovePaneWindow(QWidget* pane, int x, int y, int width, int height) {
    if (!pane) return;
    QRect r(x, y, width, height);
    if (qobject_cast<CSkinSplitter*>(pane) || pane->property("vuskClientEdge").toBool())
        r.adjust(-1, -1, 1, 1);
    if (pane->geometry() != r) pane->setGeometry(r);
}

// Call after changing column or row info. Columns and rows are shared out independently, then
// every cell is placed from the two results; empty cells are skipped but keep their space.
void CSkinSplitter::RecalcLayout() {
    const QRect client = InsideRect();
    DistributePaneSizes(m_cols, client.width(), kGap);
    DistributePaneSizes(m_rows, client.height(), kGap);
    int x = client.left();
    for (int c = 0; c < GetColumnCount(); ++c) {
        int y = client.top();
        for (int r = 0; r < GetRowCount(); ++r) {
            MovePaneWindow(GetPane(r, c), x, y, m_cols[c].curSize, m_rows[r].curSize);
            y += m_rows[r].curSize + kGap;
        }
        x += m_cols[c].curSize + kGap;
    }
    for (const QRect& bar : BarRects())
        OnDrawSplitter(nullptr, splitBar, bar);
}

// Must step exactly as RecalcLayout does, or bars and panes drift apart. With the inside starting
// at 1 and a first column of 60, the bar covers x 61 to 65 and the next column starts at 66. Row
// bars come last and so are painted over the column bars where they cross.
std::vector<QRect> CSkinSplitter::BarRects() const {
    std::vector<QRect> bars;
    const QRect inside = InsideRect();
    int x = inside.left();
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        x += m_cols[c].curSize;
        bars.emplace_back(x, inside.top(), kBarSize, inside.height());
        x += kGap;
    }
    int y = inside.top();
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        y += m_rows[r].curSize;
        bars.emplace_back(inside.left(), y, inside.width(), kBarSize);
        y += kGap;
    }
    return bars;
}

QImage CSkinSplitter::Render() {
    if (size().isEmpty()) return QImage();
    QImage image(size(), QImage::Format_RGB32);
    QPainter dc(&image);
    PaintArea(dc, image.rect());
    return image;
}

void CSkinSplitter::paintEvent(QPaintEvent* e) {
    QPainter dc(this); // clipped to the dirty region
    PaintArea(dc, e->rect());
}

// The order matters: face colour, border, own bars, then the parent's bars, which must cover this
// splitter's border where the two meet.
void CSkinSplitter::PaintArea(QPainter& dc, const QRect& area) {
    dc.fillRect(area, ColorFromRef(GetSysColors().btnFace));
    const QRect all = rect();
    // The border is one pixel wide: only when the area reaches the edge.
    if (!all.adjusted(kBorder, kBorder, -kBorder, -kBorder).contains(area)) OnDrawSplitter(&dc, splitBorder, all);
    for (const QRect& bar : BarRects())
        if (bar.intersects(area)) OnDrawSplitter(&dc, splitBar, bar);
    PaintParentBars(dc, area);
}

void CSkinSplitter::PaintParentBars(QPainter& dc, const QRect& area) {
    // A nested splitter sits 1 px over its parent's bars on every side; that
    // ring shows the parent's bars as the parent draws them (same tiling
    // origin), so no seam of face colour runs along them.
    auto* parent = qobject_cast<CSkinSplitter*>(parentWidget());
    if (!parent || parent->width() <= 0 || parent->height() <= 0) return;
    const QRect mine = geometry();
    // From here on the rectangles are in the parent's coordinates. A nested splitter placed at x
    // 65 beside a parent bar covering 61 to 65 overlaps it in the single column 65, its own column
    // 0.
    const QRect wanted = area.translated(mine.topLeft()) & mine;
    for (const QRect& bar : parent->BarRects()) {
        const QRect overlap = bar & wanted;
        if (overlap.isEmpty()) continue;
        dc.save();
        // Moves the origin to the parent's, which lines up the tiling too. The clip is set
        // afterwards because overlap is in parent coordinates, and it intersects so that the dirty
        // region still holds.
        dc.translate(-mine.topLeft());
        dc.setClipRect(overlap, Qt::IntersectClip);
        parent->OnDrawSplitter(&dc, splitBar, bar);
        dc.restore();
    }
}

void CSkinSplitter::resizeEvent(QResizeEvent*) {
    RecalcLayout();
}

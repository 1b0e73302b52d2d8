#pragma once
// Static splitter of the main frame: a grid of panes with thin bars drawn in
// one of five looks (the game's look tiles the skin's bar bitmaps) and its own
// border and gap sizes. Panes are placed by RecalcLayout; there is no dragging.
// It keeps no surface of its own: the panes cover all but the bars and the
// border, so a paint draws straight onto the window, only over the dirty area.

#include "framework/GameHelpers.h"
#include "platform/Painting.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <climits>
#include <vector>

struct SplitterRowColInfo {
    int minSize = 0;
    int idealSize = 0;
    int curSize = 0;
};

class CSkinSplitter : public QWidget {
    Q_OBJECT
  public:
    // The parts OnDrawSplitter is asked for.
    enum ESplitType { splitBox = 0, splitBar = 1, splitIntersection = 2, splitBorder = 3 };

    CSkinSplitter(int rows, int cols, QWidget* parent = nullptr);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_cols.size()); }
    // The pane becomes a child of the splitter. A pane with a sunken client
    // edge (the dynamic property "vuskClientEdge" set to true), or a nested
    // splitter, is placed one pixel larger on every side.
    void SetPane(int row, int col, QWidget* pane);
    QWidget* GetPane(int row, int col) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    void SetRowInfo(int row, int ideal, int minimum);
    const SplitterRowColInfo& GetColumnInfo(int col) const { return m_cols.at(col); }
    const SplitterRowColInfo& GetRowInfo(int row) const { return m_rows.at(row); }

    void SetStyle(int style);
    int GetStyle() const { return m_style; }
    void SetBarColor(COLORREF c) { m_barColor = c; }
    // Bitmaps tiled over vertical and horizontal bars in styles 2 and 3; the
    // caller keeps them alive. No redraw is triggered.
    void SetBarBitmaps(const QImage* vertical, const QImage* horizontal);
    void SetCornerBitmap(const QImage* corner) { m_corner = corner; }

    // Draws one part; without a painter it only invalidates the area.
    virtual void OnDrawSplitter(QPainter* dc, int kind, const QRect& rect);
    virtual void RecalcLayout();

    // Rectangles of the bars between columns and rows, from the current sizes.
    std::vector<QRect> BarRects() const;
    // The whole splitter as it paints now.
    QImage Render();

    // Tiles with the grid anchored at the painter's origin.
    static void TileBitmap(QPainter& dc, const QImage* bitmap, const QRect& rect);
    static void DrawBitmap(QPainter& dc, const QImage* bitmap, const QPoint& at);
    // Shares the available size S among the entries with gap G between them.
    static void DistributePaneSizes(std::vector<SplitterRowColInfo>& info, int available, int gap);

    static constexpr int kBarSize = 5;
    static constexpr int kGap = 5;
    static constexpr int kBorder = 1;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // Draws what lies in area (the painter may be clipped tighter still).
    void PaintArea(QPainter& dc, const QRect& area);
    void PaintParentBars(QPainter& dc, const QRect& area);
    void MovePaneWindow(QWidget* pane, int x, int y, int width, int height);
    QRect InsideRect() const;

    std::vector<SplitterRowColInfo> m_rows, m_cols;
    std::vector<QWidget*> m_panes; // row-major
    int m_style = 0;
    COLORREF m_barColor;
    const QImage* m_verBar = nullptr;
    const QImage* m_horBar = nullptr;
    const QImage* m_corner = nullptr;
};

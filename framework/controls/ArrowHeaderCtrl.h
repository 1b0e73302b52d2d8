#pragma once
// Header of the report list. As built it paints as a plain header; with
// owner drawing switched on it paints each item itself, with a sort triangle
// on the sort column.

#include <QHeaderView>

class QPainter;

class CArrowHeaderCtrl : public QHeaderView {
    Q_OBJECT
  public:
    explicit CArrowHeaderCtrl(QWidget* parent = nullptr);

    // Nothing in the client sets these; they are offered for lists that want
    // a sort mark.
    void SetSortColumn(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }
    void SetOwnerDraw(bool on);
    bool IsOwnerDraw() const { return m_ownerDraw; }

    // Paints one item into rect: face fill, text by the item's format, the
    // triangle on the sort column. pressed shifts the text as a pressed item.
    void DrawItem(QPainter& dc, const QRect& rect, int logicalIndex, bool pressed) const;

    // The raised edge of one item (sunk when pressed).
    static void DrawItemEdge(QPainter& dc, const QRect& rect, bool pressed);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    int m_sortColumn = -1;
    bool m_ascending = true;
    bool m_ownerDraw = false;
    int m_pressed = -1;
};

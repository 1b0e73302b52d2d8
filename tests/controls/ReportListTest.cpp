#include "framework/controls/ReportList.h"
#include "framework/controls/SysColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(ReportList, ColumnsFromText) {
    struct Case {
        const char* text;
        int columns;
    } cases[] = {
        {"Name|100|0|Silver|80|1|", 2}, // trailing '|' gives an empty part that is ignored
        {"Name|100|0|Silver|80", 1},    // the incomplete last triple is ignored
        {"", 0},
        {"A|10|2|B|20|0|C|30|1", 3},
    };
    for (const Case& c : cases) {
        CReportList list;
        list.SetColumnSpec(c.text);
        list.RebuildColumns();
        EXPECT_EQ(list.GetColumnCount(), c.columns) << c.text;
    }
    CReportList list;
    list.SetColumnSpec("Name|100|0|Silver|80|1|Level|60|2|");
    list.RebuildColumns();
    ASSERT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(1), "Silver");
    EXPECT_EQ(list.header()->sectionSize(0), 100);
    EXPECT_EQ(list.header()->sectionSize(2), 60);
    EXPECT_TRUE(list.headerItem()->textAlignment(1) & Qt::AlignRight);
    EXPECT_TRUE(list.headerItem()->textAlignment(2) & Qt::AlignHCenter);
    // Rebuilding replaces the columns rather than adding to them.
    list.RebuildColumns();
    EXPECT_EQ(list.GetColumnCount(), 3);
}

TEST(ReportList, FindColumnIgnoresCaseAndTakesFirst) {
    CReportList list;
    list.SetColumnSpec("Name|100|0|Level|80|1|name|60|2|Tail|5");
    list.RebuildColumns();
    EXPECT_EQ(list.FindColumn("NAME"), 0);
    EXPECT_EQ(list.FindColumn("level"), 1);
    EXPECT_EQ(list.FindColumn("Missing"), -1);
    EXPECT_EQ(list.FindColumn("Tail"), -1); // not a complete triple, not a column
    // Columns inserted directly are not in the column text.
    CReportList bids;
    const char* texts[] = {"East", "50", "2", "South", "50", "2"};
    bids.InsertColumns(2, texts);
    EXPECT_EQ(bids.GetColumnCount(), 2);
    EXPECT_EQ(bids.FindColumn("East"), -1);
    bids.DeleteAllColumns();
    EXPECT_EQ(bids.GetColumnCount(), 0);
}

TEST(ReportList, RowsSelectionAndItemData) {
    CReportList list;
    list.SetColumnSpec("Name|100|0|Silver|80|1|");
    list.RebuildColumns();
    EXPECT_EQ(list.ClearSelection(), 0);
    for (int i = 0; i < 3; ++i) {
        const int row = list.InsertItem(99, std::string(1, 'p').append(std::to_string(i)));
        list.SetItemData(row, 1000 + i);
        list.SetItemText(row, 1, std::to_string(i * 10));
    }
    list.SetItemData(2, 1001); // duplicate data: the first row wins
    EXPECT_EQ(list.FindItemByData(1001), 1);
    EXPECT_EQ(list.FindItemByData(1000), 0);
    EXPECT_EQ(list.FindItemByData(7), -1);
    EXPECT_EQ(list.GetItemText(2, 1), "20");
    EXPECT_FALSE(list.SetItemText(5, 0, "x"));

    list.setCurrentItem(list.topLevelItem(1));
    list.topLevelItem(0)->setSelected(true);
    list.topLevelItem(1)->setSelected(true);
    EXPECT_EQ(list.ClearSelection(), 3);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(list.currentItem(), list.topLevelItem(1)); // focus stays
}

// Drags the divider at the right edge of column 0 by 40 pixels.
int DragFirstDivider(CReportList& list) {
    QHeaderView* h = list.header();
    QWidget* vp = h->viewport();
    const QPointF at(h->sectionViewportPosition(0) + h->sectionSize(0) - 1, h->height() / 2);
    const QPointF to = at + QPointF(40, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    return h->sectionSize(0);
}

TEST(ReportList, LockedColumnIsNotResizedByDragging) {
    CReportList list;
    list.resize(400, 200);
    list.SetColumnSpec("Name|100|0|Silver|80|1|");
    list.RebuildColumns();
    list.show();
    EXPECT_FALSE(list.IsColumnLocked(0));
    EXPECT_EQ(DragFirstDivider(list), 140); // unlocked: the drag proceeds

    list.SetColumnLocked(0, true);
    EXPECT_TRUE(list.IsColumnLocked(0));
    EXPECT_FALSE(list.IsColumnLocked(300)); // beyond the flags: unlocked
    EXPECT_EQ(DragFirstDivider(list), 140);
    // The lock survives a rebuild of the columns.
    list.RebuildColumns();
    EXPECT_EQ(DragFirstDivider(list), 100);
}

class HeaderPaint : public testing::Test {
  protected:
    void SetUp() override {
        list.SetColumnSpec("Name|120|0|");
        list.RebuildColumns();
        header = list.GetHeaderCtrl();
        header->SetOwnerDraw(true);
    }
    QImage Paint(bool pressed = false) {
        QImage img(120, 24, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        p.setFont(font);
        header->DrawItem(p, QRect(0, 0, 120, 24), 0, pressed);
        return img;
    }
    QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
    CReportList list;
    CArrowHeaderCtrl* header = nullptr;
    QFont font{"DejaVu Sans", 9};
};

TEST_F(HeaderPaint, SortTriangleByDirection) {
    const int s = QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
    ASSERT_GT(s, 1);
    const QRgb face = ColorFromRef(GetSysColors().btnFace).rgb() & 0xFFFFFF;
    const QRgb light = ColorFromRef(GetSysColors().btnHighlight).rgb() & 0xFFFFFF;
    const QRgb shadow = ColorFromRef(GetSysColors().btnShadow).rgb() & 0xFFFFFF;
    const int R = 120, B = 24;

    QImage plain = Paint();
    EXPECT_EQ(Px(plain, R - 4 * s, 2 * s - 1), face); // no sort column: no triangle
    EXPECT_EQ(Px(plain, 119, 23), face);

    header->SetSortColumn(0, true);
    QImage up = Paint();
    EXPECT_EQ(Px(up, R - 4 * s, 2 * s - 1), light); // apex, light side
    EXPECT_EQ(Px(up, R - 4 * s, B - 2 * s), light); // base
    EXPECT_EQ(Px(up, R - 5 * s - 1, B - 2 * s - 1), shadow);
    EXPECT_EQ(Px(up, R - 4 * s, 2 * s - 2), face); // the shadow line's end point is left out

    header->SetSortColumn(0, false);
    QImage down = Paint();
    EXPECT_EQ(Px(down, R - 4 * s, 2 * s - 1), shadow);   // top edge in shadow
    EXPECT_EQ(Px(down, R - 3 * s, 2 * s - 1), light);    // the light side starts at the top right
    EXPECT_EQ(Px(down, R - 4 * s, B - 2 * s + 1), face); // its end point is left out
    EXPECT_EQ(Px(down, R - 4 * s - 1, B - 2 * s), shadow);
}

TEST_F(HeaderPaint, PressedTextMovesRightAndDown) {
    list.headerItem()->setText(0, "W");
    auto firstInk = [&](const QImage& img, int& x, int& y) {
        const QRgb face = ColorFromRef(GetSysColors().btnFace).rgb() & 0xFFFFFF;
        x = y = -1;
        for (int yy = 0; yy < img.height() && y < 0; ++yy)
            for (int xx = 0; xx < img.width(); ++xx)
                if (Px(img, xx, yy) != face) {
                    y = yy;
                    break;
                }
        for (int xx = 0; xx < img.width() && x < 0; ++xx)
            for (int yy = 0; yy < img.height(); ++yy)
                if (Px(img, xx, yy) != face) {
                    x = xx;
                    break;
                }
    };
    int x0, y0, x1, y1;
    firstInk(Paint(false), x0, y0);
    firstInk(Paint(true), x1, y1);
    ASSERT_GE(x0, 0);
    const int s = QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
    EXPECT_GE(x0, 2 * s); // both sides move in by two blanks
    EXPECT_EQ(x1, x0 + 1);
    EXPECT_EQ(y1 - y0, 1); // 2 px lower top, vertically centred in a rectangle 2 px shorter
}

// The header as shown: a raised edge divides the items, and the area past the
// last column is an empty item in the face colour, not white.
TEST(ReportListLook, HeaderDividersAndTheAreaPastTheLastColumn) {
    CReportList list;
    list.SetColumnSpec("Seat|40|2|Name|100|0|");
    list.RebuildColumns();
    list.GetHeaderCtrl()->SetOwnerDraw(true);
    list.resize(300, 120);
    list.show();
    QApplication::processEvents();
    CArrowHeaderCtrl* header = list.GetHeaderCtrl();
    const QImage shot = header->viewport()->grab().toImage();
    const SysColors& sys = GetSysColors();
    const auto px = [&shot](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
    const auto rgb = [](COLORREF c) { return ColorFromRef(c).rgb() & 0xFFFFFF; };
    const int y = shot.height() / 2;
    EXPECT_EQ(px(39, y), rgb(sys.darkShadow)); // right edge of the first item
    EXPECT_EQ(px(38, y), rgb(sys.btnShadow));
    EXPECT_EQ(px(40, y), rgb(sys.btnHighlight));  // left edge of the next
    EXPECT_EQ(px(140, 0), rgb(sys.btnHighlight)); // the empty item's own edge
    EXPECT_EQ(px(220, y), rgb(sys.btnFace));
    EXPECT_EQ(px(shot.width() - 1, y), rgb(sys.darkShadow));
}

// Grid lines only with the style: after each column and every row height,
// below the last row too.
TEST(ReportListLook, GridLinesWithTheStyle) {
    GetSysColors().gridLine = 0x00C0FF; // a colour nothing else uses
    const QRgb grid = qRgb(0xFF, 0xC0, 0x00);
    for (bool gridStyle : {false, true}) {
        CReportList list;
        list.SetColumnSpec("Seat|40|2|Name|100|0|");
        list.RebuildColumns();
        list.InsertItem(0, "1");
        list.SetItemText(0, 1, "Ann");
        if (gridStyle) list.AddExStyle(LVS_EX_GRIDLINES);
        list.resize(300, 160);
        list.show();
        QApplication::processEvents();
        const QImage shot = list.viewport()->grab().toImage();
        const int rowHeight = list.visualItemRect(list.topLevelItem(0)).height();
        ASSERT_GT(rowHeight, 4);
        const auto px = [&shot](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
        const int below = 3 * rowHeight + rowHeight / 2; // a row position with no row
        EXPECT_EQ(px(39, below) == (grid & 0xFFFFFF), gridStyle);
        EXPECT_EQ(px(139, below) == (grid & 0xFFFFFF), gridStyle);
        EXPECT_EQ(px(120, rowHeight - 1) == (grid & 0xFFFFFF), gridStyle);
        EXPECT_EQ(px(250, 3 * rowHeight - 1) == (grid & 0xFFFFFF), gridStyle);
        EXPECT_NE(px(20, rowHeight / 2), grid & 0xFFFFFF);
    }
    GetSysColors() = SysColors();
}

} // namespace

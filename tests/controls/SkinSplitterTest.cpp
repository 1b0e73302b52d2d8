#include "framework/controls/SkinSplitter.h"
#include "framework/controls/SysColors.h"

#include <gtest/gtest.h>

namespace {

using Info = std::vector<SplitterRowColInfo>;

std::vector<int> Distribute(Info info, int available) {
    CSkinSplitter::DistributePaneSizes(info, available, CSkinSplitter::kGap);
    std::vector<int> out;
    for (const auto& e : info)
        out.push_back(e.curSize);
    return out;
}

SplitterRowColInfo Entry(int ideal, int minimum) {
    SplitterRowColInfo e;
    e.idealSize = ideal;
    e.minSize = minimum;
    return e;
}

TEST(SkinSplitter, DistributesSizes) {
    struct Case {
        Info info;
        int available;
        std::vector<int> expected;
    } cases[] = {
        {{Entry(600, 0), Entry(0, 0)}, 1000, {600, 395}}, // the last takes the rest after the gap
        {{Entry(600, 0), Entry(0, 200)}, 700, {697, 0}},  // rest below the minimum: hidden, first grows
        {{Entry(600, 0), Entry(0, 0)}, 500, {497, 0}},    // first larger than the room
        {{Entry(600, 0), Entry(0, 0)}, -20, {0, 0}},      // negative counts as 0
        {{Entry(50, 100), Entry(0, 0)}, 300, {0, 295}},   // ideal below the minimum hides the pane
        {{Entry(64, 0), Entry(131, 0), Entry(200, 0), Entry(0, 0)}, 700, {64, 131, 200, 290}},
        {{Entry(64, 0), Entry(131, 0), Entry(200, 0), Entry(0, 0)},
         300,
         {64, 131, 92, 0}}, // the cut pane gives up room for the bar
        {{Entry(64, 0), Entry(131, 0), Entry(200, 0), Entry(0, 0)}, 66, {63, 0, 0, 0}}, // no room for a gap
    };
    for (const Case& c : cases)
        EXPECT_EQ(Distribute(c.info, c.available), c.expected) << c.available;
}

TEST(SkinSplitter, PlacesPanesInsideTheBorder) {
    CSkinSplitter split(1, 2);
    auto* left = new QWidget;
    auto* right = new CSkinSplitter(4, 1); // a nested splitter is placed 1 px larger on every side
    split.SetPane(0, 0, left);
    split.SetPane(0, 1, right);
    split.SetColumnInfo(0, 600, 0);
    split.resize(1002, 702);
    split.RecalcLayout();
    EXPECT_EQ(left->geometry(), QRect(1, 1, 600, 700));
    EXPECT_EQ(right->geometry(), QRect(605, 0, 397, 702));

    split.SetColumnInfo(1, 0, 200);
    split.resize(702, 702);
    split.RecalcLayout();
    EXPECT_EQ(left->geometry(), QRect(1, 1, 697, 700));
    EXPECT_EQ(right->width(), 2); // hidden: zero wide plus the nested splitter's margin
}

TEST(SkinSplitter, BarsAndBorderByStyle) {
    CSkinSplitter split(1, 2);
    split.SetPane(0, 0, new QWidget);
    split.SetPane(0, 1, new QWidget);
    split.SetColumnInfo(0, 600, 0);
    split.resize(1002, 602);
    split.RecalcLayout();
    ASSERT_EQ(split.BarRects().size(), 1u);
    EXPECT_EQ(split.BarRects()[0], QRect(601, 1, 5, 600));
    const SysColors& sys = GetSysColors();
    auto px = [](const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    auto rgb = [](COLORREF c) { return ColorFromRef(c).rgb() & 0xFFFFFF; };

    // Style 0: 3D border, standard bar.
    QImage img = split.Render();
    EXPECT_EQ(px(img, 0, 0), rgb(sys.btnShadow));
    EXPECT_EQ(px(img, 1001, 601), rgb(sys.btnHighlight));
    EXPECT_EQ(px(img, 603, 300), rgb(sys.btnFace));

    // Style 2 without bitmaps keeps the standard bar and draws no border.
    split.SetStyle(2);
    img = split.Render();
    EXPECT_EQ(px(img, 0, 0), rgb(sys.btnFace));
    EXPECT_EQ(px(img, 603, 300), rgb(sys.btnFace));

    // Style 2 tiles the vertical bitmap over the vertical bar from the origin.
    QImage ver(7, 3, QImage::Format_RGB32), hor(2, 2, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            ver.setPixel(x, y, qRgb(x * 30, y * 60, 9));
    hor.fill(Qt::green);
    split.SetBarBitmaps(&ver, &hor);
    img = split.Render();
    for (int y : {1, 2, 299, 600})
        for (int x = 601; x < 606; ++x)
            ASSERT_EQ(px(img, x, y), ver.pixel(x % 7, y % 3) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(px(img, 600, 300), rgb(sys.btnFace)); // outside the bar

    // Style 3 adds the corner bitmap at the bar's top-left.
    QImage corner(2, 2, QImage::Format_RGB32);
    corner.fill(Qt::yellow);
    split.SetCornerBitmap(&corner);
    split.SetStyle(3);
    img = split.Render();
    EXPECT_EQ(px(img, 602, 2), 0xFFFF00u);
    EXPECT_EQ(px(img, 603, 3), ver.pixel(603 % 7, 3 % 3) & 0xFFFFFF);

    // Style 1: grey-text border, bar in the bar colour.
    split.SetStyle(1);
    split.SetBarColor(0x00FF00);
    img = split.Render();
    EXPECT_EQ(px(img, 0, 300), rgb(sys.grayText));
    EXPECT_EQ(px(img, 603, 300), 0x00FF00u);

    // Style 4: bar and border in the bar colour.
    split.SetStyle(4);
    split.SetBarColor(0x0000FF);
    img = split.Render();
    EXPECT_EQ(px(img, 603, 300), 0xFF0000u);
    EXPECT_EQ(px(img, 0, 300), 0xFF0000u);
}

TEST(SkinSplitter, HorizontalBarsTakeTheHorizontalBitmap) {
    CSkinSplitter split(2, 1);
    split.SetPane(0, 0, new QWidget);
    split.SetPane(1, 0, new QWidget);
    split.SetRowInfo(0, 64, 0);
    split.resize(202, 302);
    split.RecalcLayout();
    ASSERT_EQ(split.BarRects().size(), 1u);
    EXPECT_EQ(split.BarRects()[0], QRect(1, 65, 200, 5));
    QImage ver(1, 1, QImage::Format_RGB32), hor(1, 1, QImage::Format_RGB32);
    ver.fill(Qt::red);
    hor.fill(Qt::green);
    split.SetStyle(2);
    split.SetBarBitmaps(&ver, &hor);
    const QImage img = split.Render();
    EXPECT_EQ(img.pixel(100, 67) & 0xFFFFFF, 0x00FF00u);
}

// A nested splitter lies 1 px over its parent's bars; that ring shows the
// parent's bar as the parent tiles it, with no seam of face colour.
TEST(SkinSplitter, NestedSplitterContinuesTheParentsBars) {
    QImage ver(8, 4, QImage::Format_RGB32), hor(4, 6, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y)
            ver.setPixel(x, y, qRgb(20 * x, 100, 30));
    hor.fill(qRgb(0, 0, 200));
    CSkinSplitter outer(1, 2);
    auto* right = new CSkinSplitter(2, 1);
    outer.SetPane(0, 0, new QWidget);
    outer.SetPane(0, 1, right);
    right->SetPane(0, 0, new QWidget);
    right->SetPane(1, 0, new QWidget);
    outer.SetColumnInfo(0, 100, 0);
    right->SetRowInfo(0, 50, 0);
    for (CSkinSplitter* s : {&outer, right}) {
        s->SetStyle(2);
        s->SetBarBitmaps(&ver, &hor);
    }
    outer.resize(302, 202);
    outer.RecalcLayout();
    const QRect bar = outer.BarRects().at(0);
    ASSERT_EQ(right->geometry().left(), bar.right()); // the ring overlaps the bar's last column
    const QImage mine = outer.Render();
    const QImage nested = right->Render();
    for (int y : {10, 100, 190}) {
        const QRgb expected = mine.pixel(bar.right(), y) & 0xFFFFFF;
        EXPECT_EQ(expected, ver.pixel(bar.right() % 8, 0) & 0xFFFFFF);
        EXPECT_EQ(nested.pixel(0, y - right->y()) & 0xFFFFFF, expected) << y;
    }
    // Away from the bar the ring keeps the splitter's own look.
    EXPECT_EQ(nested.pixel(nested.width() - 1, 100) & 0xFFFFFF,
              ColorFromRef(GetSysColors().btnFace).rgb() & 0xFFFFFF);
}

} // namespace

/*
 * Drives a link label without a real mouse by sending it Qt events and reading back its state.
 * Options such as underline, tooltip text and fitting are set first, and PreSubclassWindow then
 * applies them to the widget. Afterwards mouse moves and the visited flag decide the text colour,
 * with hover taking precedence over visited. A click is only signalled to the owner; the label
 * opens no page itself.
 */
#include "framework/controls/LinkLabel.h"

#include "framework/controls/SysColors.h"
#include "platform/PageOpener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace {

// sendEvent delivers before it returns, so callers can check the label at once. The point may lie
// outside the widget, which is how the tests make the pointer leave.
void Move(QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(LinkLabel, ColoursFollowHoverAndVisited) {
    CLinkLabel label;
    label.setText("more");
    label.resize(60, 20);
    label.PreSubclassWindow();
    EXPECT_EQ(label.TextColor(), CLinkLabel::kLinkColor);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 238));
    Move(&label, QPoint(5, 5));
    EXPECT_TRUE(label.IsHovering());
    EXPECT_EQ(label.TextColor(), GetSysColors().highlight);
    Move(&label, QPoint(10, 6)); // still inside
    EXPECT_TRUE(label.IsHovering());
    // The label is 60 px wide, so x = 70 is outside and ends the hover through a move event alone.
    Move(&label, QPoint(70, 6));
    EXPECT_FALSE(label.IsHovering());
    EXPECT_EQ(label.TextColor(), CLinkLabel::kLinkColor);

    label.SetVisited(true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(85, 26, 139));
    // The arguments are the normal, visited and hover colours; the visited label still shows the
    // third one under the pointer.
    label.SetLinkColors(0x000011, 0x000022, 0x000033);
    Move(&label, QPoint(5, 5));
    EXPECT_EQ(label.TextColor(), 0x000033u);
    // No mouse event follows, so setting the colours has to recolour a label that is already
    // hovered.
    label.SetLinkColors(0x000011, 0x000022, CLinkLabel::kSystemHighlight);
    EXPECT_EQ(label.TextColor(), GetSysColors().highlight);
}

TEST(LinkLabel, SubclassingSetsTooltipFontAndCursor) {
    // Declared before its child so that the child is destroyed first; otherwise the parent would
    // delete a label that lives on the stack.
    QWidget dialog;
    CLinkLabel plain(&dialog);
    plain.setText("window text");
    plain.PreSubclassWindow();
    EXPECT_EQ(plain.toolTip(), "window text");
    EXPECT_FALSE(plain.font().underline());
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    plain.SetHandCursor(std::nullopt);
    // With the attribute cleared the label has no cursor of its own and takes its parent's.
    EXPECT_FALSE(plain.testAttribute(Qt::WA_SetCursor));

    CLinkLabel target;
    target.setText("text");
    target.SetTargetText("the tip");
    target.SetUnderline(true);
    target.PreSubclassWindow();
    EXPECT_EQ(target.toolTip(), "the tip");
    EXPECT_TRUE(target.font().underline());
}

// Shrinking the label to its text must keep the aligned edge in place: the left stays at 10, the
// right at 10 + 300 = 310, and centred text splits the spare space evenly on both axes.
TEST(LinkLabel, FitToTextPerAlignment) {
    struct Row {
        Qt::Alignment align;
        bool keepRight;
    } rows[] = {{Qt::AlignLeft | Qt::AlignTop, false},
                {Qt::AlignRight | Qt::AlignTop, true},
                {Qt::AlignHCenter | Qt::AlignVCenter, false}};
    for (const Row& row : rows) {
        CLinkLabel label;
        label.setText("fit me");
        label.setAlignment(row.align);
        label.setGeometry(10, 20, 300, 100);
        label.SetFitToText(true);
        label.PreSubclassWindow();
        const QSize ts = GetTextSize(label.font(), "fit me");
        const QRect g = label.geometry();
        EXPECT_EQ(g.size(), ts);
        if (row.align & Qt::AlignHCenter) {
            EXPECT_EQ(g.left(), 10 + (300 - ts.width()) / 2);
            EXPECT_EQ(g.top(), 20 + (100 - ts.height()) / 2);
        } else {
            EXPECT_EQ(g.top(), 20);
            // Adds left and width because QRect::right() is one less than the true edge, here 309.
            EXPECT_EQ(row.keepRight ? g.left() + g.width() : g.left(), row.keepRight ? 310 : 10);
        }
    }
}

TEST(LinkLabel, ClickIsReportedAndOpensNothing) {
    std::vector<std::string> opened;
    // Records any request to open a page, so the test can prove that none was made and no browser
    // starts.
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CLinkLabel label;
    label.setText("http://example.com/");
    label.resize(80, 20);
    label.PreSubclassWindow();
    int clicks = 0;
    QObject::connect(&label, &CLinkLabel::clicked, [&] { ++clicks; });
    // A click takes both events; on release the left button is the cause but no longer among those
    // held down.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(4, 4), label.mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &e);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(opened.empty());
    // The launcher refers to the local vector, so it must be replaced before the test returns.
    SetPageLauncher(nullptr);
}

} // namespace

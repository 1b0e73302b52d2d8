/*
 * Checks an owner-drawn button by rendering it to an image and comparing single pixels, and by
 * feeding it mouse events or click() and watching what comes out. The fixture makes the idle face
 * blue and the hovered or pressed one green, so one background pixel tells which was drawn. Icon
 * resolver, page launcher and sound recorder are set outside the button, and the lambdas given to
 * the last two refer to locals, so a test has to clear them before it ends.
 */
#include "framework/controls/SkinButton.h"

#include "framework/controls/SysColors.h"
#include "platform/PageOpener.h"
#include "platform/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <string>
#include <vector>

namespace {

constexpr COLORREF kGreen = 0x00FF00;
// COLORREF holds blue in the third byte and red in the lowest, while a QRgb such as kRed is laid
// out as 0xAARRGGBB; convert with Rgb before comparing the two.
constexpr COLORREF kBlue = 0xFF0000;
constexpr QRgb kRed = 0xFFFF0000;

QRgb Rgb(COLORREF c) {
    return ColorFromRef(c).rgb();
}

// 10 x 10 red square whose top-left pixel is transparent.
QImage RedIcon() {
    QImage icon(10, 10, QImage::Format_ARGB32);
    icon.fill(kRed);
    icon.setPixel(0, 0, 0);
    return icon;
}

// A move carries no button of its own, as in Qt; held is the set of buttons down after the event,
// hence left for a press and none for a release. sendEvent delivers at once, even for a point
// outside the widget, so the state can be checked on the next line.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

struct FlatButton : testing::Test {
    void SetUp() override {
        button.resize(40, 30);
        button.SetStateColor(CSkinButton::BTNST_COLOR_BK_IN, kGreen);
        button.SetStateColor(CSkinButton::BTNST_COLOR_BK_OUT, kBlue);
        ASSERT_EQ(button.SetStateIcons(RedIcon()), 0);
    }
    CSkinButton button;
};

TEST_F(FlatButton, FacesOutHoverPressed) {
    // The icon without a caption is centred at (15, 10).
    QImage img = button.Render();
    EXPECT_EQ(img.pixel(0, 0), Rgb(kBlue)); // no 3-D edge
    EXPECT_EQ(img.pixel(16, 11), kRed);
    EXPECT_EQ(img.pixel(15, 10), Rgb(kBlue)); // the icon's transparent pixel

    Mouse(&button, QEvent::MouseMove, QPoint(5, 5));
    ASSERT_TRUE(button.IsHovered());
    img = button.Render();
    EXPECT_EQ(img.pixel(0, 0), Rgb(kGreen));
    EXPECT_EQ(img.pixel(39, 29), Rgb(kGreen));

    button.setDown(true);
    img = button.Render();
    // The pressed icon starts at (16, 11), so its transparent corner now lies there and lets the
    // background through.
    EXPECT_EQ(img.pixel(16, 11), Rgb(kGreen)); // the icon moved by (1, 1)
    EXPECT_EQ(img.pixel(17, 12), kRed);
    button.setDown(false);

    Mouse(&button, QEvent::MouseMove, QPoint(50, 5));
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(button.Render().pixel(0, 0), Rgb(kBlue));
}

TEST_F(FlatButton, GreyOutIconUntilHovered) {
    CSkinButton::SetIconResolver([](int id) { return id == 262 ? RedIcon() : QImage(); });
    ASSERT_EQ(button.LoadStateIcons(262, CSkinButton::kGreyOut), 0);
    EXPECT_EQ(button.Render().pixel(16, 11), qRgb(76, 76, 76)); // trunc(0.299 * 255)
    Mouse(&button, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_EQ(button.Render().pixel(16, 11), kRed);
    EXPECT_EQ(button.LoadStateIcons(999, 0), 1); // an icon that does not load
    // A failed load also removes the icon that was set before: the hover colour shows where red
    // was.
    EXPECT_EQ(button.Render().pixel(16, 11), Rgb(kGreen));
    CSkinButton::SetIconResolver(nullptr);
}

TEST_F(FlatButton, DisabledIconIsEmbossed) {
    button.setEnabled(false);
    const QImage img = button.Render();
    EXPECT_EQ(img.pixel(16, 11), Rgb(GetSysColors().btnShadow));
    // The icon covers (15, 10) to (24, 19), so (25, 20) can be reached only by the shifted copy.
    EXPECT_EQ(img.pixel(25, 20), Rgb(GetSysColors().btnHighlight)); // the +1, +1 copy
}

TEST_F(FlatButton, MaskedBitmapLeavesWhiteMaskOut) {
    QImage bmp(6, 6, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    QImage mask(6, 6, QImage::Format_RGB32);
    mask.fill(Qt::black);
    // White in the mask means leave out and black means draw, so the background shows at the
    // bitmap's corner, (40 - 6) / 2 = 17 and (30 - 6) / 2 = 12.
    mask.setPixel(0, 0, 0xFFFFFFFF);
    ASSERT_EQ(button.SetStateBitmaps(bmp, mask), 0);
    const QImage img = button.Render(); // centred at (17, 12)
    EXPECT_EQ(img.pixel(17, 12), Rgb(kBlue));
    EXPECT_EQ(img.pixel(18, 13), kRed);
}

TEST(SkinButton, StandardLookAndDefaultFrame) {
    CSkinButton button;
    button.resize(40, 30);
    button.SetFlatLook(false);
    const SysColors& sys = GetSysColors();
    QImage img = button.Render();
    EXPECT_EQ(img.pixel(0, 0), Rgb(sys.btnHighlight));
    EXPECT_EQ(img.pixel(1, 1), Rgb(sys.light3d));
    EXPECT_EQ(img.pixel(39, 29), Rgb(0x404040));
    EXPECT_EQ(img.pixel(38, 28), Rgb(sys.btnShadow));
    EXPECT_EQ(img.pixel(20, 15), Rgb(sys.btnFace));
    button.setDown(true);
    img = button.Render();
    EXPECT_EQ(img.pixel(0, 0), Rgb(sys.btnShadow));
    EXPECT_EQ(img.pixel(39, 29), Rgb(sys.btnShadow));
    button.setDown(false);

    button.PreSubclassWindow(1); // default push button
    EXPECT_TRUE(button.IsDefault());
    img = button.Render();
    // The default button's black frame takes the outermost pixel and pushes the raised edge in by
    // one, so the highlight moves from (0, 0) to (1, 1).
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), Rgb(sys.btnHighlight));
    button.SetButtonStyle(0);
    EXPECT_FALSE(button.IsDefault());
}

TEST(SkinButton, ColourSettersAndErrors) {
    CSkinButton b;
    struct Row {
        COLORREF start;
        int index, shade, result;
        COLORREF expected;
    } rows[] = {{0xFFFFFF, 0, -255, 0, 0x000000}, {0xC8C8C8, 0, 100, 0, 0xFFFFFF},
                {0x102030, 2, -20, 0, 0x001020},  {0x102030, 2, 255, 0, 0xDFEFFF},
                {0x123456, 6, 10, 3, 0x123456},   {0x123456, 0, 256, 5, 0x123456},
                {0x123456, 0, -256, 5, 0x123456}};
    // ShadeColor adds one amount to the three channels and cuts it where the first channel would
    // leave 0 to 255, which keeps their differences. For 0x102030 a shade of -20 is cut to -16 and
    // gives 0x001020; 255 is cut to 207, since 0x30 is 48, and gives 0xDFEFFF. Index 6 returns 3,
    // a shade beyond 255 either way returns 5, and the stored colour stays as it was.
    for (const Row& row : rows) {
        b.SetStateColor(row.index < 6 ? row.index : 0, row.start);
        EXPECT_EQ(b.ShadeColor(row.index, row.shade), row.result) << row.index << " " << row.shade;
        EXPECT_EQ(b.GetStateColor(row.index < 6 ? row.index : 0), row.expected) << row.shade;
    }
    EXPECT_EQ(b.SetStateColor(6, 0), 3);
    EXPECT_EQ(b.SetPushOffset(1), 0);
    EXPECT_EQ(b.SetPushOffset(2), 6);
    b.ResetColors();
    EXPECT_EQ(b.GetStateColor(2), GetSysColors().btnFace);
    EXPECT_EQ(b.GetStateColor(3), 0u);
}

TEST(SkinButton, CheckBoxModeToggles) {
    CSkinButton b;
    b.resize(40, 30);
    b.SetStateColor(CSkinButton::BTNST_COLOR_BK_IN, kGreen);
    b.SetStateColor(CSkinButton::BTNST_COLOR_BK_OUT, kBlue);
    b.SetChecked(true);
    EXPECT_EQ(b.GetCheck(), 0); // not a check box yet
    b.PreSubclassWindow(3);     // auto check box
    ASSERT_TRUE(b.IsCheckBox());
    b.click();
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(b.Render().pixel(0, 0), Rgb(kGreen)); // checked shows pressed
    b.click();
    EXPECT_EQ(b.GetCheck(), 0);
    b.SetCheck(2);
    EXPECT_EQ(b.GetCheck(), 1);
    b.SetCheck(0);
    EXPECT_EQ(b.Render().pixel(0, 0), Rgb(kBlue));
}

TEST(SkinButton, DoubleClickCountsTwice) {
    CSkinButton b;
    b.resize(40, 30);
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    Mouse(&b, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    Mouse(&b, QEvent::MouseButtonRelease, QPoint(5, 5));
    // Qt sends a double click in place of the second press, so the button has to treat it as a
    // press or the second click is lost.
    Mouse(&b, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton);
    Mouse(&b, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
}

TEST(SkinButton, OpenTargetGoesThroughTheLauncher) {
    std::vector<std::string> opened;
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CSkinButton b;
    b.SetOpenTarget("https://example.com/help");
    b.click();
    b.SetOpenTarget("file:///etc/passwd");
    b.click();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/help"}));
    SetPageLauncher(nullptr);

    b.SetOpenTarget(std::string(300, 'a'));
    EXPECT_EQ(b.GetOpenTarget().size(), 260u);
    // 259 + 3 = 262 bytes; a cut at 260 would split the three-byte UTF-8 character, so it is
    // dropped whole and 259 remain.
    b.SetOpenTarget(std::string(259, 'a') + "\xE4\xB8\xAD");
    EXPECT_EQ(b.GetOpenTarget(), std::string(259, 'a'));
}

TEST(SkinButton, DisablingMovesFocusOn) {
    QWidget dialog;
    auto* first = new CSkinButton(&dialog);
    auto* second = new CSkinButton(&dialog);
    first->setGeometry(0, 0, 40, 30);
    second->setGeometry(50, 0, 40, 30);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    first->setFocus();
    ASSERT_EQ(dialog.focusWidget(), first);
    first->setEnabled(false);
    // focusWidget is the dialog's own record of its focused child, so it answers even if the
    // window did not become active.
    EXPECT_EQ(dialog.focusWidget(), second);
}

TEST(SkinButton, TipText) {
    CSkinButton b;
    b.SetTipText("", true);
    EXPECT_TRUE(b.toolTip().isEmpty());
    b.SetTipText("Spades", true);
    EXPECT_EQ(b.toolTip(), "Spades");
    b.SetTipText("Spades", false);
    EXPECT_TRUE(b.toolTip().isEmpty());
}

} // namespace

namespace {

TEST(SkinButton, SoundsOnHoverAndClick) {
    std::vector<std::pair<int, uint32_t>> sounds;
    CSoundPlayer::Get().SetRecorder([&](const SoundEvent& e) { sounds.emplace_back(e.id, e.flags); });
    CSkinButton b;
    b.resize(40, 30);
    b.SetSounds(11, 0x1, 12, 0x0);
    Mouse(&b, QEvent::MouseMove, QPoint(5, 5));
    Mouse(&b, QEvent::MouseMove, QPoint(6, 5)); // still hovered: no second sound
    b.click();
    CSoundPlayer::Get().SetRecorder({});
    // The sound layer adds its resource bits (0x6); the hover sound never stops another.
    EXPECT_EQ(sounds, (std::vector<std::pair<int, uint32_t>>{{11, 0x17}, {12, 0x6}}));
}

TEST(SkinButton, MenuCommandIsPostedToTheOwner) {
    std::vector<WPARAM> commands;
    CMsgPort owner([&](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == CSkinButton::kWmCommand) commands.push_back(w);
        return 0;
    });
    QMenu menu;
    menu.addAction("one")->setData(501);
    menu.addAction("two")->setData(502);
    CSkinButton b;
    b.resize(40, 30);
    b.SetStateColor(CSkinButton::BTNST_COLOR_BK_IN, kGreen);
    bool pressedWhileOpen = false;
    // The callback runs when the button already counts its menu as open but before an item can be
    // chosen; the zero timer it starts fires once the menu handles events. Without that choice
    // click() would wait for a user.
    CMsgPort callback([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(msg, 0x9000u);
        EXPECT_EQ(w, reinterpret_cast<WPARAM>(&menu));
        EXPECT_EQ(l, 7);
        pressedWhileOpen = b.IsMenuOpen() && b.Render().pixel(0, 0) == Rgb(kGreen);
        // Choose the second item once the menu runs.
        QTimer::singleShot(0, &menu, [&] {
            menu.setActiveAction(menu.actions().at(1));
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&menu, &key);
        });
        return 0;
    });
    b.SetMenu(&menu, owner.Handle(), callback.Handle(), 0x9000, 7);
    b.click();
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_FALSE(b.IsMenuOpen());
    // The command is posted, not sent, so the owner gets it only when its queue is handled.
    QCoreApplication::sendPostedEvents(&owner);
    EXPECT_EQ(commands, (std::vector<WPARAM>{502}));
}

} // namespace

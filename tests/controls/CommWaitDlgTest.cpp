#include "framework/CommWaitDlg.h"

#include "framework/GameCommThread.h"
#include "framework/controls/SysColors.h"
#include "framework/controls/WaitBar.h"
#include "platform/UiWait.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <fstream>
#include <set>

namespace {

// What the window system was given: the offscreen platform's backing store.
const QImage* OnScreen(QWidget& w) {
    QPaintDevice* device = w.backingStore() ? w.backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    return static_cast<QImage*>(device);
}

// The bar's middle row as it stands on screen; empty before the window is up.
std::vector<QRgb> BarOnScreen(QWidget& dialog) {
    const QImage* screen = OnScreen(dialog);
    std::vector<QRgb> row;
    if (!screen) return row;
    const QRect bar = CCommWaitDlg::BarRect();
    for (int x = bar.left(); x <= bar.right(); ++x)
        row.push_back(screen->pixel(x, bar.center().y()));
    return row;
}

// The loop maps a window: let it come up before the UI thread blocks.
bool ComeUp(CCommWaitDlg& dialog) {
    auto up = [&] {
        return dialog.windowHandle() && dialog.windowHandle()->isExposed() && !BarOnScreen(dialog).empty() &&
               BarOnScreen(dialog).front() != 0;
    };
    QElapsedTimer t;
    t.start();
    while (!up() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return up();
}

QRgb Rgb(COLORREF c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TEST(CommWaitDlg, TheBarMovesOnScreenWhileTheUiThreadWaits) {
    CWaitMailbox mailbox;
    CCommWaitDlg dialog(mailbox);
    mailbox.Show("正在连接服务器...");
    ASSERT_TRUE(ComeUp(dialog));
    EXPECT_TRUE(dialog.Bar()->HasTimer(CWaitBar::TIMER_STEP)); // started when shown

    // Blocked: the dialog follows the mailbox and draws the bar on the wait's slices alone.
    const std::vector<QRgb> before = BarOnScreen(dialog);
    int changes = 0;
    std::vector<QRgb> last = before;
    UiWait::WaitUntil(
        [&] {
            const std::vector<QRgb> now = BarOnScreen(dialog);
            if (now != last) ++changes;
            last = now;
            return changes >= 3;
        },
        20000);
    EXPECT_GE(changes, 3);
    EXPECT_EQ(dialog.Text(), "正在连接服务器...");
    // What is on screen is the bar's own picture: six bands of the bar's colours.
    std::set<QRgb> bands;
    for (int i = 0; i < CWaitBar::kBands; ++i)
        bands.insert(Rgb(dialog.Bar()->Band(i)));
    for (QRgb px : last)
        EXPECT_TRUE(bands.count(px)) << std::hex << px;

    // With the loop running the bar's own timer moves it.
    const std::vector<QRgb> blocked = BarOnScreen(dialog);
    QElapsedTimer t;
    t.start();
    while (BarOnScreen(dialog) == blocked && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(BarOnScreen(dialog), blocked);

    mailbox.Hide();
    UiWait::WaitUntil([&] { return !dialog.isVisible(); }, 20000);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Bar()->HasTimer(CWaitBar::TIMER_STEP)); // stopped when hidden
}

// A skin folder in a temporary directory: skin.ini with the given lines, and
// a one-colour background picture bk.png.
struct SkinFolder {
    QTemporaryDir dir;
    std::string ini;
    explicit SkinFolder(const std::string& lines) {
        const std::string folder = dir.path().toStdString() + "/skin/";
        QDir().mkpath(QString::fromStdString(folder));
        QImage bk(30, 9, QImage::Format_RGB32);
        bk.fill(QColor(200, 10, 30));
        bk.save(QString::fromStdString(folder + "bk.png"), "PNG");
        // A picture outside the skin's folder that a skin must not reach.
        bk.save(QString::fromStdString(dir.path().toStdString() + "/outside.png"), "PNG");
        ini = folder + "skin.ini";
        std::ofstream(ini) << lines;
    }
};

TEST(CommWaitDlg, PaintsTheSkinsBackgroundAndBarColours) {
    const COLORREF face = GetSysColors().btnFace;
    const QRgb bitmap = qRgb(200, 10, 30);
    struct Row {
        const char* name;
        const char* lines;
        QRgb background;
        COLORREF fg, bg;
    } rows[] = {
        {"bitmap and colours",
         "[BitmapResource]\nCommDlgBK=bk.png\n[CommColors]\nWaitBarfg=10 20 30\nWaitBarbg=200 210 220\n",
         bitmap, 0x1E140A, 0xDCD2C8},
        {"neither", "[Other]\nx=1\n", Rgb(face), CCommWaitDlg::kDefaultBarFg, CCommWaitDlg::kDefaultBarBg},
        {"a missing bitmap file", "[BitmapResource]\nCommDlgBK=none.png\n", Rgb(face),
         CCommWaitDlg::kDefaultBarFg, CCommWaitDlg::kDefaultBarBg},
        {"a bitmap outside the skin", "[BitmapResource]\nCommDlgBK=../outside.png\n", Rgb(face),
         CCommWaitDlg::kDefaultBarFg, CCommWaitDlg::kDefaultBarBg},
        {"one colour only", "[CommColors]\nWaitBarbg=255\n", Rgb(face), CCommWaitDlg::kDefaultBarFg,
         0xFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SkinFolder skin(row.lines);
        CWaitMailbox mailbox;
        mailbox.SetSkinPath(skin.ini);
        CCommWaitDlg dialog(mailbox);
        EXPECT_EQ(dialog.SkinPath(), skin.ini);
        const QImage& surface = dialog.PaintSurface();
        // Inside the edge, away from the text and the bar.
        EXPECT_EQ(surface.pixel(5, 5), row.background);
        EXPECT_EQ(surface.pixel(surface.width() - 6, surface.height() - 6), row.background);
        EXPECT_EQ(dialog.Bar()->Band(CWaitBar::kCentre), row.fg);
        EXPECT_EQ(dialog.Bar()->EdgeColor(), row.bg);
        // The bar shows those bands.
        const QImage& bar = dialog.Bar()->BackBuffer();
        EXPECT_EQ(bar.pixel(bar.width() / 2 + 1, bar.height() / 2), Rgb(row.fg));
    }
}

TEST(CommWaitDlg, HasARaisedEdgeAndFollowsASkinChange) {
    SkinFolder first("[BitmapResource]\nCommDlgBK=bk.png\n[CommColors]\nWaitBarfg=10 20 30\n");
    SkinFolder second("[CommColors]\nWaitBarfg=40 50 60\n");
    CWaitMailbox mailbox;
    mailbox.SetSkinPath(first.ini);
    CCommWaitDlg dialog(mailbox);
    const SysColors& c = GetSysColors();
    {
        const QImage& s = dialog.PaintSurface();
        EXPECT_EQ(s.pixel(0, 0), Rgb(c.light3d));
        EXPECT_EQ(s.pixel(1, 1), Rgb(c.btnHighlight));
        EXPECT_EQ(s.pixel(s.width() - 1, s.height() - 1), Rgb(c.darkShadow));
        EXPECT_EQ(s.pixel(s.width() - 2, s.height() - 2), Rgb(c.btnShadow));
        const QRect bar = CCommWaitDlg::BarRect();
        EXPECT_EQ(s.pixel(bar.left() - 1, bar.center().y()), Rgb(c.btnShadow)); // sunken round the bar
        EXPECT_EQ(s.pixel(bar.right() + 1, bar.center().y()), Rgb(c.btnHighlight));
    }
    // The frame hands a new skin through the communication thread's mailbox.
    mailbox.SetSkinPath(second.ini);
    dialog.Tick();
    EXPECT_EQ(dialog.SkinPath(), second.ini);
    EXPECT_TRUE(dialog.Background().isNull());
    EXPECT_EQ(dialog.Bar()->Band(CWaitBar::kCentre), 0x3C3228u);
    EXPECT_EQ(dialog.PaintSurface().pixel(5, 5), Rgb(c.btnFace));
}

} // namespace

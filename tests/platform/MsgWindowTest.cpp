#include "platform/MsgWindow.h"

#include "platform/Painting.h"
#include "platform/UiWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Paints its state colour; records what reaches WindowProc and OnTimer.
class PaintedWindow : public CMsgWindow<QWidget> {
  public:
    QColor state = Qt::blue;
    std::vector<uint32_t> messages;
    std::function<void(uint32_t)> onTimer;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(msg);
        return msg == 0x901 ? static_cast<LRESULT>(wParam + 1) : CMsgWindow::WindowProc(msg, wParam, lParam);
    }
    void OnTimer(uint32_t id) override {
        if (onTimer) onTimer(id);
    }

  protected:
    void OnPaint(QImage& surface, const QRect& area) override { QPainter(&surface).fillRect(area, state); }
};

bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// What the window system was given for the window: the offscreen platform's
// backing store, which Qt paints into only when it paints the window.
QRgb OnScreen(QWidget& w, int x, int y) {
    QPaintDevice* device = w.backingStore() ? w.backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return 0;
    return static_cast<QImage*>(device)->pixel(x, y);
}

void ShowAndSettle(QWidget& w) {
    w.resize(60, 40);
    w.show();
    ASSERT_TRUE(PumpUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(w, 5, 5) == QColor(Qt::blue).rgb(); }));
}

TEST(MsgWindow, SettingATimerIdAgainRestartsIt) {
    PaintedWindow w;
    int sevenFired = 0;
    int sevenWhenEightFired = -1;
    w.onTimer = [&](uint32_t id) {
        if (id == 9) {
            // 7 was due 500 ms from now; set again it is due 900 ms from now, after 8.
            w.KillTimer(9);
            w.SetTimer(7, 900);
            w.SetTimer(8, 600);
        } else if (id == 8) {
            w.KillTimer(8);
            sevenWhenEightFired = sevenFired;
        } else if (id == 7) {
            ++sevenFired;
        }
    };
    w.SetTimer(7, 600);
    w.SetTimer(9, 100);
    ASSERT_TRUE(PumpUntil([&] { return sevenWhenEightFired >= 0 && sevenFired >= 1; }));
    EXPECT_EQ(sevenWhenEightFired, 0);
    EXPECT_TRUE(w.HasTimer(7)); // periodic until killed
    w.KillTimer(7);
    EXPECT_FALSE(w.HasTimer(7));
}

TEST(MsgWindow, MessagesAndAnotherWindowsTimersReachWindowProc) {
    PaintedWindow w;
    std::vector<uint32_t> timers;
    w.onTimer = [&](uint32_t id) {
        timers.push_back(id);
        w.KillTimer(id);
    };
    EXPECT_EQ(SendMessage(w.Handle(), 0x901, 41, 0), 42);
    ASSERT_TRUE(PostMessage(w.Handle(), 0x902, 0, 0));
    ASSERT_TRUE(::SetTimer(w.Handle(), 3, 1)); // set from elsewhere, by handle
    EXPECT_TRUE(w.HasTimer(3));
    ASSERT_TRUE(PumpUntil([&] { return timers.size() == 1 && w.messages.size() == 3; }));
    EXPECT_EQ(timers[0], 3u);
    std::sort(w.messages.begin(), w.messages.end());
    EXPECT_EQ(w.messages, (std::vector<uint32_t>{WM_TIMER, 0x901, 0x902}));

    // The handle goes with the window.
    HWND gone = 0;
    {
        PaintedWindow brief;
        gone = brief.Handle();
        EXPECT_TRUE(IsLocalWindow(gone));
    }
    EXPECT_FALSE(IsLocalWindow(gone));
    EXPECT_FALSE(PostMessage(gone, 0x902, 0, 0));
}

TEST(MsgWindow, ControlsByIdAndNullOnceGone) {
    PaintedWindow w;
    auto* label = new QLabel(&w);
    auto* other = new QWidget(&w);
    w.SetControl(1010, label);
    w.SetControl(1011, other);
    EXPECT_EQ(w.Control(1010), label);
    EXPECT_EQ(w.ControlAs<QLabel>(1010), label);
    EXPECT_EQ(w.ControlAs<QLabel>(1011), nullptr); // not a label
    EXPECT_EQ(w.Control(1012), nullptr);
    delete other;
    EXPECT_EQ(w.Control(1011), nullptr);
}

TEST(MsgWindow, DrawNowShowsWithinABlockingWait) {
    PaintedWindow w;
    ShowAndSettle(w);
    const QRect frame(10, 10, 8, 8);
    int drawn = 0;
    QRgb shown = 0;
    // The wait never runs the event loop: only a synchronous paint can show the frame.
    const int hook = UiWait::AddSliceHook([&] {
        if (drawn++ != 0) return;
        w.DrawNow(frame, [&](QImage& surface) { QPainter(&surface).fillRect(frame, Qt::red); });
        shown = OnScreen(w, 12, 12);
    });
    UiWait::WaitUntil([&] { return drawn > 0; }, 10000);
    UiWait::RemoveSliceHook(hook);
    EXPECT_EQ(shown, QColor(Qt::red).rgb());
    EXPECT_EQ(OnScreen(w, 5, 5), QColor(Qt::blue).rgb()); // outside the frame: untouched
    EXPECT_EQ(w.Surface().pixel(12, 12), QColor(Qt::red).rgb());
}

TEST(MsgWindow, APaintDrawsTheStateButNotWhatWasJustDrawnStraight) {
    PaintedWindow w;
    ShowAndSettle(w);
    const QRect frame(10, 10, 8, 8);
    // A whole-window paint is pending and the state has changed when the
    // frame is drawn straight; Qt may paint both at once.
    w.update();
    w.state = Qt::green;
    w.DrawNow(frame, [&](QImage& surface) { QPainter(&surface).fillRect(frame, Qt::red); });
    EXPECT_EQ(OnScreen(w, 12, 12), QColor(Qt::red).rgb());
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(w, 5, 5) == QColor(Qt::green).rgb(); }));
    EXPECT_EQ(OnScreen(w, 12, 12), QColor(Qt::red).rgb());

    // A plain paint of the window draws it from the state again, as WM_PAINT does.
    w.repaint();
    EXPECT_EQ(OnScreen(w, 12, 12), QColor(Qt::green).rgb());
    EXPECT_EQ(w.PaintSurface().pixel(0, 0), QColor(Qt::green).rgb());
}

TEST(MsgWindow, HiddenWindowDrawsIntoItsSurfaceWithoutShowing) {
    PaintedWindow w;
    w.resize(20, 10);
    w.DrawNow(QRect(0, 0, 4, 4), [](QImage& surface) { QPainter(&surface).fillRect(0, 0, 4, 4, Qt::red); });
    EXPECT_EQ(w.Surface().size(), QSize(20, 10));
    EXPECT_EQ(w.Surface().pixel(1, 1), QColor(Qt::red).rgb());
    EXPECT_EQ(w.Surface().pixel(10, 5), QColor(Qt::blue).rgb()); // drawn from the state when made
    // A new size draws the whole surface again.
    w.resize(30, 10);
    EXPECT_EQ(w.Surface().pixel(1, 1), QColor(Qt::blue).rgb());
    w.resize(0, 10);
    EXPECT_TRUE(w.Surface().isNull());
}

// The test program runs itself again with an environment that asks for double
// scaling; the child's QApplication was made after the start-up call.
TEST(HighDpi, TheStartUpCallOutweighsTheEnvironment) {
    if (qEnvironmentVariableIsSet("VUSK_DPI_CHILD")) {
        EXPECT_EQ(qApp->devicePixelRatio(), 1.0);
        QWidget w;
        w.resize(10, 10);
        w.show();
        EXPECT_EQ(w.devicePixelRatio(), 1.0);
        EXPECT_EQ(w.grab().size(), QSize(10, 10));
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VUSK_DPI_CHILD", "1");
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("QT_ENABLE_HIGHDPI_SCALING", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=HighDpi.TheStartUpCallOutweighsTheEnvironment"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace

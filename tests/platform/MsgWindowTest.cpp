#include "platform/MsgWindow.h"

#include "platform/Painting.h"
#include "platform/StorePainting.h"
#include "platform/UiWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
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

void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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

// The window paints into the backing store, which its children share: a
// straight drawing that reaches past its area shows only inside it, and never
// over a child.
TEST(MsgWindow, AStraightDrawingShowsOnlyInsideItsAreaAndUnderNoChild) {
    PaintedWindow w;
    auto* child = new QWidget(&w);
    child->setGeometry(30, 0, 20, 20);
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, Qt::green);
    child->setPalette(palette);
    ShowAndSettle(w);
    const QRgb red = QColor(Qt::red).rgb(), green = QColor(Qt::green).rgb(), blue = QColor(Qt::blue).rgb();
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(w, 35, 5) == green; }));

    w.DrawNow(QRect(0, 0, 40, 10), [](QImage& surface) { QPainter(&surface).fillRect(surface.rect(), Qt::red); });
    EXPECT_EQ(OnScreen(w, 5, 5), red);
    EXPECT_EQ(OnScreen(w, 35, 5), green);
    EXPECT_EQ(OnScreen(w, 5, 20), blue);
    EXPECT_EQ(OnScreen(w, 45, 15), green);
    EXPECT_EQ(OnScreen(w, 55, 5), blue);
    // What the window shows of itself: the drawing where it showed, the state under the child.
    const QImage& shown = w.Surface();
    EXPECT_EQ(shown.pixel(5, 5), red);
    EXPECT_EQ(shown.pixel(35, 5), blue);
    EXPECT_EQ(shown.pixel(5, 20), blue);
}

// Keeps every drawing to its area, and says so.
class KeptToItsArea : public PaintedWindow {
  protected:
    bool PaintsOnlyItsArea() const override { return true; }
};

QWidget* ColouredChild(QWidget* parent, const QRect& geometry, const QColor& colour) {
    auto* child = new QWidget(parent);
    child->setGeometry(geometry);
    child->setAutoFillBackground(true); // opaque: Qt leaves it out of the parent's paints
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, colour);
    child->setPalette(palette);
    return child;
}

// A straight drawing may write over the whole of its area, children and all
// (the wait dialog draws its whole rectangle under its bar): an opaque child
// is not painted again after its parent, so it must keep its pixels.
TEST(MsgWindow, OpaqueChildrenKeepTheirPixelsUnderAStraightDrawing) {
    struct Case {
        const char* what;
        bool keptToItsArea;
        QRect area;
    };
    const Case cases[] = {
        {"the whole window", false, QRect(0, 0, 60, 40)},
        {"the whole window, kept to its area", true, QRect(0, 0, 60, 40)},
        {"part of the window, kept to its area", true, QRect(0, 0, 40, 10)},
    };
    const QRgb red = QColor(Qt::red).rgb(), green = QColor(Qt::green).rgb();
    for (const Case& c : cases) {
        std::unique_ptr<PaintedWindow> w(c.keptToItsArea ? new KeptToItsArea : new PaintedWindow);
        ColouredChild(w.get(), QRect(30, 0, 20, 20), Qt::green);
        ShowAndSettle(*w);
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(*w, 35, 5) == green; })) << c.what;

        const QRect area = c.area;
        w->DrawNow(area, [area](QImage& surface) { QPainter(&surface).fillRect(area, Qt::red); });
        EXPECT_EQ(OnScreen(*w, 5, 5), red) << c.what;
        EXPECT_EQ(OnScreen(*w, 35, 5), green) << c.what;
        PumpFor(100); // nothing paints the child again
        EXPECT_EQ(OnScreen(*w, 35, 5), green) << c.what;
        EXPECT_EQ(OnScreen(*w, 5, 5), red) << c.what;
    }
}

// Moved onto a sibling stacked above it, a window's pixels are not carried
// along in the backing store (Qt paints it anew at its place): until that
// paint, what the store holds there is the parent's.
struct MovedOntoASibling {
    QWidget top;
    PaintedWindow* w = new PaintedWindow;
    MovedOntoASibling() {
        top.setAutoFillBackground(true);
        QPalette palette = top.palette();
        palette.setColor(QPalette::Window, Qt::green);
        top.setPalette(palette);
        w->setParent(&top);
        w->setGeometry(0, 0, 20, 20);
        ColouredChild(&top, QRect(40, 0, 20, 20), Qt::yellow); // made after: above the window
        top.resize(80, 40);
        top.show();
    }
    bool Settled() {
        return top.windowHandle() && top.windowHandle()->isExposed() && OnScreen(top, 5, 5) == QColor(Qt::blue).rgb() &&
               OnScreen(top, 30, 5) == QColor(Qt::green).rgb();
    }
};

TEST(MsgWindow, AMovedWindowIsNotReadFromTheStoreBeforeItPaintsThere) {
    MovedOntoASibling f;
    ASSERT_TRUE(PumpUntil([&] { return f.Settled(); }));
    const QRgb blue = QColor(Qt::blue).rgb();
    f.w->move(30, 0);
    EXPECT_EQ(f.w->Surface().pixel(5, 5), blue); // where the store still shows the parent
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(f.top, 35, 5) == blue; }));
    EXPECT_EQ(f.w->Surface().pixel(5, 5), blue);
}

TEST(MsgWindow, AStraightDrawingAfterAMoveGoesOverTheState) {
    MovedOntoASibling f;
    ASSERT_TRUE(PumpUntil([&] { return f.Settled(); }));
    f.w->move(30, 0);
    // Part of the area it asks to show, drawn before its paint came.
    f.w->DrawNow(QRect(0, 0, 10, 10), [](QImage& surface) { QPainter(&surface).fillRect(0, 0, 5, 10, Qt::red); });
    EXPECT_EQ(OnScreen(f.top, 32, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(OnScreen(f.top, 37, 5), QColor(Qt::blue).rgb());
}

// A window grown wider holds nothing in the store's new part until it paints
// there: a straight drawing of part of that area goes over the state.
TEST(MsgWindow, AStraightDrawingAfterAResizeGoesOverTheState) {
    QWidget top;
    top.setAutoFillBackground(true);
    QPalette palette = top.palette();
    palette.setColor(QPalette::Window, Qt::green);
    top.setPalette(palette);
    auto* w = new PaintedWindow;
    w->setParent(&top);
    w->setGeometry(0, 0, 40, 20);
    top.resize(80, 40);
    top.show();
    const QRgb red = QColor(Qt::red).rgb(), blue = QColor(Qt::blue).rgb(), green = QColor(Qt::green).rgb();
    ASSERT_TRUE(PumpUntil([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(top, 5, 5) == blue && OnScreen(top, 50, 5) == green; }));

    w->resize(60, 20);
    w->DrawNow(QRect(30, 0, 30, 10), [](QImage& surface) { QPainter(&surface).fillRect(30, 0, 10, 10, Qt::red); });
    EXPECT_EQ(OnScreen(top, 35, 5), red);
    EXPECT_EQ(OnScreen(top, 50, 5), blue); // asked to show, not drawn: the state
    EXPECT_EQ(w->Surface().pixel(50, 5), blue);
    EXPECT_EQ(w->Surface().pixel(35, 5), red);
}

// A window wider than its parent, whose part past the parent lies over a
// sibling of the parent stacked below it: Qt shows only the part the parent
// leaves, and the pixels past it are the sibling's.
struct CutByItsParent {
    QWidget top;
    QWidget* sibling = new QWidget(&top); // made first: below the parent
    QWidget* parent = new QWidget(&top);
    PaintedWindow* w = new PaintedWindow;
    CutByItsParent() {
        sibling->setGeometry(40, 0, 60, 60);
        sibling->setAutoFillBackground(true);
        QPalette palette = sibling->palette();
        palette.setColor(QPalette::Window, Qt::green);
        sibling->setPalette(palette);
        parent->setGeometry(0, 0, 40, 60);
        w->setParent(parent);
        w->setGeometry(0, 0, 80, 40);
        top.resize(100, 60);
        top.show();
    }
    bool Settled() {
        return top.windowHandle() && top.windowHandle()->isExposed() && OnScreen(top, 5, 5) == QColor(Qt::blue).rgb() &&
               OnScreen(top, 50, 5) == QColor(Qt::green).rgb();
    }
};

TEST(MsgWindow, AWindowCutByItsParentDrawsAndReadsOnlyWhatItShows) {
    CutByItsParent f;
    ASSERT_TRUE(PumpUntil([&] { return f.Settled(); }));
    const QRgb red = QColor(Qt::red).rgb(), green = QColor(Qt::green).rgb(), blue = QColor(Qt::blue).rgb();

    // A straight drawing of the whole window.
    f.w->DrawNow(QRect(0, 0, 80, 40), [](QImage& surface) { QPainter(&surface).fillRect(surface.rect(), Qt::red); });
    EXPECT_EQ(OnScreen(f.top, 5, 5), red);
    EXPECT_EQ(OnScreen(f.top, 50, 5), green);
    PumpFor(50);
    EXPECT_EQ(OnScreen(f.top, 50, 5), green);
    // What it shows of itself: the drawing where it showed, the state where the parent cuts it off.
    const QImage& shown = f.w->Surface();
    EXPECT_EQ(shown.pixel(5, 5), red);
    EXPECT_EQ(shown.pixel(50, 5), blue);
}

// The top-level window's backing store made anew (as a resize of the
// top-level window does) holds none of the window's pixels until the next
// paint: the window's surface is then drawn from its state.
TEST(MsgWindow, ABackingStoreMadeAnewIsNotReadAsTheWindow) {
    QWidget top;
    auto* w = new PaintedWindow;
    w->setParent(&top);
    w->setGeometry(0, 0, 60, 40);
    top.resize(60, 40);
    top.show();
    ASSERT_TRUE(PumpUntil([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(top, 5, 5) == QColor(Qt::blue).rgb(); }));
    top.backingStore()->resize(QSize(4000, 3000));
    EXPECT_EQ(w->Surface().pixel(5, 5), QColor(Qt::blue).rgb());
}

// grab() paints the window into a picture of its own: from the state, and
// without touching what the backing store shows.
TEST(MsgWindow, AGrabDrawsTheStateAndLeavesTheScreenAlone) {
    PaintedWindow w;
    ShowAndSettle(w);
    w.state = Qt::green; // no paint asked for
    EXPECT_EQ(w.grab().toImage().pixel(5, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(OnScreen(w, 5, 5), QColor(Qt::blue).rgb());
    w.update(QRect(0, 0, 10, 10));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(w, 5, 5) == QColor(Qt::green).rgb(); }));
    EXPECT_EQ(OnScreen(w, 20, 20), QColor(Qt::blue).rgb()); // outside the paint: as it was
}

TEST(StorePainting, TakesOnlyPicturesThePaintingCodeHandles) {
    struct Case {
        const char* what;
        QImage::Format format;
        qreal ratio;
        QRect rect;
        bool taken;
    };
    const Case cases[] = {
        {"rgb", QImage::Format_RGB32, 1.0, QRect(10, 10, 20, 20), true},
        {"premultiplied (X11)", QImage::Format_ARGB32_Premultiplied, 1.0, QRect(0, 0, 40, 30), true},
        {"straight alpha", QImage::Format_ARGB32, 1.0, QRect(0, 0, 10, 10), false},
        {"16-bit", QImage::Format_RGB16, 1.0, QRect(0, 0, 10, 10), false},
        {"scaled", QImage::Format_RGB32, 2.0, QRect(0, 0, 10, 10), false},
        {"reaching out", QImage::Format_RGB32, 1.0, QRect(30, 0, 20, 10), false},
        {"above the top", QImage::Format_RGB32, 1.0, QRect(0, -1, 10, 10), false},
        {"empty", QImage::Format_RGB32, 1.0, QRect(), false},
    };
    for (const Case& c : cases) {
        QImage store(40, 30, c.format);
        store.setDevicePixelRatio(c.ratio);
        EXPECT_EQ(PaintableStore(&store, c.rect) == &store, c.taken) << c.what;
    }
    QPixmap pixmap(40, 30);
    EXPECT_EQ(PaintableStore(&pixmap, QRect(0, 0, 10, 10)), nullptr);
}

TEST(StorePainting, ViewsCopiesAndOpaqueAlphaKeepToTheirRegion) {
    QImage store(40, 30, QImage::Format_ARGB32_Premultiplied);
    store.fill(0);
    // A view draws into the store at its place.
    QImage view = ViewOf(store, QRect(10, 5, 20, 10));
    ASSERT_EQ(view.size(), QSize(20, 10));
    QPainter(&view).fillRect(QRect(0, 0, 4, 4), QColor(1, 2, 3));
    EXPECT_EQ(store.pixel(10, 5), qRgb(1, 2, 3));
    EXPECT_EQ(store.pixel(9, 5), 0u);

    // A mapped picture starts at zero; a copy writes only the region.
    QImage mapped = MappedPicture(QSize(20, 10));
    ASSERT_EQ(mapped.size(), QSize(20, 10));
    EXPECT_EQ(mapped.pixel(19, 9), 0xFF000000u); // RGB reads as opaque black
    mapped.fill(qRgb(9, 9, 9));
    CopyRegion(view, mapped, QRegion(QRect(5, 0, 3, 2)) + QRect(18, 8, 10, 10));
    EXPECT_EQ(view.pixel(5, 0), qRgb(9, 9, 9));
    EXPECT_EQ(view.pixel(19, 9), qRgb(9, 9, 9));
    EXPECT_EQ(store.pixel(15, 7) >> 24, 0u); // below the copied rows
    EXPECT_EQ(qAlpha(store.pixel(30, 14)), 0); // past the view's edge: never written

    // The alpha made opaque inside the region only.
    MakeOpaque(view, QRegion(QRect(0, 9, 20, 1)));
    EXPECT_EQ(qAlpha(store.pixel(12, 14)), 255);
    EXPECT_EQ(qAlpha(store.pixel(12, 13)), 0);
    EXPECT_EQ(qAlpha(store.pixel(30, 14)), 0);
    EXPECT_TRUE(NeedsOpaqueAlpha(store));
    EXPECT_FALSE(NeedsOpaqueAlpha(mapped));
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

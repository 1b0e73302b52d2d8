#include "framework/CommWaitDlg.h"

#include "framework/GameCommThread.h"
#include "platform/UiWait.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

namespace {

// What the window system was given: the offscreen platform's backing store.
QRgb OnScreen(QWidget& w, int x, int y) {
    QPaintDevice* device = w.backingStore() ? w.backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return 0;
    return static_cast<QImage*>(device)->pixel(x, y);
}

QRgb SegmentOnScreen(QWidget& w, int i) {
    const QRect bar = CCommWaitDlg::BarRect();
    return OnScreen(w, bar.x() + i * (bar.width() / 20) + 2, bar.center().y());
}

constexpr QRgb kDone = qRgb(0x2E, 0x46, 0x1A);
constexpr QRgb kToDo = qRgb(0x73, 0x94, 0x42);

TEST(CommWaitDlg, TheBarMovesOnScreenWhileTheUiThreadWaits) {
    CWaitMailbox mailbox;
    CCommWaitDlg dialog(mailbox);
    mailbox.Show("正在连接服务器...");
    // Qt maps a window through the event loop: let it come up first.
    auto up = [&] {
        return dialog.windowHandle() && dialog.windowHandle()->isExposed() && SegmentOnScreen(dialog, 0) != 0;
    };
    QElapsedTimer t;
    t.start();
    while (!up() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(up());
    // Blocked: the dialog ticks and draws on the wait's slices alone.
    const int start = dialog.Step();
    UiWait::WaitUntil([&] { return (dialog.Step() - start + 20) % 20 >= 2; }, 20000);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Text(), "正在连接服务器...");
    const int step = dialog.Step();
    ASSERT_NE(step, start);
    EXPECT_EQ(SegmentOnScreen(dialog, step), kDone);
    if (step < 19) {
        EXPECT_EQ(SegmentOnScreen(dialog, step + 1), kToDo);
    }

    // With the loop running it ticks from its own timer.
    t.restart();
    while (dialog.Step() == step && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(dialog.Step(), step);
    EXPECT_TRUE(dialog.HasTimer(CCommWaitDlg::TIMER_TICK));

    mailbox.Hide();
    UiWait::WaitUntil([&] { return !dialog.isVisible(); }, 20000);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

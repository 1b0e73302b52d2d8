#include "platform/Message.h"
#include "platform/UiWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct Seen {
    uint32_t msg;
    WPARAM w;
    LPARAM l;
};

// Runs the Qt loop until done() or about 5 s.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(Message, PostIsDeliveredOnTheLoopAndFailsOnceTheReceiverIsGone) {
    std::vector<Seen> seen;
    auto port = std::make_unique<CMsgPort>([&](uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
        seen.push_back({m, w, l});
        return 0;
    });
    const HWND h = port->Handle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(h >> 10, static_cast<uint32_t>(getpid()) & 0x3FFFFF);
    EXPECT_TRUE(IsLocalWindow(h));
    ASSERT_TRUE(PostMessage(h, 0x8615, 7, -3));
    EXPECT_TRUE(seen.empty()); // posted, not called
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].msg, 0x8615u);
    EXPECT_EQ(seen[0].w, 7u);
    EXPECT_EQ(seen[0].l, -3);

    port.reset();
    EXPECT_FALSE(IsLocalWindow(h));
    EXPECT_FALSE(PostMessage(h, 1, 0, 0));
    EXPECT_EQ(SendMessage(h, 1, 0, 0), 0);
}

TEST(Message, SendOnTheOwnThreadIsADirectCallAndCrossThreadWaits) {
    CMsgPort local([](uint32_t m, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(m + w); });
    EXPECT_EQ(SendMessage(local.Handle(), 40, 2, 0), 42);

    QThread thread;
    thread.start();
    auto* remote = new CMsgPort([](uint32_t, WPARAM, LPARAM) -> LRESULT {
        return reinterpret_cast<LRESULT>(QThread::currentThread());
    });
    remote->moveToThread(&thread);
    std::atomic<LRESULT> result{0};
    std::thread caller([&] { result = SendMessage(remote->Handle(), 1, 0, 0); });
    caller.join();
    EXPECT_EQ(result.load(), reinterpret_cast<LRESULT>(&thread));
    QMetaObject::invokeMethod(
        remote, [remote] { delete remote; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST(Message, TimersAreKeyedByIdRestartOnSetAndStopOnKill) {
    std::vector<WPARAM> fired;
    CMsgPort port([&](uint32_t m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER) fired.push_back(w);
        return 0;
    });
    ASSERT_TRUE(SetTimer(port.Handle(), 5, 10));
    ASSERT_TRUE(SetTimer(port.Handle(), 5, 10)); // again: still one timer
    ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 2; }));
    for (WPARAM id : fired)
        EXPECT_EQ(id, 5u);
    ASSERT_TRUE(KillTimer(port.Handle(), 5));
    EXPECT_FALSE(port.HasTimer(5));
    fired.clear();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(SetTimer(0, 1, 10));
}

TEST(UiWait, NeverRunsTheEventLoopButTicksTheHooks) {
    int delivered = 0;
    CMsgPort port([&](uint32_t, WPARAM, LPARAM) -> LRESULT {
        ++delivered;
        return 0;
    });
    ASSERT_TRUE(PostMessage(port.Handle(), 0x900, 0, 0));
    std::atomic<int> ticks{0};
    const int hook = UiWait::AddSliceHook([&] { ++ticks; });
    UiWait::Sleep(400); // 20 ms slices: three ticks even on a loaded machine
    UiWait::RemoveSliceHook(hook);
    EXPECT_EQ(delivered, 0); // the posted message waits, as on a blocked UI thread
    EXPECT_GE(ticks.load(), 3);
    ASSERT_TRUE(PumpUntil([&] { return delivered == 1; }));
}

TEST(UiWait, WakesOnAnotherThreadsSignalAndTimesOut) {
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        usleep(50 * 1000);
        flag = true;
        UiWait::Wake();
    });
    EXPECT_TRUE(UiWait::WaitUntil([&] { return flag.load(); }, 10000));
    setter.join();

    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(UiWait::WaitUntil([] { return false; }, 100));
    EXPECT_GE(t.elapsed(), 95);
}

} // namespace

#include "platform/Message.h"
#include "platform/UiWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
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

// Work off the UI thread: on a thread of its own, joined from the UI thread
// through the wait (its hooks tick meanwhile, the wait dialog keeps moving),
// and in place elsewhere. The work here ends only once a hook has ticked, so
// a join that waits without ticking never sees it end well.
TEST(UiWait, WorkOffTheUiThreadIsJoinedThroughTheWait) {
    std::atomic<int> ticks{0};
    const int hook = UiWait::AddSliceHook([&] { ++ticks; });
    EXPECT_TRUE(UiWait::OnUiThread());
    const auto afterATick = [&](std::atomic<bool>& ticked, std::thread::id& ranOn) {
        ranOn = std::this_thread::get_id();
        const int seen = ticks.load();
        for (int i = 0; i < 1000 && ticks.load() == seen; ++i)
            usleep(10 * 1000);
        ticked = ticks.load() != seen;
    };
    UiWait::OffThread worker;
    for (int round = 0; round < 2; ++round) { // a second start after a join is a new run
        std::atomic<bool> ticked{false};
        std::thread::id ranOn;
        worker.Start([&] { afterATick(ticked, ranOn); });
        worker.Join();
        EXPECT_TRUE(ticked.load()) << round;
        EXPECT_NE(ranOn, std::this_thread::get_id()) << round;
    }
    {
        std::atomic<bool> ticked{false};
        std::thread::id ranOn;
        UiWait::RunOffUiThread([&] { afterATick(ticked, ranOn); });
        EXPECT_TRUE(ticked.load());
        EXPECT_NE(ranOn, std::this_thread::get_id());
    }
    UiWait::RemoveSliceHook(hook);

    // Elsewhere: no UI thread to keep moving, the work runs in place.
    std::thread other([] {
        EXPECT_FALSE(UiWait::OnUiThread());
        std::thread::id ranOn;
        UiWait::RunOffUiThread([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    other.join();
}

// Counts its frees, so a test sees each payload freed exactly once.
struct Counted : CMsgPayload {
    explicit Counted(std::atomic<int>& f, int v = 0) : frees(f), value(v) {}
    ~Counted() override { ++frees; }
    std::atomic<int>& frees;
    int value;
};

TEST(Message, APayloadIsFreedOnceWhetherHandledPassedOnOrDiscarded) {
    std::atomic<int> frees{0};
    std::vector<int> seen;
    HWND self = 0;
    auto port = std::make_unique<CMsgPort>([&](uint32_t m, WPARAM, LPARAM) -> LRESULT {
        EXPECT_EQ(MsgPayload<std::string>(), nullptr);       // another type reads as none
        if (m == 4) return MsgPayload<Counted>() != nullptr; // a direct call carries none
        if (const Counted* c = MsgPayload<Counted>()) seen.push_back(c->value);
        if (m == 2) {
            EXPECT_EQ(SendMessage(self, 4, 0, 0), 0);
        }
        return 0;
    });
    self = port->Handle();
    const HWND h = port->Handle();

    // Handled: read during the handler, freed after it.
    ASSERT_TRUE(PostMessage(h, 1, 0, 0, std::make_unique<Counted>(frees, 11)));
    EXPECT_EQ(frees.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return frees.load() == 1; }));
    EXPECT_EQ(seen, std::vector<int>{11});

    // Passed on by a relay on another thread: one free, at the last handler.
    QThread thread;
    thread.start();
    auto* relay = new CMsgPort([h](uint32_t, WPARAM, LPARAM) -> LRESULT {
        PostMessage(h, 2, 0, 0, TakeMsgPayload());
        EXPECT_EQ(CurrentMsgPayload(), nullptr);
        return 0;
    });
    relay->moveToThread(&thread);
    ASSERT_TRUE(PostMessage(relay->Handle(), 2, 0, 0, std::make_unique<Counted>(frees, 22)));
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), 22);
    EXPECT_EQ(frees.load(), 2);
    QMetaObject::invokeMethod(
        relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    // Discarded: the receiver went with the messages queued, or was gone at the post.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(PostMessage(h, 3, 0, 0, std::make_unique<Counted>(frees)));
    port.reset();
    EXPECT_EQ(frees.load(), 102);
    EXPECT_FALSE(PostMessage(h, 3, 0, 0, std::make_unique<Counted>(frees)));
    EXPECT_EQ(frees.load(), 103);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Message, ASendRacingTheDestructionOfItsPortGetsTheAnswerOrZero) {
    // The port is deleted on its thread while another thread sends to it: the
    // send is either handled first or dropped with the port, never run on a freed one.
    QThread thread;
    thread.start();
    QObject anchor;
    anchor.moveToThread(&thread);
    for (int round = 0; round < 200; ++round) {
        CMsgPort* port = nullptr;
        QMetaObject::invokeMethod(
            &anchor, [&] { port = new CMsgPort([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 42; }); },
            Qt::BlockingQueuedConnection);
        const HWND h = port->Handle();
        std::atomic<LRESULT> result{-1};
        std::thread sender([&] { result = SendMessage(h, 1, 0, 0); });
        QMetaObject::invokeMethod(
            &anchor, [port] { delete port; }, Qt::QueuedConnection);
        sender.join();
        EXPECT_TRUE(result.load() == 42 || result.load() == 0) << result.load();
    }
    thread.quit();
    thread.wait();
}

TEST(Message, ASendToAThreadBlockedInTheWaitIsRefused) {
    // Without the refusal both rows would hang: the UI thread waits for the sender.
    struct Row {
        const char* name;
        bool queuedBeforeTheWait;
    } rows[] = {{"sent during the wait", false}, {"queued before the wait began", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int handled = 0;
        CMsgPort ui([&](uint32_t, WPARAM, LPARAM) -> LRESULT { return ++handled; });
        std::atomic<bool> waiting{false}, sent{false};
        std::atomic<LRESULT> result{-1};
        std::thread sender([&] {
            while (!row.queuedBeforeTheWait && !waiting.load())
                usleep(1000);
            result = SendMessage(ui.Handle(), 0x901, 0, 0);
            sent = true;
            UiWait::Wake();
        });
        if (row.queuedBeforeTheWait) usleep(100 * 1000); // the loop is not run: the send stays queued
        waiting = true;
        const bool ended = UiWait::WaitUntil([&] { return sent.load(); }, 20000);
        EXPECT_TRUE(ended);
        if (!ended) PumpUntil([&] { return sent.load(); }); // let a queued send end, or join hangs
        sender.join();
        EXPECT_EQ(result.load(), 0);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) // a refused send is not run later either
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(handled, 0);
    }
}

TEST(Message, TwoThreadsSendingToEachOtherDoNotHoldEachOther) {
    // The other thread's handler sends back while this thread waits for it: the
    // send back is refused, and this thread's send gets its answer.
    int handledHere = 0;
    CMsgPort here([&](uint32_t, WPARAM, LPARAM) -> LRESULT { return ++handledHere; });
    QThread thread;
    thread.start();
    std::atomic<LRESULT> back{-1};
    const HWND hereHandle = here.Handle();
    auto* there = new CMsgPort([&, hereHandle](uint32_t, WPARAM, LPARAM) -> LRESULT {
        back = SendMessage(hereHandle, 1, 0, 0);
        return 7;
    });
    there->moveToThread(&thread);
    EXPECT_EQ(SendMessage(there->Handle(), 1, 0, 0), 7);
    EXPECT_EQ(back.load(), 0);
    EXPECT_EQ(handledHere, 0);
    QMetaObject::invokeMethod(
        there, [there] { delete there; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

} // namespace

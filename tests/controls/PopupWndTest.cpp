/*
 * Drives a popup that slides up from the bottom of the work area, stays, and sinks again, mostly
 * by calling OnTimer by hand so that single 5 pixel steps can be checked without waiting. Create
 * starts the slide timer, the end of the rise swaps it for the stay timer, and the stay tick or
 * CloseNow starts the sinking, after which the popup deletes itself. The tests share the
 * process-wide count of open popups, so a test must bring it back to zero.
 */
#include "framework/controls/PopupWnd.h"

#include "platform/Message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

namespace {

constexpr COLORREF kTeal = 0x808000;

class RecordingPopup : public CPopupWnd {
  public:
    std::vector<std::string>* log = nullptr;

  protected:
    void OnRiseHalf() override { Note("riseHalf"); }
    void OnRiseDone() override { Note("riseDone"); }
    void OnSinkTwoThirds() override { Note("sinkTwoThirds"); }
    void OnSinkHalf() override { Note("sinkHalf"); }

  private:
    void Note(const char* what) {
        // The height comes from the popup's own coordinates, not from what is shown: the end of
        // the rise notes 120, though only 115 rows are visible.
        if (log) log->push_back(what + std::string("@") + std::to_string(Bottom() - Top()));
    }
};

void FlushDeletes() {
    // deleteLater takes effect only when a DeferredDelete event is handled, and no event loop runs
    // in the tests driven by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns a RecordingPopup through its base, which makes the static_cast in the hook test valid.
CPopupWnd* MakePopup(int height = 120) {
    auto* p = new RecordingPopup;
    p->SetStartColor(kTeal);
    p->SetSize(240, height);
    return p;
}

TEST(PopupWnd, RisesStaysAndPaintsVisibleHeight) {
    CPopupWnd* p = MakePopup();
    const int b = p->WorkAreaBottom();
    EXPECT_EQ(p->Left(), p->WorkAreaRight() - 250);
    ASSERT_TRUE(p->Create(7, nullptr));
    EXPECT_EQ(CPopupWnd::OpenPopups(), 1);
    EXPECT_EQ(p->VisibleHeight(), 0);
    EXPECT_TRUE(p->Port()->HasTimer(CPopupWnd::TIMER_SLIDE));
    for (int i = 1; i <= 23; ++i) {
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
        ASSERT_EQ(p->Top(), b - 5 * i);
        ASSERT_EQ(p->geometry(), QRect(p->Left(), b - 5 * i, 240, 5 * i));
    }
    p->OnTimer(CPopupWnd::TIMER_SLIDE); // reaches b - 120: not applied
    EXPECT_EQ(p->VisibleHeight(), 115);
    EXPECT_EQ(p->geometry().height(), 115);
    EXPECT_FALSE(p->Port()->HasTimer(CPopupWnd::TIMER_SLIDE));
    EXPECT_TRUE(p->Port()->HasTimer(CPopupWnd::TIMER_STAY));
    EXPECT_TRUE(p->IsRising());

    const QImage img = p->Render();
    ASSERT_EQ(img.size(), QSize(240, 115));
    // Upper half plain start colour, lower half blending to white.
    EXPECT_EQ(img.pixel(5, 0), ColorFromRef(kTeal).rgb());
    EXPECT_EQ(img.pixel(5, 56), ColorFromRef(kTeal).rgb());
    EXPECT_EQ(img.pixel(5, 114), ColorFromRef(0xFCFCFA).rgb());

    p->OnTimer(CPopupWnd::TIMER_STAY);
    EXPECT_FALSE(p->IsRising());
    EXPECT_FALSE(p->Port()->HasTimer(CPopupWnd::TIMER_STAY));
    p->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_EQ(p->VisibleHeight(), 115); // from the unshown top b - 120
    QPointer<CPopupWnd> alive(p);
    // 115 / 5 = 23 more ticks bring the height to 0; p can still be read afterwards because its
    // deletion waits for FlushDeletes.
    for (int i = 0; i < 23; ++i)
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_TRUE(p->IsDestroyed());
    EXPECT_FALSE(p->isVisible());
    FlushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(CPopupWnd::OpenPopups(), 0);
}

TEST(PopupWnd, StaysAtLastStepBelowHeight) {
    // A step that would reach the full height is dropped: 105 stops after 20 steps at 100, 108
    // after 21 at 105, and 5 never shows a row.
    for (auto [height, stays] : {std::pair{105, 100}, std::pair{108, 105}, std::pair{5, 0}}) {
        CPopupWnd* p = MakePopup(height);
        p->Create(1, nullptr);
        for (int i = 0; i < 40 && p->Port()->HasTimer(CPopupWnd::TIMER_SLIDE); ++i)
            p->OnTimer(CPopupWnd::TIMER_SLIDE);
        EXPECT_EQ(p->VisibleHeight(), stays) << height;
        delete p;
    }
    EXPECT_EQ(CPopupWnd::OpenPopups(), 0);
}

TEST(PopupWnd, SecondPopupOpensFurtherLeft) {
    CPopupWnd* first = MakePopup();
    first->Create(1, nullptr);
    CPopupWnd* second = MakePopup();
    EXPECT_EQ(second->Left(), first->Left() - 10);
    second->SetLeft(33);
    // Lifts the base line by 40, so the first step puts the top 40 + 5 = 45 above the work area's
    // bottom.
    second->RaiseBottom(40);
    second->Create(1, nullptr);
    EXPECT_EQ(CPopupWnd::OpenPopups(), 2);
    second->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_EQ(second->geometry(), QRect(33, first->WorkAreaBottom() - 45, 240, 5));
    delete first;
    delete second;
    EXPECT_EQ(CPopupWnd::OpenPopups(), 0);
}

TEST(PopupWnd, CloseNowWhileRisingSinksAtOnce) {
    CPopupWnd* p = MakePopup();
    p->Create(1, nullptr);
    for (int i = 0; i < 4; ++i)
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    ASSERT_EQ(p->VisibleHeight(), 20);
    // The slide timer still runs here and the shown top is the true one, so the very next tick
    // takes off 5: 20 becomes 15.
    p->CloseNow();
    EXPECT_TRUE(p->Port()->HasTimer(CPopupWnd::TIMER_SLIDE));
    p->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_EQ(p->VisibleHeight(), 15);
    for (int i = 0; i < 3; ++i)
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_TRUE(p->IsDestroyed());
    p->OnTimer(CPopupWnd::TIMER_SLIDE); // a late tick is ignored
    FlushDeletes();
    EXPECT_EQ(CPopupWnd::OpenPopups(), 0);
}

TEST(PopupWnd, HooksFireOncePerProcess) {
    // The fired flags outlive a popup, and earlier tests in the process may have set them.
    CPopupWnd::ResetHooksForTest();
    std::vector<std::string> log;
    auto* p = static_cast<RecordingPopup*>(MakePopup());
    p->log = &log;
    p->Create(1, nullptr);
    while (p->Port()->HasTimer(CPopupWnd::TIMER_SLIDE))
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    p->CloseNow();
    while (!p->IsDestroyed())
        p->OnTimer(CPopupWnd::TIMER_SLIDE);
    EXPECT_EQ(log,
              (std::vector<std::string>{"riseHalf@60", "riseDone@120", "sinkTwoThirds@80", "sinkHalf@60"}));
    FlushDeletes();

    log.clear();
    auto* q = static_cast<RecordingPopup*>(MakePopup());
    q->log = &log;
    q->Create(1, nullptr);
    while (q->Port()->HasTimer(CPopupWnd::TIMER_SLIDE))
        q->OnTimer(CPopupWnd::TIMER_SLIDE);
    // riseHalf was used up by the first popup, while riseDone comes again for the second.
    EXPECT_EQ(log, (std::vector<std::string>{"riseDone@120"}));
    delete q;
}

TEST(PopupWnd, RealTimersDriveTheSlide) {
    CPopupWnd* p = MakePopup(10);
    p->SetStaySeconds(0);
    QPointer<CPopupWnd> alive(p);
    QEventLoop loop;
    // Connected before Create, so the deletion cannot pass unnoticed; here the running loop
    // handles the deferred delete itself.
    QObject::connect(p, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // only a bound for a broken slide
    p->Create(1, nullptr);
    loop.exec();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(CPopupWnd::OpenPopups(), 0);
}

} // namespace

// The table paints only what changed: through a whole round of pushes (the
// deal, the bottom, six tricks, the last trick shown and gone, a shown hand), what the
// window shows after each push is exactly what a full paint of the table
// draws, and a round needs no full paint at all.
#include "GameFixture.h"

#include "game/paint/PaintClip.h"
#include "protocol/GameCodes.h"

#include <QApplication>

#include <string>
#include <vector>

namespace {

class TableRepaintTest : public GameClientTest {
  public:
    void SetUp() override {
        GameClientTest::SetUp();
        frame->show();
        view->OnEnterGame();
        QApplication::processEvents();
    }
    // The push, then the paints it asked for, as the event loop does after it.
    void PushAndPaint(int32_t code, const Bytes& body) {
        Push(code, body);
        QApplication::processEvents();
    }
    // What the window shows is what a full paint draws now.
    ::testing::AssertionResult ShowsTheState(const std::string& when) {
        const QImage shown = view->Surface().copy();
        const QImage full = view->PaintSurface().copy();
        ++checks;
        if (shown.size() != full.size()) return ::testing::AssertionFailure() << when << ": sizes differ";
        QRect wrong;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != full.pixel(x, y)) wrong |= QRect(x, y, 1, 1);
        if (wrong.isNull()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << when << ": stale pixels in " << wrong.x() << "," << wrong.y() << " "
                                             << wrong.width() << "x" << wrong.height();
    }
    // The full paints the checks made themselves.
    long checks = 0;
};

TEST_F(TableRepaintTest, AfterEveryPushOfARoundTheWindowShowsWhatAFullPaintDraws) {
    const int me = app->Context().OwnChair();
    const int banker = (me + 1) % 4;
    const long fullBefore = view->PaintCounts().full;
    PushAndPaint(EV_GAME_START, BytesOf(MakeStart(banker, 30, 0)));
    ASSERT_TRUE(ShowsTheState("dealt"));
    PushAndPaint(EV_BIDDING_DONE, BiddingDone(banker, 85, 38));
    ASSERT_TRUE(ShowsTheState("bidding done"));
    PushAndPaint(EV_BOTTOM_CARDS, BottomCards(banker, 1, 0, -1));
    ASSERT_TRUE(ShowsTheState("trump called"));
    Bytes buried(44, 0);
    for (int i = 0; i < 10; ++i)
        PutI32(buried, 4 + 4 * static_cast<size_t>(i), 38 + i);
    PushAndPaint(EV_BOTTOM_BURIED, buried);
    ASSERT_TRUE(ShowsTheState("buried"));
    // I lead every trick and take it, so my turn never waits for a choice.
    for (int trick = 0; trick < 6; ++trick) {
        for (int k = 0; k < 4; ++k) {
            const int chair = (me + k) % 4;
            const int card = chair == me ? trick : 60 + trick * 4 + k;
            PushAndPaint(EV_CARDS_PLAYED,
                         PlayPush(chair, k == 3 ? me : (chair + 1) % 4, k + 1, {card}, 37 - trick, k == 3));
            ASSERT_TRUE(ShowsTheState("trick " + std::to_string(trick) + " play " + std::to_string(k)));
        }
    }
    // The views that last a moment, and their end.
    view->OnShowLastTrick();
    QApplication::processEvents();
    EXPECT_TRUE(ShowsTheState("last trick shown"));
    view->WindowProc(WM_TIMER, TIMER_LAST_TRICK_VIEW, 0);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsTheState("last trick gone"));
    // Shown over a new trick and gone with no look between: nothing of it
    // stays either.
    PushAndPaint(EV_CARDS_PLAYED, PlayPush(me, (me + 1) % 4, 1, {6}, 31, false));
    view->OnShowLastTrick();
    QApplication::processEvents();
    view->WindowProc(WM_TIMER, TIMER_LAST_TRICK_VIEW, 0);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsTheState("last trick shown and gone unseen"));
    // Every seat as banker in turn: the banker's line in the status box
    // follows his points.
    for (int b = 0; b < 4; ++b) {
        PushAndPaint(EV_BIDDING_DONE, BiddingDone(b, 85, 38));
        const int32_t points[4] = {5 + b, 15 + b, 25 + b, 35 + b};
        view->OnScoreUpdate(b, points, 0);
        QApplication::processEvents();
        EXPECT_TRUE(ShowsTheState("banker " + std::to_string(b) + " scored"));
    }
    // A shown hand over a seat's played area.
    int shown[48];
    for (int i = 0; i < 48; ++i)
        shown[i] = i < 3 ? 100 + i : -1;
    view->OnShowCards((me + 2) % 4, shown);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsTheState("cards shown"));
    EXPECT_EQ(view->PaintCounts().full - fullBefore, checks);
    EXPECT_GT(view->PaintCounts().partial, 0);
}

// My overlapping cards are drawn in strips, each only where the next leaves
// it showing: raising and lowering cards (one, neighbours, the ends, cards
// apart) repaints their places from the state exactly as a full paint draws them.
TEST_F(TableRepaintTest, RaisedAndLoweredCardsOfMyHandShowWhatAFullPaintDraws) {
    const int me = app->Context().OwnChair();
    const int banker = (me + 1) % 4;
    PushAndPaint(EV_GAME_START, BytesOf(MakeStart(banker, 30, 0)));
    PushAndPaint(EV_BIDDING_DONE, BiddingDone(banker, 85, 38));
    PushAndPaint(EV_BOTTOM_CARDS, BottomCards(banker, 1, 0, -1));
    ASSERT_TRUE(ShowsTheState("dealt"));
    const int first = view->Cards().FirstCardSlot(3);
    ASSERT_GE(first, 0);
    int last = first;
    while (last + 1 < 48 && view->Cards().HandSlot(3, last + 1).present)
        ++last;
    ASSERT_GT(last - first, 8);
    const std::vector<std::vector<int>> steps = {
        {first}, {first + 1}, {first + 4, first + 5}, {last}, {first + 7}, {first, first + 1}, {first + 4, last}};
    for (const std::vector<int>& step : steps) {
        std::string what = "toggled";
        for (int slot : step) {
            view->ToggleCard(slot);
            what.append(1, ' ').append(std::to_string(slot - first));
        }
        QApplication::processEvents();
        ASSERT_TRUE(ShowsTheState(what));
    }
}

// The waiting animation's frames repaint its own place only; every frame,
// a chair made ready between two of them, and the cloth once it stops, is
// what a full paint draws.
TEST_F(TableRepaintTest, TheWaitingAnimationsFramesShowWhatAFullPaintDraws) {
    const int next = (app->Context().OwnChair() + 1) % 4;
    // A name to show the chair's readiness in.
    view->Panel().SetName(app->Context().ChairToSeat(next), "north");
    view->update();
    view->SetWaitAnimation(true);
    // The frames are stepped by hand: a real tick inside processEvents()
    // would leave a repaint pending and the comparison would see old pixels.
    view->KillTimer(TIMER_WAIT_ANIMATION);
    QApplication::processEvents();
    ASSERT_TRUE(ShowsTheState("animation on"));
    for (int frame = 1; frame <= 5; ++frame) {
        view->WindowProc(WM_TIMER, TIMER_WAIT_ANIMATION, 0);
        QApplication::processEvents();
        ASSERT_TRUE(ShowsTheState("frame " + std::to_string(frame)));
        if (frame != 2) continue;
        Bytes ready(32, 0);
        PutI32(ready, 12, next);
        PushAndPaint(EV_PLAYER_READY, ready);
        ASSERT_TRUE(ShowsTheState("a chair ready"));
    }
    view->SetWaitAnimation(false);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsTheState("animation off"));
}

TEST(PaintClipTest, BlitsAndPaintersKeepToTheInnermostClip) {
    QImage dc(40, 40, QImage::Format_RGB32);
    dc.fill(Qt::black);
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage mask(20, 20, QImage::Format_RGB32);
    mask.fill(Qt::black); // 0: opaque
    {
        const CPaintClip outer(QRect(0, 0, 15, 40));
        const CPaintClip inner(QRect(10, 10, 20, 20));
        EXPECT_EQ(*CPaintClip::Current(), QRect(10, 10, 5, 20));
        EXPECT_FALSE(CPaintClip::Touches(QRect(20, 0, 5, 5)));
        ClippedMaskedBitmap(dc, 5, 5, 20, 20, red, mask, 0, 0);
        QPainter p(&dc);
        ClipPainter(p);
        p.fillRect(QRect(0, 0, 40, 40), Qt::blue);
    }
    EXPECT_EQ(CPaintClip::Current(), nullptr);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = QRect(10, 10, 5, 20).contains(x, y);
            ASSERT_EQ(dc.pixel(x, y), inside ? QColor(Qt::blue).rgb() : QColor(Qt::black).rgb()) << x << "," << y;
        }
    // Without a clip the blit draws as far as it reaches.
    ClippedMaskedBitmap(dc, 5, 5, 20, 20, red, mask, 0, 0);
    EXPECT_EQ(dc.pixel(5, 5), QColor(Qt::red).rgb());
}

} // namespace

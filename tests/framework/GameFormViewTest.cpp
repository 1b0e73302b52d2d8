// The pane bases: the recorded size, the one-pixel overlap, the game timer,
// the kick-off timer on the main window, the table requests by room kind, and
// the background and cursor of the table.
#include "PaneFixture.h"
#include "tests/common/Bodies.h"

#include "framework/GameChatView.h"
#include "framework/GameTableView.h"
#include "framework/controls/ChatEdit.h"

namespace {

// Makes OnSize callable from a test and counts the calls of ShowStartButton, while the base method
// still does its work.
class ProbeTable : public CGameTableView {
  public:
    using CGameTableView::OnSize;
    int starts = 0;
    void ShowStartButton() override {
        ++starts;
        CGameTableView::ShowStartButton();
    }
};

class GameFormViewTest : public PaneTest {
  protected:
    ProbeTable table;
};

TEST_F(GameFormViewTest, SizeIsRecordedOnlyWhenItChangesAndPanesOverlapByAPixel) {
    EXPECT_TRUE(table.OnSize(200, 100));
    EXPECT_FALSE(table.OnSize(200, 100));
    // A side of zero, as a minimised window reports, is ignored; the checks below still find 200
    // by 100.
    EXPECT_FALSE(table.OnSize(0, 80));
    EXPECT_FALSE(table.OnSize(300, 0));
    EXPECT_EQ(table.GetBackWidth(), 200);
    EXPECT_EQ(table.GetBackHeight(), 100);
    table.show(); // a hidden widget gets its resize at its show
    table.PlaceView(QRect(10, 10, 100, 50));
    // PlaceView grows the rectangle by one pixel on each side: 10 - 1 = 9 for the corner and 100 +
    // 2 = 102 for the width. Neighbouring panes then cover each other's edge.
    EXPECT_EQ(table.geometry(), QRect(9, 9, 102, 52));
    EXPECT_EQ(table.GetBackWidth(), 102) << "Qt's resize reaches OnSize";
}

TEST_F(GameFormViewTest, GameTimerStartedTwiceRunsOnce) {
    table.StartGameTimer();
    table.StartGameTimer();
    EXPECT_EQ(table.GetGameTimerId(), TIMER_GAME);
    EXPECT_TRUE(table.HasTimer(TIMER_GAME));
    // One stop is enough after two starts, and an id of 0 means that no timer runs.
    table.StopGameTimer();
    EXPECT_FALSE(table.HasTimer(TIMER_GAME));
    EXPECT_EQ(table.GetGameTimerId(), 0u);
}

TEST_F(GameFormViewTest, KickOffTimerNeedsOptionsSixAndSevenAndALimit) {
    // The application keeps only a pointer to this local frame, so the test clears it before the
    // frame goes out of scope.
    CGameFrameWnd frame;
    app.SetMainFrame(&frame);
    app.SetRoomBits(0, (1 << 6) | (1 << 7));
    EXPECT_EQ(table.StartStartLimitTimer(), 0u) << "no limit before InitStartLimit";
    table.InitStartLimit();
    EXPECT_EQ(table.GetStartLimit(), kStartLimitSeconds);
    EXPECT_EQ(table.StartStartLimitTimer(), TIMER_START_LIMIT_ID);
    EXPECT_TRUE(frame.HasTimer(TIMER_START_LIMIT_ID)) << "the timer lives on the main window";
    table.StopStartLimitTimer();
    EXPECT_FALSE(frame.HasTimer(TIMER_START_LIMIT_ID));

    app.SetRoomBits(0, 1 << 6);
    // A limit is set this time, so the missing bit 7 alone keeps the timer from starting.
    table.SetStartLimit(30);
    EXPECT_EQ(table.StartStartLimitTimer(), 0u);
    app.SetMainFrame(nullptr);
}

TEST_F(GameFormViewTest, ChangeTableAsksOnlyInKickOffRoomsWithoutSeatChoice) {
    Enter({{kMe, 0, "我"}});
    Connect();
    script.replies[201300] = PeerReply{REPLY_OK, {}};
    answers.SetScript(script);
    // Bit 1 is the seat choice; with it set, bits 6 and 7 are not enough for a request.
    app.SetRoomBits(0, (1 << 6) | (1 << 7) | (1 << 1));
    table.ChangeTable();
    EXPECT_EQ(table.starts, 0);
    app.SetRoomBits(0, (1 << 6) | (1 << 7));
    table.ChangeTable();
    ASSERT_TRUE(answers.WaitFor(201300, std::chrono::seconds(5)));
    // The count is taken only after the second call's packet has arrived. Checked right after the
    // first call, it would prove little, as a packet could still be on its way.
    EXPECT_EQ(answers.Count(201300), 1) << "the room with option 1 sent nothing";
    EXPECT_EQ(table.starts, 1);
}

TEST_F(GameFormViewTest, BackgroundTilesItsBitmapOrFillsItsColourAndAnyCursorKindIsHandled) {
    QImage dc(8, 4, QImage::Format_RGB32);
    // The colour has red in its lowest byte, so 0x0000FF fills with red.
    table.SetBackColor(0x0000FF);
    table.FillBackground(dc, dc.rect());
    EXPECT_EQ(dc.pixel(7, 3), qRgb(255, 0, 0));
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(Qt::green);
    tile.setPixel(0, 0, qRgb(0, 0, 255));
    table.SetBackBitmap(tile);
    table.FillBackground(dc, dc.rect());
    // The 2 by 2 tile repeats from the corner: (4, 2) falls on its pixel (0, 0), the blue one, and
    // (5, 2) on (1, 0), a green one. The bitmap takes precedence over the colour set earlier.
    EXPECT_EQ(dc.pixel(4, 2), qRgb(0, 0, 255));
    EXPECT_EQ(dc.pixel(5, 2), qRgb(0, 255, 0));

    table.SetCursorKind(CGameTableView::CURSOR_HAND);
    EXPECT_TRUE(table.ApplyCursor());
    EXPECT_EQ(table.cursor().shape(), Qt::PointingHandCursor);
    table.SetCursorKind(3);
    // The kind still counts as handled, and the hand from the kind before it stays.
    EXPECT_TRUE(table.ApplyCursor());
    EXPECT_EQ(table.cursor().shape(), Qt::PointingHandCursor) << "kind 3 sets no cursor";
}

TEST_F(GameFormViewTest, AllowanceAnswersReachTheApplicationWithTheirResultTextAndAmount) {
    // The failure text is written to the window that the main frame names as its chat view, so
    // this frame hands out the handle of a real pane.
    struct ChatFrame : CGameFrameWnd {
        HWND chat = 0;
        HWND GetChatView() override { return chat; }
    } frame;
    CGameChatView chat;
    frame.chat = chat.Handle();
    app.SetMainFrame(&frame);
    Enter({{kMe, 0, "我"}});
    Connect();
    PeerBytes amount;
    testbody::AppendI32(amount, 88);
    script.replies[214000] = PeerReply{REPLY_OK, amount};
    // Any code but REPLY_OK takes the failure path; this answer has no body to read an amount
    // from.
    script.replies[214010] = PeerReply{10100, {}};
    answers.SetScript(script);

    table.RequestAllowance(5, 1);
    const auto boxes = world.boxes.Get();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "已赠送银子88两到游戏中!");
    table.RequestAllowanceConfig(3);
    EXPECT_NE(chat.Output()->toPlainText().indexOf("失败"), -1) << chat.Output()->toPlainText().toStdString();
    // The argument of the request travels at offset 20 of the packet.
    EXPECT_EQ(I32At(answers.Last(214010)->data, 20), 3);
    app.SetMainFrame(nullptr);
}

} // namespace

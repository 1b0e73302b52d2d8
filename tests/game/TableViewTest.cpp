// The table view's own operations as a click reaches them: a card clicked in
// the painted hand is raised, a right click beside the hand lowers it again,
// the bury button counts the raised cards, and the painted table shows the
// hand it holds.
#include "GameFixture.h"

#include <QMouseEvent>

namespace {

QPoint CenterOfCard(CTableView& view, int slot) {
    // The left strip of a card that the next one does not cover.
    const QRect r = view.HandCardRect(slot);
    return QPoint(r.x() + 4, r.y() + 40);
}

TEST_F(GameClientTest, AClickOnAPaintedCardRaisesItAndARightClickBesideTheHandLowersIt) {
    frame->show();
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30, 39)));
    // A card in the middle of the hand, inside however narrow a view.
    const int first = view->Cards().FirstCardSlot(3), last = view->Cards().LastCardSlot(3);
    ASSERT_GE(first, 0);
    const int slot = (first + last) / 2;
    const QImage& painted = view->PaintSurface();
    const QPoint at = CenterOfCard(*view, slot);
    ASSERT_TRUE(painted.rect().contains(at));
    // The card's face is drawn there.
    const QImage* face = view->Pictures().FacePicture(view->Cards().HandSlot(3, slot).card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(painted.pixel(at), face->pixel(at - view->HandCardRect(slot).topLeft()));

    view->OnLButtonDown(at);
    EXPECT_TRUE(view->Cards().IsRaised(3, slot));
    EXPECT_EQ(view->Cards().CountRaised(3), 1);
    view->OnRButtonDown(QPoint(2, 2));
    EXPECT_EQ(view->Cards().CountRaised(3), 0);
    // Not my turn (the clock stands elsewhere): the play button stays off.
    view->OnLButtonDown(CenterOfCard(*view, slot));
    EXPECT_FALSE(view->CanPlay());
}

TEST_F(GameClientTest, TheBuryButtonWorksOnlyWithTheBottomsNumberOfCardsRaised) {
    // My chair (2) is the banker and holds the bottom.
    Push(EV_GAME_START, BytesOf(MakeStart(2, 30, 39)));
    Push(EV_BIDDING_DONE, BiddingDone(2, 80, 0));
    Push(EV_BOTTOM_CARDS, BottomCards(2, CTableObject::GetCardId(0, 1), 0, 0));
    ASSERT_EQ(view->Cards().CountHand(3), 48);
    ASSERT_TRUE(view->IsControlShown(ID_BURY));
    int raised = 0;
    for (int slot = 0; slot < 48 && raised < 9; ++slot)
        if (view->Cards().HandSlot(3, slot).present) {
            view->ToggleCard(slot);
            ++raised;
        }
    EXPECT_FALSE(view->IsControlEnabled(ID_BURY));
    view->OnCommand(ID_BURY); // nine of ten: nothing is sent, nothing changes
    EXPECT_EQ(view->Cards().CountHand(3), 48);
    for (int slot = 47; slot >= 0; --slot)
        if (view->Cards().HandSlot(3, slot).present && !view->Cards().IsRaised(3, slot)) {
            view->ToggleCard(slot);
            break;
        }
    EXPECT_TRUE(view->IsControlEnabled(ID_BURY));
}

} // namespace

namespace {

// The play-for timer of a stalled seat is the view's own: the play it waited
// for ends it, and so does the table's reset.
TEST_F(GameClientTest, ThePlayForTimerEndsWithThePlayItWaitedForOrTheReset) {
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30, 39)));
    State().Info().status = STATUS_PLAYING | STATUS_TRICKS;
    view->OnTurnTimeout(); // the clock stands at another seat
    ASSERT_TRUE(view->HasTimer(TIMER_PLAY_FOR));
    Push(EV_CARDS_PLAYED, PlayPush(0, 1, 1, {1}, 37));
    EXPECT_FALSE(view->HasTimer(TIMER_PLAY_FOR));
    view->OnTurnTimeout();
    ASSERT_TRUE(view->HasTimer(TIMER_PLAY_FOR));
    view->ResetTable();
    EXPECT_FALSE(view->HasTimer(TIMER_PLAY_FOR));
}

} // namespace

namespace {

void MoveMouse(CTableView& view, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

} // namespace

TEST_F(GameClientTest, TheCursorIsAHandOverMyCardsAndAnArrowElsewhere) {
    frame->show();
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30, 39)));
    const int first = view->Cards().FirstCardSlot(3), last = view->Cards().LastCardSlot(3);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(view->hasMouseTracking());
    for (int slot : {first, (first + last) / 2, last}) {
        MoveMouse(*view, CenterOfCard(*view, slot));
        EXPECT_EQ(view->GetCursorKind(), CGameTableView::CURSOR_HAND) << slot;
        EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor) << slot;
        MoveMouse(*view, QPoint(view->width() / 2, 10)); // the top of the table
        EXPECT_EQ(view->GetCursorKind(), CGameTableView::CURSOR_ARROW) << slot;
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << slot;
    }
    // Beside the hand's last card, still inside the hand's rectangle.
    const QRect lastCard = view->HandCardRect(last);
    MoveMouse(*view, QPoint(lastCard.right() + 3, lastCard.center().y()));
    EXPECT_EQ(view->GetCursorKind(), CGameTableView::CURSOR_ARROW);
}

TEST_F(GameClientTest, TheStartAndTableButtonsStandOnTheStretchedBackground) {
    frame->show();
    view->ShowStartButton();
    const int w = view->width(), h = view->height();
    ASSERT_GT(w, 0);
    EXPECT_EQ(view->Control(ID_START)->geometry(), QRect(w / 2 - 39, h - 184, 78, 30));
    for (int id : {ID_CHANGE_TABLE, ID_SEAT_REQUEST})
        EXPECT_EQ(view->Control(id)->geometry(), QRect(w - 95, h - 45, 78, 30)) << id;
}

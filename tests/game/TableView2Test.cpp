// The score board in the game's frame: where point cards go and when they
// are refused, what it paints over the table's background, the score list's
// rows and columns as rounds end, players leave and snapshots arrive, the
// bounds on what the server's image says, and the frame's right column.
#include "GameFixture.h"

#include "framework/GameChatView.h"
#include "framework/GameMessages.h"
#include "framework/GamePlayerView.h"
#include "game/panes/OperateView2.h"
#include "game/panes/TableView2.h"
#include "rules/CardRule.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSpades = 3, kHearts = 2, kDiamonds = 0;
constexpr int kFive = 4, kTen = 9, kKing = 12; // ranks: 1 is the '2'
const char* const kNames[4] = {"东风", "南风", "西风", "欧阳春花秋月"};

int Card(int suit, int rank, int copy = 0) {
    return CTableObject::GetCardId(suit, rank) + 13 * copy;
}

// The nine point cards of one suit in three decks.
std::vector<int> SuitPoints(int suit) {
    std::vector<int> ids;
    for (int copy = 0; copy < 3; ++copy)
        for (int rank : {kFive, kTen, kKing})
            ids.push_back(Card(suit, rank, copy));
    return ids;
}

class BoardTest : public GameClientTest {
  public:
    void SetUp() override {
        GameClientTest::SetUp();
        board = frame->GetScoreBoard();
        ASSERT_NE(board, nullptr);
        for (int chair = 0; chair < 4; ++chair) {
            TablePlayer* p = app->GetSeatMutable(chair);
            ASSERT_NE(p, nullptr);
            p->userId = 1001 + chair;
            p->chair = chair;
            p->userName = kNames[chair];
        }
    }
    int Present() const {
        int n = 0;
        for (int k = 0; k < CTableView2::kSlots; ++k)
            n += board->PointSlot(k).present ? 1 : 0;
        return n;
    }
    // The table's background at the board's size: what the board paints under everything.
    QImage Background() {
        QImage img(board->size(), QImage::Format_RGB32);
        view->DrawBackground(img, img.rect());
        return img;
    }
    int Rows() const { return board->ScoreList()->rowCount(); }
    int Columns() const { return board->ScoreList()->columnCount(); }
    std::string Text(int row, int column) const { return board->ListText(row, column); }
    void Result(int round, std::vector<int> changes) {
        State().Info().roundNumber = round;
        State().SetRoundRunning(true);
        GAME_RESULT r{};
        r.endKind = 1;
        r.nextBanker = 0;
        for (int c = 0; c < 4; ++c)
            r.scoreChange[c] = changes[static_cast<size_t>(c)];
        Push(EV_GAME_RESULT, BytesOf(r));
    }

    CTableView2* board = nullptr;
};

TEST_F(BoardTest, SlotsAreLaidOutFromTheWidthAndHeight) {
    struct Case {
        int cx, cy, x0, step, rowStep;
    };
    // 204: a = 131, step 16, x0 = 2. 485: a = 412, step 51, x0 = (4 + 2) / 2.
    // 131 high: the rows close up to 26 px so that the last row's 25 px index
    // ends above the button; 200 high leaves them (200 - 2) / 4 - 4 apart.
    for (const Case& c : {Case{204, 131, 2, 16, 26}, Case{485, 131, 3, 51, 26}, Case{300, 200, 2, 28, 45}}) {
        SCOPED_TRACE(c.cx);
        board->LayoutPointSlots(c.cx, c.cy);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 9; ++k) {
                const CardSlot& s = board->PointSlot(r * 9 + k);
                EXPECT_EQ(s.x, c.x0 + k * c.step);
                EXPECT_EQ(s.y, 2 + r * c.rowStep);
            }
        // every row's index shows whole, and the last one is clear of the button
        EXPECT_GE(c.rowStep, 25);
        EXPECT_LE(board->PointSlot(27).y + 25, c.cy - 24);
    }
    // In the frame the slots follow the pane's size, and the button keeps to the bottom left.
    frame->show();
    QApplication::processEvents();
    const int a = board->width() - 73;
    EXPECT_EQ(board->PointSlot(10).x, (a % 8 + 2) / 2 + a / 8);
    const int cy = board->height();
    EXPECT_EQ(board->PointSlot(10).y, 2 + std::min((cy - 2) / 4 - 4, (cy - 24 - 2 - 25) / 3));
    EXPECT_EQ(board->ScoresButton()->geometry(), QRect(0, board->height() - 24, 77, 24));
}

TEST_F(BoardTest, EachSuitFillsItsOwnRowSortedAndAFullRowRefusesATenthCard) {
    const std::vector<int> spades = SuitPoints(kSpades);
    for (int id : spades) {
        QPoint pos;
        const int slot = board->FindFreeSlot(id, &pos);
        ASSERT_GE(slot, 0);
        EXPECT_LT(slot, 9); // spades: row 0
        EXPECT_EQ(pos, QPoint(board->PointSlot(slot).x, board->PointSlot(slot).y));
        board->AddFlownCard(id);
    }
    EXPECT_EQ(Present(), 9);
    // The row reads in display order, higher first.
    const int key = view->Cards().GetSortKeyCard();
    for (int k = 0; k + 1 < 9; ++k)
        EXPECT_LE(CompareCardOrder(board->PointSlot(k).card, board->PointSlot(k + 1).card, key), 0);
    // A tenth spade (a fourth copy cannot exist, but the row is full for any
    // spade): no slot, and nothing changes.
    QPoint untouched(-7, -7);
    EXPECT_EQ(board->FindFreeSlot(Card(kSpades, kFive), &untouched), -1);
    EXPECT_EQ(untouched, QPoint(-7, -7));
    board->AddFlownCard(Card(kSpades, kFive));
    EXPECT_EQ(Present(), 9);
    // The other rows are still free; jokers and non-cards have no row.
    EXPECT_EQ(board->FindFreeSlot(Card(kHearts, kTen), nullptr), 9);
    EXPECT_EQ(board->FindFreeSlot(Card(kDiamonds, kKing), nullptr), 27);
    for (int id : {156, 161, -1, 162, 4000})
        EXPECT_EQ(board->FindFreeSlot(id, nullptr), -1) << id;
    EXPECT_GE(board->FindPointCard(spades[4]), 0);
    EXPECT_EQ(board->FindPointCard(Card(kHearts, kTen)), -1);
    board->ClearPointCards();
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(board->FindPointCard(spades[4]), -1);
}

TEST_F(BoardTest, AddedCardsHoldToTheBoardsPlacesWhateverTheCount) {
    // Exactly 36 ids on the heap: a read past them is caught.
    std::unique_ptr<int[]> ids(new int[36]);
    for (int i = 0; i < 36; ++i)
        ids[static_cast<size_t>(i)] = SuitPoints(i / 9)[static_cast<size_t>(i % 9)];
    ids[3] = 4000; // not a card
    ids[4] = 157;  // a joker: no row
    for (int n : {-5, 0})
        board->AddPointCards(n, ids.get());
    EXPECT_EQ(Present(), 0);
    board->AddPointCards(1 << 30, ids.get());
    EXPECT_EQ(Present(), 34);
    board->AddPointCards(3, nullptr);
    EXPECT_EQ(Present(), 34);
}

TEST_F(BoardTest, CardsAndTheirTotalArePaintedOverTheTablesBackgroundAndNothingWhileTheListShows) {
    frame->show();
    // Nothing captured: a total of 0 draws nothing, the board is the table's background.
    EXPECT_EQ(board->SumPoints(), 0);
    EXPECT_EQ(board->PaintSurface(), Background());

    const int cards[] = {Card(kSpades, kFive), Card(kSpades, kTen), Card(kHearts, kKing)};
    board->AddPointCards(3, cards);
    EXPECT_EQ(board->SumPoints(), 25);
    const QImage painted = board->PaintSurface();
    const QImage back = Background();
    // A face where its slot is: the middle of the card's left strip, which the next card leaves open.
    const CardSlot& first = board->PointSlot(0);
    const QImage* face = view->Pictures().FacePicture(first.card);
    ASSERT_NE(face, nullptr);
    const QPoint inCard(first.x + 8, first.y + 20);
    EXPECT_EQ(painted.pixel(inCard), face->pixel(inCard - QPoint(first.x, first.y)));
    // The total at the bottom right: yellow text on the table's colour.
    const QRgb tableColour = ColorFromRef(view->GetTableColor()).rgb();
    const QRgb yellow = qRgb(255, 255, 0);
    const QPoint corner(board->width() - 1, board->height() - 1);
    EXPECT_EQ(painted.pixel(corner), tableColour);
    int yellowPixels = 0;
    for (int y = board->height() - 30; y < board->height(); ++y)
        for (int x = board->width() - 70; x < board->width(); ++x)
            yellowPixels += painted.pixel(x, y) == yellow ? 1 : 0;
    EXPECT_GT(yellowPixels, 20);
    EXPECT_NE(painted, back);

    // The list shown: neither cards nor total, and the button hidden.
    board->ScoresButton()->click();
    EXPECT_TRUE(board->IsListShown());
    EXPECT_EQ(board->PaintSurface(), Background());
    EXPECT_FALSE(board->ScoresButton()->isVisible());
    EXPECT_TRUE(board->ScoreList()->isVisible());
    EXPECT_EQ(board->ScoreList()->geometry(), board->rect());
}

TEST_F(BoardTest, TheButtonShowsTheListUntilTheBoardsOwnTimerTakesItDown) {
    frame->show();
    board->OnEnterGame();
    EXPECT_FALSE(board->IsListShown());
    EXPECT_TRUE(board->ScoresButton()->isVisible());
    board->ScoresButton()->click();
    // The board times the list itself: the table's window holds no timer for it.
    EXPECT_TRUE(board->HasTimer(TIMER_SCORE_LIST));
    EXPECT_FALSE(view->HasTimer(TIMER_SCORE_LIST));
    EXPECT_TRUE(board->ScoreList()->isVisible());
    SendMessage(view->Handle(), WM_TIMER, TIMER_SCORE_LIST, 0); // the table's timer 21 is no longer the list's
    EXPECT_TRUE(board->IsListShown());
    SendMessage(board->Handle(), WM_TIMER, TIMER_SCORE_LIST, 0);
    EXPECT_FALSE(board->HasTimer(TIMER_SCORE_LIST));
    EXPECT_FALSE(board->IsListShown());
    EXPECT_FALSE(board->ScoreList()->isVisible());
    EXPECT_TRUE(board->ScoresButton()->isVisible());
    EXPECT_EQ(Rows(), 5); // refilled
}

TEST_F(BoardTest, TotalsOfExtremeChangesStayWithinAnInt) {
    CScoreHistory& scores = board->Scores();
    scores.Add(1, std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, 5}.data());
    scores.Add(2, std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MIN, -5}.data());
    const int32_t totals[] = {INT32_MAX, INT32_MIN, -1, 0};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(scores.Total(c), totals[c]) << c;
}

TEST_F(BoardTest, FillOfOneRoundAndOfAHundred) {
    board->OnEnterGame(); // names, totals and six columns
    ASSERT_EQ(Columns(), 6);
    board->Scores().Add(1, std::vector<int32_t>{5, -5, 7, -7}.data());
    board->FillScoreList(1);
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_EQ(Text(0, 1), "累计分数");
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Text(1 + c, 0), kNames[c]);
        EXPECT_EQ(Text(1 + c, 1), std::to_string(std::vector<int>{5, -5, 7, -7}[static_cast<size_t>(c)]));
        EXPECT_EQ(Text(1 + c, 2), "");
    }
    EXPECT_EQ(Text(0, 2), "");
    EXPECT_EQ(board->RoundsShown(), 1);
    // 100: the further column, and nothing else.
    board->FillScoreList(100);
    EXPECT_EQ(Columns(), 7);
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(Text(0, 1), "累计分数");
    EXPECT_EQ(board->RoundsShown(), 1);
    // However often a round past the list is named, the columns stop at the history's rounds.
    for (int i = 0; i < 300; ++i)
        board->FillScoreList(1000 + i);
    EXPECT_EQ(Columns(), 2 + CTableView2::kMaxRoundColumns);
}

TEST_F(BoardTest, RoundResultsFillTheHistoryAndTheListNewestFirst) {
    board->OnEnterGame();
    Result(1, {10, -10, 20, -20});
    Result(2, {1, 2, 3, 4});
    Result(3, {-6, 6, 0, 0});
    EXPECT_EQ(board->RoundsShown(), 4);
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Text(0, 2), "第3局");
    EXPECT_EQ(Text(0, 3), "第2局");
    EXPECT_EQ(Text(0, 4), "第1局");
    EXPECT_EQ(Text(1, 1), "5");   // chair 0: 10 + 1 - 6
    EXPECT_EQ(Text(1, 2), "-6");  // round 3
    EXPECT_EQ(Text(3, 4), "20");  // chair 2, round 1
    EXPECT_EQ(Text(4, 3), "4");   // chair 3, round 2
    EXPECT_EQ(board->Scores().History(1)[2], 2);
    // A player seated: the same player rows and rounds, without the header row.
    std::vector<std::string> before;
    for (int r = 1; r < Rows(); ++r)
        for (int c = 0; c < Columns(); ++c)
            before.push_back(Text(r, c));
    board->ListAddPlayer();
    ASSERT_EQ(Rows(), 4);
    std::vector<std::string> after;
    for (int r = 0; r < Rows(); ++r)
        for (int c = 0; c < Columns(); ++c)
            after.push_back(Text(r, c));
    EXPECT_EQ(after, before);
}

TEST_F(BoardTest, APlayerLeavingOrANewTableClearsTheHistoryAndTheRoundColumns) {
    board->OnEnterGame();
    Result(1, {10, -10, 20, -20});
    Result(2, {1, 2, 3, 4});
    ASSERT_GT(Columns(), 2);

    board->ListRemovePlayer(kNames[1]);
    EXPECT_EQ(board->RoundsShown(), 0);
    EXPECT_EQ(board->Scores().Total(0), 0);
    EXPECT_EQ(board->Scores().History(2)[1], 0);
    EXPECT_EQ(Columns(), 2);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Text(0, 0), kNames[0]);
    EXPECT_EQ(Text(1, 0), kNames[2]);
    EXPECT_EQ(Text(2, 1), "0");

    // The totals alone for the seated players.
    app->GetSeatMutable(1)->userName.clear();
    board->Scores().Add(1, std::vector<int32_t>{3, 3, 3, 3}.data());
    board->ListShowTotals();
    EXPECT_EQ(Columns(), 2);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Text(2, 0), kNames[3]);
    EXPECT_EQ(Text(2, 1), "3");

    board->ResetScores();
    EXPECT_EQ(board->Scores().Total(3), 0);
    EXPECT_EQ(Columns(), 2);
    ASSERT_EQ(Rows(), 3); // the seated players only, without a header
    EXPECT_EQ(Text(1, 0), kNames[2]);
    EXPECT_EQ(Text(2, 1), "0");
}

// The table's rebuild from a snapshot's image: history and totals, the
// defenders' captured cards in place of what the board held, the list to the
// image's round.
TEST_F(BoardTest, ASnapshotReplacesHistoryCardsAndList) {
    board->OnEnterGame();
    board->AddFlownCard(Card(kDiamonds, kFive));
    GAME_TABLE_INFO& t = State().Info();
    t = GAME_TABLE_INFO{};
    t.status = STATUS_PLAYING | STATUS_TRICKS;
    t.roundNumber = 4;
    t.banker = 1;
    for (int c = 0; c < 4; ++c) {
        for (int round = 1; round <= 3; ++round)
            t.history[c][round] = 10 * c + round;
        t.historyTotals[c] = 100 + c;
        t.pointCardCount[c] = 2;
        const int copy = c == 3 ? 1 : c; // chairs 0, 2 and 3 hold other copies
        t.pointCards[c][0] = Card(kSpades, kTen, copy);
        t.pointCards[c][1] = Card(kHearts, kFive, copy);
    }
    t.pointCards[1][0] = Card(kDiamonds, kKing); // the banker's: not shown
    State().SetRoundRunning(true);
    view->Cards().ResetForGame();
    EXPECT_EQ(board->Scores().Total(2), 102);
    EXPECT_EQ(board->Scores().History(3)[2], 32);
    EXPECT_EQ(Present(), 6);
    EXPECT_EQ(board->FindPointCard(Card(kDiamonds, kFive)), -1);
    EXPECT_EQ(board->FindPointCard(Card(kDiamonds, kKing)), -1);
    EXPECT_EQ(board->RoundsShown(), 4);
    EXPECT_EQ(Text(0, 2), "第3局");
    EXPECT_EQ(Text(3, 2), "23");
    EXPECT_EQ(Text(3, 1), "102");
    // Once more: the same cards, not twice as many.
    view->Cards().ResetForGame();
    EXPECT_EQ(Present(), 6);
    // A count the image cannot hold is held to the board's places.
    t.pointCardCount[0] = 1 << 30;
    view->Cards().ResetForGame();
    EXPECT_LE(Present(), 36);
}

TEST_F(BoardTest, TheRoundsCardsGoAtTheGameStartAndAtTheNextRoundsReset) {
    const std::vector<int> hearts = SuitPoints(kHearts);
    board->AddPointCards(9, hearts.data());
    ASSERT_EQ(Present(), 9);
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30)));
    EXPECT_EQ(Present(), 0);
    board->AddPointCards(9, hearts.data());
    State().SetRoundRunning(false);
    view->ResetForNextRound(0, 2);
    EXPECT_EQ(Present(), 0);
}

// Entering shows the image's captured cards once although the table's
// rebuild and the board's own entry both take them; the round columns follow
// the image's round count, at most the history's rounds.
TEST_F(BoardTest, EnteringAGameInProgress) {
    struct Case {
        int round;
        bool running;
        int columns;
    };
    const Case cases[] = {{0, false, 6}, {3, false, 6}, {5, true, 6}, {5, false, 7}, {50, true, 51},
                          {99, false, 101}, {1 << 30, false, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.round);
        GAME_TABLE_INFO& t = State().Info();
        t = GAME_TABLE_INFO{};
        t.status = STATUS_PLAYING | STATUS_TRICKS;
        t.banker = 0;
        t.roundNumber = c.round;
        t.pointCardCount[2] = 3;
        for (int i = 0; i < 3; ++i)
            t.pointCards[2][i] = Card(kSpades, kKing, i);
        State().SetRoundRunning(c.running);
        app->SetHasGameData(true);
        view->Cards().ResetForGame();
        board->OnEnterGame();
        EXPECT_EQ(Present(), 3);
        EXPECT_EQ(Columns(), c.columns);
        // The longest name (12 bytes) at 7 px a byte, at least 75.
        EXPECT_EQ(board->ScoreList()->columnWidth(0), 84);
        EXPECT_EQ(board->ScoreList()->columnWidth(1), 75);
        EXPECT_EQ(board->ScoreList()->columnWidth(2), 60);
    }
}

TEST_F(BoardTest, TheRightColumnHoldsTheBarTheBoardThePlayersAndTheChat) {
    for (bool small : {false, true}) {
        SCOPED_TRACE(small);
        std::unique_ptr<CMainFrame> own;
        CMainFrame* f = frame.get();
        if (small) {
            app->SetSmallScreen(true);
            own = std::make_unique<CMainFrame>(*app);
            own->resize(1100, 760);
            f = own.get();
        }
        f->show();
        QApplication::processEvents();
        const QWidget* bar = f->GetOperateView();
        const QWidget* board2 = f->GetScoreBoard();
        const QWidget* players = f->GetPlayerPane();
        const QWidget* chat = f->GetChatPane();
        ASSERT_TRUE(bar && board2 && players && chat);
        EXPECT_EQ(bar->height(), 64);
        EXPECT_EQ(board2->height(), 131);
        EXPECT_EQ(players->height(), small ? 120 : 200);
        EXPECT_GT(chat->height(), 100);
        // Top down, one column.
        EXPECT_LT(bar->y(), board2->y());
        EXPECT_LT(board2->y(), players->y());
        EXPECT_LT(players->y(), chat->y());
        EXPECT_EQ(bar->width(), board2->width());
        // Right of the table, as the flying cards expect.
        const CTableView* table = f->GetGameTableView();
        EXPECT_LT(table->mapToGlobal(QPoint(table->width() - 1, 0)).x(), board2->mapToGlobal(QPoint(0, 0)).x());
        f->hide();
    }
    app->SetSmallScreen(false);
}

} // namespace

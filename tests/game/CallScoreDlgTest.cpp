// The bidding dialog on its own, with a context of plain values and actions
// that record what it sends, shows and claims; and through the table, where
// its turn must end with the auction.
#include "GameFixture.h"

#include "framework/controls/ReportList.h"
#include "game/dialogs/CallScoreDlg.h"
#include "game/model/TableContext.h"

#include <QLabel>
#include <QLineEdit>

#include <climits>

namespace {

struct BidDesk {
    explicit BidDesk(int myChair, int firstBidder = 0, std::function<std::string(int)> names = nullptr) {
        context.ownChair = myChair;
        context.userId = 500 + myChair;
        BidDialogActions a;
        a.sendBid = [this](int pass, int bid) {
            sent.emplace_back(pass, bid);
            return true;
        };
        a.claimTimeout = [this] { ++claims; };
        a.biddingPhase = [this] { return bidding; };
        a.showBox = [this](const std::string& text) { boxes.push_back(text); };
        a.chairName = names ? names : [](int chair) { return std::string(1, static_cast<char>('A' + chair)); };
        dlg = std::make_unique<CCallScoreDlg>(nullptr, context, std::move(a));
        BidSetup s;
        s.myCountdown = 30;
        s.nextCountdown = 35;
        s.lowestBid = 80;
        s.topBid = 300;
        s.firstBidder = firstBidder;
        dlg->Open(s);
    }
    void Bid(int chair, int bid) { dlg->AddBid(100 + chair, chair, 0, bid); }
    void Pass(int chair) { dlg->AddBid(100 + chair, chair, 1, 0); }
    // Ticks as the timer table would: only while the timer is set.
    void Tick(uint32_t id, int times) {
        for (int i = 0; i < times && dlg->HasTimer(id); ++i)
            dlg->OnTimer(id);
    }
    std::string Row(int row) const {
        std::string s;
        for (int c = 0; c < 4; ++c) {
            if (c) s += '|';
            s += dlg->CellText(row, c);
        }
        return s;
    }

    CTableContext context;
    std::vector<std::pair<int, int>> sent;
    std::vector<std::string> boxes;
    int claims = 0;
    bool bidding = true;
    std::unique_ptr<CCallScoreDlg> dlg;
};

// The game's application around the dialog: its icons, fonts and palette.
using CallScoreDlgTest = GameClientTest;

} // namespace

TEST_F(CallScoreDlgTest, TheBidListFollowsTheTurnRoundByRound) {
    BidDesk d(2, 1);
    EXPECT_EQ(d.dlg->windowTitle().toStdString(), "叫分");
    EXPECT_EQ(d.dlg->RowCount(), 1);
    EXPECT_EQ(d.Row(0), "|？||");
    EXPECT_EQ(d.dlg->ControlAs<QLabel>(CCallScoreDlg::ID_RANGE)->text().toStdString(),
              "  80分起叫,最高可以叫300分");
    EXPECT_EQ(d.dlg->BidText(), "80");
    EXPECT_FALSE(d.dlg->IsMyTurn());

    d.Bid(1, 85);
    EXPECT_EQ(d.Row(0), "|85|？|");
    EXPECT_TRUE(d.dlg->IsMyTurn());
    EXPECT_TRUE(d.dlg->HasTimer(CCallScoreDlg::TIMER_MY_BID));
    EXPECT_TRUE(d.dlg->Control(CCallScoreDlg::ID_OK)->isEnabled());
    EXPECT_EQ(d.dlg->BidText(), "90");
    d.Pass(2);
    EXPECT_FALSE(d.dlg->IsMyTurn());
    EXPECT_FALSE(d.dlg->Control(CCallScoreDlg::ID_PASS)->isEnabled());
    d.Bid(3, 90);
    // Past chair 0 a new round begins.
    EXPECT_EQ(d.dlg->RowCount(), 2);
    EXPECT_EQ(d.Row(0), "|85|-|90");
    EXPECT_EQ(d.Row(1), "？|||");
    d.Pass(0);
    EXPECT_EQ(d.Row(1), "-|？||");
    d.Pass(1);
    // Chair 2 passed before: its cell of the new round shows it.
    EXPECT_EQ(d.Row(1), "-|-|-|？");
    EXPECT_EQ(d.dlg->BidLog(), "1:85  2:-  3:90  0:-  1:-  ");

    // The last chair passes too: nothing more is asked of anyone.
    d.Pass(3);
    EXPECT_EQ(d.Row(1), "-|-|-|-");
    EXPECT_FALSE(d.dlg->IsMyTurn());
    EXPECT_FALSE(d.dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID));
}

TEST_F(CallScoreDlgTest, MyBidIsCheckedBeforeItGoesOut) {
    struct Case {
        int before; // a bid already made (0: none)
        const char* text;
        int sent; // -1: refused with the box
    };
    const Case cases[] = {
        {0, "60", 80}, // below the lowest bid: raised to it
        {80, "85", 85}, {80, "83", -1}, {80, "80", -1}, {0, "", -1}, {0, "8x", -1}, {0, "300", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BidDesk d(1, 0);
        if (c.before) d.Bid(0, c.before);
        else d.Pass(0);
        ASSERT_TRUE(d.dlg->IsMyTurn());
        d.dlg->SetBidText(c.text);
        d.dlg->OnOK();
        if (c.sent < 0) {
            EXPECT_TRUE(d.sent.empty());
            ASSERT_EQ(d.boxes.size(), 1u);
            EXPECT_EQ(d.boxes[0], "无效的分数，你需要重新设定分值");
            EXPECT_TRUE(d.dlg->IsMyTurn());
        } else {
            ASSERT_EQ(d.sent.size(), 1u);
            EXPECT_EQ(d.sent[0], std::make_pair(0, c.sent));
            EXPECT_TRUE(d.boxes.empty());
            EXPECT_FALSE(d.dlg->IsMyTurn());
            EXPECT_EQ(d.dlg->CellText(0, 1), std::to_string(c.sent));
        }
    }
}

TEST_F(CallScoreDlgTest, TheBidEditTakesThreeDigitsAndTheArrowsStayInTheRange) {
    BidDesk d(0, 0);
    auto* edit = d.dlg->ControlAs<QLineEdit>(CCallScoreDlg::ID_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 3);
    int pos = 0;
    QString typed = QStringLiteral("9a");
    EXPECT_NE(edit->validator()->validate(typed, pos), QValidator::Acceptable);

    const struct {
        const char* text;
        bool up;
        const char* after;
    } cases[] = {{"295", true, "300"}, {"300", true, "300"}, {"85", false, "80"}, {"80", false, "80"}};
    for (const auto& c : cases) {
        d.dlg->SetBidText(c.text);
        c.up ? d.dlg->OnScoreUp() : d.dlg->OnScoreDown();
        EXPECT_EQ(d.dlg->BidText(), c.after) << c.text << (c.up ? " +5" : " -5");
    }
}

TEST_F(CallScoreDlgTest, OnlyTheChairAfterTheBidderClaimsItsTimeOut) {
    // Chair 0 bid; chair 1 is to bid and lets its time run out.
    for (int me = 0; me < 4; ++me) {
        SCOPED_TRACE(me);
        BidDesk d(me, 0);
        d.Bid(0, 80);
        EXPECT_EQ(d.dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID), me == 2);
        d.Tick(CCallScoreDlg::TIMER_NEXT_BID, 40);
        EXPECT_EQ(d.claims, me == 2 ? 1 : 0);
        EXPECT_FALSE(d.dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID));
    }
    // Once the bidding is over there is nothing to claim.
    BidDesk d(2, 0);
    d.Bid(0, 80);
    d.bidding = false;
    d.Tick(CCallScoreDlg::TIMER_NEXT_BID, 1);
    EXPECT_FALSE(d.dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID));
    EXPECT_EQ(d.claims, 0);
}

TEST_F(CallScoreDlgTest, MyCountDownPassesForMeOnlyInTheBidding) {
    BidDesk d(0, 0);
    d.Tick(CCallScoreDlg::TIMER_MY_BID, 29);
    EXPECT_TRUE(d.sent.empty());
    EXPECT_EQ(d.dlg->ControlAs<QLabel>(CCallScoreDlg::ID_COUNTDOWN)->text().toStdString(), "1");
    d.Tick(CCallScoreDlg::TIMER_MY_BID, 1);
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0], std::make_pair(1, 0));
    EXPECT_TRUE(d.dlg->HasPassed(0));

    // The auction went on past its phase (the trump call runs): my turn ends, nothing is sent.
    BidDesk late(0, 0);
    late.bidding = false;
    late.Tick(CCallScoreDlg::TIMER_MY_BID, 40);
    EXPECT_TRUE(late.sent.empty());
    EXPECT_FALSE(late.dlg->IsMyTurn());
    EXPECT_FALSE(late.dlg->HasTimer(CCallScoreDlg::TIMER_MY_BID));
}

TEST_F(CallScoreDlgTest, TheBidListHoldsSixtyFourRoundsAndTheServersNumbersDoNotOverflow) {
    BidDesk d(1, 0);
    // Four bids a round, without end.
    int bid = 80;
    for (int n = 0; n < 4 * 70; ++n)
        d.Bid(n % 4, bid += 5);
    EXPECT_EQ(d.dlg->RowCount(), CCallScoreDlg::kMaxRows);
    EXPECT_FALSE(d.dlg->IsMyTurn());
    EXPECT_FALSE(d.dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID));
    const std::string log = d.dlg->BidLog();
    const int minimum = d.dlg->CurrentMinimum();
    d.Bid(1, 5000);
    EXPECT_EQ(d.dlg->BidLog(), log);
    EXPECT_EQ(d.dlg->CurrentMinimum(), minimum);

    const struct {
        int bid, minimum;
    } edges[] = {{INT_MAX, INT_MAX}, {INT_MAX - 4, INT_MAX}, {INT_MIN, 0}, {-3, 2}};
    for (const auto& e : edges) {
        BidDesk b(1, 0);
        b.Bid(0, e.bid);
        EXPECT_EQ(b.dlg->CurrentMinimum(), e.minimum) << e.bid;
    }
}

// A server that pushes bids without end, always from the chair before mine: the
// list never gains a round, yet the auction stops at its bound and stays there.
TEST_F(CallScoreDlgTest, ABidFloodFromOneChairStopsAtTheAuctionsBound) {
    Push(EV_GAME_START, BytesOf(MakeStart(1, 30, 39)));
    auto* dlg = dynamic_cast<CCallScoreDlg*>(view->BidDialog());
    ASSERT_NE(dlg, nullptr);
    Bytes rec(16, 0);
    PutI32(rec, 0, 1001);
    PutI32(rec, 4, 1);
    for (int n = 0; n < 20 * CCallScoreDlg::kMaxBids; ++n) {
        PutI32(rec, 12, 100 + n);
        Push(EV_BID, rec);
    }
    EXPECT_EQ(dlg->RowCount(), 1);
    EXPECT_EQ(dlg->BidLog().size(), CCallScoreDlg::kMaxBids * std::string("1:355  ").size());
    EXPECT_EQ(dlg->CurrentMinimum(), 100 + CCallScoreDlg::kMaxBids - 1 + 5);
    // The rest of the auction is not mine to answer: no turn, no claim.
    EXPECT_FALSE(dlg->IsMyTurn());
    EXPECT_FALSE(dlg->HasTimer(CCallScoreDlg::TIMER_NEXT_BID));
    EXPECT_EQ(view->BidDialog(), dlg); // one dialog for the whole flood
}

// The next bidder's count-down is the server's wait and five seconds more, kept within an int.
TEST_F(CallScoreDlgTest, TheNextBiddersCountdownOfAnExtremeWaitStaysWithinAnInt) {
    const struct {
        int wait, next;
    } waits[] = {{30, 35}, {INT_MAX, INT_MAX}, {INT_MAX - 5, INT_MAX}, {INT_MAX - 6, INT_MAX - 1}};
    for (const auto& w : waits) {
        Push(EV_GAME_START, BytesOf(MakeStart(1, w.wait, 39)));
        auto* dlg = dynamic_cast<CCallScoreDlg*>(view->BidDialog());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->myCountdown, w.wait);
        EXPECT_EQ(dlg->nextCountdown, w.next) << w.wait;
    }
}

TEST_F(CallScoreDlgTest, TheColumnsAreTheChairsNamesWhateverTheyHold) {
    const char* captions[] = {"名0", "a|85|2|b", "名2", "名3"};
    BidDesk d(0, 0, [&](int chair) { return std::string(captions[chair]); });
    auto* list = d.dlg->ControlAs<CReportList>(CCallScoreDlg::ID_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->headerItem()->text(c).toStdString(), captions[c]);
        EXPECT_EQ(list->header()->sectionSize(c), 85);
        EXPECT_EQ(list->headerItem()->textAlignment(c) & Qt::AlignHCenter, Qt::AlignHCenter);
    }
}

TEST_F(CallScoreDlgTest, AfterTheLastPassMyTurnEndsAndTheDialogWaitsHiddenThroughTheTrumpCall) {
    frame->show();
    Push(EV_GAME_START, BytesOf(MakeStart(2, 30, 39)));
    IBidDialog* bid = view->BidDialog();
    ASSERT_NE(bid, nullptr);
    QWidget* window = bid->Window();
    // A window of the main frame, without minimise or maximise, centred on it.
    EXPECT_EQ(window->parentWidget(), frame.get());
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->isVisible());
    const QPoint centre = frame->mapToGlobal(QPoint(frame->width() / 2, frame->height() / 2));
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 40);
    ASSERT_TRUE(bid->IsMyTurn());

    Bytes rec(16, 0);
    PutI32(rec, 0, 1001);
    PutI32(rec, 4, 2);
    PutI32(rec, 12, 85);
    Push(EV_BID, rec);
    for (int chair : {3, 0, 1}) {
        PutI32(rec, 0, 1000 + chair);
        PutI32(rec, 4, chair);
        PutI32(rec, 8, 1);
        Push(EV_BID, rec);
    }
    auto* dlg = dynamic_cast<CCallScoreDlg*>(bid);
    ASSERT_NE(dlg, nullptr);
    bool turnDuringCall = true, timerDuringCall = true, shownDuringCall = true;
    CCallTrumpDlg::SetAnswerHook([&](CCallTrumpDlg& d) {
        turnDuringCall = dlg->IsMyTurn();
        timerDuringCall = dlg->HasTimer(CCallScoreDlg::TIMER_MY_BID);
        shownDuringCall = dlg->isVisible();
        d.OnOK();
    });
    Push(EV_BIDDING_DONE, BiddingDone(2, 85, 0));
    EXPECT_FALSE(turnDuringCall);
    EXPECT_FALSE(timerDuringCall);
    EXPECT_FALSE(shownDuringCall);
    ASSERT_EQ(view->BidDialog(), bid); // kept until the bottom goes to the banker
    Push(EV_BOTTOM_CARDS, BottomCards(2, CTableObject::GetCardId(0, 1), 0, 0));
    EXPECT_EQ(view->BidDialog(), nullptr);
}

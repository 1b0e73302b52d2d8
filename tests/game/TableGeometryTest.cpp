// Nothing the table means to show is cut or covered, for each phase of a
// round on a 1920x1080, a 1366x768 and a 1024x600 screen: every picture the
// painters place (hands, played blocks, bottom, pile, seat panels, marks,
// clock, status box, offline and trusteeship pictures, banner, wait picture,
// hint) lies inside the table pane, and no shown control of the table lies
// over one; the player list's captions show whole in their columns. The card
// blocks may overlap one another, as they are laid out to.
//
// The pane sizes are what the main frame gives on the screen, and the frame
// reads the screen, which a process cannot change once Qt runs: the test runs
// this program once per screen (Qt's offscreen screen set to that size), and
// the run checks its own screen.
#include "GameFixture.h"

#include "framework/GameMessages.h"
#include "framework/controls/ReportList.h"
#include "game/model/CardList.h"
#include "game/model/SeatPanel.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PictureIds.h"
#include "game/paint/SeatPainter.h"
#include "game/panes/PlayerView.h"
#include "game/panes/TableView2.h"
#include "game/table/TableIds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kScreenVariable = "VUSK_GEOMETRY_SCREEN";

struct ScreenCase {
    const char* name;
    int width, height;
    QSize table; // the table pane the frame gives on it
};
// The table column: the screen's width x 13 / 18, + 40 (normal) or + 55
// (small); the frame's height less its splitter's border above and below.
constexpr std::array<ScreenCase, 3> kScreens = {{{"1920x1080", 1920, 1080, {1426, 1078}},
                                                  {"1366x768", 1366, 768, {1026, 766}},
                                                  {"1024x600", 1024, 600, {794, 598}}}};

constexpr int kMyChair = 2;
constexpr int kFirstUserId = 3001;
const char* const kNames[4] = {"张建国", "李秀英", "王小明", "欧阳春花秋月"};

int Card(int suit, int rank, int copy = 0) {
    return CTableObject::GetCardId(suit, rank) + 13 * copy;
}

// One named rectangle. A card block's cards may overlap one another and the
// other blocks, as they are laid out to; a picture laid over the table (a
// mark, the clock, the offline or trusteeship picture) must not lie over a
// card. within: where it must lie whole, the pane when null.
struct Place {
    enum Kind { kCard, kOver, kPanel };
    Place(std::string w, QRect r, Kind k = kOver, QRect in = QRect())
        : what(std::move(w)), rect(r), kind(k), within(in) {}
    std::string what;
    QRect rect;
    Kind kind;
    QRect within;
};

std::string Describe(const QRect& r) {
    std::ostringstream s;
    s << "(" << r.x() << ", " << r.y() << ") " << r.width() << "x" << r.height();
    return s.str();
}

// The main frame as the program opens it on this run's screen, with its
// players seated; the table phases are set up on its own table view with
// the model's operations, as a round leaves them.
class TableGeometryOnScreen : public GameClientTest {
  public:
    void SetUp() override {
        if (!getenv(kScreenVariable)) GTEST_SKIP() << "runs once per screen, from TableGeometryTest";
        GameClientTest::SetUp();
    }
    void TearDown() override {
        if (app) GameClientTest::TearDown();
    }

    // A fresh frame for each phase, maximised on the screen, and the players seated.
    void OpenFrame(bool lookOn) {
        app->SetMainFrame(nullptr);
        frame.reset();
        CTableRoster& roster = app->Roster();
        for (int chair = 0; chair < 4; ++chair) {
            TablePlayer* p = roster.SeatMutable(chair);
            *p = TablePlayer{};
            p->userId = kFirstUserId + chair;
            p->tableNo = 5;
            p->chair = chair;
            p->userName = kNames[chair];
            p->nickName = kNames[chair];
            p->silver = 25300 + chair;
            p->points = 190 + chair;
        }
        roster.SetPosition(lookOn ? kFirstUserId + 9 : kFirstUserId + kMyChair, 5, kMyChair, lookOn ? 1 : 0);
        app->State().Info() = GAME_TABLE_INFO{};
        app->State().SetRoundRunning(false);
        frame = std::make_unique<CMainFrame>(*app);
        app->SetMainFrame(frame.get());
        frame->showMaximized();
        PumpFor(60);
        view = frame->GetGameTableView();
        SendMessage(frame->Handle(), WM_GAME_ENTERED, 0, 0);
        PumpFor(20);
        view->Panel().LoadPlayers([this](int chair) { return app->GetChairUserName(chair); });
    }
    static void PumpFor(int ms) {
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (t.elapsed() < ms);
    }

    CCardSet& Cards() { return view->Cards(); }
    CSeatPanel& Panel() { return view->Panel(); }
    GAME_TABLE_INFO& Info() { return app->State().Info(); }
    int Seat(int chair) const { return app->Context().ChairToSeat(chair); }

    // A round's image: banker, trump, the waits, the hand sizes.
    void BeginRound(int banker, int status) {
        GAME_TABLE_INFO& t = Info();
        t.roundNumber = 3;
        t.scoreBase = 10;
        t.banker = banker;
        t.currentChair = banker;
        t.dealStartChair = banker;
        t.status = status;
        t.trumpSuit = 2;
        t.levelRank = 5;
        t.auctionWait = t.turnWait = t.callWait = t.bottomWait = 30;
        t.trustSwitch = 4;
        t.trickShowSecs = 2;
        t.topBid = 300;
        t.lowestBid = 80;
        t.fullHandSize = 48;
        t.bottomSize = 10;
        for (int i = 0; i < 48; ++i)
            t.hand[i] = i < 38 ? i * 4 % 162 : -1;
        for (int i = 0; i < 10; ++i)
            t.bottom[i] = 1 + i * 4;
        for (int c = 0; c < 4; ++c)
            t.handCounts[c] = 38;
        app->State().SetRoundRunning(true);
        Cards().LayoutPlayedSlots();
        Cards().LayoutHandSlots();
        Cards().ClearBottomCards();
        Cards().ClearPile();
        Cards().SetSortKeyCard(app->State().GetTrumpCard());
        Panel().ResetForGameStart();
        view->ShowTableControl(ID_START, false); // a round's start takes the start button away
    }
    // n cards in every hand: the others' face down, mine face up unless I look on.
    void DealHands(int n) {
        const CCardList backs = CCardList::Backs(n);
        for (int seat = 0; seat < 3; ++seat) {
            Cards().SetHand(seat, n, backs.data());
            Cards().SetFaceDown(seat, 1);
        }
        CCardList mine;
        for (int k = 0; k < n; ++k)
            mine[k] = Info().hand[k] >= 0 ? Info().hand[k] : k;
        const bool lookOn = app->IsLookOn();
        Cards().SetHand(3, n, lookOn ? backs.data() : mine.data());
        Cards().SetFaceDown(3, lookOn ? 1 : 0);
        Cards().SortHand(3);
    }
    void Play(int chair, const std::vector<int>& ids) {
        const CCardList list = CCardList::Of(ids.data(), static_cast<int>(ids.size()));
        Cards().SetPlayed(Seat(chair), list.Count(), list.data());
    }
    void CallTrump(int count) {
        CGameState& s = app->State();
        s.SetBid(135);
        s.SetCaller(s.GetBankerChair());
        s.SetCallCard(Card(s.GetTrumpSuit(), s.GetLevelRank()));
        s.SetCallCount(count);
        Cards().SetSortKeyCard(s.GetCallCard());
        Cards().SortHand(3);
    }
    // Mid-round: the right seat's banker led, everyone followed (a long throw
    // at the top), points and marks on every panel, the clock at the next
    // leader, the trick buttons up.
    void MidTrick() {
        BeginRound(1, STATUS_PLAYING | STATUS_CALLING);
        CallTrump(3);
        app->State().BeginBurying();
        app->State().EndBurying();
        Info().status |= STATUS_TRICKS;
        DealHands(29);
        Cards().SetBottomCards(Info().bottom);
        Cards().LayoutBottom(0);
        Cards().ShowBottomSlots(1);
        Play(1, {Card(1, 12), Card(1, 12, 1), Card(1, 11), Card(1, 11, 1), Card(1, 10), Card(1, 10, 1)});
        Play(2, {Card(1, 3), Card(1, 3, 2), Card(1, 4), Card(1, 4, 1), Card(1, 6), Card(1, 7)});
        Play(3, {Card(1, 9), Card(0, 4), Card(0, 5), Card(0, 6), Card(0, 7), Card(0, 8)});
        Play(0, {Card(2, 5), Card(2, 5, 1), Card(2, 6), Card(2, 6, 1), Card(2, 7), Card(2, 7, 1)});
        GAME_TABLE_INFO& info = Info();
        info.currentChair = 0;
        info.trickPlayCount = 4;
        for (int c = 0; c < 4; ++c) {
            info.trickPoints[c] = 35 + 100 * c;
            info.redFivesTaken[c] = 2;
            info.redFivesLost[c] = 2;
        }
        Panel().RefreshFromGameState(app->State(), 18);
        if (!app->IsLookOn()) {
            view->ShowTableControl(ID_LAST_TRICK, true);
            view->ShowTableControl(ID_SHOW_POINTS, true);
            view->ShowTableControl(ID_TRUSTEE, true);
            view->ShowTableControl(ID_SHOW_BOTTOM, true);
        } else {
            view->ShowTableControl(ID_LOOK_ASK, true);
        }
    }
    void ShowQr() {
        const std::string text = "https://m.example.com/vusk/download?from=table&room=12";
        std::vector<uint8_t> record(32 + text.size() + 1, 0);
        std::memcpy(record.data() + 32, text.data(), text.size());
        view->ShowQrCode(record.data(), static_cast<int32_t>(record.size()));
    }

    // Every present slot of a block at its picture's size.
    template <typename SlotAt>
    void AddSlots(std::vector<Place>& out, const std::string& what, QPoint origin, int count, SlotAt slotAt,
                  const std::function<QSize(const CardSlot&)>& size) {
        for (int i = 0; i < count; ++i) {
            const CardSlot& s = slotAt(i);
            if (s.present) out.push_back({what, QRect(origin + QPoint(s.x, s.y), size(s)), Place::kCard});
        }
    }

    // Where the painters put what the table shows now.
    std::vector<Place> Pictures() {
        std::vector<Place> out;
        const QSize v = view->size();
        const int L = CTableObject::GetPanelWidth(app->Context());
        const CCardPictures& pictures = view->Pictures();
        auto sizeOf = [&](int id, QSize fallback) {
            const QImage* p = pictures.Picture(id);
            return p ? p->size() : fallback;
        };
        const QSize face(kCardWidth, kCardHeight);
        out.push_back({"status box", StatusRect(), Place::kPanel});
        for (int seat = 0; seat < 4; ++seat) {
            const std::string s = std::to_string(seat);
            const QRect panel = GetPanelRect(seat, v, L);
            out.push_back({"panel " + s, panel, Place::kPanel});
            const SeatRecord& r = Panel().Seat(seat);
            const int marks = std::min(std::min(r.fivesTaken, CSeatPanel::kMaxMarks) +
                                           std::min(r.fivesLost, CSeatPanel::kMaxMarks),
                                       CSeatPanel::kMaxMarks);
            for (int k = 0; k < marks; ++k)
                out.push_back({"five mark " + s + "." + std::to_string(k), GetMarkRect(seat, v, L, k), Place::kOver,
                               panel});
            if (seat < 3 && r.offline) out.push_back({"offline " + s, QRect(GetOfflinePos(seat, v, L), QSize(79, 42))});
            static constexpr int kBacks[4] = {kBackLeft, kBackTop, kBackRight, kBackLarge};
            const QSize back = sizeOf(kBacks[seat], face);
            AddSlots(
                out, "hand " + s, GetHandRect(Cards(), seat, v).topLeft(), kHandSlots,
                [&](int i) -> const CardSlot& { return Cards().HandSlot(seat, i); },
                [&](const CardSlot& c) { return seat == 3 && c.faceUp ? face : back; });
            AddSlots(
                out, "played " + s, GetPlayedOrigin(seat, v).topLeft(), kHandSlots,
                [&](int i) -> const CardSlot& { return Cards().PlayedSlot(seat, i); },
                [&](const CardSlot&) { return face; });
        }
        const int bottomCount = app->State().BottomCountClamped();
        AddSlots(
            out, "bottom", GetBottomRect(Cards(), v).topLeft(), bottomCount,
            [&](int i) -> const CardSlot& { return Cards().BottomSlot(i); },
            [&](const CardSlot& c) { return c.faceUp || c.large ? face : sizeOf(kBackSmall, face); });
        AddSlots(
            out, "pile", GetPileRect(v).topLeft(), kPileSlots,
            [&](int i) -> const CardSlot& { return Cards().PileSlot(i); },
            [&](const CardSlot&) { return sizeOf(kBackSmall, face); });
        const ClockState& clock = Panel().Clock();
        if (clock.shown) out.push_back({"clock", GetClockRect(clock.seat, v, L)});
        if (Panel().IsTrustee() && !app->IsLookOn())
            out.push_back({"trusteeship", QRect(GetTrusteePos(v, L), QSize(108, 30))});
        if (Panel().GetRemainCount() > 0) out.push_back({"banner", GetBannerRect(v, L)});
        const CGameState& s = app->State();
        const bool othersWait = Seat(s.GetBankerChair()) != 3;
        if ((s.IsBuryingPhase() || s.IsCallingPhase()) && othersWait)
            out.push_back({"wait picture", view->WaitPictureRect()});
        if (!app->IsLookOn() && view->IsControlShown(ID_SUIT0)) {
            const QRect hand = view->HandRect();
            out.push_back({"trump count", QRect(hand.left() + 100, hand.top() - 20, 60, 20)});
        }
        return out;
    }

    // The table's shown controls.
    std::vector<Place> Controls() {
        std::vector<Place> out;
        for (int id : {ID_START, ID_BURY, ID_PLAY, ID_SUIT0, ID_SUIT0 + 1, ID_SUIT0 + 2, ID_SUIT3, ID_SHOW_BOTTOM,
                       ID_LOOK_ASK, ID_SHOW_POINTS, ID_LAST_TRICK, ID_FIVE_CALL, ID_QR, ID_TRUSTEE,
                       ID_CANCEL_TRUSTEE, ID_CHANGE_TABLE, ID_SEAT_REQUEST})
            if (view->IsControlShown(id))
                if (QWidget* c = view->Control(id)) out.push_back({"control " + std::to_string(id), c->geometry()});
        return out;
    }

    // Every picture inside the pane and under no control; every control inside the pane.
    void Check(const std::string& phase) {
        SCOPED_TRACE(phase);
        const QRect pane(QPoint(0, 0), view->size());
        const std::vector<Place> pictures = Pictures(), controls = Controls();
        for (const Place& p : pictures) {
            const QRect within = p.within.isNull() ? pane : p.within;
            EXPECT_TRUE(within.contains(p.rect)) << p.what << " " << Describe(p.rect) << " cut by the edge of "
                                                 << Describe(within);
            for (const Place& card : pictures) {
                if (p.kind != Place::kOver || card.kind != Place::kCard) continue;
                EXPECT_FALSE(card.rect.intersects(p.rect))
                    << p.what << " " << Describe(p.rect) << " over " << card.what << " " << Describe(card.rect);
            }
            for (const Place& c : controls)
                EXPECT_FALSE(c.rect.intersects(p.rect))
                    << p.what << " " << Describe(p.rect) << " under " << c.what << " " << Describe(c.rect);
        }
        for (const Place& c : controls)
            EXPECT_TRUE(pane.contains(c.rect)) << c.what << " " << Describe(c.rect) << " cut by the edge of the pane";
    }
};

struct Phase {
    const char* name;
    bool lookOn;
    std::function<void(TableGeometryOnScreen&)> setUp;
};

std::vector<Phase> Phases() {
    using T = TableGeometryOnScreen;
    return {
        {"idle", false, [](T& t) { t.view->ShowStartButton(); }},
        {"ready", false,
         [](T& t) {
             t.view->ShowStartButton();
             for (int seat : {0, 1, 2}) {
                 t.Panel().SetReadyFlag(seat, true);
                 t.Panel().SetActive(seat, true);
             }
         }},
        {"table buttons", false, [](T& t) { t.view->ShowTableButtons(); }},
        {"deal", false,
         [](T& t) {
             t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
             t.DealHands(20);
             t.Cards().LayoutPile(80);
         }},
        {"bidding", false,
         [](T& t) {
             t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
             t.DealHands(38);
             t.Cards().LayoutPile(kPileSlots - 10);
             t.Info().currentChair = 0;
             t.view->ShowCallScoreDlg(); // with my suit buttons
             t.Panel().StartClock(t.Seat(0), 23);
         }},
        {"trump call, mine", false,
         [](T& t) {
             t.BeginRound(kMyChair, STATUS_PLAYING | STATUS_BIDDING);
             t.DealHands(38);
             t.Cards().LayoutPile(kPileSlots - 10);
             t.app->State().SetBid(135);
             t.app->State().BeginTrumpCall();
             t.Panel().OnBankerSettled(3, 30);
             t.Cards().SetBottomCards(t.Info().bottom);
         }},
        {"trump call, another's", false,
         [](T& t) {
             t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
             t.DealHands(38);
             t.Cards().LayoutPile(kPileSlots - 10);
             t.app->State().SetBid(135);
             t.app->State().BeginTrumpCall();
             t.Panel().OnBankerSettled(t.Seat(0), 30);
             t.Cards().SetBottomCards(t.Info().bottom);
         }},
        {"burying", false,
         [](T& t) {
             t.BeginRound(kMyChair, STATUS_PLAYING | STATUS_CALLING);
             t.DealHands(38);
             t.CallTrump(2);
             t.app->State().BeginBurying();
             t.view->SetTablePaneWidth(1); // my 48 cards take the whole width on a small screen
             t.Panel().OnBankerTakesBottom(3, 30);
             const CCardList bottom = CCardList::Of(t.Info().bottom, 10);
             t.Cards().AddToMyHand(bottom.data(), 10);
             t.Cards().SetAllUp(3, 0);
             t.Cards().SortHand(3);
             for (int k = 0, slot = t.Cards().FirstCardSlot(3); k < 10; ++k, slot += 4)
                 t.Cards().SetCardUp(3, slot, 1);
             t.view->ShowBuryButton(1);
             t.Panel().SetRemainCount(10);
         }},
        {"burying, another's", false,
         [](T& t) {
             t.BeginRound(0, STATUS_PLAYING | STATUS_CALLING);
             t.DealHands(38);
             t.CallTrump(2);
             t.app->State().BeginBurying();
             t.Panel().OnBankerTakesBottom(t.Seat(0), 30);
         }},
        {"my turn", false,
         [](T& t) {
             t.MidTrick();
             const CCardList none;
             t.Cards().SetPlayed(3, 0, none.data());
             t.Info().currentChair = kMyChair;
             for (int k = 0, slot = t.Cards().FirstCardSlot(3); k < 6; ++k, slot += 3)
                 t.Cards().SetCardUp(3, slot, 1);
             t.view->ShowTableControl(ID_PLAY, true);
             t.Panel().StartClock(3, 18);
         }},
        {"trick", false, [](T& t) { t.MidTrick(); }},
        {"offline", false,
         [](T& t) {
             t.MidTrick();
             for (int seat : {0, 1, 2})
                 t.Panel().SetOffline(seat, true);
         }},
        {"trustee", false,
         [](T& t) {
             t.MidTrick();
             t.Panel().SetTrustee(true);
             t.view->ShowTableControl(ID_TRUSTEE, false);
             t.view->ShowTableControl(ID_CANCEL_TRUSTEE, true);
         }},
        {"look on", true, [](T& t) { t.MidTrick(); }},
        {"qr, idle", false,
         [](T& t) {
             t.view->ShowStartButton();
             t.ShowQr();
         }},
        {"qr, trick", false,
         [](T& t) {
             t.MidTrick();
             t.ShowQr();
         }},
    };
}

} // namespace

TEST_F(TableGeometryOnScreen, EveryPhasesPicturesInsideThePaneAndClearOfTheControls) {
    const std::string screen = getenv(kScreenVariable);
    const ScreenCase* expected = nullptr;
    for (const ScreenCase& s : kScreens)
        if (screen == s.name) expected = &s;
    ASSERT_NE(expected, nullptr) << screen;
    for (const Phase& phase : Phases()) {
        OpenFrame(phase.lookOn);
        ASSERT_EQ(view->size(), expected->table) << "the table pane on " << screen;
        phase.setUp(*this);
        PumpFor(20);
        Check(phase.name);
    }
    // The round's result: the bottom face up over the cards the hands still
    // hold, seen while the result box is up.
    OpenFrame(false);
    MidTrick();
    DealHands(5);
    app->State().SetRoundRunning(false);
    GAME_RESULT r{};
    r.endKind = 1;
    r.chairCount = 4;
    r.roundNumber = 3;
    r.banker = 1;
    r.bankerMadeBid = 1;
    r.trickPoints[1] = 140;
    r.roundMultiplier = 2;
    for (int i = 0; i < 32; ++i)
        r.bottom[i] = i < 10 ? Info().bottom[i] : -1;
    r.nextBanker = 3;
    bool seen = false;
    CGameApp::SetMessageBoxHook([&](const MsgBoxRequest&) {
        Check("result");
        seen = true;
        return 1;
    });
    view->OnGameResult(r);
    CGameApp::SetMessageBoxHook([](const MsgBoxRequest&) { return 1; });
    EXPECT_TRUE(seen);
}

// Every caption of the player list whole in its column, and every column in sight.
TEST_F(TableGeometryOnScreen, ThePlayerListsCaptionsShowWhole) {
    OpenFrame(false);
    CReportList* list = frame->GetGamePlayerView()->List();
    ASSERT_NE(list, nullptr);
    const QHeaderView* header = list->header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    ASSERT_EQ(list->columnCount(), 5);
    int total = 0;
    for (int i = 0; i < list->columnCount(); ++i) {
        const QString caption = list->headerItem()->text(i);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(caption) + 2 * margin, header->sectionSize(i));
        EXPECT_GE(QFontInfo(header->font()).pixelSize(), 10) << "a caption font that reads";
        total += header->sectionSize(i);
    }
    EXPECT_LE(total, list->viewport()->width()) << "the pane of " << list->viewport()->width() << " px";
}

// The two checks above, run on each screen.
TEST(TableGeometryTest, NothingCutOrCoveredOnEachScreen) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const ScreenCase& s : kScreens) {
        SCOPED_TRACE(s.name);
        const QString config = temp.filePath(QString::fromUtf8(s.name) + ".json");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": false,"
                               " \"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %1,"
                               " \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                    .arg(s.width)
                    .arg(s.height)
                    .toUtf8());
        f.close();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert(kScreenVariable, QString::fromUtf8(s.name));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                  {QStringLiteral("--gtest_filter=TableGeometryOnScreen.*")});
        ASSERT_TRUE(run.waitForFinished(240000));
        const std::string output = run.readAll().toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
    }
}

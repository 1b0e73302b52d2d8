// vusk-gallery [--out <folder>] [--only <name part>] [--readme <file>]
// Renders the game's card table, offscreen and without a lobby or a server,
// in every phase of a round that has a picture of its own, and the score
// board with its cards and with its score list, with each skin
// found under skins/ in the program folder, on a normal and a small screen:
// <folder>/<skin folder>/<screen>/<phase>.png (default folder:
// game-gallery-out in the working folder). --only keeps the phases whose name
// holds the text; --readme also saves skin1's 1920x1080 picture of the whole
// main window scaled to 1280 px wide (the README's picture). Besides the
// phases each skin and screen get window.png: the main window mid-round.
//
// Each phase is a table image and a card set built here with the model's own
// operations, in a table view of its own made afresh, so that nothing of one
// phase leaks into the next.
//
// The two screens are two runs of this program: the table pane's size is what
// the main frame gives it on that screen, and the frame reads the screen's
// width, which a process cannot change once Qt runs. The first run starts one
// run per screen (--screen WxH) with Qt's offscreen screen set to that size.

#include "framework/GameSkinIni.h"
#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/controls/SysColors.h"
#include "game/anim/FlyPath.h"
#include "game/anim/Timing.h"
#include "game/app/MainFrame.h"
#include "game/app/VuSkApp.h"
#include "game/dialogs/CallTrumpDlg.h"
#include "game/dialogs/ExitReplyDlg.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "game/dialogs/PlayerInfoDlg.h"
#include "game/dialogs/SettingDlg.h"
#include "game/model/CardList.h"
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/SeatPanel.h"
#include "game/model/TableObject.h"
#include "game/paint/CardPainter.h"
#include "game/panes/ChatView.h"
#include "game/panes/TableView2.h"
#include "game/table/TableIds.h"
#include "game/table/TableView.h"
#include "platform/Painting.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"
#include "support/TextCodec.h"
#include "rules/TableRecords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string out = "game-gallery-out";
    std::string only;
    std::string readme;
    std::string screen; // set in a run for one screen
};

struct Screen {
    const char* name;
    int width, height;
    bool small;
};
constexpr Screen kScreens[] = {{"1920x1080", 1920, 1080, false}, {"1024x600", 1024, 600, true}};

// The offscreen platform says so for every popup it cannot raise or shape;
// nothing of it matters to a picture.
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("This plugin does not support"))) return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// ------------------------------------------------------------- the table's people and cards

constexpr int kMyChair = 2;
constexpr int kTableNo = 5;
constexpr int kFirstUserId = 3001;
// One long name, to see that a panel holds it.
const char* const kNames[4] = {"张建国", "李秀英", "王小明", "欧阳春花秋月"};

// Three decks dealt as the server would, the same every run: 38 cards a
// chair, the last 10 the bottom.
struct Deal {
    std::array<std::array<int, 38>, 4> hands{};
    std::array<int, 10> bottom{};
};

Deal MakeDeal() {
    std::array<int, 162> deck{};
    for (int i = 0; i < 162; ++i)
        deck[static_cast<size_t>(i)] = i;
    uint32_t seed = 20240611u;
    for (int i = 161; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(deck[static_cast<size_t>(i)], deck[(seed >> 8) % static_cast<uint32_t>(i + 1)]);
    }
    Deal d;
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 38; ++i)
            d.hands[c][i] = deck[c * 38 + i];
    for (size_t i = 0; i < 10; ++i)
        d.bottom[i] = deck[152 + i];
    return d;
}

int Card(int suit, int rank, int copy = 0) {
    return CTableObject::GetCardId(suit, rank) + 13 * copy;
}

// The users at the table, as the enter data would have put them in the roster.
void SeatPlayers(CVuSkApp& app, bool lookOn) {
    CTableRoster& roster = app.Roster();
    for (int chair = 0; chair < 4; ++chair) {
        TablePlayer* p = roster.SeatMutable(chair);
        *p = TablePlayer{};
        p->userId = kFirstUserId + chair;
        p->tableNo = kTableNo;
        p->chair = chair;
        p->userName = kNames[chair];
        p->nickName = kNames[chair];
    }
    roster.SetPosition(lookOn ? kFirstUserId + 9 : kFirstUserId + kMyChair, kTableNo, kMyChair, lookOn ? 1 : 0);
}

// ------------------------------------------------------------- one table

// The application's dialogs owned by the table view: the gallery has no main
// frame, and a dialog is drawn over the table where it stands.
class TableOwnedDialogs : public ITableDialogs {
  public:
    explicit TableOwnedDialogs(ITableDialogs& inner) : m_inner(inner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    IBidDialog* CreateBidDialog(QWidget* owner) override {
        return m_inner.CreateBidDialog(m_owner ? m_owner : owner);
    }
    int RunTrumpDialog(QWidget* owner, int countdown, const std::function<void(int suit)>& preview,
                       const std::function<int()>& countTrumps) override {
        return m_inner.RunTrumpDialog(m_owner ? m_owner : owner, countdown, preview, countTrumps);
    }
    QWidget* CreatePromoPopup(const std::function<const QImage*()>& qr) override {
        return m_inner.CreatePromoPopup(qr);
    }

  private:
    ITableDialogs& m_inner;
    QWidget* m_owner = nullptr;
};

class Table {
  public:
    Table(CVuSkApp& app, QSize size, QSize boardSize, bool lookOn, ITableDialogs* dialogs)
        : m_app(app), m_boardSize(boardSize) {
        SeatPlayers(app, lookOn);
        app.State().Info() = GAME_TABLE_INFO{};
        app.State().SetRoundRunning(false);
        if (dialogs) m_dialogs = std::make_unique<TableOwnedDialogs>(*dialogs);
        TableParts parts{app.State(),
                         app.Context(),
                         nullptr,
                         nullptr,
                         m_dialogs.get(),
                         {},
                         [&app] { return static_cast<COLORREF>(app.GetBankerColor()); },
                         &app.TableHost(),
                         [&app] { return app.GetSkinIni()->ReadColor("CommColors", "TableColor", 0x4000); },
                         {}};
        m_ownView = std::make_unique<CTableView>(parts);
        m_view = m_ownView.get();
        if (m_dialogs) m_dialogs->SetOwner(m_view);
        m_view->move(0, 0);
        m_view->resize(size);
        m_view->show();
        m_view->LoadSkin();
        Pump(20);
        Panel().LoadPlayers([&app](int chair) { return app.GetChairUserName(chair); });
    }
    // The main window's own table and score board (the frame keeps them).
    Table(CVuSkApp& app, CTableView& view, CTableView2& board) : m_app(app), m_view(&view), m_board(&board) {
        SeatPlayers(app, false);
        app.State().Info() = GAME_TABLE_INFO{};
        app.State().SetRoundRunning(false);
        Panel().LoadPlayers([&app](int chair) { return app.GetChairUserName(chair); });
    }
    ~Table() {
        m_ownBoard.reset();
        m_ownView.reset();
    }

    CTableView& View() { return *m_view; }
    // The score board beside this table, at its size in the frame; made on first use.
    CTableView2& Board() {
        if (!m_board) {
            m_ownBoard = std::make_unique<CTableView2>(CMainFrame::BoardPartsOf(*m_view));
            m_board = m_ownBoard.get();
            m_view->SetPointBoard(m_board);
            m_view->SetScoreHistory(&m_board->Scores());
            m_board->move(0, 0);
            m_board->resize(m_boardSize);
            m_board->show();
            Pump(20);
        }
        return *m_board;
    }
    QImage GrabBoard() {
        Pump(30);
        return Board().grab().toImage();
    }
    CCardSet& Cards() { return m_view->Cards(); }
    CSeatPanel& Panel() { return m_view->Panel(); }
    CVuSkApp& App() { return m_app; }
    GAME_TABLE_INFO& Info() { return m_app.State().Info(); }
    int Seat(int chair) const { return m_app.Context().ChairToSeat(chair); }
    bool LookOn() const { return m_app.IsLookOn(); }

    // A round's image: banker, trump, the waits, the hand sizes and my dealt cards.
    void BeginRound(int banker, int status) {
        GAME_TABLE_INFO& t = Info();
        t.roundNumber = 3;
        t.scoreBase = 10;
        t.banker = banker;
        t.currentChair = banker;
        t.dealStartChair = banker;
        t.status = status;
        t.trumpSuit = 2;
        t.levelRank = 5; // the sixes
        t.auctionWait = t.turnWait = t.callWait = t.bottomWait = 30;
        t.trustSwitch = 4;
        t.trickShowSecs = 2;
        t.topBid = 300;
        t.lowestBid = 80;
        t.fullHandSize = 48;
        t.bottomSize = 10;
        for (int i = 0; i < 48; ++i)
            t.hand[i] = i < 38 ? m_deal.hands[kMyChair][static_cast<size_t>(i)] : -1;
        for (int i = 0; i < 10; ++i)
            t.bottom[i] = m_deal.bottom[static_cast<size_t>(i)];
        for (int c = 0; c < 4; ++c)
            t.handCounts[c] = 38;
        m_app.State().SetRoundRunning(true);
        Cards().LayoutPlayedSlots();
        Cards().LayoutHandSlots();
        Cards().ClearBottomCards();
        Cards().ClearPile();
        Cards().SetSortKeyCard(m_app.State().GetTrumpCard());
        Panel().ResetForGameStart();
    }

    // n cards in every hand: the others' face down, mine (the first n of my
    // deal, less those in without) face up unless I look on.
    void DealHands(int n, const std::vector<int>& without = {}) {
        const CCardList backs = CCardList::Backs(n);
        for (int seat = 0; seat < 3; ++seat) {
            Cards().SetHand(seat, n, backs.data());
            Cards().SetFaceDown(seat, 1);
        }
        CCardList mine;
        int k = 0;
        for (int id : m_deal.hands[kMyChair]) {
            if (k == n) break;
            bool out = false;
            for (int w : without)
                out = out || w == id;
            if (!out) mine[k++] = id;
        }
        Cards().SetHand(3, n, LookOn() ? backs.data() : mine.data());
        Cards().SetFaceDown(3, LookOn() ? 1 : 0);
        Cards().SortHand(3);
    }

    void Play(int chair, const std::vector<int>& ids) {
        const CCardList list = CCardList::Of(ids.data(), static_cast<int>(ids.size()));
        Cards().SetPlayed(Seat(chair), list.Count(), list.data());
    }

    // The trump called by the banker: its card shown count times in the status box.
    void CallTrump(int count) {
        CGameState& s = m_app.State();
        s.SetBid(135);
        s.SetCaller(s.GetBankerChair());
        s.SetCallCard(Card(s.GetTrumpSuit(), s.GetLevelRank()));
        s.SetCallCount(count);
        Cards().SetSortKeyCard(s.GetCallCard());
        Cards().SortHand(3);
    }

    QImage Grab() {
        Pump(30);
        return m_view->grab().toImage();
    }

    // The table with a window of its own (a dialog, a popup) drawn over it
    // where it stands; null when the window is not up.
    QImage GrabWith(QWidget* window) {
        QImage shot = Grab();
        if (!window || !window->isVisible()) return QImage();
        const QPoint at = window->pos() - m_view->mapToGlobal(QPoint(0, 0));
        QPainter(&shot).drawImage(at, window->grab().toImage());
        return shot;
    }

  private:
    CVuSkApp& m_app;
    QSize m_boardSize;
    Deal m_deal = MakeDeal();
    std::unique_ptr<TableOwnedDialogs> m_dialogs; // outlives the view that uses it
    std::unique_ptr<CTableView> m_ownView;
    std::unique_ptr<CTableView2> m_ownBoard;
    CTableView* m_view = nullptr;
    CTableView2* m_board = nullptr;
};

// ------------------------------------------------------------- the phases

// Nobody ready yet: my start button.
QImage Idle(Table& t) {
    t.View().ShowStartButton();
    return t.Grab();
}

// Two of the others ready, my start button still up.
QImage Ready(Table& t) {
    t.View().ShowStartButton();
    for (int seat : {0, 1}) {
        t.Panel().SetReadyFlag(seat, true);
        t.Panel().SetActive(seat, true);
    }
    return t.Grab();
}

// Twenty cards dealt to each chair, the rest of the pile still in the middle.
QImage Dealing(Table& t) {
    t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
    t.DealHands(20);
    t.Cards().LayoutPile(80);
    return t.Grab();
}

// The deal done, the auction under way at the top seat's turn; my suit
// buttons up (no bid dialog without a dialog maker).
QImage Bidding(Table& t) {
    t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
    t.DealHands(38);
    t.Cards().LayoutPile(kPileSlots - 10);
    GAME_TABLE_INFO& info = t.Info();
    const int bids[][3] = {{0, 0, 90}, {1, 1, 0}, {2, 0, 100}, {3, 0, 110}};
    for (const auto& b : bids) {
        AUCTION_ENTRY& e = info.auction[info.auctionCount++];
        e.chair = b[0];
        e.passed = b[1];
        e.bid = b[2];
    }
    info.currentChair = 0;
    t.View().ShowCallScoreDlg();
    t.Panel().StartClock(t.Seat(0), 23);
    return t.Grab();
}

// The auction in its second round at my turn: the bidding dialog over the
// table with the bids so far, OK and pass lit, my count-down running.
QImage BiddingDialog(Table& t) {
    t.BeginRound(0, STATUS_PLAYING | STATUS_BIDDING);
    t.DealHands(38);
    t.Cards().LayoutPile(kPileSlots - 10);
    GAME_TABLE_INFO& info = t.Info();
    const int bids[][3] = {{0, 0, 90}, {1, 1, 0}, {2, 0, 100}, {3, 0, 105}, {0, 0, 110}};
    for (const auto& b : bids) {
        AUCTION_ENTRY& e = info.auction[info.auctionCount++];
        e.chair = b[0];
        e.passed = b[1];
        e.bid = b[2];
    }
    info.currentChair = kMyChair;
    t.View().ReplayBids();
    t.Panel().StartClock(t.Seat(kMyChair), 23);
    IBidDialog* bid = t.View().BidDialog();
    return t.GrabWith(bid ? bid->Window() : nullptr);
}

// I won the auction: the trump dialog over the table, hearts previewed. The
// dialog comes up as a round brings it: through the end of the bidding.
QImage TrumpDialog(Table& t) {
    t.BeginRound(kMyChair, STATUS_PLAYING | STATUS_BIDDING);
    t.DealHands(38);
    t.Cards().LayoutPile(kPileSlots - 10);
    CGameState& s = t.View().State();
    s.SetBid(135);
    s.BeginTrumpCall();
    QImage shot;
    CCallTrumpDlg::SetAnswerHook([&](CCallTrumpDlg& dlg) {
        dlg.OnSuit2();
        shot = t.GrabWith(&dlg);
        dlg.OnOK();
    });
    t.View().OnBiddingDone();
    CCallTrumpDlg::SetAnswerHook(nullptr);
    return shot;
}

// The bidding over, the banker to call the trump: banker is the chair of the
// calling banker; the others see the wait picture.
QImage TrumpCall(Table& t, int banker) {
    t.BeginRound(banker, STATUS_PLAYING | STATUS_BIDDING);
    t.DealHands(38);
    t.Cards().LayoutPile(kPileSlots - 10);
    CGameState& s = t.View().State();
    s.SetBid(135);
    s.BeginTrumpCall();
    t.Panel().OnBankerSettled(t.Seat(banker), s.GetCallWait());
    t.Cards().SetBottomCards(t.Info().bottom);
    return t.Grab();
}

// I am the banker with my hand and the bottom, four cards raised to bury.
QImage Burying(Table& t) {
    t.BeginRound(kMyChair, STATUS_PLAYING | STATUS_CALLING);
    t.DealHands(38);
    t.CallTrump(2);
    t.View().State().BeginBurying();
    t.Panel().OnBankerTakesBottom(3, t.Info().bottomWait);
    const CCardList bottom = CCardList::Of(t.Info().bottom, 10);
    t.Cards().AddToMyHand(bottom.data(), 10);
    t.Cards().SetAllUp(3, 0);
    t.Cards().SortHand(3);
    for (int k = 0, slot = t.Cards().FirstCardSlot(3); k < 4; ++k, slot += 7)
        t.Cards().SetCardUp(3, slot, 1);
    t.View().ShowBuryButton(1);
    return t.Grab();
}

// My cards in the trick, out of my hand.
std::vector<int> MyFollow() {
    return {Card(1, 3), Card(1, 3, 2)};
}

// Mid-round: the banker (right seat) led a pair, everyone followed, points and
// five-of-hearts marks on the panels, the clock at the next leader.
void MidTrick(Table& t) {
    const int banker = 1;
    t.BeginRound(banker, STATUS_PLAYING | STATUS_CALLING);
    t.CallTrump(3);
    t.View().State().BeginBurying();
    t.View().State().EndBurying();
    t.Info().status |= STATUS_TRICKS;
    t.DealHands(29, MyFollow());
    const CCardList bottom = CCardList::Of(t.Info().bottom, 10);
    t.Cards().SetBottomCards(bottom.data());
    t.Cards().LayoutBottom(0);
    t.Cards().ShowBottomSlots(1);
    // A pair of clubs kings led, a pair of clubs and two odd cards on it, a
    // trump pair (the level sixes of hearts) taking it.
    t.Play(1, {Card(1, 12), Card(1, 12, 1)});
    t.Play(2, MyFollow());
    t.Play(3, {Card(1, 9), Card(0, 4)});
    t.Play(0, {Card(2, 5), Card(2, 5, 1)});
    const int points[4] = {35, 0, 60, 0};
    const int taken[4] = {1, 0, 2, 0};
    const int lost[4] = {0, 2, 0, 1};
    GAME_TABLE_INFO& info = t.Info();
    info.currentChair = 0;
    info.trickPlayCount = 4;
    for (int c = 0; c < 4; ++c) {
        info.trickPoints[c] = points[c];
        info.redFivesTaken[c] = taken[c];
        info.redFivesLost[c] = lost[c];
    }
    t.Panel().RefreshFromGameState(t.View().State(), 18);
    if (!t.LookOn()) {
        t.View().ShowTableControl(ID_LAST_TRICK, true);
        t.View().ShowTableControl(ID_SHOW_POINTS, true);
        t.View().ShowTableControl(ID_TRUSTEE, true);
    } else {
        t.View().ShowTableControl(ID_LOOK_ASK, true);
    }
}

QImage Trick(Table& t) {
    MidTrick(t);
    return t.Grab();
}

// The trick taken by a defender's trump pair: the banker's king of clubs, a
// point card, flies towards the score board, caught at `part` of its way
// (frames drawn straight onto the window, as the flight draws them).
QImage Flight(Table& t, double part) {
    MidTrick(t);
    // The events the set-up queued are handled first, as before every other picture.
    Pump(30);
    CTableView& view = t.View();
    // The table shown as set up (the setting up asks for no paint), so the
    // frames are drawn over it.
    view.repaint();
    const QSize size = view.size();
    const int seat = t.Seat(1), card = Card(1, 12);
    int slot = 0;
    while (slot < 47 && view.Cards().PlayedSlot(seat, slot).card != card) ++slot;
    const CardSlot& s = view.Cards().PlayedSlot(seat, slot);
    const QPoint start = GetPlayedOrigin(seat, size).topLeft() + QPoint(s.x, s.y);
    const std::vector<QRect> path = BuildFlyPath(start, QPoint(size.width() + 2, 2), FlyStepsOfSeat(seat));
    const size_t last = static_cast<size_t>(part * static_cast<double>(path.size() - 1));
    for (size_t i = 0; i < last; ++i)
        view.FlyStep(path[i], path[i + 1], card);
    return view.Surface().copy();
}

// The round over: the bottom face up over the few cards the hands still
// hold (the result box's moment; the box itself is answered unseen).
QImage Result(Table& t) {
    MidTrick(t);
    t.DealHands(5, MyFollow());
    t.View().State().SetRoundRunning(false);
    GAME_RESULT r{};
    r.endKind = 1;
    r.chairCount = 4;
    r.roundNumber = 3;
    r.banker = 1;
    r.bankerMadeBid = 1;
    r.trickPoints[1] = 140;
    r.roundMultiplier = 2;
    for (int c = 0; c < 4; ++c)
        r.scoreChange[c] = c % 2 ? 24 : -24;
    for (int i = 0; i < 32; ++i)
        r.bottom[i] = i < 10 ? t.Info().bottom[i] : -1;
    r.nextBanker = 3;
    QImage shot;
    CGameApp::SetMessageBoxHook([&](const MsgBoxRequest&) {
        shot = t.Grab();
        return 1;
    });
    t.View().OnGameResult(r);
    CGameApp::SetMessageBoxHook(nullptr);
    return shot;
}

QImage Offline(Table& t) {
    MidTrick(t);
    t.Panel().SetOffline(0, true);
    return t.Grab();
}

QImage Trustee(Table& t) {
    MidTrick(t);
    t.Panel().SetTrustee(true);
    t.View().ShowTableControl(ID_TRUSTEE, false);
    t.View().ShowTableControl(ID_CANCEL_TRUSTEE, true);
    return t.Grab();
}

// The server's QR record on an idle table, and its popup opened: the popup is
// a window of its own, drawn here over the table where it stands.
QImage Qr(Table& t) {
    t.View().ShowStartButton();
    const std::string text = "https://m.example.com/vusk/download?from=table&room=12";
    std::vector<uint8_t> record(32 + text.size() + 1, 0); // a 32-byte head, the text, its NUL
    std::memcpy(record.data() + 32, text.data(), text.size());
    t.View().ShowQrCode(record.data(), static_cast<int32_t>(record.size()));
    t.View().OnQrButton();
    QWidget* popup = t.View().PromoPopup();
    QImage shot = t.GrabWith(popup);
    if (popup) popup->hide();
    return shot;
}

// The cards the defenders took so far, on the board.
void AddTakenCards(CTableView2& board) {
    const std::vector<int> taken = {Card(3, 4), Card(3, 9, 1), Card(3, 12), Card(3, 12, 2), Card(2, 4),
                                    Card(2, 9), Card(2, 9, 1), Card(2, 9, 2), Card(1, 12, 1), Card(0, 4, 1),
                                    Card(0, 9)};
    for (int id : taken)
        board.AddFlownCard(id);
}

// The score board mid-round: the point cards the defenders took in the
// tricks so far, by suit row, with their total.
QImage BoardCards(Table& t) {
    MidTrick(t);
    CTableView2& board = t.Board();
    board.OnEnterGame();
    AddTakenCards(board);
    return t.GrabBoard();
}

// The score list after three rounds, shown by the board's button.
QImage BoardScores(Table& t) {
    CTableView2& board = t.Board();
    t.Info().roundNumber = 4;
    t.View().State().SetRoundRunning(true);
    board.OnEnterGame();
    const int32_t rounds[3][4] = {{24, -24, 24, -24}, {-48, 48, -48, 48}, {72, -72, 72, -72}};
    for (int r = 0; r < 3; ++r)
        board.Scores().Add(r + 1, rounds[r]);
    board.FillScoreList(4);
    board.OnShowScores();
    return t.GrabBoard();
}

// Mid-trick, I close the window: the exit request box in the middle of the
// table with a reason typed.
QImage ExitRequestDialog(Table& t) {
    MidTrick(t);
    ExitRequestActions actions;
    actions.forceForbidden = [] { return false; };
    CExitRequestDlg dlg(&t.View(), std::move(actions));
    if (auto* reason = dlg.ControlAs<QLineEdit>(CExitRequestDlg::ID_REASON))
        reason->setText(QString::fromUtf8("家里有急事，先走一步"));
    const QPoint mid = t.View().mapToGlobal(QPoint(t.View().width() / 2, t.View().height() / 2));
    dlg.move(mid - QPoint(dlg.width() / 2, dlg.height() / 2));
    dlg.show();
    return t.GrabWith(&dlg);
}

// The settings dialog over the table: quiet on, the banker mark's colour.
QImage SettingsDialog(Table& t) {
    MidTrick(t);
    CSettingDlg dlg(&t.View());
    dlg.m_silence = true;
    dlg.m_bankerColor = 0x004080;
    dlg.OnInitDialog();
    const QPoint mid = t.View().mapToGlobal(QPoint(t.View().width() / 2, t.View().height() / 2));
    dlg.move(mid - QPoint(dlg.width() / 2, dlg.height() / 2));
    dlg.show();
    return t.GrabWith(&dlg);
}

// Another player asks to leave: the answer popup risen at the table's bottom right.
QImage ExitReplyDialog(Table& t) {
    MidTrick(t);
    CMsgPort owner([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    QPointer<CExitReplyDlg> popup =
        ShowExitReplyPopup(owner.Handle(), t.View().Context().ChairUserId(0), "家里有急事，先走一步");
    for (int i = 0; i < 100 && popup && popup->IsRising(); ++i) {
        popup->OnTimer(CPopupWnd::TIMER_SLIDE);
        if (popup->HasTimer(CPopupWnd::TIMER_STAY)) break;
    }
    QImage shot = t.Grab();
    if (!popup) return QImage();
    const QImage face = popup->grab().toImage();
    QPainter(&shot).drawImage(shot.width() - face.width() - 10, shot.height() - face.height() - 10, face);
    delete popup.data();
    return shot;
}

// The details of the left player, opened from the player list, at the table's top right.
QImage PlayerInfoDialog(Table& t) {
    MidTrick(t);
    const TablePlayer* left = t.App().GetSeatPlayer(0);
    TablePlayer p = left ? *left : TablePlayer{};
    p.nickName = "小张";
    p.levelName = "高手";
    p.silver = 52000;
    p.points = 1280;
    p.experience = 3600;
    p.netSpeed = 35;
    p.wins = 120;
    p.losses = 80;
    p.draws = 4;
    p.disconnects = 3;
    p.isFriend = 1;
    CPlayerInfoDlg dlg(&t.View(), CMainFrame::PlayerInfoActionsOf(t.App()));
    dlg.ShowPlayer(p);
    const QPoint corner = t.View().mapToGlobal(QPoint(t.View().width(), 0));
    dlg.move(corner.x() - dlg.width() - 5, corner.y());
    dlg.show();
    return t.GrabWith(&dlg);
}

struct Phase {
    const char* name;
    bool lookOn;
    bool dialogs; // the table's dialog maker is the application's
    std::function<QImage(Table&)> render;
};

// There is no "points" phase: the points button starts a timer only; the
// table has no points view to show.
std::vector<Phase> Phases() {
    return {
        {"idle", false, false, Idle},
        {"ready", false, false, Ready},
        {"deal", false, false, Dealing},
        {"bidding", false, false, Bidding},
        {"bidding-dialog", false, true, BiddingDialog},
        {"trump-dialog", false, true, TrumpDialog},
        {"trump-banker", false, false, [](Table& t) { return TrumpCall(t, kMyChair); }},
        {"trump-other", false, false, [](Table& t) { return TrumpCall(t, 0); }},
        {"burying", false, false, Burying},
        {"trick", false, false, Trick},
        {"result", false, false, Result},
        {"offline", false, false, Offline},
        {"lookon", true, false, Trick},
        {"trustee", false, false, Trustee},
        {"qr", false, true, Qr},
        {"exit-request-dialog", false, false, ExitRequestDialog},
        {"exit-reply-dialog", false, false, ExitReplyDialog},
        {"player-info-dialog", false, false, PlayerInfoDialog},
        {"settings-dialog", false, false, SettingsDialog},
        {"flight-start", false, false, [](Table& t) { return Flight(t, 0.2); }},
        {"flight-middle", false, false, [](Table& t) { return Flight(t, 0.55); }},
        {"flight-end", false, false, [](Table& t) { return Flight(t, 0.9); }},
        {"board-cards", false, false, BoardCards},
        {"board-scores", false, false, BoardScores},
    };
}

// ------------------------------------------------------------- the whole window

// The main window as a player sees it mid-round: the table, the button bar,
// the score board with the cards taken, the player list and the chat pane
// with the round's lines and a player's message.
QImage WholeWindow(CVuSkApp& app) {
    CMainFrame frame(app);
    app.SetMainFrame(&frame);
    frame.setWindowTitle(QString::fromUtf8("升级 - 练习房"));
    frame.showMaximized();
    Pump(80);
    QImage shot;
    {
        Table t(app, *frame.GetGameTableView(), *frame.GetScoreBoard());
        const int silver[4] = {1860, 940, 25300, 1200};
        for (int chair = 0; chair < 4; ++chair) {
            TablePlayer* p = app.Roster().SeatMutable(chair);
            p->silver = silver[chair];
            p->points = 120 + 35 * chair;
            p->portrait = chair + 1;
        }
        SendMessage(frame.Handle(), WM_GAME_ENTERED, 0, 0);
        // The entry's welcome names a room this run has no record of.
        frame.GetGameChatView()->ClearText();
        MidTrick(t);
        t.View().ShowTableControl(ID_START, false);
        AddTakenCards(*frame.GetScoreBoard());
        t.View().State().SetBid(135);
        frame.ShowRoundInfo();
        frame.ShowBankerAndBid();
        frame.ShowTrumpCaller();
        CGameApp::AppendChatText(Fmt("<c=16711680>%s<>: 这把牌不错<z=001>\r\n", kNames[0]));
        Pump(60);
        shot = frame.grab().toImage();
    }
    app.SetMainFrame(nullptr);
    frame.hide();
    return shot;
}

// ------------------------------------------------------------- one screen

struct PaneSizes {
    QSize table, board;
};

// The table pane's and the score board's sizes on this run's screen: the main
// frame as the program opens it, maximised, with the columns it gives them.
PaneSizes GetPaneSizes(CVuSkApp& app) {
    CMainFrame frame(app);
    frame.showMaximized();
    Pump(80);
    const PaneSizes sizes{frame.GetGameTableView()->size(), frame.GetScoreBoard()->size()};
    frame.hide();
    return sizes;
}

std::vector<std::string> SkinFolders() {
    std::vector<std::string> names;
    const QDir skins(QString::fromStdString(GetProgramFolder() + "skins"));
    for (const QString& d : skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFile::exists(skins.filePath(d + "/skin.ini"))) names.push_back(d.toStdString());
    return names;
}

int RunScreen(const Options& o, const Screen& screen) {
    SetPauseFactor(0); // every step of the table, no waiting
    CVuSkApp app;
    app.SetSmallScreen(screen.small);
    const PaneSizes sizes = GetPaneSizes(app);
    const QSize pane = sizes.table;
    printf("%s: table pane %dx%d, score board %dx%d\n", screen.name, pane.width(), pane.height(),
           sizes.board.width(), sizes.board.height());
    const std::vector<std::string> skins = SkinFolders();
    if (skins.empty()) {
        fprintf(stderr, "vusk-gallery: no skins under %sskins/\n", GetProgramFolder().c_str());
        return 1;
    }
    int written = 0;
    for (const std::string& skin : skins) {
        const std::string ini = GetProgramFolder() + "skins/" + skin + "/skin.ini";
        app.SkinIni().SetSkinPath(ini);
        if (SkinLoad(ini, 1) != 1) {
            fprintf(stderr, "vusk-gallery: %s does not load\n", ini.c_str());
            continue;
        }
        const std::string dir = o.out + "/" + skin + "/" + screen.name + "/";
        QDir().mkpath(QString::fromStdString(dir));
        for (const Phase& phase : Phases()) {
            if (!o.only.empty() && std::string(phase.name).find(o.only) == std::string::npos) continue;
            QImage img;
            {
                Table table(app, pane, sizes.board, phase.lookOn, phase.dialogs ? &app.Dialogs() : nullptr);
                img = phase.render(table);
            }
            const std::string file = dir + phase.name + ".png";
            if (img.isNull() || !img.save(QString::fromStdString(file), "PNG")) {
                fprintf(stderr, "vusk-gallery: %s not written\n", file.c_str());
                continue;
            }
            ++written;
        }
        if (o.only.empty() || std::string("window").find(o.only) != std::string::npos) {
            const QImage window = WholeWindow(app);
            const std::string file = dir + "window.png";
            if (window.isNull() || !window.save(QString::fromStdString(file), "PNG")) {
                fprintf(stderr, "vusk-gallery: %s not written\n", file.c_str());
            } else {
                ++written;
                if (!o.readme.empty() && skin == "skin1" && !screen.small) {
                    const QImage scaled = window.scaledToWidth(1280, Qt::SmoothTransformation);
                    if (!scaled.save(QString::fromStdString(o.readme), "PNG")) {
                        fprintf(stderr, "vusk-gallery: %s not written\n", o.readme.c_str());
                        return 1;
                    }
                }
            }
        }
        SkinRemove();
        printf("%s: %s\n", skin.c_str(), dir.c_str());
    }
    printf("%d pictures\n", written);
    return written > 0 ? 0 : 1;
}

// ------------------------------------------------------------- the first run

// Qt's offscreen screen of the given size, as its platform option reads it.
bool WriteScreenConfig(const QString& path, const Screen& s) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": false,"
                           " \"screens\": [{\"name\": \"gallery\", \"x\": 0, \"y\": 0, \"width\": %1,"
                           " \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(s.width)
                .arg(s.height)
                .toUtf8());
    return true;
}

int RunAll(const Options& o, const QString& self) {
    QTemporaryDir temp;
    // The runs' program folder: our pictures linked from beside this program,
    // so that what a run writes there (the game's ini with the skin it chose,
    // the daily log) stays out of the folder the client itself runs from.
    const QString program = temp.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    const QString here = QFileInfo(self).absolutePath();
    for (const char* folder : {"skins", "icons", "faces", "bitmaps"})
        QFile::link(here + "/" + folder, program + "/" + folder);
    int failed = 0;
    for (const Screen& s : kScreens) {
        const QString config = temp.filePath(QString::fromUtf8(s.name) + ".json");
        if (!WriteScreenConfig(config, s)) return 1;
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert("VUSK_PROGRAM_DIR", program);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args = {"--screen", s.name, "--out", QString::fromStdString(o.out)};
        if (!o.only.empty()) args << "--only" << QString::fromStdString(o.only);
        if (!o.readme.empty() && !s.small) args << "--readme" << QString::fromStdString(o.readme);
        run.start(self, args);
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            fprintf(stderr, "vusk-gallery: the %s run failed\n", s.name);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            fprintf(stderr, "vusk-gallery: %s wants a value\n", argv[i]);
            return 2;
        }
        if (!strcmp(argv[i], "--out"))
            o.out = argv[i + 1];
        else if (!strcmp(argv[i], "--only"))
            o.only = argv[i + 1];
        else if (!strcmp(argv[i], "--readme"))
            o.readme = argv[i + 1];
        else if (!strcmp(argv[i], "--screen"))
            o.screen = argv[i + 1];
        else {
            fprintf(stderr, "usage: vusk-gallery [--out <folder>] [--only <text>] [--readme <file>]\n");
            return 2;
        }
    }
    if (o.screen.empty()) {
        QCoreApplication core(argc, argv);
        return RunAll(o, QCoreApplication::applicationFilePath());
    }
    const Screen* screen = nullptr;
    for (const Screen& s : kScreens)
        if (o.screen == s.name) screen = &s;
    if (!screen) {
        fprintf(stderr, "vusk-gallery: no screen %s\n", o.screen.c_str());
        return 2;
    }
    qInstallMessageHandler(QuietPlatform);
    DisableHighDpiScaling();
    QApplication qt(argc, argv);
    ApplySysColorsToPalette();
    return RunScreen(o, *screen);
}

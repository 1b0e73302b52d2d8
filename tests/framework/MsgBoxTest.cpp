// The framework's message boxes and the view-cards popup, driven through their
// timer handlers and buttons without waiting out the real seconds.

#include "TestWorld.h"

#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "framework/ViewCardsPopup.h"
#include "framework/controls/LinkLabel.h"
#include "platform/PageOpener.h"
#include "tests/common/Popups.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Only the fields the tests vary are parameters. The default of 10 matches what a box shows when
// it is given a countdown of 0, as the modeless test checks.
MsgBoxSettings Box(int style, int countdown = 10) {
    MsgBoxSettings s;
    s.text = "对局结束";
    s.style = style;
    s.countdown = countdown;
    return s;
}

// The cast is unchecked, so the countdown control has to be a QLabel. Init must have run before
// the text reflects the settings.
QString CountText(const CGameMsgBoxBase& box) {
    return static_cast<QLabel*>(box.Control(CGameMsgBoxBase::IDC_COUNTDOWN))->text();
}

// A main window that records the messages it gets.
struct MainWindow {
    std::vector<uint32_t> got;
    // The handler captures this, so a MainWindow must stay where it was built. Declared after got,
    // the port is destroyed first and cannot push into a dead vector. A test that calls SetHandler
    // on the port stops the recording.
    CMsgPort port{[this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
        got.push_back(msg);
        return 0;
    }};
    int Closes() const { return static_cast<int>(std::count(got.begin(), got.end(), WM_CLOSE)); }
};

// A plain processEvents outside an event loop leaves deleteLater requests waiting, so they are
// sent explicitly. Several rounds are made because handling one event can post another: a deletion
// requested in round one is carried out in round two.
void Pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(MsgBoxTest, CountdownPressesTheButtonTheStyleChooses) {
    struct Row {
        int style;
        int iconId;
        bool cancelEnabled;
        int pressed;
    };
    // In these rows a style whose low four bits are 0 leaves Cancel disabled and times out to
    // button 1. With 33 (32 + 1), 65 (64 + 1) and 7 those bits are set, so Cancel is enabled and
    // the timeout presses 2.
    const Row rows[] = {{0, 32516, false, 1}, {16, 32513, false, 1}, {48, 32515, false, 1},
                        {33, 32514, true, 2}, {65, 32516, true, 2},  {7, 0, true, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        CGameMsgBox box(Box(r.style, 3), "升级", nullptr);
        box.Init();
        EXPECT_EQ(box.IconId(), r.iconId);
        EXPECT_EQ(box.Button(CGameMsgBoxBase::IDCANCEL)->isEnabled(), r.cancelEnabled);
        EXPECT_EQ(CountText(box), "3秒");
        EXPECT_TRUE(box.HasTimer());
        box.OnTimer(7); // another timer: no count
        EXPECT_EQ(box.Countdown(), 3);
        box.OnTimer(CGameMsgBoxBase::kTimerId);
        EXPECT_EQ(CountText(box), "2秒");
        box.OnTimer(CGameMsgBoxBase::kTimerId);
        EXPECT_EQ(CountText(box), "1秒");
        EXPECT_EQ(box.result(), 0);
        // The third tick takes the count from 1 to 0, and that is the one that presses. Until then
        // result() stays 0, and afterwards the timer must be gone so that no further tick can
        // press again.
        box.OnTimer(CGameMsgBoxBase::kTimerId);
        EXPECT_EQ(box.result(), r.pressed);
        EXPECT_EQ(box.Countdown(), 0);
        EXPECT_FALSE(box.HasTimer());
    }
}

TEST(MsgBoxTest, ModalRunReturnsThePressAndTheSecondsLeft) {
    // The nested loop runs the box; a queued call plays its timer ticks.
    for (const auto& [style, want] : {std::pair{48, 1}, std::pair{65, 2}}) {
        int left = 0;
        // Show does not return until the box closes, so the ticks have to be queued before the
        // call. The zero timer fires once the nested loop runs, when the box is already the active
        // modal widget.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<CGameMsgBoxBase*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (int i = 0; i < 10; ++i)
                box->OnTimer(CGameMsgBoxBase::kTimerId);
        });
        EXPECT_EQ(CGameMsgBox::Show(Box(style, 10), "升级", nullptr, left), want);
        EXPECT_EQ(left, 0);
    }
    int left = 0;
    // One tick takes 10 to 9, then the click closes the box. The seconds left must come back as 9,
    // which tells a user's press from a timeout, where left is 0.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<CGameMsgBoxBase*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->OnTimer(CGameMsgBoxBase::kTimerId);
        box->Button(CGameMsgBoxBase::IDCANCEL)->click();
    });
    EXPECT_EQ(CGameMsgBox::Show(Box(33, 10), "升级", nullptr, left), 2);
    EXPECT_EQ(left, 9);
}

TEST(MsgBoxTest, TextsCaptionsAndLayout) {
    CGameMsgBox plain(Box(65), "四人升级", nullptr);
    plain.Init();
    EXPECT_EQ(plain.windowTitle(), "四人升级");
    EXPECT_EQ(static_cast<QLabel*>(plain.Control(CGameMsgBoxBase::IDC_MESSAGE))->text(), "对局结束");
    EXPECT_EQ(plain.Button(CGameMsgBoxBase::IDOK)->text(), "确定");
    EXPECT_EQ(plain.Button(CGameMsgBoxBase::IDCANCEL)->text(), "取消");
    EXPECT_EQ(CountText(plain), "10秒");

    MsgBoxSettings s = Box(65);
    s.caption1 = "查看成绩";
    s.caption2 = "退出";
    s.singleButton = true;
    s.extraWidth = 40;
    CGameMsgBox custom(s, "四人升级", nullptr);
    // Width and countdown position are read before Init because Init is what applies extraWidth.
    // Reading them later would compare the widened box with itself.
    const int baseWidth = custom.width();
    const QPoint countAt = custom.Control(CGameMsgBoxBase::IDC_COUNTDOWN)->pos();
    custom.Init();
    QPushButton* ok = custom.Button(CGameMsgBoxBase::IDOK);
    EXPECT_EQ(ok->text(), "查看成绩");
    EXPECT_EQ(custom.Button(CGameMsgBoxBase::IDCANCEL)->text(), "退出");
    // The box is not shown in this test, so isVisible would be false for both buttons. isHidden
    // tells that Cancel itself was hidden, although it still received its caption.
    EXPECT_TRUE(custom.Button(CGameMsgBoxBase::IDCANCEL)->isHidden());
    EXPECT_EQ(custom.width(), baseWidth + 40);
    EXPECT_EQ(custom.Control(CGameMsgBoxBase::IDC_COUNTDOWN)->pos(), countAt + QPoint(40, 0));
    // With a single button, OK is centred in the widened box. The integer division drops a half
    // pixel when the spare width is odd.
    EXPECT_EQ(ok->x(), (custom.width() - ok->width()) / 2);

    // A long text makes the box taller; buttons move down with it.
    MsgBoxSettings longText = Box(0);
    longText.text = std::string(40, 'x') + std::string(400, ' ') + "y\n\n\n\n\n\n\n\n\n\n\nz";
    CGameMsgBox tall(longText, "", nullptr);
    // Height and button position are taken before Init, which measures the text and writes the
    // growth into the box's own settings. The local longText is not consulted for it afterwards.
    const int baseHeight = tall.height();
    const int okY = tall.Button(CGameMsgBoxBase::IDOK)->y();
    tall.Init();
    EXPECT_GT(tall.Settings().extraHeight, 0);
    EXPECT_EQ(tall.height(), baseHeight + tall.Settings().extraHeight);
    EXPECT_EQ(tall.Button(CGameMsgBoxBase::IDOK)->y(), okY + tall.Settings().extraHeight);
}

TEST(MsgBoxTest, EnterAndSpacePressOkWhereverTheFocusIs) {
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        CGameMsgBox box(Box(65), "", nullptr);
        box.Init();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
        // The key goes to Cancel on purpose: a QPushButton takes Space as its own click, so the
        // box has to catch the key before the button does for the result to be 1 and not 2.
        QCoreApplication::sendEvent(box.Button(CGameMsgBoxBase::IDCANCEL), &press);
        EXPECT_EQ(box.result(), 1);
    }
    // Escape counts as Cancel only while Cancel is enabled.
    CGameMsgBox stop(Box(16), "", nullptr);
    stop.Init();
    // QDialog turns Escape into reject(), so calling it directly plays the key without needing
    // focus or a visible window.
    stop.reject();
    EXPECT_EQ(stop.result(), 0);
    CGameMsgBox question(Box(33), "", nullptr);
    question.Init();
    question.reject();
    EXPECT_EQ(question.result(), 2);
}

TEST(MsgBoxTest, EveryModelessBoxClosesTheMainWindowWhenItGoes) {
    std::vector<std::string> opened;
    // The launcher is process-wide and this one refers to the local vector, so it has to be put
    // back to nullptr before the test returns.
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    enum How { kOk, kCancel, kCountdown, kParentGone };
    for (How how : {kOk, kCancel, kCountdown, kParentGone}) {
        SCOPED_TRACE(how);
        MainWindow main;
        auto parent = std::make_unique<QWidget>();
        // The test does not delete the box. QPointer becomes null when the object is destroyed,
        // which is how each way of closing is seen to free it.
        QPointer<CGameMsgBoxModeless> box =
            new CGameMsgBoxModeless(Box(65, 0), "升级", parent.get(), main.port.Handle(),
                                    how == kOk ? "http://example.test/score" : "");
        box->Create();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Countdown(), 10); // 0 keeps the default
        if (how == kOk) box->Button(CGameMsgBoxBase::IDOK)->click();
        if (how == kCancel) box->Button(CGameMsgBoxBase::IDCANCEL)->click();
        if (how == kCountdown)
            for (int i = 0; i < 10; ++i)
                box->OnTimer(CGameMsgBoxBase::kTimerId);
        // Destroying the parent deletes the box as its child, with no button pressed. The main
        // window must still be told, so the notice cannot depend on a button handler alone.
        if (how == kParentGone) parent.reset();
        Pump();
        EXPECT_TRUE(box.isNull());
        // Exactly one: none would leave the main window open, and two would mean that the press
        // and the destruction both sent it.
        EXPECT_EQ(main.Closes(), 1);
    }
    // The OK round alone was given a link, so a single entry shows that the press opened it once.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.test/score"});
    SetPageLauncher(nullptr);
}

TEST(MsgBoxTest, ModelessBoxClosesEvenWhenTheLinkCannotOpen) {
    // With every launch failing, pressing OK must still destroy the box and send one WM_CLOSE.
    // There is no parent here, so the box has to free itself.
    SetPageLauncher([](const std::string&) { return false; });
    MainWindow main;
    QPointer<CGameMsgBoxModeless> box =
        new CGameMsgBoxModeless(Box(65), "", nullptr, main.port.Handle(), "file:///etc/passwd");
    box->Create();
    box->Button(CGameMsgBoxBase::IDOK)->click();
    Pump();
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(main.Closes(), 1);
    SetPageLauncher(nullptr);
}

class ViewCardsTest : public ::testing::Test {
  protected:
    // The application is created here rather than as a plain member, after the world it runs in.
    // Chair 2 is then filled by hand so that user id 77 can be resolved to a name and a portrait.
    void SetUp() override {
        app = std::make_unique<TestApp>();
        TablePlayer* seat = app->GetSeatMutable(2);
        seat->userId = 77;
        seat->portrait = 5;
        seat->userName = "lee";
        CPopupWnd::ResetHooksForTest();
    }
    // The name is built from the seat's portrait number, 5 here, so it has to change together with
    // the value set in SetUp.
    std::string PortraitFile() const { return app->GetPortraitFolder() + "5_0.bmp"; }

    TestWorld world;
    std::unique_ptr<TestApp> app;
    MainWindow owner;
};

TEST_F(ViewCardsTest, ShowsTheRequesterAndPostsTheAnswer) {
    std::filesystem::create_directories(app->GetPortraitFolder());
    // A single flat colour in a lossless format lets one pixel prove that the picture came from
    // this file and not from the default portrait.
    QImage own(40, 40, QImage::Format_RGB32);
    own.fill(QColor(10, 200, 30));
    ASSERT_TRUE(own.save(QString::fromStdString(PortraitFile()), "BMP"));

    for (int agree : {1, 0}) {
        auto* dlg = new CViewCardsRequestDlg(owner.port.Handle());
        // The requester and the sizes are set before Create, which builds the labels and the
        // portrait that are checked right after it.
        dlg->SetRequester(77);
        dlg->SetSize(173, 67);
        dlg->SetStaySeconds(30);
        ASSERT_TRUE(dlg->Create(CViewCardsRequestDlg::kTemplateId, nullptr));
        EXPECT_EQ(dlg->Label(CViewCardsRequestDlg::IDC_NAME)->text(), "lee");
        EXPECT_EQ(dlg->Label(CViewCardsRequestDlg::IDC_NAME)->TextColor(), 0xFFFFFFu);
        EXPECT_FALSE(dlg->Label(CViewCardsRequestDlg::IDC_NAME)->testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(dlg->Label(CViewCardsRequestDlg::IDC_AGREE)->text(), "同意");
        EXPECT_EQ(dlg->Label(CViewCardsRequestDlg::IDC_REFUSE)->text(), "拒绝");
        EXPECT_EQ(dlg->Label(CViewCardsRequestDlg::IDC_AGREE)->TextColor(), 0u);
        EXPECT_EQ(dlg->Portrait().size(), QSize(40, 40));
        EXPECT_EQ(dlg->Portrait().pixelColor(3, 3), QColor(10, 200, 30));

        std::vector<std::pair<WPARAM, LPARAM>> answers;
        // This replaces the recording handler, so owner.got no longer fills. It keeps both
        // parameters, which the recorder drops, and answers starts empty in each round.
        owner.port.SetHandler([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_VIEWCARDS_ANSWER) answers.emplace_back(w, l);
            return 0;
        });
        if (agree)
            dlg->OnAgree();
        else
            dlg->OnRefuse();
        EXPECT_FALSE(dlg->IsRising());
        // The answer is posted, not sent, so it reaches the handler only once events are
        // processed. The first parameter carries the requester's id, 77, and the second 1 for
        // agree or 0 for refuse.
        Pump();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].first, 77u);
        EXPECT_EQ(answers[0].second, agree);
        EXPECT_TRUE(RunPopupToItsEnd(dlg));
    }
}

TEST_F(ViewCardsTest, MissingOrBadPortraitFallsBackAndSilenceSendsNoAnswer) {
    // The first round has no portrait file at all, the second has one that cannot be decoded. Both
    // must end with the same default picture.
    for (bool badFile : {false, true}) {
        if (badFile) {
            std::filesystem::create_directories(app->GetPortraitFolder());
            FILE* f = fopen(PortraitFile().c_str(), "wb");
            ASSERT_TRUE(f);
            fputs("not a bitmap", f);
            fclose(f);
        }
        auto* dlg = new CViewCardsRequestDlg(owner.port.Handle());
        dlg->SetRequester(77);
        dlg->SetStaySeconds(30);
        dlg->Create(CViewCardsRequestDlg::kTemplateId, nullptr);
        EXPECT_EQ(dlg->Portrait(), dlg->DefaultPortrait());
        EXPECT_TRUE(RunPopupToItsEnd(dlg));
        Pump(); // an answer posted on the way would come in now
        // owner.got is not cleared between rounds, so a count of zero in the second round covers
        // the first as well.
        EXPECT_EQ(std::count(owner.got.begin(), owner.got.end(), WM_VIEWCARDS_ANSWER), 0);
    }
}

// The request on one line beside the portrait, the answers underlined as links.
TEST_F(ViewCardsTest, TheRequestFitsBesideThePortraitAndTheAnswersAreLinks) {
    QPointer<CViewCardsRequestDlg> popup = new CViewCardsRequestDlg(owner.port.Handle());
    popup->SetRequester(77);
    ASSERT_TRUE(popup->Create(CViewCardsRequestDlg::kTemplateId, nullptr));
    auto* ask = popup->findChild<QLabel*>("askText");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text().count('\n'), 0);
    // QRect::right() is left + width - 1, so a portrait at x 10 that is 40 wide gives 49. A label
    // starting there or further right passes.
    EXPECT_GE(ask->x(), popup->Control(CViewCardsRequestDlg::IDC_PORTRAIT)->geometry().right());
    EXPECT_TRUE(popup->Label(CViewCardsRequestDlg::IDC_AGREE)->font().underline());
    EXPECT_TRUE(popup->Label(CViewCardsRequestDlg::IDC_REFUSE)->font().underline());
    popup->CloseNow();
    EXPECT_TRUE(RunPopupToItsEnd(popup));
}

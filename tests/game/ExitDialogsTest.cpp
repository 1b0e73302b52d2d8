// The exit request box with actions that record what it sends and writes, the
// per-chair request count, the reason's limit, the table's force flag; the
// answer popup with the asker's face, name and bounded reason, its answer to
// its owner and the sounds it plays (none under Silence).
#include "GameFixture.h"

#include "framework/GameMessages.h"
#include "framework/controls/LinkLabel.h"
#include "framework/controls/PopupWnd.h"
#include "game/dialogs/ExitReplyDlg.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "support/TextCodec.h"
#include "tests/common/Popups.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

class ExitDialogsTest : public HearingClientTest {
  public:
    void SetUp() override {
        HearingClientTest::SetUp();
        TablePlayer* asker = app->Roster().SeatMutable(0);
        asker->userId = 77;
        asker->userName = "<c=255>lee";
        asker->portrait = 5;
    }
    // A box for chair 2 whose actions record into this fixture and count in
    // the game state; the table's flag is forbidNow as it stands when asked.
    std::unique_ptr<CExitRequestDlg> Box() {
        ExitRequestActions a;
        a.sendRequest = [this](const std::string& reason) { sent.push_back(reason); };
        a.appendChat = [this](const std::string& line) { chat.push_back(line); };
        a.forceForbidden = [this] { return forbidNow; };
        a.myName = "me";
        a.requestsMade = [this] { return State().ExitRequestCount(2); };
        a.countRequest = [this] { State().CountExitRequest(2); };
        return std::make_unique<CExitRequestDlg>(nullptr, std::move(a));
    }
    std::string PortraitFile() const { return app->GetPortraitFolder() + "5_0.bmp"; }

    std::vector<std::string> sent, chat;
    bool forbidNow = false;
};

TEST_F(ExitDialogsTest, TwoRequestsAChairForTheWholeRun) {
    struct Step {
        const char* text;
        bool enabled;
    } steps[] = {{"请求退出(2)", true}, {"请求退出(1)", true}, {"请求退出(0)", false}};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        auto box = Box();
        auto* request = static_cast<QPushButton*>(box->Control(CExitRequestDlg::ID_REQUEST));
        EXPECT_EQ(request->text().toStdString(), steps[n].text);
        EXPECT_EQ(request->isEnabled(), steps[n].enabled);
        if (!steps[n].enabled) break;
        static_cast<QLineEdit*>(box->Control(CExitRequestDlg::ID_REASON))->setText("有急事");
        box->OnRequest();
        EXPECT_EQ(box->result(), CExitRequestDlg::ID_CONTINUE); // asking is not leaving
        EXPECT_EQ(State().ExitRequestCount(2), n + 1);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"有急事", "有急事"}));
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0], " <c=2906200>me请求退出 \r\n");
    // The count is the program's, not the table's: a new table for the same
    // chair, a new image from the server and a new round leave it; other
    // chairs have theirs.
    State().Info() = GAME_TABLE_INFO{};
    State().LoadStartInfo(START_INFO{});
    app->Roster().SetPosition(1001, 7, 2, 0);
    EXPECT_EQ(State().ExitRequestCount(2), 2);
    EXPECT_EQ(State().ExitRequestCount(1), 0);
    State().CountExitRequest(8);
    State().CountExitRequest(-1);
    EXPECT_EQ(State().ExitRequestCount(8), 0);
    EXPECT_EQ(State().ExitRequestCount(-1), 0);
    State().CountExitRequest(7); // the table's last chair counts
    EXPECT_EQ(State().ExitRequestCount(7), 1);
}

TEST_F(ExitDialogsTest, TheReasonHoldsSixtyBytesOfTheCodePage) {
    auto box = Box();
    auto* edit = static_cast<QLineEdit*>(box->Control(CExitRequestDlg::ID_REASON));
    auto type = [edit](const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    struct Case {
        const char* what;
        QString typed;
        std::string kept;
    } cases[] = {
        {"60 single bytes", QString(60, 'a'), std::string(60, 'a')},
        {"the 61st refused", QString(61, 'a'), std::string(60, 'a')},
        {"30 Chinese characters", QString::fromUtf8("汉").repeated(31), QString::fromUtf8("汉").repeated(30).toStdString()},
        {"no half character in the last byte", QString(59, 'a') + QString::fromUtf8("汉"), std::string(59, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit->clear();
        type(c.typed);
        EXPECT_EQ(box->Reason(), c.kept);
    }
    // A paste takes what fits of it, whole characters, where the cursor is.
    edit->setText("ab");
    edit->setCursorPosition(1);
    edit->insert(QString::fromUtf8("中").repeated(40));
    EXPECT_EQ(box->Reason(), "a" + QString::fromUtf8("中").repeated(29).toStdString() + "b");
    EXPECT_EQ(Utf8ToGbk(box->Reason()).size(), 60u);
}

TEST_F(ExitDialogsTest, TheTablesFlagTakesAwayTheForcedExit) {
    for (bool forbidden : {false, true}) {
        SCOPED_TRACE(forbidden);
        forbidNow = forbidden;
        auto box = Box();
        box->show();
        QWidget* force = box->Control(CExitRequestDlg::ID_FORCE);
        EXPECT_EQ(force->isVisible(), !forbidden);
        const QRect request = box->Control(CExitRequestDlg::ID_REQUEST)->geometry();
        const QRect cont = box->Control(CExitRequestDlg::ID_CONTINUE)->geometry();
        if (forbidden) {
            // The two left stand as far from either edge of the box, to the
            // pixel the ask button's two extra pixels of width allow.
            EXPECT_NEAR(request.left(), box->width() - 1 - cont.right(), 1);
            // Closer together than with the force button between them.
            EXPECT_LT(request.right(), cont.left());
            EXPECT_LT(cont.left() - request.right() - 1, force->width());
        } else {
            // Left to right: ask, force, go on, none over another.
            EXPECT_LT(request.right(), force->geometry().left());
            EXPECT_LT(force->geometry().right(), cont.left());
            EXPECT_LE(cont.right(), box->width() - 1);
            EXPECT_GE(request.left(), 0);
        }
        EXPECT_EQ(request.top(), cont.top());
        // Enter ends nothing, on the box or in the reason.
        for (QWidget* target : {static_cast<QWidget*>(box.get()), box->Control(CExitRequestDlg::ID_REASON)}) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_TRUE(box->isVisible());
        }
        box->OnOK();
        EXPECT_EQ(box->isVisible(), forbidden);
        if (!forbidden) {
            EXPECT_EQ(box->result(), CExitRequestDlg::ID_FORCE);
        }
    }
    // The flag as it stands when the button is pressed: set after the box opened, it still holds.
    forbidNow = false;
    auto box = Box();
    box->show();
    forbidNow = true;
    box->OnOK();
    EXPECT_TRUE(box->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box.get(), &escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), CExitRequestDlg::ID_CONTINUE);
}

// The close sequence's entry: the ask sound, the box over the frame, true only for a forced exit.
TEST_F(ExitDialogsTest, RunExitRequestLeavesOnlyByForce) {
    app->Roster().SetPosition(1001, 1, 2, 0);
    struct Case {
        const char* what;
        std::function<void(CExitRequestDlg&)> press;
        bool leaves;
        int count;
    } cases[] = {
        {"force", [](CExitRequestDlg& d) { d.OnOK(); }, true, 0},
        {"go on", [](CExitRequestDlg& d) { d.close(); }, false, 0},
        {"ask (the request fails: no server)", [](CExitRequestDlg& d) { d.OnRequest(); }, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        CExitRequestDlg::SetAnswerHook([&](CExitRequestDlg& box) {
            EXPECT_EQ(box.parentWidget(), frame.get());
            c.press(box);
        });
        std::vector<std::string> lines;
        EXPECT_EQ(RunExitRequest(frame.get(), *app->GetConnection(), State(),
                                 [&lines](const std::string& line) { lines.push_back(line); }),
                  c.leaves);
        EXPECT_EQ(lines.size(), static_cast<size_t>(c.count)); // the request's chat line, with the count
        CExitRequestDlg::SetAnswerHook(nullptr);
        EXPECT_EQ(State().ExitRequestCount(2), c.count);
        EXPECT_EQ(Heard(), std::vector<int>{29015});
    }
}

TEST_F(ExitDialogsTest, TheAnswerPopupShowsTheAskerAndPostsTheAnswer) {
    std::filesystem::create_directories(app->GetPortraitFolder());
    QImage own(32, 32, QImage::Format_RGB32);
    own.fill(QColor(10, 200, 30));
    ASSERT_TRUE(own.save(QString::fromStdString(PortraitFile()), "BMP"));
    std::vector<std::pair<WPARAM, LPARAM>> answers;
    CMsgPort owner([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_EXIT_ANSWER) answers.emplace_back(w, l);
        return 0;
    });
    for (int agree : {1, 0}) {
        SCOPED_TRACE(agree);
        Forget();
        QPointer<CExitReplyDlg> dlg = ShowExitReplyPopup(owner.Handle(), 77, "<b>家里有事</b>");
        EXPECT_EQ(Heard(), std::vector<int>{29015});
        EXPECT_EQ(dlg->TemplateId(), 282);
        EXPECT_EQ(dlg->Right() - dlg->Left(), 200);
        // Names and reasons are shown as they are, never as markup.
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_NAME)->text().toStdString(), "<c=255>lee");
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_NAME)->textFormat(), Qt::PlainText);
        auto* reason = qobject_cast<QPlainTextEdit*>(dlg->Control(CExitReplyDlg::IDC_REASON));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->toPlainText().toStdString(), "<b>家里有事</b>");
        EXPECT_FALSE(reason->isEnabled());
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_AGREE)->text(), "同意");
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_REFUSE)->text(), "拒绝");
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_AGREE)->TextColor(), 0u);
        EXPECT_EQ(dlg->Label(CExitReplyDlg::IDC_NAME)->TextColor(), 0xFFFFFFu);
        EXPECT_EQ(dlg->Face().pixelColor(3, 3), QColor(10, 200, 30));
        Forget();
        agree ? dlg->OnAgree() : dlg->OnRefuse();
        EXPECT_EQ(Heard(), std::vector<int>{29010});
        EXPECT_FALSE(dlg->IsRising());
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], (std::pair<WPARAM, LPARAM>{77u, agree}));
        answers.clear();
        EXPECT_TRUE(RunPopupToItsEnd(dlg));
    }
}

TEST_F(ExitDialogsTest, AMissingFaceAReasonTooLongAndSilence) {
    app->SetSilence(true);
    CMsgPort owner([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    struct Case {
        std::string reason, kept;
    } cases[] = {
        {std::string(100, 'r'), std::string(64, 'r')},
        {QString::fromUtf8("理").repeated(40).toStdString(), QString::fromUtf8("理").repeated(32).toStdString()},
        {std::string(63, 'r') + "理", std::string(63, 'r')},
    };
    for (const Case& c : cases) {
        QPointer<CExitReplyDlg> dlg = ShowExitReplyPopup(owner.Handle(), 77, c.reason);
        EXPECT_EQ(dlg->Reason(), c.kept);
        // No portrait file: the default face, our bitmap 162.
        EXPECT_EQ(dlg->Face(), dlg->DefaultFace());
        EXPECT_EQ(dlg->DefaultFace().size(), QSize(32, 32));
        EXPECT_NE(dlg->DefaultFace().pixel(0, 0), dlg->DefaultFace().pixel(15, 11));
        dlg->OnRefuse();
        EXPECT_TRUE(RunPopupToItsEnd(dlg));
    }
    EXPECT_TRUE(events.empty()); // not even asked for
}

// Left alone, the popup sinks after its stay and answers nothing.
TEST_F(ExitDialogsTest, APopupLeftAloneSendsNoAnswer) {
    int answers = 0;
    CMsgPort owner([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
        answers += msg == WM_EXIT_ANSWER;
        return 0;
    });
    QPointer<CExitReplyDlg> dlg = ShowExitReplyPopup(owner.Handle(), 77, "x");
    EXPECT_TRUE(RunPopupToItsEnd(dlg));
    QCoreApplication::processEvents(); // an answer posted on the way would come in now
    EXPECT_EQ(answers, 0);
}

} // namespace

// The communication thread and the wait dialog.
#include "TestWorld.h"

#include "framework/CommWaitDlg.h"
#include "framework/controls/WaitBar.h"
#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"
#include "platform/UiWait.h"
#include "support/QelSocket.h"

#include <QTemporaryDir>

namespace {

TEST(CommThread, RelaysSocketMessagesOnlyOnceItHasATarget) {
    CGameCommThread comm;
    ASSERT_TRUE(comm.Start());
    std::vector<int32_t> codes;
    CMsgPort frame([&](uint32_t m, WPARAM, LPARAM) -> LRESULT {
        if (const SocketPayload* carried = MsgPayload<SocketPayload>(); m == WM_QEL_SOCKET && carried)
            codes.push_back((*carried)->record.code);
        return 0;
    });
    auto push = [&](int32_t code) {
        auto m = std::make_unique<QelSocketMessage>();
        m->record.code = code;
        SetMessageData(&m->record, "abc", 3);
        PostMessage(comm.ThreadPort(), WM_QEL_SOCKET, 0, 0, MakeMsgData<SocketPayload>(std::move(m)));
    };
    push(1111); // before the target: freed, never delivered
    PostMessage(comm.ThreadPort(), WM_COMM_SETTARGET, frame.Handle(), 0);
    push(2222);
    ASSERT_TRUE(PumpUntil([&] { return !codes.empty(); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(codes, std::vector<int32_t>{2222});
    EXPECT_TRUE(comm.Stop(1000));
}

TEST(CommThread, WaitTextsShowAndHideAfterTheirSeconds) {
    CGameCommThread comm;
    ASSERT_TRUE(comm.Start());
    CCommWaitDlg dialog(comm.Mailbox());
    PostMessage(comm.ThreadPort(), WM_COMM_WAITTEXT, 0, 1, MakeMsgData(std::string("first")));
    // The UI thread is blocked: the dialog follows the mailbox on the wait's slices.
    UiWait::WaitUntil([&] { return dialog.isVisible(); }, 5000);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Text(), "first");
    PostMessage(comm.ThreadPort(), WM_COMM_WAITTEXT, 0, 0, MakeMsgData(std::string("second")));
    // The running hide timer still hides the later text.
    QElapsedTimer t;
    t.start();
    UiWait::WaitUntil([&] { return !dialog.isVisible(); }, 5000);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Text(), "second");
    EXPECT_LT(t.elapsed(), 3000);
    PostMessage(comm.ThreadPort(), WM_COMM_WAITTEXT, 0, 0, MakeMsgData(std::string("third")));
    UiWait::WaitUntil([&] { return dialog.isVisible(); }, 5000);
    PostMessage(comm.ThreadPort(), WM_COMM_WAITTEXT, 0, 0);
    UiWait::WaitUntil([&] { return !dialog.isVisible(); }, 5000);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(comm.Mailbox().History(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(comm.Stop(1000));
}

TEST(CommThread, ASkinSentToTheDialogsPortReachesTheDialog) {
    QTemporaryDir dir;
    const std::string ini = dir.path().toStdString() + "/skin.ini";
    QImage bk(10, 10, QImage::Format_RGB32);
    bk.fill(QColor(1, 2, 3));
    ASSERT_TRUE(bk.save(dir.path() + "/bk.png", "PNG"));
    ASSERT_TRUE(WritePrivateProfileString("BitmapResource", "CommDlgBK", "bk.png", ini));
    ASSERT_TRUE(WritePrivateProfileString("CommColors", "WaitBarfg", "10 20 30", ini));
    CGameCommThread comm;
    ASSERT_TRUE(comm.Start());
    CCommWaitDlg dialog(comm.Mailbox());
    EXPECT_TRUE(dialog.Background().isNull());
    // What the frame does after a skin change: a synchronous send, the path
    // taken before it returns.
    SendMessage(comm.WaitDialogPort(), WM_GAME_SKIN, 0, reinterpret_cast<LPARAM>(ini.c_str()));
    UiWait::WaitUntil([&] { return dialog.SkinPath() == ini; }, 5000);
    EXPECT_EQ(dialog.SkinPath(), ini);
    EXPECT_FALSE(dialog.Background().isNull());
    EXPECT_EQ(dialog.Bar()->Band(CWaitBar::kCentre), 0x1E140Au);
    EXPECT_EQ(dialog.PaintSurface().pixel(5, 5), qRgb(1, 2, 3));
    EXPECT_TRUE(comm.Stop(1000));
}

TEST(CommThread, AShutdownWithPushesStillQueuedFreesEveryOne) {
    // Each push holds a charge on the budget and gives it back when it is freed,
    // wherever the shutdown finds it: in the thread's queue or in the frame's.
    struct Row {
        const char* name;
        bool target;    // relayed to a frame whose loop does not run
        bool quitFirst; // the loop is told to end before the pushes are queued
    } rows[] = {
        {"no target", false, false}, {"queued at the frame", true, false}, {"behind the quit", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto budget = std::make_shared<CDeliveryBudget>();
        CGameCommThread comm;
        ASSERT_TRUE(comm.Start());
        auto frame = std::make_unique<CMsgPort>([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
        if (row.target) PostMessage(comm.ThreadPort(), WM_COMM_SETTARGET, frame->Handle(), 0);
        if (row.quitFirst) PostMessage(comm.ThreadPort(), WM_COMM_QUIT, 0, 0);
        for (int i = 0; i < 2000; ++i) {
            auto m = std::make_unique<QelSocketMessage>();
            m->record.code = 210100;
            SetMessageData(&m->record, "payload", 7);
            ASSERT_TRUE(budget->TryCharge(64));
            m->budget = budget;
            m->charged = 64;
            PostMessage(comm.ThreadPort(), WM_QEL_SOCKET, 0, 0, MakeMsgData<SocketPayload>(std::move(m)));
        }
        EXPECT_TRUE(comm.Stop(5000));
        frame.reset(); // the window goes with its queue unread
        EXPECT_EQ(budget->Count(), 0u);
        EXPECT_EQ(budget->Bytes(), 0u);
    }
}

TEST(CommThread, ABogusLobbyHandleEndsTheGameAboutASecondAfterTheFrame) {
    TestWorld world;
    FrameworkScript script;
    CFrameworkAnswerer answers(script);
    CPeerServer server(GetGameSettings().packetKey.data(), 128);
    server.SetHandler(answers.Handler());
    ASSERT_TRUE(server.Start());
    TestApp app;
    ASSERT_TRUE(app.InitInstance({"1|127.0.0.1|5|424242|0|1001|3|2|0|0|t|" + std::to_string(server.Port())}));
    CGameFrameWnd frame;
    EXPECT_EQ(app.ShowMainFrame(&frame), 0);
    QElapsedTimer t;
    t.start();
    QTimer guard; // ends the loop if the lobby check never does
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { app.PostQuitMessage(1); });
    guard.start(10000);
    EXPECT_EQ(app.RunMessageLoop(), 0);
    EXPECT_LT(t.elapsed(), 2500);
    app.StopCommThread();
}

} // namespace

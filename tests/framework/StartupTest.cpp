// Start-up and shutdown end to end, in-process: the fake lobby on its link
// endpoint and the scripted server on loopback.
#include "TestWorld.h"

#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"
#include "tools/peer/ScriptedProxy.h"

#include <thread>

namespace {

// The fake lobby takes its endpoint under this number and Line writes the same number into the
// fourth field, so the application finds the lobby only while both use it.
constexpr uint32_t kHall = 77001;

class StartupTest : public testing::Test {
  protected:
    // Server and lobby are up before any test starts the application. The default enter data
    // agrees with Line: table 3, and user 1001 in chair 2. It is padded to sixteen bytes because
    // the lobby's records are enciphered in whole blocks.
    void SetUp() override {
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        EnterFixture f;
        f.table.tableNo = 3;
        f.players = {MakeUser(1001, 2, "me"), MakeUser(1002, 0, "other")};
        enter = BuildEnterInfo(f);
        PadTo16(enter);
    }
    // The frame goes before the application that shows it, and the lobby and the server stay until
    // the application that talks to them is gone. Resetting an empty pointer does nothing, so
    // tests that never made a frame may end here too.
    void TearDown() override {
        frame.reset();
        app.reset();
        lobby.reset();
        server.Stop();
    }
    // Gives twelve fields divided by bars: user 1001 is the sixth, table 3 the seventh, chair 2
    // the eighth, then the look-on flag, the relaunch flag, the title and the port. The extra text
    // lands inside the closing quote, so it must begin with a bar to add a field.
    std::string Line(int port, const std::string& extra = "") {
        return "\"1|127.0.0.1|5|" + std::to_string(kHall) + "|9|1001|3|2|0|0|标题|" + std::to_string(port) +
               extra + "\"";
    }
    // The lobby answers the announcement by sending the enter data first.
    void AnswerWithEnterData() {
        // The lambda holds the fixture, not a copy of the data, so it sends whatever enter holds
        // when the announcement arrives. A test may rebuild enter up to that moment. Other
        // messages just get the answer 1.
        lobby->SetAnswer([this](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) l.SendRecord(p.wParam, COPYDATA_ENTER_INFO, enter);
            return 1;
        });
    }
    // Everything up to the server's verdict happens inside InitInstance, before any frame exists.
    // A test that changes the script, the ini or the enter data does so before this call.
    bool Start() {
        app = std::make_unique<TestApp>();
        return app->InitInstance({Line(server.Port())});
    }
    void ShowFrame() {
        frame = std::make_unique<CGameFrameWnd>();
        EXPECT_EQ(app->ShowMainFrame(frame.get()), 1);
    }
    // Runs the application's loop until pred or the loop ends by itself.
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 15000) {
        QTimer poll;
        QElapsedTimer t;
        t.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (pred() || t.elapsed() > timeoutMs) app->PostQuitMessage(0);
        });
        poll.start(20);
        app->RunMessageLoop();
        return pred();
    }
    std::vector<std::string> WaitTexts() { return app->WaitTextsShown(); }

    // The order of these members matters: the world's constructor loads the settings from its own
    // keys file, and the server below takes its packet key from those settings. Declared after the
    // server, the world would come too late for it.
    TestWorld world;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    std::unique_ptr<CFakeLobby> lobby;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<CGameFrameWnd> frame;
    std::vector<uint8_t> enter;
};

// Copies at most the size of the structure, so a shorter record leaves the remaining fields zero
// instead of reading past its end.
LOBBY_EVENT EventOf(const LinkPacket& p) {
    LOBBY_EVENT ev{};
    memcpy(&ev, p.data.data(), std::min(p.data.size(), sizeof ev));
    return ev;
}

TEST_F(StartupTest, AGoodStartEntersTheTableAndClosesInOrder) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    EXPECT_EQ(WaitTexts().at(0), "正在连接游戏服务器......");
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));

    // The version request and the enter request are checked from the server's side, after the
    // fact: both must have arrived before the frame could report itself entered.
    const auto version = answers.Last(201001);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->replyWanted, 1);
    const auto enterReq = answers.Last(200110);
    ASSERT_TRUE(enterReq);
    ASSERT_EQ(enterReq->data.size(), 108u); // no seat block without room option 6
    // These offsets carry the command line's values: user 1001, the first field 1, room 5, table 3
    // and chair 2.
    EXPECT_EQ(I32At(enterReq->data, 0), 1001);
    EXPECT_EQ(I32At(enterReq->data, 8), 1);
    EXPECT_EQ(I32At(enterReq->data, 12), 5);
    EXPECT_EQ(I32At(enterReq->data, 16), 3);
    EXPECT_EQ(I32At(enterReq->data, 20), 2);
    // A length of 31 in a field of 32 bytes means the text fills it and still leaves room for the
    // closing zero.
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(enterReq->data.data() + 24), 32), 31u);
    EXPECT_EQ(I32At(enterReq->data, 56), 0);

    // The packets are kept in a local because FindPacket returns a pointer into the vector it is
    // given. A pointer into a temporary would dangle after the statement.
    const auto got = lobby->Received();
    const LinkPacket* announce = FindPacket(got, WM_HALL_GAMEWND);
    ASSERT_NE(announce, nullptr);
    EXPECT_EQ(announce->wParam, frame->Handle());
    EXPECT_EQ(announce->lParam, 3);
    EXPECT_TRUE(lobby->PeerChecked());
    EXPECT_EQ(app->GetUserName(1002), "other");

    // The close sequence: quit check, quit notice, the lobby's event record.
    PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
    app->RunMessageLoop();
    EXPECT_TRUE(answers.WaitFor(201120, std::chrono::seconds(5)));
    EXPECT_EQ(answers.Count(201130), 1);
    // The record kind 2 picks the lobby event out of the copy-data packets. Its arrival is waited
    // for, since the lobby may take it in after the application's loop has ended.
    ASSERT_TRUE(lobby->WaitUntil([](const auto& r) { return FindPacket(r, WM_COPYDATA, 2) != nullptr; },
                                 std::chrono::seconds(5)));
    const auto afterClose = lobby->Received();
    const LinkPacket* event = FindPacket(afterClose, WM_COPYDATA, 2);
    ASSERT_EQ(event->data.size(), sizeof(LOBBY_EVENT)); // sent plain
    const LOBBY_EVENT ev = EventOf(*event);
    // The event names the frame as its sender, both in the record and in the packet. A start that
    // fails before a frame exists sends 0 in both places.
    EXPECT_EQ(static_cast<uint32_t>(ev.sender), frame->Handle());
    EXPECT_EQ(event->wParam, frame->Handle());
    EXPECT_EQ(ev.userId, 1001);
    EXPECT_EQ(ev.tableNo, 3);
    EXPECT_EQ(ev.chair, 2);
    EXPECT_EQ(ev.gameId, 1);
    EXPECT_EQ(ev.roomId, 5);
    EXPECT_EQ(ev.dropped, 0);
    EXPECT_EQ(app->GetCommThread(), nullptr); // stopped by the close sequence
}

// Paints the frame receives, and whether one came before the entry.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(CGameFrameWnd& frame) : m_frame(frame) { frame.installEventFilter(this); }
    int paints = 0;
    bool beforeEntry = false;

  protected:
    // The filter sees a paint before the frame does, so the state read here is the one the paint
    // will show. Handing the event on to the base class lets the frame paint as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (!m_frame.Entered()) beforeEntry = true;
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    CGameFrameWnd& m_frame;
};

TEST_F(StartupTest, TheFirstPaintIsTheEnteredTable) {
    // The entry follows the announcement: the frame's first paint is the entered one.
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    // No events have been processed since the frame was shown, so the counter is in place before
    // the first paint can be delivered.
    PaintCounter counter(*frame);
    EXPECT_TRUE(frame->PaintHeld());
    EXPECT_FALSE(frame->updatesEnabled());
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    EXPECT_FALSE(frame->PaintHeld());
    EXPECT_TRUE(frame->updatesEnabled());
    // Entering releases the hold but the paint itself comes through the loop, so a second, shorter
    // run waits for it.
    ASSERT_TRUE(RunUntil([&] { return counter.paints > 0; }, 3000));
    EXPECT_FALSE(counter.beforeEntry);
}

TEST_F(StartupTest, TheEntrysNoticeDownloadStartsAfterTheFramesNextPaint) {
    EnterFixture f;
    f.table.tableNo = 3;
    f.players = {MakeUser(1001, 2, "me"), MakeUser(1002, 0, "other")};
    strcpy(f.room.notifyHost, "127.0.0.1:9"); // nothing listens: the download fails, which is fine here
    enter = BuildEnterInfo(f);
    PadTo16(enter);
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    // Waits until the hold on the first paint is over as well. The counter made next then counts
    // only paints that come after the entry.
    ASSERT_TRUE(RunUntil([&] { return frame->Entered() && !frame->PaintHeld(); }));
    PaintCounter counter(*frame);
    // The first request only marks the download as waiting: none runs until a paint has gone by,
    // which the two checks below pin down.
    frame->StartNotifyDownload();
    EXPECT_TRUE(frame->NotifyDownloadWaitsForPaint());
    EXPECT_EQ(frame->RunningNotifyDownloads(), 0);
    frame->update(); // what the entered panes' first texts bring
    int paintsAtStart = -1;
    ASSERT_TRUE(RunUntil([&] {
        if (frame->NotifyDownloadWaitsForPaint()) return false;
        // Takes the paint count at the first poll that finds the download no longer waiting. The
        // guard keeps that value when RunUntil calls the condition again for its result.
        if (paintsAtStart < 0) paintsAtStart = counter.paints;
        return true;
    }, 3000));
    EXPECT_GT(paintsAtStart, 0);
    // Later downloads (the notice period's) start at once.
    frame->StartNotifyDownload();
    EXPECT_FALSE(frame->NotifyDownloadWaitsForPaint());
    // At least one, not exactly one, because the first download may have failed already or may
    // still be running beside this one.
    EXPECT_GE(frame->RunningNotifyDownloads(), 1);
}

TEST_F(StartupTest, WithoutTheEntryTheFramePaintsOnceItsWaitIsOver) {
    ASSERT_TRUE(Start()); // the lobby sends no enter data
    // The clock starts before the frame is shown, so the measured time covers the whole wait. The
    // 3 s limit below catches a frame that would stay unpainted for good.
    QElapsedTimer t;
    t.start();
    ShowFrame();
    PaintCounter waiting(*frame);
    ASSERT_TRUE(RunUntil([&] { return waiting.paints > 0; }, 3000));
    EXPECT_GE(t.elapsed(), CGameApp::kFirstPaintWaitMs - 20); // the timer's own slack
    EXPECT_FALSE(frame->PaintHeld());
    EXPECT_FALSE(frame->Entered());
}

TEST_F(StartupTest, FewerThanNineFieldsAskToStartTheLobby) {
    // The line below has only eight fields. Answer 1 is Yes and 2 is No; the start is refused
    // either way, and the answer decides only whether the lobby program is started.
    for (int answer : {1, 2}) {
        world.boxes.answer = answer;
        TestApp a;
        EXPECT_FALSE(a.InitInstance({"\"1|127.0.0.1|5|77001|0|1001|3|2\""}));
        const auto boxes = world.boxes.Get();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "该程序必须从游戏大厅中启动,是否启动游戏大厅？");
        EXPECT_EQ(boxes.back().style, MB_YESNO_QUESTION);
    }
    // Yes started the platform's lobby program from [SYSTEM] ExePath; No did not.
    ASSERT_EQ(world.Started().size(), 1u);
    EXPECT_EQ(world.Started()[0], std::vector<std::string>{world.lobbyDir + "/lobby"});
    // Neither the server nor the lobby was contacted: the line is judged before any connection is
    // made.
    EXPECT_EQ(answers.Received().size(), 0u);
    EXPECT_EQ(lobby->Connections(), 0);
    // A chair outside 0..7 is refused the same way.
    TestApp bad;
    // Nine fields are enough here, so it is the chair, 8, that gets the line refused. Its box is
    // the third, after one for each answer above.
    EXPECT_FALSE(bad.InitInstance({"1|127.0.0.1|5|77001|0|1001|3|8|0"}));
    EXPECT_EQ(world.boxes.Get().size(), 3u);
}

TEST_F(StartupTest, AServerThatIsDownEndsStartUpAfterThreeSecondsWithTheLobbyEvent) {
    // The port is read while the server still runs, and the command line then names a port where
    // nobody listens any more.
    const uint16_t port = server.Port();
    server.Stop();
    app = std::make_unique<TestApp>();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(app->InitInstance({Line(port)}));
    // InitInstance itself takes the three seconds, so the failure text stays readable before the
    // program ends.
    EXPECT_GE(t.elapsed(), 3000);
    const auto texts = WaitTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "无法连接游戏服务器，请稍后再试。");
    const auto got = lobby->Received();
    const LinkPacket* event = FindPacket(got, WM_COPYDATA, 2);
    ASSERT_NE(event, nullptr);
    const LOBBY_EVENT ev = EventOf(*event);
    // No frame was ever made, so the sender is 0, and no version was ever answered, so both
    // version numbers stay 0 as well.
    EXPECT_EQ(ev.sender, 0);
    EXPECT_EQ(event->wParam, 0u);
    EXPECT_EQ(ev.userId, 1001);
    EXPECT_EQ(ev.serverMajor, 0);
    EXPECT_EQ(ev.serverMinor, 0);
}

// The lobby's link is made while the server connects: the server's outcome
// decides the start whether or not the lobby is there, and a missing lobby
// adds no text of its own.
TEST_F(StartupTest, TheServersOutcomeDecidesTheStartWithOrWithoutTheLobby) {
    const uint16_t port = server.Port();
    // The case that needs the server comes first, because once stopped it is not started again.
    // The later two cases differ only in the lobby, which must not change the result or the last
    // text.
    struct Case {
        bool serverUp, lobbyUp;
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        if (!c.serverUp) server.Stop();
        app.reset();
        lobby.reset();
        if (c.lobbyUp) lobby = std::make_unique<CFakeLobby>(kHall);
        app = std::make_unique<TestApp>();
        EXPECT_EQ(app->InitInstance({Line(port)}), c.serverUp) << c.serverUp << c.lobbyUp;
        const auto texts = WaitTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.serverUp ? "正在连接游戏服务器......" : "无法连接游戏服务器，请稍后再试。");
        // The outcome of the lobby's link is visible only here, not in the start's result.
        EXPECT_EQ(app->IsHallWindow(), c.lobbyUp);
        if (c.lobbyUp) {
            EXPECT_NE(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr); // the lobby event
        }
    }
}

TEST_F(StartupTest, AServerOfAnotherVersionEndsStartUpWithItsText) {
    // The application is version 4.2. A higher major, 5.0, makes it too old and is kept as the
    // major alone; 4.3 differs by a higher minor and is kept as the minor alone. 4.1 and 3.9 are
    // older servers, 3.9 in spite of its higher minor, and for them both numbers stay 0.
    struct Case {
        int major, minor;
        const char* text;
        int wantMajor, wantMinor;
    } cases[] = {
        {5, 0, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 5, 0},
        {4, 3, "您的游戏程序需要更新。", 0, 3},
        {4, 1, "服务正在更新中，请稍候再试。", 0, 0},
        {3, 9, "服务正在更新中，请稍候再试。", 0, 0},
    };
    for (const Case& c : cases) {
        FrameworkScript script;
        script.major = c.major;
        script.minor = c.minor;
        // The script is set before the new application connects, so its version request already
        // meets this case's numbers.
        answers.SetScript(script);
        app.reset();
        lobby.reset(); // before the next one takes its endpoint
        lobby = std::make_unique<CFakeLobby>(kHall);
        app = std::make_unique<TestApp>();
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(app->InitInstance({Line(server.Port())}));
        EXPECT_GE(t.elapsed(), 3000);
        EXPECT_EQ(WaitTexts().back(), c.text) << c.major << "." << c.minor;
        EXPECT_EQ(app->GetServerMajor(), c.wantMajor);
        EXPECT_EQ(app->GetServerMinor(), c.wantMinor);
        const auto got = lobby->Received();
        const LinkPacket* event = FindPacket(got, WM_COPYDATA, 2);
        ASSERT_NE(event, nullptr);
        // The lobby event repeats the numbers the application kept, not the ones the server sent:
        // for 4.3 the major in it is 0.
        EXPECT_EQ(EventOf(*event).serverMajor, c.wantMajor);
        EXPECT_EQ(EventOf(*event).serverMinor, c.wantMinor);
    }
}

TEST_F(StartupTest, ARefusedEnterShowsItsTextAndCloses) {
    FrameworkScript script;
    // The connection and the version are fine in this test; only the enter request is refused, so
    // the failure comes when the frame is already there.
    script.enterCode = 210087;
    answers.SetScript(script);
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    QElapsedTimer t;
    t.start();
    RunUntil([] { return false; }, 20000); // ends by itself through the close sequence
    // Staying under the limit proves that the loop ended by itself and not by RunUntil's timeout.
    // The lower bound proves that the text stood for three seconds first.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_GE(t.elapsed(), 3000);
    EXPECT_FALSE(frame->Entered());
    EXPECT_EQ(WaitTexts().back(), "进入游戏失败，请等待本局结果提交。");
    const auto got = lobby->Received();
    const LinkPacket* event = FindPacket(got, WM_COPYDATA, 2);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(EventOf(*event).sender, static_cast<int32_t>(frame->Handle()));
    // A refused enter is not tried again.
    EXPECT_EQ(answers.Count(200110), 1);
}

TEST_F(StartupTest, EnterDataWithoutTheOwnRecordIsNotEntered) {
    EnterFixture f;
    f.table.tableNo = 3;
    // User 1001 is in the data, but in chair 1 while the command line says chair 2. A match needs
    // both, so the frame does not take this record for its own.
    f.players = {MakeUser(1002, 0, "other"), MakeUser(1001, 1, "me-in-another-chair")};
    enter = BuildEnterInfo(f);
    PadTo16(enter);
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    // Nothing signals that data was ignored, so the test gives the loop 1.5 s and then checks that
    // no enter request went out.
    RunUntil([] { return false; }, 1500);
    EXPECT_FALSE(frame->Entered());
    EXPECT_EQ(answers.Count(200110), 0);
}

TEST_F(StartupTest, MalformedLobbyRecordsAreIgnored) {
    // The lobby sends no enter data by itself here, so the frame is still waiting when the bad
    // records arrive, and each of them could wrongly make it enter.
    ASSERT_TRUE(Start());
    ShowFrame();
    const uint32_t target = frame->Handle();
    std::vector<std::vector<uint8_t>> bad1;
    bad1.push_back(std::vector<uint8_t>(enter.begin(), enter.begin() + 600)); // truncated
    EnterFixture f;
    f.players = {MakeUser(1001, 2, "me")};
    f.table.tableNo = 3;
    // The count claims 100000 players while the body holds one, so a reader that trusted it would
    // run far past the end.
    f.forcePlayerCount = 100000;
    bad1.push_back(BuildEnterInfo(f));
    f.forcePlayerCount = -1;
    // The same with the largest positive count for the lookers-on, where a size computed in 32
    // bits would overflow.
    f.forceLookOnCount = 0x7fffffff;
    bad1.push_back(BuildEnterInfo(f));
    f.forceLookOnCount = -1;
    f.rooms = {ROOM_ITEM{}};
    auto noRoomList = BuildEnterInfo(f);
    noRoomList.resize(noRoomList.size() - 64); // room count says 1, the item is missing
    bad1.push_back(noRoomList);
    int sent = 0;
    for (auto& b : bad1) {
        PadTo16(b);
        lobby->SendRecord(target, COPYDATA_ENTER_INFO, b);
        ++sent;
    }
    for (uint32_t kind : {4u, 6u, 7u, 13u, 99u}) {
        lobby->SendRecord(target, kind, std::vector<uint8_t>(10, 0x41)); // shorter than any record
        ++sent;
    }
    // Seventeen bytes are one block of sixteen and one byte over, so this cannot be a whole
    // enciphered record.
    lobby->SendRecord(target, COPYDATA_ENTER_INFO, std::vector<uint8_t>(17, 1), false); // not whole blocks
    ++sent;
    // Ignored records are still answered on the link. As many replies as records sent therefore
    // means that the client has dealt with every one of them, which is the moment to look for
    // wrong effects.
    auto replies = [&] {
        int n = 0;
        for (const auto& p : lobby->Received())
            n += p.type == LINK_REPLY;
        return n;
    };
    RunUntil([&] { return replies() >= sent; });
    EXPECT_EQ(replies(), sent);
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(answers.Count(200110), 0);
    // A good record that does not come over the lobby's connection is no record.
    std::vector<uint8_t> sealed = CFakeLobby::Encipher(enter);
    COPYDATASTRUCT cds{COPYDATA_ENTER_INFO, static_cast<uint32_t>(enter.size()), sealed.data()};
    SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(answers.Count(200110), 0);
    // A good record after all that still enters.
    lobby->SendRecord(target, COPYDATA_ENTER_INFO, enter);
    // Shows that the bad records left nothing behind that would block a proper entry.
    EXPECT_TRUE(RunUntil([&] { return frame->Entered(); }));
}

TEST_F(StartupTest, TheLobbyGoingAwayEndsTheClientWithinASecondOrTwo) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    // The number of requests so far is kept to show that the client leaves without another word to
    // the server, neither a quit nor a request to leave.
    const size_t before = answers.Received().size();
    lobby->Close();
    QElapsedTimer t;
    t.start();
    app->RunMessageLoop(); // timer 1 finds the lobby gone and leaves the loop
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(answers.Count(201120), 0);
    EXPECT_EQ(answers.Count(201125), 0);
    EXPECT_EQ(answers.Received().size(), before);
}

TEST_F(StartupTest, ARelaunchStartsAFreshCopyAndSendsNoLobbyEvent) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    // The flag must be set before the close, since it both holds back the lobby event and makes
    // the application's end start the copy.
    app->SetRelaunchOnExit(true);
    PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
    app->RunMessageLoop();
    frame.reset();
    app.reset(); // the destructor relaunches
    EXPECT_EQ(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr);
    const auto started = world.Started();
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].size(), 2u);
    EXPECT_EQ(started[0][0], GetSelfExePath());
    // The tenth field, the relaunch flag, has turned from 0 to 1, and the three room fields that
    // Line leaves out are written as zeros. Everything else is the original line with its user,
    // table and chair.
    EXPECT_EQ(started[0][1],
              "\"1|127.0.0.1|5|77001|9|1001|3|2|0|1|标题|" + std::to_string(server.Port()) + "|0|0|0\"");
    // The copy reads its flags back.
    TestApp copy;
    EXPECT_TRUE(copy.ParseLobbyCommandLine(started[0][1]));
    EXPECT_TRUE(copy.IsRelaunched());
    EXPECT_FALSE(copy.IsLookOn());
}

TEST_F(StartupTest, LookersOnArriveAndAQuittingPlayerEndsTheGame) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    USER_INFO looker = MakeUser(3001, 1, "looker", 1);
    std::vector<uint8_t> rec(reinterpret_cast<uint8_t*>(&looker),
                             reinterpret_cast<uint8_t*>(&looker) + sizeof looker);
    lobby->SendRecord(frame->Handle(), COPYDATA_LOOKON_ENTER, rec);
    ASSERT_TRUE(RunUntil([&] { return app->IsLookOnUser(3001); }));

    // Sends the lobby's notice that user 1002 has quit. The lobby window and the table are free to
    // choose, because the client must act only when both are its own.
    auto quit = [&](uint32_t hall, int32_t table) {
        PLAYER_QUIT q{hall, 1002, table, 0};
        std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&q), reinterpret_cast<uint8_t*>(&q) + sizeof q);
        lobby->SendRecord(frame->Handle(), COPYDATA_PLAYER_QUIT, b);
    };
    quit(kHall, 4);     // another table
    quit(kHall + 1, 3); // another lobby window
    // Both notices miss by one value each. Half a second in the loop gives them time to do harm
    // before the count is checked.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(answers.Count(201120), 0);
    quit(kHall, 3);
    QElapsedTimer t;
    t.start();
    RunUntil([] { return false; }, 15000); // the close timer ends the game after 3 s
    // The bound is a little under 3 s to allow for the timer's slack.
    EXPECT_GE(t.elapsed(), 2900);
    EXPECT_LT(t.elapsed(), 15000);
    // Our own quit goes out unanswered as the loop ends: it may reach the server a little later.
    for (int i = 0; i < 100 && answers.Count(201120) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto quitReq = answers.Last(201120);
    ASSERT_TRUE(quitReq);
    EXPECT_EQ(answers.Count(201120), 2); // the player's quit, then our own in the close sequence
    // Our own quit must be the last message the server got, so the other player's was reported
    // before it.
    EXPECT_EQ(I32At(answers.Received()[answers.Received().size() - 1].data, 0), 1001);
    bool sawOther = false;
    for (const auto& m : answers.Received())
        if (m.code == 201120 && I32At(m.data, 0) == 1002 && I32At(m.data, 16) == 1) sawOther = true;
    EXPECT_TRUE(sawOther);
    EXPECT_EQ(WaitTexts().back(), "other已经退出,游戏结束。");
}

TEST_F(StartupTest, PushesReachTheHandlerAndALostConnectionEndsTheGame) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    // Takes the server's end of the connection the client already has, so the test can push to it
    // and later cut it.
    auto peer = server.WaitConnection(std::chrono::seconds(5));
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->Push(230000, PeerBytes(116, 0)));
    ASSERT_TRUE(RunUntil([&] { return !app->handler.codes.empty(); }));
    EXPECT_EQ(app->handler.codes[0], 230000);
    EXPECT_EQ(app->handler.bytes[0].size(), 116u);
    peer->Close();
    // The box is modeless and the hook answers it, so the loop ends through the frame's close
    // without a user.
    RunUntil([] { return false; }, 15000); // the box closes the frame
    const auto boxes = world.boxes.Get();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "与服务器连接断开。");
    EXPECT_TRUE(boxes.back().modeless);
    EXPECT_EQ(boxes.back().countdown, 30);
    const auto got = lobby->Received();
    const LinkPacket* event = FindPacket(got, WM_COPYDATA, 2);
    ASSERT_NE(event, nullptr);
    // The event's dropped field stays 0 even though the connection was lost.
    EXPECT_EQ(EventOf(*event).dropped, 0);
}

TEST_F(StartupTest, TheCloseSequenceAsksTheServerAndMayKeepTheWindow) {
    EnterFixture f;
    f.table.tableNo = 3;
    // Room option bit 6 changes two things here: the enter request grows from 108 to 244 bytes,
    // and leaving goes through request 201125, whose answer may refuse it, with 201120 never sent.
    f.room.roomOption = 1 << 6;
    f.players = {MakeUser(1001, 2, "me")};
    enter = BuildEnterInfo(f);
    PadTo16(enter);
    FrameworkScript script;
    script.replies[201125] = PeerReply{210086, {}};
    answers.SetScript(script);
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    EXPECT_EQ(answers.Last(200110)->data.size(), 244u); // with the seat block
    bool ended = false;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
        // RunUntil returns false if the loop ended by itself, which would mean the window had
        // closed. Each attempt must ask the server exactly once more.
        ended = !RunUntil([&] { return answers.Count(201125) == attempt && !world.boxes.Get().empty(); });
        EXPECT_FALSE(ended);
    }
    EXPECT_EQ(world.boxes.Get().back().text,
              "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)");
    EXPECT_EQ(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr); // the window stayed
    // A running game and a Cancel keep the window before the server is asked to leave.
    script.replies[201130] = PeerReply{210030, {}};
    script.replies[201125] = PeerReply{10, {}};
    answers.SetScript(script);
    world.boxes.answer = 2;
    PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
    // The two earlier attempts made one quit check each, so this close makes the third. The check
    // comes first in the sequence, and the Cancel that follows leaves the count of 201125 at 2.
    RunUntil([&] { return answers.Count(201130) == 3; });
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(world.boxes.Get().back().style, 33);
    EXPECT_EQ(answers.Count(201125), 2);
    // OK leaves.
    world.boxes.answer = 1;
    PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
    app->RunMessageLoop();
    EXPECT_EQ(answers.Count(201125), 3);
    EXPECT_EQ(answers.Count(201120), 0);
    EXPECT_NE(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr);
}

TEST_F(StartupTest, AnUnreachableProxyIsNamedInTheText) {
    const std::string ini = world.lobbyDir + "/RavoZizo.ini";
    // The world wrote 0 here to switch the proxy off. These entries must be in place before Start,
    // which reads them, and the port is a free one, so nothing answers there.
    WritePrivateProfileString("PROXY", "Need", "1", ini);
    WritePrivateProfileString("PROXY", "Host", "127.0.0.1", ini);
    WritePrivateProfileString("PROXY", "Port", std::to_string(FreeLoopbackPort()).c_str(), ini);
    WritePrivateProfileString("PROXY", "pwd", "secret", ini);
    EXPECT_FALSE(Start());
    EXPECT_EQ(WaitTexts().back(), "无法连接代理服务器【127.0.0.1】，请检查设置是否正确。");
    // The client does not fall back to a direct connection when the proxy fails.
    EXPECT_EQ(answers.Received().size(), 0u);
    EXPECT_NE(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr);
}

TEST_F(StartupTest, SignRequestsAreAnsweredByTokenAndUser) {
    // A reply counts only with the token of the request. The second case has the right token but
    // another user, which ends the wait at once with an empty text; the third has a wrong token,
    // so the reply is passed over and the wait runs out.
    struct Case {
        int32_t user;
        int32_t tokenDelta;
        std::string want;
    } cases[] = {{1001, 0, "ABC"}, {1002, 0, ""}, {1001, 1, ""}};
    int32_t user = 0, delta = 0;
    lobby->SetAnswer([&](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
        if (p.msg == WM_HALL_SIGN) {
            // The reply has 272 bytes: the user at offset 0, the text at 8 and the token in the
            // last four bytes, from 268. The rest stays zero, which also closes the text.
            std::vector<uint8_t> reply(272, 0);
            memcpy(reply.data(), &user, 4);
            memcpy(reply.data() + 8, "ABC", 3);
            const int32_t token = p.lParam + delta;
            memcpy(reply.data() + 268, &token, 4);
            l.SendRecord(p.wParam, COPYDATA_QUERY_REPLY, reply);
        }
        return 1;
    });
    ASSERT_TRUE(Start());
    ShowFrame();
    for (const Case& c : cases) {
        user = c.user;
        delta = c.tokenDelta;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(app->RequestSign(), c.want);
        // A reply for another request is ignored: the wait runs its 6 s.
        if (c.tokenDelta)
            EXPECT_GE(t.elapsed(), 5900);
        else
            EXPECT_LT(t.elapsed(), 3000);
    }
    // Back to values that are accepted, since the URLs below need a signature that succeeds.
    user = 1001;
    delta = 0;
    // Signed only for the platform's own hosts: here the web base's.
    WritePrivateProfileString("KEYS", "WebBase", "http://a.test/", world.keys);
    ReloadGameSettings();
    // The address already has a question mark, so the new parts are joined with an ampersand. With
    // 0 as second argument, or for another host, the address comes back unchanged.
    EXPECT_EQ(app->MakeSignedUrl("http://a.test/b?x=1", 1), "http://a.test/b?x=1&uid=1001&sign=ABC");
    EXPECT_EQ(app->MakeSignedUrl("http://a.test/b", 0), "http://a.test/b");
    EXPECT_EQ(app->MakeSignedUrl("http://other.test/b", 1), "http://other.test/b");
    const auto got = lobby->Received();
    const LinkPacket* sign = FindPacket(got, WM_HALL_SIGN);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->type, LINK_POST);
    // The request is posted, so nobody waits for a result on it. Its wParam tells the lobby where
    // to send the separate record with the reply.
    EXPECT_EQ(sign->wParam, app->GetCommThread()->WaitDialogPort());
}

} // namespace

namespace {

// The kick-off limit: the box tells the user and its going closes the frame;
// the table view forgets its timer.
TEST_F(StartupTest, TheStartLimitAsksTheUserToLeaveAndCloses) {
    AnswerWithEnterData();
    ASSERT_TRUE(Start());
    ShowFrame();
    ASSERT_TRUE(RunUntil([&] { return frame->Entered(); }));
    // The timer message is sent by hand, so the test need not sit through the real limit.
    // SendMessage returns after the frame has handled it, and the box is therefore logged by the
    // next line.
    SendMessage(frame->Handle(), WM_TIMER, TIMER_START_LIMIT, 0);
    ASSERT_FALSE(world.boxes.Get().empty());
    const MsgBoxRequest box = world.boxes.Get().back();
    EXPECT_EQ(box.text, "由于您长时间没有开始，系统请您离开游戏！");
    EXPECT_TRUE(box.modeless);
    EXPECT_EQ(box.countdown, 10);
    EXPECT_EQ(box.style, 65);
    app->RunMessageLoop(); // the box's going closes the frame: the close sequence runs
    EXPECT_NE(FindPacket(lobby->Received(), WM_COPYDATA, 2), nullptr);
}

} // namespace

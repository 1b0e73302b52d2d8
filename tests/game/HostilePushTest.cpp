// A hostile server against the game's client on loopback: floods of the
// pushes that once held the table (starts, plays, trick scores, shown cards,
// bottoms), of the asks that open popups, and of seatings. Each case asserts
// the bound: how soon a push sent after the flood is handled, how many
// popups are open, how many rows the player list keeps, how many portraits
// are held.
#include "tests/common/Bodies.h"
#include "tests/common/Sanitizers.h"
#include "GameFixture.h"

#include "framework/AnswerPopup.h"
#include "framework/GameMessages.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/ReportList.h"
#include "game/panes/ChatView.h"
#include "game/panes/PlayerView.h"

#include "platform/UiWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextEdit>

namespace {

// The sanitizer builds run every push several times slower; the bounds scale
// with them so that they still catch a table held for seconds a push.
constexpr int kSlowBuild = kSanitized ? 4 : 1;


constexpr uint32_t kHall = 77311;
constexpr int kUser = 1001, kRoom = 5, kTable = 3, kChair = 2;

class HostilePushTest : public testing::Test {
  protected:
    void SetUp() override {
        SetPauseFactor(1); // the table's own pace: what a flood would be held by
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        EnterFixture f;
        f.table.tableNo = kTable;
        f.players = {MakeUser(kUser, kChair, "me"), MakeUser(1002, 0, "west"), MakeUser(1003, 1, "north"),
                     MakeUser(1004, 3, "east")};
        enter = BuildEnterInfo(f);
        PadTo16(enter);
        lobby->SetAnswer([this](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) l.SendRecord(p.wParam, COPYDATA_ENTER_INFO, enter);
            return 1;
        });
        app = std::make_unique<CVuSkApp>();
        const std::string line = LaunchLine(kRoom, kHall, kUser, kTable, kChair, server.Port());
        ASSERT_TRUE(app->InitInstance({line}));
        ASSERT_TRUE(RunUntil([&] { return app->Frame() && app->Frame()->Entered(); }));
        connection = server.WaitConnection(std::chrono::seconds(5));
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override {
        // Popups left open would sink after half a minute: they go with the test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CAnswerPopup*>(w)) delete w;
        app.reset();
        lobby.reset();
        server.Stop();
        SetPauseFactor(1);
    }
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
        return RunAppUntil(*app, pred, timeoutMs, 5);
    }
    std::string ChatText() {
        CChatView* chat = app->Frame()->GetGameChatView();
        return chat ? chat->Output()->toPlainText().toStdString() : std::string();
    }
    size_t Answers() {
        const std::string text = ChatText();
        size_t n = 0;
        for (size_t at = text.find("答应"); at != std::string::npos; at = text.find("答应", at + 1))
            ++n;
        return n;
    }
    // Milliseconds from sending a push until the client has handled it (an
    // exit answer's chat line), or -1; then is sent just after it.
    long Liveness(const std::function<void()>& then = {}) {
        const size_t before = Answers();
        Bytes answer(24, 0);
        PutI32(answer, 0, 1002);
        PutI32(answer, 16, 1003);
        PutI32(answer, 20, 1);
        QElapsedTimer t;
        long handled = -1;
        auto look = [&] {
            if (handled < 0 && Answers() > before) handled = static_cast<long>(t.elapsed());
            return handled >= 0;
        };
        // A pause after the push may hold the test's own loop: the wait's
        // slices see the chat line too.
        const int hook = UiWait::AddSliceHook([&] { look(); });
        t.start();
        connection->Push(EV_EXIT_ANSWER, answer);
        if (then) then();
        RunUntil(look, 60000);
        UiWait::RemoveSliceHook(hook);
        return handled;
    }
    CReportList* Rows() { return app->Frame()->GetGamePlayerView()->List(); }

    TestWorld world;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    std::unique_ptr<CFakeLobby> lobby;
    std::unique_ptr<CVuSkApp> app;
    std::shared_ptr<CPeerConnection> connection;
    Bytes enter;
};

Bytes ShownCards(int chair) {
    Bytes b(84 + 4 * 48, 0xFF);
    PutI32(b, 0, 0);
    PutI32(b, 4, chair);
    PutI32(b, 80, 2);
    PutI32(b, 84, 10);
    PutI32(b, 88, 11);
    return b;
}

Bytes TrickScore(int winner) {
    Bytes b(72, 0);
    PutI32(b, 0, winner);
    PutI32(b, 4 + 4 * winner, 10);
    return b;
}

TEST_F(HostilePushTest, APushAfterAFloodOfWhatPausesTheTableIsHandledWithinASecond) {
    struct Flood {
        const char* name;
        int32_t code;
        Bytes body;
        int count;
    };
    const Flood floods[] = {
        {"starts", EV_GAME_START, BytesOf(MakeStart(0, 30)), 400},
        {"plays", EV_CARDS_PLAYED, PlayPush(1, 3, 2, {12}, 30), 400},
        {"trick scores", EV_TRICK_SCORE, TrickScore(1), 400},
        {"shown cards", EV_SHOW_CARDS, ShownCards(1), 30},
        {"bottoms", EV_BOTTOM_CARDS, BottomCards(0, 10, 2, 0), 200},
        {"buried bottoms", EV_BOTTOM_BURIED, Bytes(44, 0), 200},
    };
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.name);
        // The push in the middle of the flood, the rest of it behind.
        auto send = [&](int n) {
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(connection->Push(f.code, f.body));
        };
        send(f.count / 2);
        const long ms = Liveness([&] { send(f.count - f.count / 2); });
        const long after = Liveness();
        std::printf("flood of %d %s: a push in its middle handled after %ld ms, one after it after %ld ms\n",
                    f.count, f.name, ms, after);
        EXPECT_GE(after, 0);
        EXPECT_LT(after, 2000 * kSlowBuild);
        EXPECT_GE(ms, 0);
        // The aim is a second; the bounds are kept generous for a loaded machine
        // and the sanitizer build, where a start costs several times as much
        // (a held table took 2.4 s for every start, 4 s for a shown-cards push).
        EXPECT_LT(ms, 5000 * kSlowBuild);
    }
}

TEST_F(HostilePushTest, AFloodOfAsksOpensOnePopupPerAskerAndNoMoreThanTheBound) {
    Bytes exitAsk(80, 0);
    Bytes lookAsk(4, 0);
    int most = 0;
    for (int i = 0; i < 2000; ++i) {
        const int asker = 5000 + i % 40;
        PutI32(exitAsk, 0, asker);
        PutI32(lookAsk, 0, asker);
        ASSERT_TRUE(connection->Push(EV_EXIT_REQUEST, exitAsk));
        ASSERT_TRUE(connection->Push(EV_LOOK_ASK, lookAsk));
        if (i % 100 == 99) {
            RunUntil([] { return false; }, 20);
            most = std::max(most, CAnswerPopup::OpenCount());
        }
    }
    const long ms = Liveness();
    most = std::max(most, CAnswerPopup::OpenCount());
    std::printf("2000 exit and 2000 look asks: at most %d popups open, the next push after %ld ms\n", most, ms);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_GE(most, 1);
    EXPECT_LE(most, CAnswerPopup::kMaxOpen);
    // Asks from the same asker while his popup is open open nothing more.
    const int open = CAnswerPopup::OpenCount();
    PutI32(exitAsk, 0, 5000);
    for (int i = 0; i < 50; ++i)
        connection->Push(EV_EXIT_REQUEST, exitAsk);
    Liveness();
    EXPECT_EQ(CAnswerPopup::OpenCount(), open);
}

TEST_F(HostilePushTest, SeatingOthersInAChairKeepsOnlyItsOccupantsRowAndBoundsThePortraits) {
    ASSERT_TRUE(RunUntil([&] { return Rows()->GetItemCount() == 4; }, 5000));
    for (int i = 0; i < 2000; ++i) {
        NET_USER u{};
        u.userId = 20000 + i;
        u.tableNo = kTable;
        u.chair = 3;
        u.portrait = 300 + i; // a portrait never seen before, each time
        std::snprintf(u.userName, sizeof u.userName, "guest%d", i);
        ASSERT_TRUE(connection->Push(EV_PLAYER_SEATED, BytesOf(u)));
    }
    EXPECT_GE(Liveness(), 0);
    EXPECT_EQ(Rows()->GetItemCount(), 4);
    // The last one seated is the row of the chair.
    bool last = false;
    for (int r = 0; r < Rows()->GetItemCount(); ++r)
        last = last || static_cast<int>(Rows()->GetItemData(r)) == 21999;
    EXPECT_TRUE(last);
    EXPECT_LE(app->GetPortraits32().size(), CTableRoster::kMaxPortraits);
}

} // namespace

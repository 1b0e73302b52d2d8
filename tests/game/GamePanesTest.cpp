// The game's panes: the chat lines of a round, the look-at-cards item and
// grant (to the pane and the scripted server), the exit answer, the button
// bar, names holding '<' shown as text.
#include "ModelFixture.h"

#include "framework/GameMessages.h"
#include "framework/ViewCardsPopup.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/SkinButton.h"
#include "game/dialogs/ExitReplyDlg.h"
#include "game/panes/ChatView.h"
#include "game/panes/OperateView2.h"
#include "game/panes/PlayerView.h"
#include "protocol/GameCodes.h"
#include "tests/common/Bodies.h"
#include "support/TextCodec.h"
#include "tests/common/Popups.h"

#include <QApplication>
#include <QPointer>

namespace {
using namespace model;

constexpr int kMe = 1000, kLooker = 1010, kOtherLooker = 1011;

// A frame whose chat is the pane under test, as the application's lines need.
class ChatFrame : public CGameFrameWnd {
  public:
    // The timer is stopped at once so that it cannot fire while a test pumps messages.
    explicit ChatFrame(CChatView& chat) : m_chat(chat) { KillTimer(TIMER_HALL_CHECK); }
    CGameTableView* GetTableView() override { return &view; }
    HWND GetChatView() override { return m_chat.Handle(); }
    RecordingTableView view;

  private:
    // Only a reference: the fixture declares the chat before the frame, so the chat is built first
    // and destroyed last.
    CChatView& m_chat;
};

// The member order matters. The chat reads app.state, the frame refers to the chat, and the player
// list holds the connection's address and a callback into the chat, so each comes after what it
// uses.
class GamePanesTest : public testing::Test {
  protected:
    // The handler goes in before the server starts, and the roster is filled before the list hears
    // that the game was entered, since the rows looked up later depend on those users.
    void SetUp() override {
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(app.Session().Parse("55|127.0.0.1|77|0|0|1000|3|0|0"));
        // Every name holds a '<' that would open a tag.
        EnterFixture f;
        f.table.tableNo = 3;
        // For c = 2 this makes user 1002 in chair 2 named "p2<c=255>", the name the expected lines
        // show.
        for (int c = 0; c < 4; ++c)
            f.players.push_back(MakeUser(1000 + c, c, Utf8ToGbk("p" + std::to_string(c) + "<c=255>")));
        f.lookOns.push_back(MakeUser(kLooker, 0, Utf8ToGbk("看<客"), 1));
        f.lookOns.push_back(MakeUser(kOtherLooker, 2, Utf8ToGbk("路<人"), 1));
        const auto enter = BuildEnterInfo(f);
        app.Roster().SetEnterInfo(enter.data(), enter.size());
        // The last argument is 0 for a seated player; the look item test passes 1 here to turn me
        // into a looker-on.
        app.Roster().SetPosition(kMe, 3, 0, 0);
        app.SetMainFrame(&frame);
        players.SetChatWindow(chat.Handle());
        SendMessage(players.Handle(), WM_GAME_ENTERED, 0, 0);
    }
    // The frame is destroyed before app, because it is declared after it, so app must drop its
    // pointer first.
    void TearDown() override { app.SetMainFrame(nullptr); }
    void Connect() {
        app.connection.SetPacketCipher();
        int proxyFailed = 0;
        ASSERT_TRUE(app.connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
    }
    std::string ChatText() const { return chat.Output()->toPlainText().toStdString(); }
    // Pumps messages for up to 5 seconds and returns the first message with this code, not the
    // newest. On a time-out it returns an empty message, which is why callers check for 24 bytes
    // before reading the values at 16 and 20.
    PeerMessage Sent(int32_t code) {
        EXPECT_TRUE(PumpUntil([&] { return answers.Count(code) >= 1; }, 5000)) << code;
        for (const auto& m : answers.Received())
            if (m.code == code) return m;
        return PeerMessage{};
    }
    // The look item of the clicked row's menu: its text and whether it is enabled.
    std::pair<std::string, bool> LookItem(int userId) {
        COwnerDrawMenu root;
        const int row = players.RowOfUser(userId);
        // The row is marked as clicked before the menu is built, the same order a right click
        // would give.
        players.SetClicked(row, userId);
        EXPECT_TRUE(players.BuildPlayerMenu(row, root));
        COwnerDrawMenu* menu = root.GetSubMenu(0);
        int pos = -1;
        // A menu without the item gives an empty text and false, which matches none of the
        // expected texts.
        if (!menu || !menu->FindMenuOfCommand(ID_PLAYER_ALLOWLOOK, &pos)) return {};
        return {menu->GetMenuString(pos), (menu->GetMenuState(pos) & MF_GRAYED) == 0};
    }

    TestWorld world;
    FrameworkScript script;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    ModelTestApp app;
    CChatView chat{app.state};
    ChatFrame frame{chat};
    // Read through the callback each time it is asked for, so a test changes the hand just by
    // assigning here.
    int handCards = 38;
    // A grant made in the list comes back through the third part as a chat line, which lets the
    // tests read the outcome from ChatText.
    CPlayerView players{PlayerViewParts{&app.connection, [this] { return handCards; },
                                        [this](int granter, int looker, bool allow) {
                                            chat.ShowLookPermission(granter, looker, allow);
                                        }}};
};

// Names reach the chat with '<' turned into the full-width '＜', so "<c=255>" is shown and not
// taken as a tag. Chairs and user ids both lead to names: banker 1 gives p1, user 1002 gives p2.
TEST_F(GamePanesTest, ChatLinesOfTheRoundShowTheImageAndNamesAsText) {
    GAME_TABLE_INFO& info = app.state.Info();
    info.roundNumber = 3;
    info.scoreBase = 5;
    info.banker = 1;
    info.winningBid = 120;
    struct Case {
        const char* what;
        std::function<void()> show;
        std::string line;
    } cases[] = {
        {"round", [&] { chat.ShowRoundInfo(); }, "【第3局】基础分5分"},
        {"started", [&] { chat.ShowGameStarted(1002); }, " p2＜c=255> 已经开始"},
        {"banker and bid", [&] { chat.ShowBankerAndBid(); }, " 庄家：p1＜c=255>\n 叫分：120分"},
        {"caller",
         [&] {
             info.trumpCaller = 3;
             chat.ShowTrumpCaller();
         },
         " 叫主：p3＜c=255>"},
        {"system caller",
         [&] {
             // Chair -1 means that no player called, and the line names the system instead.
             info.trumpCaller = -1;
             chat.ShowTrumpCaller();
         },
         " 叫主：系统"},
        {"look permission",
         [&] { chat.ShowLookPermission(kMe, kLooker, true); },
         " p0＜c=255>允许看＜客看牌 "},
        // The framework's lines name users the same way.
        {"framework look-on line", [&] { chat.OnLookOnEnter(*app.FindPlayer(kOtherLooker)); },
         " 路＜人进入旁观 "},
    };
    // The chat is cleared before each case, so the text read back is that case's line plus the
    // line end the pane adds.
    for (const Case& c : cases) {
        chat.ClearText();
        c.show();
        EXPECT_EQ(ChatText(), c.line + "\n") << c.what;
    }
}

// The menu keeps the plain '<' that the chat replaces. The item is enabled only when all
// conditions hold together: a looker-on, at my own chair, with cards in my hand, and myself
// seated.
TEST_F(GamePanesTest, LookItemOffersTheGrantOnlyToALookerOnOfMyChairWhileIHoldCards) {
    EXPECT_EQ(LookItem(kLooker), std::make_pair(std::string("允许看<客看牌"), true));
    // Once granted, the same item offers the opposite, so its text changes from allowing to
    // forbidding.
    players.GrantLook(kLooker, true);
    EXPECT_EQ(LookItem(kLooker), std::make_pair(std::string("禁止看<客看牌"), true));
    // Another chair's looker-on: named, but greyed.
    EXPECT_EQ(LookItem(kOtherLooker), std::make_pair(std::string("允许路<人看牌"), false));
    // A seated player's row; and no cards in my hand: the plain item text, greyed.
    EXPECT_EQ(LookItem(1002), std::make_pair(std::string("允许看牌"), false));
    handCards = 0;
    EXPECT_EQ(LookItem(kLooker), std::make_pair(std::string("允许看牌"), false));
    // A looker-on myself: greyed for every row.
    handCards = 38;
    app.Roster().SetPosition(kMe, 3, 0, 1);
    EXPECT_EQ(LookItem(kLooker).second, false);
}

TEST_F(GamePanesTest, ViewCardsAnswerReachesTheListTheServerAndTheChat) {
    // The connection must be up first, because a grant that cannot be sent changes nothing in the
    // list.
    Connect();
    players.ShowViewCardsRequest(kLooker);
    // The pointer turns null by itself when the popup is deleted, so it can still be handed on at
    // the end of the test.
    QPointer<CViewCardsRequestDlg> popup;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<CViewCardsRequestDlg*>(w); p && !p->IsDestroyed()) popup = p;
    ASSERT_TRUE(popup);
    popup->OnAgree();
    const PeerMessage m = Sent(REQ_LOOK_GRANT);
    // Two 32-bit values are read, at 16 and 20, so the body must reach 24 bytes.
    ASSERT_GE(m.data.size(), 24u);
    EXPECT_EQ(testbody::GetI32(m.data, 16), kLooker);
    EXPECT_EQ(testbody::GetI32(m.data, 20), 1);
    EXPECT_TRUE(PumpUntil([&] { return players.IsLookGranted(kLooker); }, 2000));
    EXPECT_EQ(ChatText(), " p0＜c=255>允许看＜客看牌 \n");
    // The menu turns it over again.
    players.SetClicked(players.RowOfUser(kLooker), kLooker);
    // Sent, not posted, so the grant is already withdrawn when the next line looks. The server's
    // copy travels by socket and has to be waited for, with a count of 2 because the first grant
    // is still recorded.
    SendMessage(players.Handle(), WM_COMMAND_ID, ID_PLAYER_ALLOWLOOK, 0);
    EXPECT_FALSE(players.IsLookGranted(kLooker));
    EXPECT_TRUE(PumpUntil([&] { return answers.Count(REQ_LOOK_GRANT) >= 2; }, 5000));
    EXPECT_TRUE(RunPopupToItsEnd(popup));
}

TEST_F(GamePanesTest, AGrantThatCannotBeSentChangesNothing) {
    // Not connected: the grant cannot go to the server.
    SendMessage(players.Handle(), WM_VIEWCARDS_ANSWER, kLooker, 1);
    EXPECT_FALSE(players.IsLookGranted(kLooker));
    EXPECT_EQ(ChatText(), "");
}

TEST_F(GamePanesTest, ExitAnswerWritesTheChatLineThenAnswersTheServer) {
    // Not connected: the line is written all the same.
    SendMessage(players.Handle(), WM_EXIT_ANSWER, 1002, 0);
    EXPECT_EQ(ChatText(), " p0＜c=255>拒绝p2＜c=255>的退出请求 \n");
    Connect();
    chat.ClearText();
    // Posted this time, so the list handles it while Sent pumps. The chat line is written before
    // the answer goes out and is therefore there once the server has the message.
    PostMessage(players.Handle(), WM_EXIT_ANSWER, 1003, 1);
    const PeerMessage m = Sent(REQ_EXIT_ANSWER);
    ASSERT_GE(m.data.size(), 24u);
    EXPECT_EQ(testbody::GetI32(m.data, 16), 1003);
    EXPECT_EQ(testbody::GetI32(m.data, 20), 1);
    EXPECT_EQ(ChatText(), " p0＜c=255>答应p3＜c=255>的退出请求 \n");
}

TEST_F(GamePanesTest, AnExitRequestShowsTheGamesPopupOwnedByTheList) {
    Connect();
    players.ShowExitRequestPopup(1002, "有事");
    QPointer<CExitReplyDlg> popup;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CExitReplyDlg*>(w); d && !d->IsDestroyed()) popup = d;
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Requester(), 1002);
    EXPECT_EQ(popup->Reason(), "有事");
    // Its answer reaches the list, which tells the server.
    popup->OnAgree();
    const PeerMessage m = Sent(REQ_EXIT_ANSWER);
    ASSERT_GE(m.data.size(), 24u);
    EXPECT_EQ(testbody::GetI32(m.data, 16), 1002);
    EXPECT_EQ(testbody::GetI32(m.data, 20), 1);
    EXPECT_TRUE(RunPopupToItsEnd(popup));
}

TEST(OperateView2Test, ButtonsSpreadEvenlyAndHandTheirCommandsToTheFrame) {
    std::vector<WPARAM> commands;
    // Declared before the bar, so the command target outlives the widget that sends to it.
    CMsgPort frame([&](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_COMMAND_ID) commands.push_back(w);
        return 0;
    });
    COperateView2 bar([] { return COLORREF(0x123456); });
    bar.SetCommandTarget(frame.Handle());
    bar.SetButtonSize(48, 40);
    bar.resize(300, 64);
    bar.show();
    // Four buttons of 48 leave 300 - 192 = 108, and 108 / 5 gaps is 21 in whole pixels. Each step
    // is 48 + 21 = 69, giving 21, 90, 159 and 228; the top is (64 - 40) / 2 = 12.
    const int xs[] = {21, 90, 159, 228};
    const int ids[] = {1001, 1002, 1003, 1004};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar.Button(ids[i])->geometry(), QRect(xs[i], 12, 48, 40)) << ids[i];
    EXPECT_EQ(bar.Button(1001)->text(), "规则");
    EXPECT_EQ(bar.Button(1002)->text(), "设置");
    EXPECT_EQ(bar.Button(1004)->text(), "退出");
    // The hidden button keeps its place in the row, and clicking it below adds no command to the
    // list.
    EXPECT_FALSE(bar.Button(1003)->isVisible());
    for (int id : ids)
        bar.Button(id)->click();
    PumpUntil([&] { return commands.size() >= 3; }, 2000);
    EXPECT_EQ(commands, (std::vector<WPARAM>{1001, 1002, 1004}));
    // Without a bar picture the table's colour fills the bar.
    bar.SetButtonSize(0, 0);
    // A COLORREF holds red in its lowest byte, so 0x123456 is red 0x56, green 0x34 and blue 0x12;
    // ColorFromRef turns it into the order Qt compares.
    EXPECT_EQ(bar.grab().toImage().pixelColor(2, 2), ColorFromRef(0x123456));
}

} // namespace

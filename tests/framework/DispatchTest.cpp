// The framework's pushes through the one event table to the panes of a main
// frame: for each code the panes told and their order with a good body,
// nothing with a short one, and hostile counts, chairs and texts kept within
// the body and the seats.
#include "PaneFixture.h"

#include "framework/GameChatView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GamePlayerView.h"
#include "framework/GameTableView.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/ReportList.h"

#include <QApplication>

namespace {

using Calls = std::vector<std::string>;

// Panes that note each event operation, then do what the real pane does.
class RecTable : public CGameTableView {
  public:
    explicit RecTable(Calls& calls) : m_calls(calls) {}
    // Stands in for the running round. While playing is true, EV_PLAYER_SEATED, EV_PLAYER_LEFT and
    // EV_TABLE_CHANGED must tell no pane and leave the roster alone, so a test switches the round
    // on and off with one flag.
    bool IsGameTimerRunning() const override { return playing; }
    // The event overrides of this pane only record the call; none goes on to CGameTableView, so no
    // depth counter is needed as in the other two panes.
    void OnPlayerSeated(const uint8_t*, int32_t) override { Note("PlayerSeated"); }
    void OnPlayerLeft(const uint8_t*, int32_t) override { Note("PlayerLeft"); }
    void RefreshPlayers() override { Note("RefreshPlayers"); }
    void OnTableInfo(const uint8_t*, int32_t) override { Note("TableInfo"); }
    void OnMemberCharm(const uint8_t*, int32_t) override { Note("MemberCharm"); }
    void OnSafeBoxNotice(const uint8_t*, int32_t) override { Note("SafeBoxNotice"); }
    void OnUserNamesChanged() override { Note("UserNamesChanged"); }
    void ShowQrCode(const uint8_t*, int32_t) override { Note("ShowQrCode"); }
    void OnNewClothes(const uint8_t*, int32_t) override { Note("NewClothes"); }
    void OnMemberChange(const uint8_t*, int32_t) override { Note("MemberChange"); }
    void OnLotteryInfo(const uint8_t*, int32_t) override { Note("LotteryInfo"); }
    void OnLotteryInfo2(const uint8_t*, int32_t) override { Note("LotteryInfo2"); }
    void OnLotteryResult(const uint8_t*, int32_t) override { Note("LotteryResult"); }
    void OnLotteryBroadcast(const uint8_t*, int32_t) override { Note("LotteryBroadcast"); }
    void OnSystemNotice(const uint8_t*, int32_t) override { Note("SystemNotice"); }
    void ResetTable() override { Note("ResetTable"); }
    bool playing = false;

  private:
    // The three panes append to one shared list, each with its own letter in front. That makes the
    // order between panes visible, for instance "C:OnUserLeaveTable" before "T:PlayerLeft".
    void Note(const char* what) { m_calls.push_back(std::string("T:") + what); }
    Calls& m_calls;
};

// Only the dispatch's calls are noted, not those a pane makes of itself.
#define PASS_ON(Base, name)                                                                                  \
    void name(const uint8_t* b, int32_t n) override {                                                        \
        Note(#name);                                                                                         \
        ++m_depth;                                                                                           \
        Base::name(b, n);                                                                                    \
        --m_depth;                                                                                           \
    }

// Chat pane that records a call and then runs the real CGameChatView code, so tests can check both
// the order of the calls and the text that ends up in the chat output.
class RecChat : public CGameChatView {
  public:
    explicit RecChat(Calls& calls) : m_calls(calls) {}
    PASS_ON(CGameChatView, OnTableChat)
    PASS_ON(CGameChatView, OnSystemChat)
    PASS_ON(CGameChatView, OnSafeBoxNotice)
    PASS_ON(CGameChatView, OnRechargeNotice)
    PASS_ON(CGameChatView, OnGameResultNotice)
    PASS_ON(CGameChatView, OnTableChanged)
    PASS_ON(CGameChatView, OnCallUser)
    PASS_ON(CGameChatView, OnMemberCharm)
    PASS_ON(CGameChatView, OnNewClothes)
    PASS_ON(CGameChatView, OnMemberChange)
    PASS_ON(CGameChatView, OnLotteryInfo)
    PASS_ON(CGameChatView, OnLotteryInfo2)
    PASS_ON(CGameChatView, OnLotteryResult)
    PASS_ON(CGameChatView, OnLotteryBroadcast)
    PASS_ON(CGameChatView, OnSystemNotice)
    void OnLookOnLeave(const TablePlayer& u) override {
        Note("OnLookOnLeave");
        ++m_depth;
        CGameChatView::OnLookOnLeave(u);
        --m_depth;
    }
    // PASS_ON fits only operations that take a body and a length. Those that take a TablePlayer or
    // nothing repeat the same steps by hand: note, raise the depth, run the base, lower the depth.
    void OnUserEnterTable(const TablePlayer& u) override {
        Note("OnUserEnterTable");
        ++m_depth;
        CGameChatView::OnUserEnterTable(u);
        --m_depth;
    }
    void OnUserLeaveTable(const TablePlayer& u) override {
        Note("OnUserLeaveTable");
        ++m_depth;
        CGameChatView::OnUserLeaveTable(u);
        --m_depth;
    }
    void OnRandomTable() override {
        Note("OnRandomTable");
        ++m_depth;
        CGameChatView::OnRandomTable();
        --m_depth;
    }
    // Recorded only; the base version is not run, so a test cannot expect this call to change the
    // chat pane.
    void OnUserNamesChanged() override { Note("OnUserNamesChanged"); }

  private:
    // A call counts only at depth 0. If a base operation calls another recorded operation of this
    // pane, the depth is already 1 and nothing is added, so the list holds what came from outside
    // the pane.
    void Note(const char* what) {
        if (m_depth == 0) m_calls.push_back(std::string("C:") + what);
    }
    Calls& m_calls;
    int m_depth = 0;
};

// Player list with the same record-then-run scheme. Running the real code matters here: it adds
// and removes the rows that RowOfUser finds, and it frees a looker-on's record when he leaves.
class RecPlayers : public CGamePlayerView {
  public:
    explicit RecPlayers(Calls& calls) : m_calls(calls) {}
    PASS_ON(CGamePlayerView, RemovePlayer)
    PASS_ON(CGamePlayerView, UpdatePlayers)
    PASS_ON(CGamePlayerView, OnTableChanged)
    PASS_ON(CGamePlayerView, OnSafeBoxNotice)
    PASS_ON(CGamePlayerView, OnAmountSet)
    PASS_ON(CGamePlayerView, OnAmountDelta)
    PASS_ON(CGamePlayerView, OnAmountSet2)
    PASS_ON(CGamePlayerView, OnNewClothes)
    PASS_ON(CGamePlayerView, OnMemberChange)
    PASS_ON(CGamePlayerView, OnLotteryInfo)
    PASS_ON(CGamePlayerView, OnLotteryInfo2)
    PASS_ON(CGamePlayerView, OnLotteryResult)
    PASS_ON(CGamePlayerView, OnLotteryBroadcast)
    PASS_ON(CGamePlayerView, OnSystemNotice)
    void OnLookOnLeave(const TablePlayer& u) override {
        Note("OnLookOnLeave");
        ++m_depth;
        CGamePlayerView::OnLookOnLeave(u);
        --m_depth;
    }
    void AddPlayer(const TablePlayer& u) override {
        Note("AddPlayer");
        ++m_depth;
        CGamePlayerView::AddPlayer(u);
        --m_depth;
    }
    void OnRandomTable() override {
        Note("OnRandomTable");
        ++m_depth;
        CGamePlayerView::OnRandomTable();
        --m_depth;
    }

  private:
    void Note(const char* what) {
        if (m_depth == 0) m_calls.push_back(std::string("P:") + what);
    }
    Calls& m_calls;
    int m_depth = 0;
};
#undef PASS_ON

// The main frame with the three panes; the close a box asks for is counted,
// not run.
class PaneFrame : public CGameFrameWnd {
  public:
    PaneFrame() { KillTimer(TIMER_HALL_CHECK); } // no lobby to watch here
    CGameTableView* GetTableView() override { return table; }
    CGameChatView* GetChatPane() override { return chat; }
    CGamePlayerView* GetPlayerPane() override { return players; }
    // WM_CLOSE stops here and never gets to CGameFrameWnd, so the frame outlives a push that ends
    // the game and the test can go on asking it for its state. Other messages take the normal way.
    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return CGameFrameWnd::WindowProc(msg, wParam, lParam);
    }
    // Plain pointers to panes the fixture owns; the frame deletes none of them. Null means the
    // frame has no such pane, which a test uses to see what happens without a player list.
    RecTable* table = nullptr;
    RecChat* chat = nullptr;
    RecPlayers* players = nullptr;
    int closes = 0;
};

class DispatchTest : public PaneTest {
  protected:
    // The panes must be hooked into the frame before any push, since the getters hand out these
    // pointers. Seat comes last and leaves the call list empty for the test.
    void SetUp() override {
        PaneTest::SetUp();
        frame.table = &table;
        frame.chat = &chat;
        frame.players = &players;
        app.SetMainFrame(&frame);
        Seat();
    }
    // Message boxes are top-level widgets that no fixture member owns, so those still open are
    // deleted here or the next test would find them. The main frame is unset while the frame
    // member still exists, so the application does not keep a pointer to it.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CGameMsgBoxModeless*>(w)) delete w;
        app.SetMainFrame(nullptr);
    }
    // Me in chair 2, 张三 in chair 0, 看客 watching chair 0; table 3.
    void Seat() { Sit({{kMe, 2, "我自己"}, {1002, 0, "张三"}}, {{1500, 0, "看客"}}); }
    // Enter data fills the seats it names on what is there: start afresh.
    void Sit(const std::vector<Who>& seats, const std::vector<Who>& lookOns, bool meLookOn = false) {
        // An assigned empty roster drops the records of earlier pushes. Without it a user seated
        // by one table row, such as 1777 in chair 5, would still be there for the next.
        app.Roster() = CTableRoster();
        Enter(seats, lookOns, 0, 0, meLookOn);
        // The player list builds its rows on this message. The call list is emptied only
        // afterwards, so whatever entering noted is not mistaken for the result of a push.
        SendMessage(players.Handle(), WM_GAME_ENTERED, 0, 0);
        calls.clear();
    }
    // A negative length means the real size of the body. Any other value is passed on as it is, so
    // a test can announce fewer bytes than the vector holds: with 31 for EV_PLAYER_LEFT, whose
    // minimum is 32, only the length is wrong, not the data.
    void Push(int32_t code, const std::vector<uint8_t>& body, int32_t length = -1) {
        handler.OnServerEvent(code, body.data(), length < 0 ? static_cast<int32_t>(body.size()) : length);
    }
    std::string ChatText() const { return chat.Output()->toPlainText().toStdString(); }
    std::vector<MsgBoxRequest> Boxes() { return world.boxes.Get(); }
    // One NET_USER record, zero but for the id at 0, the table at 12, the chair at 16 and the name
    // at 36. The parameters take the chair before the table, the reverse of their order in the
    // record.
    static std::vector<uint8_t> NetUser(int id, int chair, int table, const std::string& name) {
        std::vector<uint8_t> b(sizeof(NET_USER), 0);
        PutI32(b, 0, id);
        PutI32(b, 12, table);
        PutI32(b, 16, chair);
        PutText(b, 36, name);
        return b;
    }
    // 211028: table 8, the given ids in chairs 0.., then extra bytes.
    static constexpr int32_t kIdCount = INT32_MIN; // the count of ids given
    static std::vector<uint8_t> Assigned(const std::vector<int>& ids, size_t extra,
                                         int32_t count = kIdCount) {
        // The table goes to 4, the count to 8, the ids from 12 on and the records from 64 on,
        // which leaves room for (64 - 12) / 4 = 13 ids. The sentinel for "count the ids" is
        // INT32_MIN rather than -1, so that negative counts such as -3 can be written into the
        // body.
        std::vector<uint8_t> b(64 + ids.size() * sizeof(NET_USER) + extra, 0);
        PutI32(b, 4, 8);
        PutI32(b, 8, count == kIdCount ? static_cast<int32_t>(ids.size()) : count);
        for (size_t i = 0; i < ids.size(); ++i) {
            PutI32(b, 12 + 4 * i, ids[i]);
            const auto u = NetUser(ids[i], static_cast<int>(i), 8, std::string(1, 'p').append(std::to_string(i)));
            std::memcpy(b.data() + 64 + i * sizeof(NET_USER), u.data(), u.size());
        }
        // The filler differs from the zeros at the end of the last record, so a test can tell
        // whether the game data it received starts at the right byte.
        for (size_t i = 0; i < extra; ++i)
            b[64 + ids.size() * sizeof(NET_USER) + i] = 0x5A;
        return b;
    }

    // Declared before the panes, which keep a reference to it: members are destroyed in reverse
    // order, so the list outlives them.
    Calls calls;
    RecTable table{calls};
    RecChat chat{calls};
    RecPlayers players{calls};
    PaneFrame frame;
    // The framework's own handler (the fixture's application records instead).
    struct GameData : CGameNotifyHandler {
        // Keeps a copy of each block of game data, since the pushed body is gone once the test's
        // statement ends. The number of copies tells how often the game was called.
        int OnTableGameData(const uint8_t* data, int32_t length) override {
            got.emplace_back(data, data + length);
            return 0;
        }
        std::vector<std::vector<uint8_t>> got;
    } handler;
};

// Each row is pushed twice from a fresh seating: once announced one byte too short, which must
// tell no pane, and once whole, which must give exactly the listed calls in that order. A new
// event code gets its row here.
TEST_F(DispatchTest, EachPushReachesItsPanesInOrderAndAShortOneReachesNone) {
    auto clothes = Body({1002, 0, 7});
    auto flag = Body({1002, 0, 1});
    auto seated = NetUser(1777, 5, 3, "新人");
    // The new table stands at 8 and the new chair at 12, here table 3 and chair 2, where the own
    // user already sits.
    auto changed = Body({0, 0, 3, 2, 0}, 68);
    // A head of 20 bytes with the count in front, then one entry of 52 bytes that begins with the
    // user id.
    auto updated = Body({1, 0, 0, 0, 0}, 20 + 52);
    PutI32(updated, 20, 1002);
    struct Row {
        int32_t code;
        std::vector<uint8_t> body;
        int32_t min;
        Calls calls;
    };
    // A minimum of 0 means that no length is too short, so the short push is skipped. An empty
    // call list still checks something: no pane may be told, as for EV_SILVER_NOT_ENOUGH, which
    // opens a box instead.
    const std::vector<Row> rows = {
        {EV_SYSTEM_NOTICE, Body({}, 64), 0, {"T:SystemNotice", "P:OnSystemNotice", "C:OnSystemNotice"}},
        {EV_USER_CALLED, Body({1002, 0, 0, 0, 1500}), 20, {"C:OnCallUser"}},
        {EV_TABLE_CHAT, Body({}, 64), 0, {"C:OnTableChat"}},
        {EV_SYSTEM_CHAT, Body({}, 64), 0, {"C:OnSystemChat"}},
        {EV_GAME_STOPPED, {}, 0, {"T:ResetTable"}},
        {EV_PLAYER_LEFT,
         Body({1002, 0, 0, 0, 0, 0, 0, 3}),
         32,
         {"C:OnUserLeaveTable", "P:RemovePlayer", "T:PlayerLeft"}},
        {EV_PLAYER_SEATED, seated, 136, {"C:OnUserEnterTable", "P:AddPlayer", "T:PlayerSeated"}},
        {EV_LOOKON_LEAVE, Body({1500}), 4, {"C:OnLookOnLeave", "P:OnLookOnLeave"}},
        {EV_LOBBY_RELAY, Body({7}), 4, {}},
        {EV_TABLE_STATE,
         Assigned({1002, kMe}, 0),
         kTableAssignedMin,
         {"C:OnRandomTable", "P:OnRandomTable", "T:RefreshPlayers"}},
        {EV_PLAYERS_UPDATED, updated, 20, {"P:UpdatePlayers"}},
        {EV_SILVER_NOT_ENOUGH, Body({1002}), 4, {}},
        {EV_POINTS_NOT_ENOUGH, Body({1002}), 4, {}},
        {EV_POINTS_OVER_LIMIT, Body({1002}), 4, {}},
        {EV_TOTAL_ROUNDS_OVER, Body({1002, 0, 0, 9}), 16, {}},
        {EV_TABLE_ROUNDS_OVER, Body({0, 0, 9}), 12, {}},
        {EV_OPENING_HOURS, Body({0, 0, 0}), 12, {}},
        {EV_SERVER_MESSAGE, Body({0, 0}, 16), 8, {}},
        {EV_RESULT_LINK, Body({}, 40), 32, {}},
        {EV_SAFEBOX_NOTICE,
         Body({0, 0, 1}),
         12,
         {"P:OnSafeBoxNotice", "C:OnSafeBoxNotice", "T:SafeBoxNotice"}},
        {EV_USER_STATUS, clothes, kUserStatusMin, {"T:NewClothes", "P:OnNewClothes", "C:OnNewClothes"}},
        {EV_USER_FLAG, flag, kUserFlagMin, {"T:MemberChange", "P:OnMemberChange", "C:OnMemberChange"}},
        {EV_TABLE_CHANGED,
         changed,
         kTableChangedMin,
         {"C:OnTableChanged", "T:TableInfo", "P:OnTableChanged"}},
        {EV_MEMBER_CHARM, Body({}, 16), 0, {"C:OnMemberCharm", "T:MemberCharm"}},
        {EV_USER_NAMES, Body({}, 52), kUserNamesMin, {"C:OnUserNamesChanged", "T:UserNamesChanged"}},
        {EV_QRCODE, Body({}, 16), 0, {"T:ShowQrCode"}},
        {EV_LOTTERY_INFO, Body({}, 16), 0, {"T:LotteryInfo", "P:OnLotteryInfo", "C:OnLotteryInfo"}},
        {EV_LOTTERY_INFO2, Body({}, 16), 0, {"T:LotteryInfo2", "P:OnLotteryInfo2", "C:OnLotteryInfo2"}},
        {EV_LOTTERY_RESULT, Body({}, 16), 0, {"T:LotteryResult", "P:OnLotteryResult", "C:OnLotteryResult"}},
        {EV_LOTTERY_BROADCAST,
         Body({}, 16),
         0,
         {"T:LotteryBroadcast", "P:OnLotteryBroadcast", "C:OnLotteryBroadcast"}},
        {EV_USER_AMOUNT,
         Body({kMe}, kUserAmountMin),
         kUserAmountMin,
         {"P:OnAmountSet", "C:OnRechargeNotice"}},
        {EV_USER_AMOUNT2, Body({kMe}, kUserAmount2Min), kUserAmount2Min, {"P:OnAmountSet2"}},
        {EV_USER_POINTS,
         Body({kMe}, kUserPointsMin),
         kUserPointsMin,
         {"P:OnAmountDelta", "C:OnGameResultNotice"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(handler.Events().MinLength(r.code), r.min);
        if (r.min > 0) {
            Seat();
            Push(r.code, r.body, r.min - 1);
            EXPECT_EQ(calls, Calls{}) << "short";
        }
        // Seated again because the list must be empty and the roster as it was before each push;
        // EV_PLAYER_LEFT, for one, takes 1002 out of chair 0.
        Seat();
        Push(r.code, r.body);
        EXPECT_EQ(calls, r.calls);
    }
    // A code without a handler answers -1, which keeps it apart from a known code whose minimum is
    // 0.
    EXPECT_EQ(handler.Events().MinLength(123456), -1);
}

// Goes through the conditions for a seat change one after the other: a chair within the seats, no
// round running, and for a leaving player a table and chair that agree with his record.
TEST_F(DispatchTest, SeatChangesWaitForTheRoundAndCheckTheChairFirst) {
    // A chair outside the seats writes no seat and tells no pane.
    for (int chair : {-1, 8, 1 << 30}) {
        const auto before = app.Roster().Seats();
        // The chairs are the nearest value on either side of 0 to 7 and one so large that a 32-bit
        // offset computed from it would overflow. User 1777 is otherwise valid, so the chair alone
        // must stop him.
        Push(EV_PLAYER_SEATED, NetUser(1777, chair, 3, "新人"));
        EXPECT_EQ(calls, Calls{}) << chair;
        for (int c = 0; c < kMaxChairs; ++c)
            EXPECT_EQ(app.Roster().Seats()[c].userId, before[c].userId) << chair;
    }
    table.playing = true;
    Push(EV_PLAYER_SEATED, NetUser(1777, 5, 3, "新人"));
    Push(EV_PLAYER_LEFT, Body({1002, 0, 0, 0, 0, 0, 0, 3}));
    // Would move the own user to table 9, chair 4. The table number checked below must therefore
    // still be 3.
    Push(EV_TABLE_CHANGED, Body({0, 0, 9, 4, 0}, 68));
    EXPECT_EQ(calls, Calls{});
    EXPECT_EQ(app.FindPlayer(1777), nullptr);
    EXPECT_NE(app.FindPlayer(1002), nullptr);
    EXPECT_EQ(app.GetTableNO(), 3);
    table.playing = false;

    Push(EV_PLAYER_SEATED, NetUser(1777, 5, 3, "新人"));
    ASSERT_NE(app.GetSeatPlayer(5), nullptr);
    EXPECT_EQ(app.GetSeatPlayer(5)->userName, "新人");
    EXPECT_GE(players.RowOfUser(1777), 0);
    // Tables are numbered from 0 inside and from 1 in the text, so table 3 reads as 第4桌.
    EXPECT_NE(ChatText().find("新人进入第4桌"), std::string::npos) << ChatText();

    // Another table or another chair than the record's leaves all as it was.
    calls.clear();
    // The chair stands at 4 and the table at 28. The three pushes each have one thing wrong: table
    // 4 instead of 3, chair 1 instead of 0, and a user id that has no record.
    Push(EV_PLAYER_LEFT, Body({1002, 0, 0, 0, 0, 0, 0, 4}));
    Push(EV_PLAYER_LEFT, Body({1002, 1, 0, 0, 0, 0, 0, 3}));
    Push(EV_PLAYER_LEFT, Body({4242, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(calls, Calls{});
    EXPECT_NE(app.FindPlayer(1002), nullptr);

    // The line still has the name; then the record is cleared.
    Push(EV_PLAYER_LEFT, Body({1002, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_NE(ChatText().find("张三离开第4桌"), std::string::npos) << ChatText();
    EXPECT_EQ(app.FindPlayer(1002), nullptr);
    EXPECT_LT(players.RowOfUser(1002), 0);
    EXPECT_TRUE(Boxes().empty()) << "not watching that chair";
}

// The own user watches chair 0 here, so the same push that opened no box for a seated user must
// now open one. It names the player who left, so the name has to be read before his record is
// cleared.
TEST_F(DispatchTest, AWatchedPlayerLeavingEndsTheWatch) {
    Sit({{1002, 0, "张三"}}, {{kMe, 0, "我自己"}}, /*meLookOn=*/true);
    ASSERT_TRUE(app.IsLookOn());
    ASSERT_EQ(app.GetChairNO(), 0);
    Push(EV_PLAYER_LEFT, Body({1002, 0, 0, 0, 0, 0, 0, 3}));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "张三 已经离开，旁观结束。");
    EXPECT_EQ(boxes[0].countdown, 30);
    EXPECT_TRUE(boxes[0].modeless);
}

// The order of the two calls is needed: the chat takes the name from the record, and the player
// list then frees that record. The other way round there would be no name left to show.
TEST_F(DispatchTest, ALeavingLookerOnIsNamedInChatThenFreedByTheList) {
    Push(EV_LOOKON_LEAVE, Body({1500}));
    EXPECT_EQ(calls, (Calls{"C:OnLookOnLeave", "P:OnLookOnLeave"}));
    EXPECT_NE(ChatText().find("看客"), std::string::npos) << ChatText();
    EXPECT_EQ(app.FindPlayer(1500), nullptr) << "the list frees the slot";
    // A user nobody knows, or a seated one that is no looker-on, keeps his record.
    calls.clear();
    Push(EV_LOOKON_LEAVE, Body({4242}));
    Push(EV_LOOKON_LEAVE, Body({0}));
    EXPECT_EQ(calls, Calls{});
    Push(EV_LOOKON_LEAVE, Body({1002}));
    EXPECT_NE(app.FindPlayer(1002), nullptr);

    // Without a player list the dispatch itself leaves the record.
    Seat();
    // Freeing the record is the list's work. With no list the chat is still told, but 1500 stays
    // in the roster.
    frame.players = nullptr;
    Push(EV_LOOKON_LEAVE, Body({1500}));
    EXPECT_EQ(calls, Calls{"C:OnLookOnLeave"});
    EXPECT_NE(app.FindPlayer(1500), nullptr);
}

TEST_F(DispatchTest, CountsAreClampedToTheBodyAndTheSeats) {
    // 211028: the game data only when all of it follows the players.
    struct Case {
        std::vector<int> ids;
        // Bytes after the last record. With 7 more than kTableGameDataSize the game gets all of
        // them; with one fewer it is not called at all.
        size_t extra;
        // Written into the body whatever the number of ids. 9 is one more than the eight seats, -3
        // is negative, and 0x7fffffff overflows 32 bits once multiplied by a record size; in these
        // cases the game must get no data.
        int32_t count;
        int dataCalls;
    } cases[] = {
        {{1002, kMe}, kTableGameDataSize, kIdCount, 1},
        {{1002, kMe}, kTableGameDataSize + 7, kIdCount, 1},
        {{1002, kMe}, kTableGameDataSize - 1, kIdCount, 0},
        {{1002, kMe}, 0, kIdCount, 0},
        {{1002, kMe}, kTableGameDataSize, 9, 0},
        {{1002, kMe}, kTableGameDataSize, -3, 0},
        {{1002, kMe}, kTableGameDataSize, 0x7fffffff, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extra << " " << c.count);
        Seat();
        handler.got.clear();
        Push(EV_TABLE_STATE, Assigned(c.ids, c.extra, c.count));
        ASSERT_EQ(static_cast<int>(handler.got.size()), c.dataCalls);
        if (c.dataCalls) {
            EXPECT_EQ(handler.got[0].size(), c.extra);
            // One byte too early would be the last byte of a record, which is zero. Together with
            // the size this fixes where the data begins and ends.
            EXPECT_EQ(handler.got[0].front(), 0x5A);
        }
    }

    // 211030: a count far past the body reads only the entries it holds.
    Seat();
    // The body has 175 bytes, with entries at 20, 72 and 124. (175 - 20) / 52 gives 2 whole
    // entries, so the third is left out although the count claims 1 << 30.
    auto updated = Body({1 << 30}, 20 + 2 * 52 + 51);
    PutI32(updated, 20, 1002);
    PutI32(updated, 28, 77);                      // points
    PutI32(updated, 32, 555);                     // silver
    PutI32(updated, 36, 3);                       // level id
    PutText(updated, 40, "一二三四五六七八九十"); // 20 GBK bytes: cut to 7 characters
    PutI32(updated, 72, kMe);
    PutI32(updated, 80, 9);
    PutI32(updated, 124, 1500); // the third entry is one byte short
    PutI32(updated, 132, 66);
    Push(EV_PLAYERS_UPDATED, updated);
    EXPECT_EQ(app.FindPlayer(1002)->points, 77);
    EXPECT_EQ(app.FindPlayer(1002)->silver, 555);
    EXPECT_EQ(app.FindPlayer(1002)->levelName, "一二三四五六七");
    EXPECT_EQ(app.FindPlayer(kMe)->points, 9);
    EXPECT_NE(app.FindPlayer(1500)->points, 66);
    // The points in the body change to 1 along with the negative count. Had the entry been read
    // again, 77 would be gone.
    PutI32(updated, 0, -5);
    PutI32(updated, 28, 1);
    Push(EV_PLAYERS_UPDATED, updated);
    EXPECT_EQ(app.FindPlayer(1002)->points, 77) << "a negative count reads none";

    // 211420: the chair is checked before its seat is looked at.
    calls.clear();
    // The chair is at 4 and the flag at 8. The flag is set in these bodies, so only the chair can
    // hold the notice back; chair 1 is within the seats but nobody sits there.
    for (int32_t chair : {-1, 8, 1 << 30, 1 /* empty seat */}) {
        Push(EV_SAFEBOX_NOTICE, Body({0, chair, 1}));
        EXPECT_EQ(calls, Calls{}) << chair;
    }
    Push(EV_SAFEBOX_NOTICE, Body({0, 0, 0}));
    EXPECT_EQ(calls, Calls{}) << "flag 0";
}

TEST_F(DispatchTest, EndOfGameBoxesAndTheirTexts) {
    // The number of periods is at 8, the start times from 28 and the end times from 60, eight of
    // each, which makes 92 bytes. Period i runs from 28 + 4 * i to 60 + 4 * i. A time is hours *
    // 100 + minutes, so 2305 reads as 23点05分.
    auto hours = Body({0, 0, 2}, 92);
    PutI32(hours, 28, 830);
    PutI32(hours, 32, 1900);
    PutI32(hours, 60, 1200);
    PutI32(hours, 64, 2305);
    auto hugeHours = hours;
    // Far more than the eight periods a body has room for. The text must stop after eight lines,
    // the last six of them showing the zeros of unused periods.
    PutI32(hugeHours, 8, 1000);
    auto shortHours = hours;
    // The second end time takes bytes 64 to 67, and a body of 67 bytes stops before the last of
    // them. Only the first period may be listed, although the count says 2.
    shortHours.resize(64 + 3); // the second period has no whole end
    PutI32(shortHours, 8, 2);
    auto message = Body({0, 0}, 8 + 6);
    PutText(message, 8, "不再见"); // six bytes and no NUL before the body ends
    const std::string closed = "已超出限定时间，不能继续游戏。";
    const std::string list = closed + "下列时间段开放：\r\n\r\n";
    struct Row {
        int32_t code;
        std::vector<uint8_t> body;
        std::string text;
        int countdown;
    };
    const std::vector<Row> rows = {
        {EV_SILVER_NOT_ENOUGH, Body({1002}), "张三的银子不够了，这一桌游戏结束。", 30},
        {EV_POINTS_NOT_ENOUGH, Body({1002}), "张三的积分不够了，这一桌游戏结束。", 30},
        {EV_POINTS_OVER_LIMIT, Body({1002}), "张三的积分超出限制，这一桌游戏结束。", 30},
        {EV_TOTAL_ROUNDS_OVER, Body({1002, 0, 0, 50}), "张三的总局数超出限制(50局)，这一桌游戏结束。", 30},
        {EV_TABLE_ROUNDS_OVER, Body({0, 0, 20}), "这一桌的局数超出限制(20局)，游戏结束。", 30},
        {EV_OPENING_HOURS, Body({0, 0, 0}, 92), closed, 60},
        {EV_OPENING_HOURS, Body({0, 0, -4}, 92), closed, 60},
        {EV_OPENING_HOURS, hours, list + "8点30分 ~ 12点00分\r\n19点00分 ~ 23点05分\r\n", 60},
        {EV_OPENING_HOURS, hugeHours,
         list + "8点30分 ~ 12点00分\r\n19点00分 ~ 23点05分\r\n0点00分 ~ 0点00分\r\n"
                "0点00分 ~ 0点00分\r\n0点00分 ~ 0点00分\r\n0点00分 ~ 0点00分\r\n"
                "0点00分 ~ 0点00分\r\n0点00分 ~ 0点00分\r\n",
         60},
        {EV_OPENING_HOURS, shortHours, list + "8点30分 ~ 12点00分\r\n", 60},
        {EV_SERVER_MESSAGE, message, "不再见", 60},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // Emptied for each row, so that a size of exactly 1 means this push opened one box and not
        // that an earlier one is still recorded.
        world.boxes.boxes.clear();
        Push(r.code, r.body);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, r.text);
        EXPECT_EQ(boxes[0].countdown, r.countdown);
        EXPECT_EQ(boxes[0].style, 65);
        EXPECT_EQ(boxes[0].caption1, "确定");
        EXPECT_TRUE(boxes[0].modeless);
    }
    // No main window, no box: it would have nothing to close.
    world.boxes.boxes.clear();
    app.SetMainFrame(nullptr);
    Push(EV_SILVER_NOT_ENOUGH, Body({1002}));
    EXPECT_TRUE(Boxes().empty());
}

// The text begins at 32, and what stands before the first bar becomes the message: "a|b|c" gives
// "a", and a text without a bar gives an empty message. The push also cuts the connection and
// shows a box with a button for the link and one to leave.
TEST_F(DispatchTest, TheResultLinkEndsTheGameAndOffersTheLink) {
    struct Case {
        std::string text;
        size_t size; // 0: the text and its NUL
        std::string message, caption1;
    } cases[] = {
        {"本局成绩|http://example.test/r?id=1", 0, "本局成绩", "查看成绩"},
        {"http://example.test/r", 0, "", "查看成绩"},
        {"a|b|c", 0, "a", "查看成绩"},
        {"成绩|http://x.test/abc", 32 + 6, "成绩", "查看成绩"}, // ends without a NUL, inside the link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The push ends the connection, so each case connects anew; otherwise the check after the
        // push would hold without the push having done anything.
        Connect();
        ASSERT_TRUE(app.connection.IsConnected());
        // In the last case six bytes remain for the text: four for 成绩 in GBK, the bar and an h.
        // Reading has to stop at the end of the body, as no NUL is there.
        std::vector<uint8_t> body(c.size ? c.size : 32 + Utf8ToGbk(c.text).size() + 1, 0);
        PutText(body, 32, c.text);
        Push(EV_RESULT_LINK, body);
        EXPECT_FALSE(app.connection.IsConnected());
        CGameMsgBoxModeless* box = nullptr;
        // This box is looked up as a real widget because its second caption and countdown are
        // checked on it. One already marked destroyed may still be among the top-level widgets and
        // is passed over.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<CGameMsgBoxModeless*>(w); b && !b->IsDestroyed()) box = b;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Settings().text, c.message);
        EXPECT_EQ(box->Settings().caption1, c.caption1);
        EXPECT_EQ(box->Settings().caption2, "退出");
        EXPECT_EQ(box->Countdown(), 60);
        EXPECT_EQ(box->Settings().style, 65);
        // Deleted at once, so that the search in the next case cannot find this box in place of
        // its own.
        delete box;
    }
}

TEST_F(DispatchTest, GameStoppedResetsTheTableAndCloses) {
    Connect();
    ASSERT_TRUE(app.connection.IsConnected());
    // Set active first, since the later check for inactive would prove nothing on a frame that
    // never was active. The body is empty, which this code allows with its minimum of 0.
    frame.SetFrameActive(true);
    Push(EV_GAME_STOPPED, {});
    EXPECT_FALSE(frame.IsFrameActive());
    EXPECT_EQ(calls, Calls{"T:ResetTable"});
    EXPECT_FALSE(app.connection.IsConnected());
}

// The call sound is the own user's only.
class SoundApp : public TestApp {
  public:
    // Records the id and flags in place of playing anything, and reports success to the caller.
    bool PlaySound(int id, uint32_t flags) override {
        sounds.emplace_back(id, flags);
        return true;
    }
    std::vector<std::pair<int, uint32_t>> sounds;
};

// Needs no panes and no main frame: the handler alone decides by comparing the called user's id
// with the own one, 1001 here.
TEST(DispatchSoundTest, OnlyACallOfTheOwnUserPlaysTheSound) {
    TestWorld world;
    SoundApp app;
    app.SetIdentity(1001, 3, 0, 0);
    CGameNotifyHandler handler;
    std::vector<uint8_t> body(20, 0);
    const int32_t other = 1002, me = 1001;
    // The called user's id is at 16, the last four of the 20 bytes. It is first somebody else's,
    // then the own one.
    std::memcpy(body.data() + 16, &other, 4);
    handler.OnServerEvent(EV_USER_CALLED, body.data(), 20);
    EXPECT_TRUE(app.sounds.empty());
    std::memcpy(body.data() + 16, &me, 4);
    handler.OnServerEvent(EV_USER_CALLED, body.data(), 20);
    // Exactly one entry after both pushes: the sound for the own user, and none left over from the
    // call of 1002.
    EXPECT_EQ(app.sounds, (std::vector<std::pair<int, uint32_t>>{{29012, 1}}));
}

} // namespace

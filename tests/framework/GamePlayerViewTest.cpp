// The player list: rows after arrivals, departures and lookers-on, the round
// result and silver changes found by user id, hostile counts and chairs, the
// columns' fit and the row menu.
#include "PaneFixture.h"

#include "framework/GameChatView.h"
#include "framework/GameMessages.h"
#include "framework/GamePlayerView.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/ReportList.h"

#include <QHeaderView>

#include <cstdint>

namespace {

// The helpers find cells by user id and column caption, so the tests do not depend on the order of
// the columns, and a row's place is checked only where Rows() is compared.
class GamePlayerViewTest : public PaneTest {
  protected:
    // Each row carries its user's id as item data; the list is read from top to bottom.
    std::vector<int> Rows() const {
        std::vector<int> ids;
        for (int r = 0; r < view.List()->GetItemCount(); ++r)
            ids.push_back(static_cast<int>(view.List()->GetItemData(r)));
        return ids;
    }
    // A missing row or column gives "-", which no expected value equals, so the test fails with a
    // readable text and no cell is read at index -1.
    std::string Cell(int userId, const char* caption) const {
        const int row = view.RowOfUser(userId);
        const int col = view.List()->FindColumn(caption);
        return row < 0 || col < 0 ? std::string("-") : view.List()->GetItemText(row, col);
    }
    TablePlayer Player(int id, int chair, const std::string& name) const {
        TablePlayer p;
        p.userId = id;
        p.chair = chair;
        p.userName = name;
        return p;
    }
    // The pane fills its rows from the roster on this message, so Enter must come first.
    void Entered() { SendMessage(view.Handle(), WM_GAME_ENTERED, 0, 0); }

    CGamePlayerView view;
};

TEST_F(GamePlayerViewTest, RowsFollowChairOrderWithLookersOnLast) {
    // The players are given out of chair order, so the rows come out right only if the pane sorts
    // them.
    Enter({{1003, 2, "丙"}, {kMe, 0, "我"}, {1002, 1, "乙"}}, {{1500, 2, "看客"}});
    Entered();
    EXPECT_EQ(Rows(), (std::vector<int>{kMe, 1002, 1003, 1500}));
    EXPECT_EQ(Cell(1500, "旁观对象"), "丙") << "the player in the chair he watches";
    EXPECT_EQ(Cell(1002, "用户名"), "乙");
    EXPECT_EQ(Cell(1002, "银子"), "2002");
    EXPECT_TRUE(view.List()->topLevelItem(0)->font(0).bold()) << "the user's own row";
    EXPECT_FALSE(view.List()->topLevelItem(1)->font(0).bold());

    // A user who already has a row moves to where his new chair puts him.
    app.Roster().FindMutable(1002)->chair = 3;
    view.AddPlayer(*app.FindPlayer(1002));
    EXPECT_EQ(Rows(), (std::vector<int>{kMe, 1003, 1002, 1500}));

    view.AddPlayer(Player(0, 3, "nobody"));
    view.AddPlayer(Player(1777, 3, ""));
    EXPECT_EQ(Rows().size(), 4u) << "no row for id 0 or an empty name";

    // This takes away the row only. The roster still holds 1002, which is why the refill below
    // brings him back, in chair 3.
    view.RemovePlayer(Body({1002}).data(), 4);
    EXPECT_EQ(Rows(), (std::vector<int>{kMe, 1003, 1500}));
    // The null body is fine here, as the refill takes its rows from the roster.
    view.OnTableChanged(nullptr, 0);
    EXPECT_EQ(Rows(), (std::vector<int>{kMe, 1003, 1002})) << "a refill drops the lookers-on";

    // A looker-on's leave naming a seated player takes nothing away.
    view.OnLookOnLeave(*app.FindPlayer(1003));
    EXPECT_EQ(Rows(), (std::vector<int>{kMe, 1003, 1002}));
    EXPECT_EQ(app.FindPlayer(1003)->userId, 1003);
}

// Every column in sight at a pane's width, no horizontal scroll bar, and
// room enough for a silver of four digits.
TEST_F(GamePlayerViewTest, TheColumnsFitTheListsWidth) {
    Enter({{kMe, 0, "我"}, {1002, 1, "乙"}}, {{1500, 1, "看客"}});
    Entered();
    view.resize(260, 200);
    view.show();
    // The condition is never true, so this just runs the event loop for 50 ms, enough for the show
    // and the resize to reach the columns.
    PumpUntil([] { return false; }, 50);
    CReportList* list = view.List();
    int total = 0;
    for (int i = 0; i < list->columnCount(); ++i)
        total += list->header()->sectionSize(i);
    // The viewport is measured and not the list, because the frame and a vertical scroll bar take
    // their share of the list's width.
    EXPECT_LE(total, list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const int silver = list->FindColumn("银子");
    ASSERT_GE(silver, 0);
    // Measured in the list's own font, so the check holds whatever font the platform picks.
    EXPECT_GE(list->header()->sectionSize(silver), QFontMetrics(list->font()).horizontalAdvance("1000"));
}

// The roster knows all three users, and bit 3 of the room options keeps the other two out of the
// list.
TEST_F(GamePlayerViewTest, RandomTableRoomShowsASeatedUserOnlyHimself) {
    Enter({{1002, 0, "乙"}, {kMe, 1, "我"}}, {{1500, 0, "看客"}}, 1 << 3);
    Entered();
    EXPECT_EQ(Rows(), (std::vector<int>{kMe}));
}

TEST_F(GamePlayerViewTest, RoundResultReachesEachUsersOwnRowPastAnEmptyChair) {
    // Chair 0 is empty: chair 2's scores belong on the second row, not the third.
    Enter({{kMe, 1, "我"}, {1003, 2, "丙"}, {1004, 3, "丁"}});
    Entered();
    ASSERT_EQ(Rows(), (std::vector<int>{kMe, 1003, 1004}));
    // The arrays hold eight chairs each: points at 160, silver at 192, the earlier totals of both
    // at 288 and 320, and 16-byte level names at 416, which end at 416 + 8 x 16 = 544.
    std::vector<uint8_t> result(544, 0);
    PutI32(result, 8, 4);
    for (int c = 0; c < 4; ++c) {
        PutI32(result, 160 + 4 * c, 100 * c);
        PutI32(result, 288 + 4 * c, 1);
        PutI32(result, 192 + 4 * c, 1000 * c);
        PutI32(result, 320 + 4 * c, 5);
        PutText(result, 416 + 16 * c, "级" + std::to_string(c));
    }
    view.RefreshScores(result.data(), static_cast<int32_t>(result.size()));
    // The total is the round's value plus the one before it: 100 + 1 for chair 1, and for chair 2
    // 200 + 1 points and 2000 + 5 silver.
    EXPECT_EQ(Cell(kMe, "积分"), "101");
    EXPECT_EQ(Cell(1003, "积分"), "201");
    EXPECT_EQ(Cell(1003, "银子"), "2005");
    EXPECT_EQ(Cell(1004, "级别"), "级3");
    // The roster gets the new total as well, so a later refill does not bring back the old one.
    EXPECT_EQ(app.GetSeatPlayer(2)->points, 201);

    // A count beyond 8 or beyond the body reads only the chairs the body holds.
    std::vector<uint8_t> cut(result.begin(), result.begin() + 416 + 16 * 2);
    PutI32(cut, 8, 1000);
    PutI32(cut, 160 + 4 * 1, 7);
    view.RefreshScores(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_EQ(Cell(kMe, "积分"), "8");
    EXPECT_EQ(Cell(1003, "积分"), "201") << "chair 2's level name lies past the end";
}

TEST_F(GamePlayerViewTest, ARoundResultsSumsOfExtremeValuesStayWithinAnInt) {
    Enter({{kMe, 0, "我"}});
    Entered();
    // The sum needs a wider type and is then held within the int range. INT32_MAX + INT32_MIN is
    // -1 and must not be clamped, and the last case lands exactly on the upper end.
    const struct {
        int32_t a, b;
        const char* shown;
    } sums[] = {{INT32_MAX, INT32_MAX, "2147483647"},
                {INT32_MIN, INT32_MIN, "-2147483648"},
                {INT32_MAX, INT32_MIN, "-1"},
                {INT32_MAX - 1, 1, "2147483647"}};
    for (const auto& c : sums) {
        std::vector<uint8_t> result(544, 0);
        PutI32(result, 8, 1);
        PutI32(result, 160, c.a); // points: the round's and the total before it
        PutI32(result, 288, c.b);
        // The two operands are swapped for silver, so each pair is tried in both orders with the
        // same expected sum.
        PutI32(result, 192, c.b); // silver likewise
        PutI32(result, 320, c.a);
        view.RefreshScores(result.data(), static_cast<int32_t>(result.size()));
        EXPECT_EQ(Cell(kMe, "积分"), c.shown) << c.a << " + " << c.b;
        EXPECT_EQ(Cell(kMe, "银子"), c.shown) << c.a << " + " << c.b;
    }
}

TEST_F(GamePlayerViewTest, SilverAndPointChangesCheckChairsUsersAndCounts) {
    Enter({{kMe, 0, "我"}, {1002, 1, "乙"}});
    Entered();
    // The user is at offset 0, his chair at 4 and his new silver at 16.
    auto safe = Body({1002, 1, 2, 50, 777}, 28);
    view.OnSafeBoxNotice(safe.data(), 28);
    EXPECT_EQ(Cell(1002, "银子"), "777");
    // Eight chairs are numbered 0 to 7. The new silver of 1 would show in the cell if the notice
    // were taken.
    PutI32(safe, 4, 8);
    PutI32(safe, 16, 1);
    view.OnSafeBoxNotice(safe.data(), 28);
    EXPECT_EQ(Cell(1002, "银子"), "777") << "chair 8 is out of range";

    std::vector<uint8_t> amount(116, 0);
    PutI32(amount, 0, 1002);
    PutI32(amount, 4, 2);
    PutI32(amount, 8, 1);
    PutI32(amount, 12, app.GetGameID());
    PutI32(amount, 112, 0); // the seat of chair 0 is not user 1002
    // The value is set in the roster behind the list's back. The cell follows only when a notice
    // names a seat that really belongs to the user: chair 0 leaves the old 2, chair 1 brings the
    // 55.
    app.GetSeatMutable(1)->points = 55;
    view.OnAmountSet(amount.data(), 116);
    EXPECT_EQ(Cell(1002, "积分"), "2");
    PutI32(amount, 112, 1);
    view.OnAmountSet(amount.data(), 116);
    EXPECT_EQ(Cell(1002, "积分"), "55");

    // 211030 claims 1000 entries; the body holds one.
    app.Roster().FindMutable(kMe)->silver = 4321;
    // A head of 20 bytes, one whole entry of 52 and a torn piece of 10. The entries read must be
    // limited by the body's length, whatever the count says.
    std::vector<uint8_t> update(20 + 52 + 10, 0);
    PutI32(update, 0, 1000);
    PutI32(update, 20, kMe);
    view.UpdatePlayers(update.data(), static_cast<int32_t>(update.size()));
    EXPECT_EQ(Cell(kMe, "银子"), "4321");
}

TEST_F(GamePlayerViewTest, MenuListsSilverFirstInASilverRoomAndGreysCallingOneself) {
    Enter({{kMe, 0, "我"}, {1002, 1, "乙"}}, {}, 0, 1 << 2);
    Entered();
    // Separators have the id 0 and are left out, so only commands and their order are compared.
    auto idsOf = [](COwnerDrawMenu* m) {
        std::vector<uintptr_t> ids;
        for (int i = 0; i < m->GetMenuItemCount(); ++i)
            if (m->GetMenuItemID(i)) ids.push_back(m->GetMenuItemID(i));
        return ids;
    };
    COwnerDrawMenu root;
    // The clicked user is recorded before the menu is built, as the pane does for a real click,
    // since the commands act on him.
    view.SetClicked(view.RowOfUser(1002), 1002);
    ASSERT_TRUE(view.BuildPlayerMenu(view.RowOfUser(1002), root));
    COwnerDrawMenu* menu = root.GetSubMenu(0);
    EXPECT_EQ(idsOf(menu),
              (std::vector<uintptr_t>{ID_PLAYER_CHATTO, ID_PLAYER_INFO, ID_PLAYER_SILVER, ID_PLAYER_LEVEL,
                                      ID_PLAYER_POINTS, ID_PLAYER_ALLOWLOOK, ID_PLAYER_CALL}));
    int pos = 0;
    // The command is looked up for its position, because the string and state calls below work by
    // position.
    ASSERT_NE(menu->FindMenuOfCommand(ID_PLAYER_SILVER, &pos), nullptr);
    EXPECT_EQ(menu->GetMenuString(pos), "银子：2002两");
    ASSERT_NE(menu->FindMenuOfCommand(ID_PLAYER_CALL, &pos), nullptr);
    EXPECT_FALSE(menu->GetMenuState(pos) & MF_GRAYED);
    EXPECT_EQ(menu->GetDefaultItem(), ID_PLAYER_INFO);

    COwnerDrawMenu own;
    view.SetClicked(view.RowOfUser(kMe), kMe);
    ASSERT_TRUE(view.BuildPlayerMenu(view.RowOfUser(kMe), own));
    ASSERT_NE(own.GetSubMenu(0)->FindMenuOfCommand(ID_PLAYER_CALL, &pos), nullptr);
    EXPECT_TRUE(own.GetSubMenu(0)->GetMenuState(pos) & MF_GRAYED);
}

TEST_F(GamePlayerViewTest, ClicksAndTheCallReachTheChatPaneAndTheServer) {
    Enter({{kMe, 0, "我"}, {1002, 1, "乙"}});
    Connect();
    Entered();
    CGameChatView chat;
    view.SetChatWindow(chat.Handle());
    // The name goes to the chat window's input with a comma after it, ready for the user to type
    // on.
    view.ChatToRow(view.RowOfUser(1002));
    EXPECT_EQ(chat.GetInputText(), "乙,");

    view.SetClicked(view.RowOfUser(1002), 1002);
    // The message carries only the command; whom to call comes from SetClicked above.
    SendMessage(view.Handle(), WM_COMMAND_ID, ID_PLAYER_CALL, 0);
    ASSERT_TRUE(answers.WaitFor(201200, std::chrono::seconds(5)));
    // The called user's id is at offset 16, the same place from which the chat pane reads it in a
    // 201200 event.
    EXPECT_EQ(I32At(answers.Last(201200)->data, 16), 1002);
    // The caller's own line is written at once, without waiting for the server to send the call
    // back.
    EXPECT_EQ(chat.Output()->toPlainText().toStdString(), " 我呼叫 乙\n");

    // A right click outside the list clears the selection and opens nothing.
    view.resize(200, 100);
    view.List()->topLevelItem(0)->setSelected(true);
    view.OnContextMenu(view.mapToGlobal(QPoint(500, 500)), false);
    EXPECT_TRUE(view.List()->selectedItems().isEmpty());
}

} // namespace

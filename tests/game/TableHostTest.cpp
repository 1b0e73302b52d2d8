// The table runs on what it is handed: a context of plain values answers the
// names, the room's options and who is unwelcome, and a host that records
// takes the boxes, the player list's parts and the window's fate; no
// application object exists at all.
#include "framework/GameApp.h"
#include "game/model/GameState.h"
#include "game/model/TableContext.h"
#include "game/table/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a table view built from plain values and checks what it asks of its host. The recording
// host turns boxes, sounds, chat lines, look requests and window calls into strings in the order
// they come, so a test can compare a whole sequence at once. The fixture fills the context first
// and builds the view on the first use of View(), handing it the same state, context and host that
// the test then inspects.
class RecordingHost : public ITableHost {
  public:
    QWidget* DialogOwner() const override { return nullptr; }
    int ShowMessageBox(const std::string& text, const std::string& caption1, const std::string& caption2,
                       int& countdown, int style, bool singleButton) override {
        calls.push_back("box " + text + " | " + caption1 + " " + caption2 + " " + std::to_string(countdown) + " " +
                        std::to_string(style) + (singleButton ? " single" : ""));
        // Answers at once, so no test waits on a box; the countdown is recorded but left as it
        // came.
        return 1;
    }
    void PlaySound(int id, uint32_t flags) override {
        calls.push_back("sound " + std::to_string(id) + " " + std::to_string(flags));
    }
    void AppendChat(const std::string& line) override { calls.push_back("chat " + line); }
    void ShowLookRequest(int askerUserId) override { calls.push_back("look " + std::to_string(askerUserId)); }
    bool RefreshPlayerScores(const uint8_t*, int32_t, std::string&) override { return false; }
    void RaiseMainWindow() override { calls.push_back("raise"); }
    void CloseMainWindow() override { calls.push_back("close"); }
    void RelaunchProgram() override { calls.push_back("relaunch"); }

    std::vector<std::string> calls;
};

class TableHostTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CGameApp::Get(), nullptr);
        context.ownChair = 2;
        context.userId = 1002;
        // Chair 1 gets a name and chair 3 none, for the box that names nobody. User 1003 has a
        // name and is also unwelcome, so one id serves both the chat test and the refused look
        // request.
        context.chairNames[1] = "lee";
        context.userNames = {{1001, "lee"}, {1003, "wang"}};
        context.unwelcome = {1003};
    }
    CTableView& View() {
        if (!view) {
            TableParts parts{state, context, nullptr, nullptr, nullptr, {}, {}, &host, {}, {}};
            view = std::make_unique<CTableView>(parts);
        }
        return *view;
    }

    CTableContext context;
    CGameState state{context};
    RecordingHost host;
    // Declared last, so it is destroyed before the host, state and context it was handed.
    std::unique_ptr<CTableView> view;
};

TEST_F(TableHostTest, AStoppedGameRaisesTheWindowBoxesTheContextsNameAndClosesIt) {
    View().OnGameStopped(1, true, -100, -5);
    // Comparing the whole list fixes the order too: raise, box, close. The changes -100 and -5 are
    // told as 100 and 5 taken away; 10 is the countdown and 65 the style the host received.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"raise",
                                                    "box lee 已经强行退出，游戏结束。(扣除100两,5分) | 确定 取消 10 65",
                                                    "close"}));
    host.calls.clear();
    View().OnGameStopped(3, false, 0, 0); // a chair with no name: the box names nobody
    // Index 1 is the box, since the raise comes first. With false and zero changes the wording
    // differs and the deduction is left out.
    EXPECT_EQ(host.calls[1], "box  已经离开，游戏结束。 | 确定 取消 10 65");
}

TEST_F(TableHostTest, LookAsksOfUnwelcomeUsersNeverReachThePlayerList) {
    View().OnLookCardsAsked(1003);
    View().OnLookCardsAsked(1001);
    EXPECT_EQ(host.calls, std::vector<std::string>{"look 1001"});
}

TEST_F(TableHostTest, ExitRequestsAreToldInTheChatWithTheContextsNames) {
    View().OnExitRequest(1001, "");
    View().OnExitAnswer(1003, 1001, 1);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_NE(host.calls[0].find("lee"), std::string::npos);
    EXPECT_NE(host.calls[1].find("wang"), std::string::npos);
    EXPECT_NE(host.calls[1].find("lee"), std::string::npos);
}

TEST_F(TableHostTest, WithoutAHostTheTableShowsAndClosesNothing) {
    // The same parts as View() makes, but with a null host: each of the three calls has to get
    // through without one.
    TableParts parts{state, context, nullptr, nullptr, nullptr, {}, {}, nullptr, {}, {}};
    CTableView bare(parts);
    bare.OnGameStopped(1, true, -1, -1);
    bare.OnLookCardsAsked(1001);
    bare.PlaySound(2009, 5);
    EXPECT_TRUE(host.calls.empty());
}

} // namespace

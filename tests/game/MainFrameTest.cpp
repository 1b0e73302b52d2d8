// The main frame's own work: the button bar's commands, the settings dialog
// and what it changes at once, the settings stored at exit, the score board's
// rows following the players at the table and the exit question.
#include "GameFixture.h"

#include "framework/GameMessages.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "game/dialogs/SettingDlg.h"
#include "game/panes/OperateView2.h"
#include "game/panes/TableView2.h"
#include "platform/IniFile.h"
#include "platform/PageOpener.h"
#include "protocol/FrameworkCodes.h"
#include "protocol/Records.h"
#include "support/TextCodec.h"

#include <QCheckBox>
#include <QTableWidget>

#include <string>
#include <vector>

namespace {

// Commands reach the frame as window messages and the dialogs are answered by hooks that run
// inside that call, so a test reads the outcome on the line after Command.
class MainFrameTest : public GameClientTest {
  public:
    // The hooks and the page launcher are set through static or free functions and capture locals
    // of the test body by reference, so they are cleared before the base class takes the client
    // down.
    void TearDown() override {
        CSettingDlg::SetAnswerHook(nullptr);
        CSettingDlg::SetColorChooser(nullptr);
        CExitRequestDlg::SetAnswerHook(nullptr);
        SetPageLauncher(nullptr);
        GameClientTest::TearDown();
    }
    void Command(int id) { SendMessage(frame->Handle(), WM_COMMAND, static_cast<WPARAM>(id), 0); }
};

TEST_F(MainFrameTest, RulesOpenTheGamesRulesPageAndTheHiddenButtonDoesNothing) {
    std::vector<std::string> opened;
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // The hidden button goes first, while the list is still empty, so a page it opened could not
    // be mistaken for the rules page.
    Command(COperateView2::IDC_UNUSED);
    EXPECT_TRUE(opened.empty());
    Command(COperateView2::IDC_RULES);
    // An ASSERT, since opened[0] below must not be read from an empty list.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], GetGameSettings().webBase + "rules/vusk.html");
    // No signature on the rules page.
    EXPECT_EQ(opened[0].find("sign="), std::string::npos);
}

TEST_F(MainFrameTest, ConfirmedSettingsApplyAtOnceAndCancelledOnesChangeNothing) {
    struct Case {
        bool confirm;
        bool pickColour; // false: the colour chooser is cancelled
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << c.confirm << c.pickColour);
        // A confirmed case leaves both switches on and perhaps a new colour, so each case starts
        // from the same three values.
        app->SetSilence(false);
        app->SetRejectLookAsk(false);
        app->SetBankerColor(0x004080);
        uint32_t started = 0;
        // The chooser is handed the colour to start from, and nullopt stands for its cancel.
        CSettingDlg::SetColorChooser([&](QWidget*, uint32_t start) -> std::optional<uint32_t> {
            started = start;
            if (!c.pickColour) return std::nullopt;
            return 0x12345678u; // a stray top byte is no part of a colour
        });
        // Both start as true, so the EXPECT_FALSE checks below also fail when the hook never ran;
        // started is 0 for the same reason.
        bool initial[2] = {true, true};
        CSettingDlg::SetAnswerHook([&](CSettingDlg& d) {
            initial[0] = d.Control(CSettingDlg::ID_SILENCE)->property("checked").toBool();
            initial[1] = d.Control(CSettingDlg::ID_REJECT)->property("checked").toBool();
            static_cast<QCheckBox*>(d.Control(CSettingDlg::ID_SILENCE))->setChecked(true);
            static_cast<QCheckBox*>(d.Control(CSettingDlg::ID_REJECT))->setChecked(true);
            // The colour is picked while the dialog is still open. In the case {false, true} it is
            // picked and then the dialog is cancelled, which must leave the application's colour
            // alone.
            d.OnBankerColor();
            if (c.confirm)
                d.OnOK();
            else
                d.reject();
        });
        Command(COperateView2::IDC_SETTINGS);
        EXPECT_FALSE(initial[0]);
        EXPECT_FALSE(initial[1]);
        EXPECT_EQ(started, 0x004080u);
        EXPECT_EQ(app->GetSilence(), c.confirm);
        EXPECT_EQ(app->GetRejectLookAsk(), c.confirm);
        // Confirmed and picked, 0x12345678 is stored as 0x345678, its low 24 bits; in the other
        // two cases 0x004080 stays.
        EXPECT_EQ(app->GetBankerColor(), c.confirm && c.pickColour ? 0x345678u : 0x004080u);
    }
}

TEST_F(MainFrameTest, SettingsAreReadWithDefaultsAndWrittenAsDecimalNumbers) {
    const std::string ini = app->GetGameIniPath();
    // Without the file ReadSettings has to fall back on its defaults; 16512 below is 0x004080 in
    // decimal.
    std::filesystem::remove(ini);
    app->ReadSettings();
    EXPECT_EQ(app->GetBankerColor(), 16512u);
    EXPECT_FALSE(app->GetSilence());
    EXPECT_FALSE(app->GetRejectLookAsk());
    app->SetSilence(true);
    app->SetRejectLookAsk(true);
    app->SetBankerColor(0xFF00FF);
    app->WriteSettings();
    // The default passed here is empty, so a key that was not written fails the comparison.
    // 0xFF00FF is 255 * 65536 + 255 = 16711935.
    EXPECT_EQ(GetPrivateProfileString("GAMESET", "BankerColor", "", ini), "16711935");
    EXPECT_EQ(GetPrivateProfileString("GAMESET", "Silence", "", ini), "1");
    EXPECT_EQ(GetPrivateProfileString("GAMESET", "RejectKanPaiAsk", "", ini), "1");
    // Other values in memory: what is read back is the file's.
    app->SetSilence(false);
    app->SetRejectLookAsk(false);
    app->SetBankerColor(0x123456);
    app->ReadSettings();
    EXPECT_TRUE(app->GetSilence());
    EXPECT_TRUE(app->GetRejectLookAsk());
    EXPECT_EQ(app->GetBankerColor(), 0xFF00FFu);
}

Bytes Seated(int id, int chair, const std::string& name) {
    NET_USER u{};
    u.userId = id;
    u.tableNo = 1;
    u.chair = chair;
    const std::string gbk = Utf8ToGbk(name);
    // The record is zeroed and at most size - 1 bytes are copied, so the GBK name stays terminated
    // even when it is cut.
    std::memcpy(u.userName, gbk.data(), std::min(gbk.size(), sizeof u.userName - 1));
    return BytesOf(u);
}

TEST_F(MainFrameTest, TheScoreBoardsRowsFollowThePlayersAtTheTable) {
    CTableView2* board = frame->GetScoreBoard();
    auto names = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < board->ScoreList()->rowCount(); ++r)
            out.push_back(board->ListText(r, 0));
        return out;
    };
    board->OnEnterGame(); // the list's columns
    // Chair 2 is seated before chair 0, yet the row of chair 0 is expected first: the rows do not
    // follow the order of arrival.
    Push(EV_PLAYER_SEATED, Seated(1001, 2, "我自己"));
    Push(EV_PLAYER_SEATED, Seated(1002, 0, "东风"));
    EXPECT_EQ(names(), (std::vector<std::string>{"东风", "我自己"}));
    Bytes left(32, 0);
    PutI32(left, 0, 1002);
    PutI32(left, 4, 0);
    PutI32(left, 28, 1);
    Push(EV_PLAYER_LEFT, left);
    EXPECT_EQ(names(), (std::vector<std::string>{"我自己"}));
}

// The close sequence's question while the own round runs: two requests,
// then the framework's boxes; nothing at all in a room with option 1.
TEST_F(MainFrameTest, ExitAttemptsGetTheRequestDialogTwiceThenTheBoxes) {
    int dialogs = 0;
    // The hook answers the dialog with a request, which refuses the exit for now and counts
    // towards the chair's two.
    CExitRequestDlg::SetAnswerHook([&](CExitRequestDlg& box) {
        ++dialogs;
        box.OnRequest();
    });
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(frame->QueryExitGame());
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(app->State().ExitRequestCount(app->GetChairNO()), 2);
    // The third: the confirmation box (answered OK by the world), or the refusal in a leave-forbidden room.
    EXPECT_TRUE(frame->QueryExitGame());
    ASSERT_FALSE(world.boxes.Get().empty());
    EXPECT_NE(world.boxes.Get().back().text.find("确定退出吗"), std::string::npos);
    // Bit 14 of the room type turns the confirmation into the refusal box, and the exit is
    // refused.
    app->Roster().SetRoomType(1 << 14);
    EXPECT_FALSE(frame->QueryExitGame());
    EXPECT_NE(world.boxes.Get().back().text.find("生命不息"), std::string::npos);
    const size_t boxes = world.boxes.Get().size();
    // The type is cleared first, so that the silent refusal below comes from the room option
    // alone; the box count taken before must not grow.
    app->Roster().SetRoomType(0);
    app->Roster().SetRoomOption(1 << 1);
    EXPECT_FALSE(frame->QueryExitGame());
    EXPECT_EQ(world.boxes.Get().size(), boxes);
    EXPECT_EQ(dialogs, 2);
}

} // namespace

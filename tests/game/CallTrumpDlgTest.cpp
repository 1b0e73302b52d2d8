// The banker's trump dialog on its own: what the suit buttons preview and
// count, the mark of the chosen suit, and the count-down that calls diamonds.
#include "GameFixture.h"

#include "framework/controls/SkinButton.h"
#include "game/dialogs/CallTrumpDlg.h"
#include "platform/SkinLibrary.h"

#include <QLabel>

namespace {

struct TrumpDesk {
    explicit TrumpDesk(int countdown) {
        CCallTrumpDlg::Actions a;
        a.preview = [this](int suit) {
            previews.push_back(suit);
            shown = suit;
        };
        // The count my hand gives: a different number for each suit shown.
        a.countTrumps = [this] { return 10 + shown; };
        a.playSound = [this](int id, uint32_t) { sounds.push_back(id); };
        dlg = std::make_unique<CCallTrumpDlg>(nullptr, countdown, std::move(a));
    }
    std::string Text(int id) const { return dlg->ControlAs<QLabel>(id)->text().toStdString(); }

    int shown = 3; // the table previews spades before the dialog opens
    std::vector<int> previews;
    std::vector<int> sounds;
    std::unique_ptr<CCallTrumpDlg> dlg;
};

// The game's application around the dialog: its icons, fonts and palette.
using CallTrumpDlgTest = GameClientTest;

} // namespace

TEST_F(CallTrumpDlgTest, TheTrumpDialogOpensOnSpadesAndEachSuitButtonPreviewsItsSuit) {
    TrumpDesk d(30);
    EXPECT_EQ(d.dlg->windowTitle().toStdString(), "叫主");
    EXPECT_EQ(d.dlg->ChosenSuit(), 3);
    EXPECT_EQ(d.dlg->MarkIcon(), 279);
    EXPECT_EQ(d.Text(CCallTrumpDlg::ID_TRUMP_COUNT), "13张主");
    EXPECT_EQ(d.Text(CCallTrumpDlg::ID_COUNTDOWN), "30");
    EXPECT_TRUE(d.previews.empty()); // opening previews nothing of its own
    for (int id : {CCallTrumpDlg::ID_SPADES, CCallTrumpDlg::ID_HEARTS, CCallTrumpDlg::ID_CLUBS,
                   CCallTrumpDlg::ID_DIAMONDS}) {
        auto* b = d.dlg->ControlAs<CSkinButton>(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_FALSE(SkinIsWindowSkinned(b)) << id;
    }

    const struct {
        int button, suit;
    } presses[] = {{CCallTrumpDlg::ID_HEARTS, 2},
                   {CCallTrumpDlg::ID_CLUBS, 1},
                   {CCallTrumpDlg::ID_CLUBS, 1},
                   {CCallTrumpDlg::ID_DIAMONDS, 0},
                   {CCallTrumpDlg::ID_SPADES, 3}};
    for (const auto& p : presses) {
        d.dlg->ControlAs<CSkinButton>(p.button)->click();
        EXPECT_EQ(d.dlg->ChosenSuit(), p.suit);
        EXPECT_EQ(d.previews.back(), p.suit);
        EXPECT_EQ(d.dlg->MarkIcon(), 276 + p.suit);
        EXPECT_EQ(d.Text(CCallTrumpDlg::ID_TRUMP_COUNT), std::to_string(10 + p.suit) + "张主");
    }
    // The same suit again still previews it (the table sorts my hand again).
    EXPECT_EQ(d.previews, (std::vector<int>{2, 1, 1, 0, 3}));
}

TEST_F(CallTrumpDlgTest, TheTrumpDialogLeftAloneCallsDiamondsWhateverWasPreviewed) {
    TrumpDesk d(3);
    d.dlg->OnSuit2();
    d.dlg->OnTimer(CCallTrumpDlg::TIMER_CALL_TRUMP);
    EXPECT_EQ(d.Text(CCallTrumpDlg::ID_COUNTDOWN), "2");
    d.dlg->OnTimer(CCallTrumpDlg::TIMER_CALL_TRUMP);
    EXPECT_EQ(d.Text(CCallTrumpDlg::ID_COUNTDOWN), "1");
    EXPECT_EQ(d.dlg->ChosenSuit(), 2);
    EXPECT_TRUE(d.sounds.empty());
    d.dlg->OnTimer(CCallTrumpDlg::TIMER_CALL_TRUMP);
    EXPECT_EQ(d.dlg->ChosenSuit(), 0);
    EXPECT_EQ(d.previews.back(), 0); // the table shows what is called
    EXPECT_EQ(d.sounds, std::vector<int>{29010});
    EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(d.dlg->HasTimer(CCallTrumpDlg::TIMER_CALL_TRUMP));
}

TEST_F(CallTrumpDlgTest, TheTrumpDialogsLoopEndsWithTheSuitConfirmed) {
    TrumpDesk d(30);
    bool timing = false;
    CCallTrumpDlg::SetAnswerHook([&](CCallTrumpDlg& dlg) {
        timing = dlg.HasTimer(CCallTrumpDlg::TIMER_CALL_TRUMP);
        dlg.OnSuit1();
        dlg.OnOK();
    });
    EXPECT_EQ(d.dlg->Run(), 1);
    EXPECT_TRUE(timing);
    EXPECT_EQ(d.dlg->ChosenSuit(), 1);
    EXPECT_FALSE(d.dlg->HasTimer(CCallTrumpDlg::TIMER_CALL_TRUMP));
}

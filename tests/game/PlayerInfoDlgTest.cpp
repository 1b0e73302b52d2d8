// The player-details window: every field from the record, the rates in 64
// bits, hostile texts kept within their fields, the face, its links; and its
// refresh through the real fake lobby over its link, whose answer (the
// record, kind 7) comes back to the frame and into the window.
#include "GameFixture.h"

#include "framework/GameMessages.h"
#include "framework/GamePlayerView.h"
#include "framework/controls/ProgramIcons.h"
#include "game/dialogs/PlayerInfoDlg.h"
#include "support/TextCodec.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tools/fakelobby/FakeLobby.h"
#include "tools/tableserver/SeatRecords.h"

#include <QApplication>
#include <QKeyEvent>

#include <climits>

namespace {

constexpr uint32_t kHall = 66001;

class PlayerInfoTest : public HearingClientTest {
  public:
    // A player's record to the frame, as the lobby sends it: the frame's one details window shows it.
    void Show(const USER_INFO& u) {
        SendMessage(frame->Handle(), WM_SHOW_PLAYER_INFO, 0, reinterpret_cast<LPARAM>(&u));
    }
    static USER_INFO Record(int32_t userId, const std::string& utf8Name) {
        USER_INFO u = MakeUser(userId, 1, Utf8ToGbk(utf8Name));
        std::memcpy(u.nickName, "nick", 4);
        const std::string level = Utf8ToGbk("高手");
        std::memcpy(u.levelName, level.data(), level.size());
        u.silver = 25000;
        u.points = 321;
        u.experience = 90;
        u.netSpeed = 40;
        u.wins = 3;
        u.losses = 1;
        u.disconnects = 1;
        u.isFriend = 1;
        u.portrait = 9;
        return u;
    }
    CPlayerInfoDlg* Dlg() const { return frame->GetPlayerInfoDlg(); }
};

TEST_F(PlayerInfoTest, RatesCountGamesInSixtyFourBits) {
    struct Case {
        int32_t wins, losses, draws, disconnects;
        const char* winRate;
        const char* disconnectRate;
    } cases[] = {
        {3, 1, 0, 1, "75.00%", "25.00%"},
        {0, 0, 0, 0, "100%", "0.00%"},
        {0, 0, 0, 5, "100%", "0.00%"},
        {1, 1, 1, 0, "33.33%", "0.00%"},
        // In 32 bits these sums wrap: to 0, and below 0.
        {INT_MAX, INT_MAX, 2, 0, "50.00%", "0.00%"},
        {INT_MAX, 1, 0, INT_MAX, "100.00%", "100.00%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wins);
        EXPECT_EQ(CPlayerInfoDlg::WinRate(c.wins, c.losses, c.draws), c.winRate);
        EXPECT_EQ(CPlayerInfoDlg::DisconnectRate(c.disconnects, c.wins, c.losses, c.draws), c.disconnectRate);
    }
}

TEST_F(PlayerInfoTest, TheFrameShowsEveryFieldBesideThePlayerList) {
    frame->show();
    QCoreApplication::processEvents();
    Show(Record(1002, "对手"));
    CPlayerInfoDlg* dlg = Dlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "详细信息");
    using D = CPlayerInfoDlg;
    const std::pair<int, std::string> fields[] = {
        {D::ID_NAME, "对手"},         {D::ID_NICK, "nick"},       {D::ID_WEALTH, GetWealthTitle(25000)},
        {D::ID_SILVER, "25000两"},    {D::ID_LEVEL, "高手"},      {D::ID_POINTS, "321"},
        {D::ID_EXPERIENCE, "90"},     {D::ID_DISCONNECTS, "25.00%"}, {D::ID_NET_SPEED, "40"},
        {D::ID_WINS, "3"},            {D::ID_LOSSES, "1"},        {D::ID_DRAWS, "0"},
        {D::ID_WIN_RATE, "75.00%"},   {D::ID_FRIEND, "是"},       {D::ID_UNWELCOME, ""},
        {D::ID_WATCHING, ""},
    };
    for (const auto& [id, text] : fields)
        EXPECT_EQ(dlg->FieldText(id), text) << id;
    // Its outer right edge 5 px left of the player list, its top the table's.
    const QPoint list = frame->GetPlayerPane()->mapToGlobal(QPoint(0, 0));
    const QRect outer = dlg->frameGeometry();
    EXPECT_EQ(outer.x() + outer.width(), list.x() - 5);
    EXPECT_EQ(outer.y(), view->mapToGlobal(QPoint(0, 0)).y());

    // A looker-on's record names the player of his chair; the window is the same one.
    TablePlayer* seat = app->Roster().SeatMutable(1);
    seat->userId = 1003;
    seat->userName = "坐者";
    seat->nickName = "n";
    USER_INFO looker = Record(1004, "看客");
    looker.lookOn = 1;
    Show(looker);
    EXPECT_EQ(Dlg(), dlg);
    EXPECT_EQ(dlg->FieldText(D::ID_WATCHING), "坐者[n]");
    EXPECT_EQ(dlg->FieldText(D::ID_NAME), "看客");
}

// Every text of the lobby's record without its terminator: each is read
// within its own field (name 32, nick 16, level 16, watched 128 bytes).
TEST_F(PlayerInfoTest, HostileTextsStayInTheirFields) {
    USER_INFO u;
    std::memset(&u, 'A', sizeof u);
    u.lookOn = 0;
    CPlayerInfoDlg dlg(frame.get(), CMainFrame::PlayerInfoActionsOf(*app));
    dlg.ShowPlayer(u);
    EXPECT_EQ(dlg.FieldText(CPlayerInfoDlg::ID_NAME), std::string(32, 'A'));
    EXPECT_EQ(dlg.FieldText(CPlayerInfoDlg::ID_NICK), std::string(16, 'A'));
    EXPECT_EQ(dlg.FieldText(CPlayerInfoDlg::ID_LEVEL), std::string(16, 'A'));
    EXPECT_EQ(dlg.FieldText(CPlayerInfoDlg::ID_WATCHING), std::string(128, 'A'));
    // A looker-on's chair from outside the table names nobody.
    u.lookOn = 1;
    u.chair = 0x41414141;
    QPointer<CPlayerInfoDlg> kept;
    ShowPlayerInfo(kept, frame.get(), u, nullptr, nullptr, CMainFrame::PlayerInfoActionsOf(*app));
    EXPECT_EQ(kept->FieldText(CPlayerInfoDlg::ID_WATCHING), "");
    delete kept.data();
}

TEST_F(PlayerInfoTest, TheFaceIsThePortraitWithoutItsMaskColourElseIcon151) {
    CPlayerInfoDlg dlg(frame.get(), CMainFrame::PlayerInfoActionsOf(*app));
    USER_INFO u = Record(1002, "对手");
    u.portrait = 8; // no file
    dlg.ShowPlayer(u);
    EXPECT_EQ(dlg.Face(), LoadProgramIcon(kDefaultFaceIcon).convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(dlg.Face().isNull());

    std::filesystem::create_directories(app->GetPortraitFolder());
    QImage own(32, 32, QImage::Format_RGB32);
    own.fill(QColor(0, 128, 128)); // 0x808000, the mask colour
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            own.setPixelColor(x, y, QColor(200, 20, 20));
    ASSERT_TRUE(own.save(QString::fromStdString(app->GetPortraitFolder() + "9_0.bmp"), "BMP"));
    u.portrait = 9;
    dlg.ShowPlayer(u);
    EXPECT_EQ(qAlpha(dlg.Face().pixel(1, 1)), 0);
    EXPECT_EQ(dlg.Face().pixelColor(12, 12), QColor(200, 20, 20));
    // Drawn at (10, 4) on white.
    const QImage& surface = dlg.PaintSurface();
    EXPECT_EQ(surface.pixelColor(11, 5), QColor(Qt::white));
    EXPECT_EQ(surface.pixelColor(10 + 12, 4 + 12), QColor(200, 20, 20));
    EXPECT_EQ(surface.pixelColor(44, 40), QColor(Qt::white));
}

TEST_F(PlayerInfoTest, CloseHidesWithTheClickSoundUnlessSilentEscapeHidesWithoutOne) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        app->SetSilence(silent);
        Show(Record(1002, "对手"));
        CPlayerInfoDlg* dlg = Dlg();
        Forget();
        dlg->OnClose();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(Heard(), silent ? std::vector<int>{} : std::vector<int>{29010});
        Show(Record(1002, "对手"));
        ASSERT_TRUE(dlg->isVisible());
        Forget();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg, &escape);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(Heard().empty());
        EXPECT_EQ(Dlg(), dlg); // hidden, kept
    }
}

TEST_F(PlayerInfoTest, RefreshAsksTheFakeLobbyWhichSendsTheRecordBack) {
    CFakeLobby lobby(kHall);
    ASSERT_TRUE(lobby.Listening());
    USER_INFO fresh = Record(1002, "对手");
    fresh.wins = 7;
    lobby.SetTableRecords({MakeUser(1001, 2, "me"), fresh});
    ASSERT_TRUE(app->Session().Parse("1|127.0.0.1|5|" + std::to_string(kHall) + "|0|1001|1|2|0|0|vusk|21277|0|0|0"));
    USER_INFO old = fresh;
    old.wins = 3;
    Show(old);
    CPlayerInfoDlg* dlg = Dlg();
    ASSERT_EQ(dlg->FieldText(CPlayerInfoDlg::ID_WINS), "3");
    dlg->OnRefresh();
    auto asked = [&](int32_t user) {
        return [&, user](const std::vector<LinkPacket>& got) {
            for (const LinkPacket& p : got)
                if (p.type == LINK_POST && p.msg == WM_HALL_SHOWUSER && p.lParam == user &&
                    p.wParam == frame->Handle())
                    return true;
            return false;
        };
    };
    ASSERT_TRUE(lobby.WaitUntil(asked(1002), std::chrono::seconds(5)));
    EXPECT_TRUE(PumpUntil([&] { return dlg->FieldText(CPlayerInfoDlg::ID_WINS) == "7"; }, 5000));
    EXPECT_EQ(dlg->FieldText(CPlayerInfoDlg::ID_WIN_RATE), "87.50%");

    // A user the lobby's table does not hold gets no answer: the window keeps its record.
    USER_INFO stranger = Record(4242, "路人");
    Show(stranger);
    dlg->OnRefresh();
    ASSERT_TRUE(lobby.WaitUntil(asked(4242), std::chrono::seconds(5)));
    // The lobby sends an answer before it records the post it answers, so
    // any answer is on the wire already: a short pump would bring it in.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(dlg->FieldText(CPlayerInfoDlg::ID_NAME), "路人");

    // The table server's own players: its robots and people without a lobby record.
    TableSettings server;
    lobby.SetRecordFallback([&server](int32_t id) -> std::optional<USER_INFO> {
        const auto net = ServerSeatRecord(server, 1, id);
        return net ? std::optional<USER_INFO>(UserInfoOfNet(*net)) : std::nullopt;
    });
    const int32_t robot = kRobotUserIdBase + 4 * 1 + 2;
    for (const auto& [id, name] : {std::pair<int32_t, const char*>{robot, "机器人2"}, {4242, "玩家4242"}}) {
        Show(Record(id, "?"));
        dlg->OnRefresh();
        ASSERT_TRUE(lobby.WaitUntil(asked(id), std::chrono::seconds(5)));
        EXPECT_TRUE(PumpUntil([&] { return dlg->FieldText(CPlayerInfoDlg::ID_NAME) == name; }, 5000)) << name;
    }
}

} // namespace

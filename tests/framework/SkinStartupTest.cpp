// The skin at start-up and shutdown and the frame's skin change, with the
// generated skins copied into the program folder.
#include "TestWorld.h"

#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"
#include "framework/GameSkinIni.h"
#include "platform/SkinLibrary.h"

#include <QDir>
#include <QFile>

namespace {

// The fake lobby listens under this number and the start line names it, so the two must stay the
// same for start-up to find its lobby.
constexpr uint32_t kHall = 77001;

// Gives the framework a real skin list through the virtual getter. Its paths are read while the
// app is being built, so the test world must already be in place.
class SkinApp : public TestApp {
  public:
    CGameSkinIni* GetSkinIni() override { return &skins; }
    CGameSkinIni skins{GetGameIniPath(), GetModuleFolder()};
};

// Counts the change notices. The tests pump on this count because the frame applies a skin only
// after the command has returned.
class SkinFrame : public CGameFrameWnd {
  public:
    void OnSkinChanged() override { ++changed; }
    int changed = 0;
};

// The folder must end with a slash, as the name is simply appended. Plain files are copied and
// subfolders are not, and QFile::copy does not replace a file that exists, so each test needs a
// fresh target.
void CopySkin(const std::string& name, const std::string& skinsFolder) {
    const QString from = QStringLiteral(VUSK_SOURCE_DIR "/res/skins/") + QString::fromStdString(name);
    const QString to = QString::fromStdString(skinsFolder + name);
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), to + "/" + f.fileName());
}

// Starts the whole app against a local server and a fake lobby, with two skins in the program
// folder. SetUp leaves the app unbuilt, so a test can write the stored choice or remove the skins
// before calling Start.
class SkinStartupTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        skins = world.program + "/skins/";
        CopySkin("skin1", skins);
        CopySkin("skin2", skins);
    }
    // The frame goes before the app, and the app before the lobby and the server it talks to. The
    // loaded skin does not belong to the fixture, so it is removed last to keep it out of the next
    // test.
    void TearDown() override {
        frame.reset();
        app.reset();
        lobby.reset();
        server.Stop();
        SkinRemove();
    }
    bool Start() {
        app = std::make_unique<SkinApp>();
        // The line carries the lobby number, the own user 1001 with table 3 and chair 2, and at
        // its end the port that the server was given at run time.
        const std::string line = "\"1|127.0.0.1|5|" + std::to_string(kHall) + "|9|1001|3|2|0|0|标题|" +
                                 std::to_string(server.Port()) + "\"";
        return app->InitInstance({line});
    }
    std::string Skin(const char* folder) const { return skins + folder + "/skin.ini"; }
    // Reads the ini file itself and not the app's copy, so it shows what the next run would find.
    std::string StoredChoice() const {
        return GetPrivateProfileString("SKIN", "Path", "", world.program + "/vusk.ini");
    }

    TestWorld world;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    std::unique_ptr<CFakeLobby> lobby;
    std::unique_ptr<SkinApp> app;
    std::unique_ptr<SkinFrame> frame;
    std::string skins;
};

TEST_F(SkinStartupTest, StartUpLoadsTheChosenSkinAndExitRemovesIt) {
    server.SetHandler(answers.Handler());
    // Must be written before Start, because the skin is chosen during start-up.
    WritePrivateProfileString("SKIN", "Path", Skin("skin2").c_str(), world.program + "/vusk.ini");
    ASSERT_TRUE(Start());
    EXPECT_EQ(SkinCurrentPath(), Skin("skin2"));
    EXPECT_EQ(app->skins.GetSkinPath(), Skin("skin2"));
    EXPECT_EQ(app->skins.GetSkinList().size(), 2u);
    EXPECT_NE(skinppGetBitmapRes("TableCloth"), nullptr);

    app->ExitInstance();
    EXPECT_EQ(SkinCurrentPath(), "");
    EXPECT_FALSE(app->skins.HasSkin());
    EXPECT_EQ(StoredChoice(), Skin("skin2")); // the choice outlives the run
}

TEST_F(SkinStartupTest, AChosenSkinIsAppliedByTheFrameAndTheCurrentOneIsIgnored) {
    server.SetHandler(answers.Handler());
    ASSERT_TRUE(Start()); // no stored choice: the first skin
    ASSERT_EQ(SkinCurrentPath(), Skin("skin1"));
    frame = std::make_unique<SkinFrame>();

    // The current skin again, and a command past the list: nothing happens.
    SendMessage(frame->Handle(), WM_GAME_SKIN, ID_SKIN_FIRST, 0);
    SendMessage(frame->Handle(), WM_GAME_SKIN, ID_SKIN_FIRST + 5, 0);
    EXPECT_EQ(app->skins.GetPendingSkin(), "");

    // The command only notes the skin as pending, which is why that can be checked before the
    // pump. The change, the stored choice and the notice to the wait dialog are checked after it.
    SendMessage(frame->Handle(), WM_GAME_SKIN, ID_SKIN_FIRST + 1, 0);
    EXPECT_EQ(app->skins.GetPendingSkin(), Skin("skin2"));
    ASSERT_TRUE(PumpUntil([&] { return frame->changed == 1; }));
    EXPECT_EQ(SkinCurrentPath(), Skin("skin2"));
    EXPECT_EQ(app->skins.GetSkinPath(), Skin("skin2"));
    EXPECT_EQ(StoredChoice(), Skin("skin2"));
    std::string text, skin;
    bool visible = false;
    app->GetCommThread()->Mailbox().Read(text, visible, skin);
    EXPECT_EQ(skin, Skin("skin2")); // the wait dialog was told
    EXPECT_FALSE(frame->isMinimized());
}

TEST_F(SkinStartupTest, NoSkinsFolderDoesNotStopStartUp) {
    server.SetHandler(answers.Handler());
    // SetUp has already copied the skins, so the folder is taken away again before the app looks
    // for it.
    QDir(QString::fromStdString(skins)).removeRecursively();
    ASSERT_TRUE(Start());
    EXPECT_FALSE(app->skins.HasSkin());
    EXPECT_EQ(SkinCurrentPath(), "");
    app->ExitInstance();
}

} // namespace

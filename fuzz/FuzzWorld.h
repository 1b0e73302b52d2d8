#pragma once
// The world of the fuzz targets that run the game's client: one offscreen Qt
// application for the process, a temporary folder for the link, platform,
// lobby and program folders (the program folder holds our pictures, as an
// installed program's does), every message box and modal dialog answered at
// once, and no pauses between the table's steps. Undefined behaviour stops
// the run as a crash does.
#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameSettings.h"
#include "game/anim/Timing.h"
#include "game/dialogs/CallTrumpDlg.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "tools/fakelobby/EnterInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
// The font libraries keep what they looked up for the rest of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\n";
}

class FuzzWorld {
  public:
    static FuzzWorld& Get(int* argc = nullptr, char*** argv = nullptr) {
        static FuzzWorld world(argc, argv);
        return world;
    }
    // Runs what the client posted and deleted later, so that nothing is left
    // for the next input.
    static void Settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private:
    FuzzWorld(int* argc, char*** argv) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        char tmpl[] = "/tmp/vusk-fuzz-XXXXXX";
        const std::string root = mkdtemp(tmpl) ? tmpl : "/tmp";
        // Every process of a run (each job of -fork=N too) removes its own at its exit.
        if (root != "/tmp") {
            static std::string made;
            made = root;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
        }
        for (const char* d : {"link", "platform", "lobby", "program"})
            std::filesystem::create_directories(root + "/" + d);
        setenv("VUSK_LINK_DIR", (root + "/link").c_str(), 1);
        setenv("VUSK_PLATFORM_DIR", (root + "/platform").c_str(), 1);
        setenv("VUSK_PROGRAM_DIR", (root + "/program").c_str(), 1);
        std::error_code ignored;
        for (const char* folder : {"skins", "icons", "bitmaps", "faces"})
            std::filesystem::create_directory_symlink(std::string(VUSK_SOURCE_DIR) + "/res/" + folder,
                                                      root + "/program/" + folder, ignored);
        ReloadGameSettings();
        WritePrivateProfileString("PROXY", "Need", "0", root + "/lobby/RavoZizo.ini");
        static int noArgc = 1;
        static char name[] = "fuzz";
        static char* noArgv[] = {name, nullptr};
        m_app = new QApplication(argc ? *argc : noArgc, argv ? *argv : noArgv);
        SetPauseFactor(0);
        // A reply that moves the player (another table, a relaunch) would start
        // this very program again with a lobby line: nothing is started.
        SetProgramStarterForTest([](const std::vector<std::string>&) { return true; });
        CGameApp::SetMessageBoxHook([](const MsgBoxRequest&) { return 1; });
        CCallTrumpDlg::SetAnswerHook([](CCallTrumpDlg& d) { d.OnOK(); });
    }

    QApplication* m_app = nullptr;
};

// Four players at table 3 (ids 1000..1003 in chairs 0..3), the input's first
// byte choosing the seat: chair flags & 3, a looker-on with flags & 4, and a
// room of roomType.
inline void SeatFourPlayers(CGameApp& app, uint8_t flags, int roomType = 0) {
    EnterFixture f;
    f.table.tableNo = 3;
    for (int c = 0; c < 4; ++c)
        f.players.push_back(MakeUser(1000 + c, c, "p" + std::to_string(c)));
    f.room.roomType = roomType;
    const std::vector<uint8_t> enter = BuildEnterInfo(f);
    app.Roster().SetEnterInfo(enter.data(), enter.size());
    const int me = flags & 3;
    app.Roster().SetPosition(1000 + me, 3, me, (flags & 4) ? 1 : 0);
}

/*
 * Builds the surroundings a test of the shell runs in and takes them down again. TestWorld points
 * the environment at fresh folders, fills the ini files, reloads the settings, and then installs
 * hooks that log message boxes and program starts instead of carrying them out. It has to exist
 * before anything that reads the settings, so fixtures declare it first. The logs are filled under
 * a lock and read as copies. The free functions wait in the Qt loop and pick packets and numbers
 * out of what was received.
 */
#pragma once
// A temporary world for the shell's tests: link folder, platform folder with
// the platform's ini, the lobby's folder with its ini, a keys file with a test
// lobby key, the program folder; a test application with a real connection;
// message boxes answered by a script.

#include "framework/GameApp.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GameSettings.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tools/fakelobby/FakeLobby.h"
#include "tools/peer/FrameworkAnswerer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Keeps events in order of arrival, with one entry in each list per event, so equal indexes belong
// together. The bytes are copied and outlast the call.
struct RecordingHandler : CGameNotifyHandler {
    void OnServerEvent(int32_t code, const uint8_t* data, int32_t length) override {
        codes.push_back(code);
        bytes.emplace_back(data, data + length);
    }
    std::vector<int32_t> codes;
    std::vector<std::vector<uint8_t>> bytes;
};

class TestApp : public CGameApp {
  public:
    // The last two numbers are the version 4.2 that the server's answer is compared with.
    TestApp() : CGameApp("vusk", 21277, 4, 2) {}
    ~TestApp() override = default;
    CGameConnection* GetConnection() override { return &connection; }
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
    RecordingHandler handler;
    uint8_t* GetTableInfo() override { return tableInfo.data(); }
    // Test access to the command-line fields.
    void SetIdentity(int user, int table, int chair, int lookOn) {
        Roster().SetPosition(user, table, chair, lookOn);
    }
    void SetRoomBits(int type, int option) {
        Roster().SetRoomType(type);
        Roster().SetRoomOption(option);
    }
    CGameConnection connection;
    // Longer than the table info by 64 bytes and filled with 0xEE, so bytes nobody wrote can be
    // told from zeros.
    std::vector<uint8_t> tableInfo = std::vector<uint8_t>(kTableInfoSize + 64, 0xEE);
};

struct BoxLog {
    std::mutex lock;
    std::vector<MsgBoxRequest> boxes;
    // What the hook returns for the next box: 1 stands for Yes or OK, 2 for No or Cancel. A test
    // sets it before the box comes up.
    int answer = 1;
    std::vector<MsgBoxRequest> Get() {
        std::lock_guard<std::mutex> g(lock);
        return boxes;
    }
};

class TestWorld {
  public:
    TestWorld() {
        char tmpl[] = "/tmp/vusk-fw-XXXXXX";
        // mkdtemp writes the final name into the array, which is why it is a local array and not a
        // literal.
        root = mkdtemp(tmpl) ? tmpl : "";
        link = root + "/link";
        platform = root + "/platform";
        lobbyDir = root + "/lobby";
        program = root + "/program";
        for (const auto& d : {link, platform, lobbyDir, program})
            mkdir(d.c_str(), 0700);
        setenv("VUSK_LINK_DIR", link.c_str(), 1);
        setenv("VUSK_PLATFORM_DIR", platform.c_str(), 1);
        if (const char* was = getenv("VUSK_PROGRAM_DIR")) programBefore = was;
        setenv("VUSK_PROGRAM_DIR", program.c_str(), 1);
        keys = root + "/keys.ini";
        // Creates the file empty with rights for the owner alone before the key is written into
        // it.
        close(open(keys.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        WritePrivateProfileString("KEYS", "LobbyKey", "0f1e2d3c4b5a69788796a5b4c3d2e1f0", keys);
        setenv("VUSK_KEYS_FILE", keys.c_str(), 1);
        // The settings are read again only now, when the folders and the key are in place. Without
        // this, values from an earlier test would remain.
        ReloadGameSettings();
        WritePrivateProfileString("SYSTEM", "ExePath", (lobbyDir + "/lobby").c_str(), platform + "/rwbn.ini");
        WritePrivateProfileString("PROXY", "Need", "0", lobbyDir + "/RavoZizo.ini");
        ResetMachineIdForTest();
        CGameApp::SetMessageBoxHook([this](const MsgBoxRequest& r) {
            std::lock_guard<std::mutex> g(boxes.lock);
            boxes.boxes.push_back(r);
            return boxes.answer;
        });
        SetProgramStarterForTest([this](const std::vector<std::string>& argv) {
            std::lock_guard<std::mutex> g(startedLock);
            started.push_back(argv);
            return true;
        });
    }
    ~TestWorld() {
        // Both hooks hold this object, so they must be gone before it is.
        CGameApp::SetMessageBoxHook(nullptr);
        SetProgramStarterForTest(nullptr);
        unsetenv("VUSK_LINK_DIR");
        unsetenv("VUSK_PLATFORM_DIR");
        // The tests' own program folder comes back for the tests after this one.
        if (programBefore.empty())
            unsetenv("VUSK_PROGRAM_DIR");
        else
            setenv("VUSK_PROGRAM_DIR", programBefore.c_str(), 1);
        unsetenv("VUSK_KEYS_FILE");
        ReloadGameSettings();
        std::filesystem::remove_all(root);
    }
    std::vector<std::vector<std::string>> Started() {
        std::lock_guard<std::mutex> g(startedLock);
        return started;
    }
    std::string root, link, platform, lobbyDir, program, keys;
    std::string programBefore; // VUSK_PROGRAM_DIR as the test found it
    BoxLog boxes;
    std::mutex startedLock;
    std::vector<std::vector<std::string>> started;
};

// Runs the Qt loop (as the application's loop) until pred holds or timeoutMs.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    // Checks the condition before the first round, so one that already holds costs no event
    // processing. Unlike a run of the application's loop, this needs no quit message to end.
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Returns the first match, with kind 0 accepting any kind. The pointer leads into the given vector
// and is good only while that vector lives unchanged.
inline const LinkPacket* FindPacket(const std::vector<LinkPacket>& got, uint32_t msg, uint32_t kind = 0) {
    for (const auto& p : got)
        if (p.msg == msg && (kind == 0 || p.dwData == kind)) return &p;
    return nullptr;
}

// Reads in the machine's byte order. An offset whose four bytes do not fit gives 0, which looks
// the same as a stored zero, so check the size first where that matters.
inline int32_t I32At(const std::vector<uint8_t>& b, size_t off) {
    int32_t v = 0;
    if (off + 4 <= b.size()) memcpy(&v, b.data() + off, 4);
    return v;
}

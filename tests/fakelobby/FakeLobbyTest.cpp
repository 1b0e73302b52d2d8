// The fake lobby itself: its enter data at the record offsets, its cipher
// against the client's, and its end of the link.
#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/GameSettings.h"
#include "platform/LobbyLink.h"
#include "platform/UiWait.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tests/common/Bodies.h"
#include "tools/fakelobby/FakeLobby.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

int32_t At(const std::vector<uint8_t>& b, size_t off) {
    return testbody::GetI32(b, off);
}

// The expected size is a 620-byte head, three user records of 320, 360 bytes of level names, a
// 128-byte room-list head and one 64-byte room. Lookers-on follow the players in the same run of
// records, so the third user starts at 620 + 640.
TEST(EnterInfo, RecordsSitAtTheirOffsets) {
    EnterFixture f;
    f.room.notifyPeriod = 60;
    f.table.tableNo = 4;
    f.players = {MakeUser(11, 0, "a"), MakeUser(12, 1, "b")};
    f.lookOns = {MakeUser(13, 0, "c", 1)};
    f.levelNames = "x|y";
    f.rooms = {ROOM_ITEM{5, 1, 2, 3, 4, {}}};
    f.roomListMode = 1;
    const auto b = BuildEnterInfo(f);
    ASSERT_EQ(b.size(), 620u + 3 * 320 + 360 + 128 + 64);
    EXPECT_EQ(At(b, 280), 60);
    EXPECT_EQ(At(b, 320), 1);      // level-list flag
    EXPECT_EQ(At(b, 328), 1);      // room-list count
    EXPECT_EQ(At(b, 444), 4);      // table number
    EXPECT_EQ(At(b, 444 + 8), 2);  // players
    EXPECT_EQ(At(b, 444 + 12), 1); // lookers-on
    EXPECT_EQ(At(b, 620), 11);
    EXPECT_EQ(At(b, 620 + 320 + 144), 1); // second player's chair
    EXPECT_EQ(At(b, 620 + 640 + 148), 1); // the looker-on flag
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 620 + 960)), "x|y");
    // The room list starts after the level names, at 620 + 960 + 360 = 1940; its first room
    // follows 128 bytes later, at 2068.
    const size_t head = 620 + 960 + 360;
    EXPECT_EQ(At(b, head + 8), 1);
    EXPECT_EQ(At(b, head + 12), 1);
    EXPECT_EQ(At(b, head + 128), 5);
}

TEST(FakeLobbyCipher, RecordsRoundTripInWholeBlocksUnderTheLobbyKey) {
    std::vector<uint8_t> plain(188);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i);
    // 188 bytes are padded to 192. Only the first 188 are compared with the plain text, because
    // vectors of different length would differ even if nothing had been enciphered.
    const auto sealed = CFakeLobby::Encipher(plain);
    ASSERT_EQ(sealed.size(), 192u);
    EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 188), plain);
    auto back = CFakeLobby::Decipher(sealed);
    // Deciphering gives back the padding too, so a caller has to know the record's real length and
    // cut it off.
    back.resize(188);
    EXPECT_EQ(back, plain);
    // Exactly 160 bytes in, exactly 160 out, as the room switch needs.
    std::vector<uint8_t> rs(160, 7), out;
    ASSERT_TRUE(CGameApp::EncipherCopyData(160, rs.data(), out));
    EXPECT_EQ(out.size(), 160u);
}

TEST(FakeLobbyLink, AcceptsTheClientRepliesToSendsAndGoesAway) {
    char tmpl[] = "/tmp/vusk-fl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The variable is set before either end of the link is made, and the inner block destroys both
    // ends before it is unset and the folder removed.
    setenv("VUSK_LINK_DIR", tmpl, 1);
    {
        CFakeLobby lobby(555);
        ASSERT_TRUE(lobby.Listening());
        lobby.SetAnswer([](CFakeLobby&, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) return 42;
            return std::nullopt; // withheld
        });
        CLobbyLink link(555);
        LRESULT r = 0;
        EXPECT_EQ(link.Send(WM_HALL_GAMEWND, 0x1234, 3, 5000, &r), 1);
        EXPECT_EQ(r, 42);
        EXPECT_EQ(lobby.FrameHandle(), 0x1234u);
        EXPECT_TRUE(lobby.PeerChecked());
        // This message gets no answer from the handler above, so the send gives up after its 200
        // ms and returns 0 instead of 1.
        EXPECT_EQ(link.Send(0x9999, 0, 0, 200, &r), 0);
        lobby.Close();
        // The client may notice the closed lobby with a delay, so this polls for up to 250 x 20 ms
        // = 5 s.
        for (int i = 0; i < 250 && link.IsWindow(); ++i)
            UiWait::Sleep(20);
        EXPECT_FALSE(link.IsWindow());
    }
    unsetenv("VUSK_LINK_DIR");
    std::filesystem::remove_all(tmpl);
}

// The fake lobby program starts this test program as its client when
// $VUSK_TEST_AS_CLIENT is set: it announces its window on the link named by
// the lobby line, then leaves ("leave") or stays until the lobby is gone
// ("stay"). Run before any test, in place of them.
class AsClient : public testing::Environment {
  public:
    void SetUp() override {
        const char* mode = std::getenv("VUSK_TEST_AS_CLIENT");
        // _exit leaves at once with Run's result as the exit code, so no test runs and no static
        // destructors or exit handlers do either.
        if (mode) _exit(Run(mode));
    }

  private:
    static int Run(const std::string& mode) {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        // The kernel separates the arguments with NUL bytes; args[0] is the program and args[1]
        // the lobby line.
        for (std::string arg; std::getline(in, arg, '\0');)
            args.push_back(arg);
        if (args.size() < 2) return 3;
        std::stringstream line(args[1]); // "1|host|5|handle|..."
        std::string field;
        // Each pass overwrites field, so after four passes it holds the fourth one, the handle.
        for (int i = 0; i < 4; ++i)
            std::getline(line, field, '|');
        const pid_t lobby = getppid();
        CLobbyLink link(static_cast<HWND>(std::strtoul(field.c_str(), nullptr, 10)));
        LRESULT r = 0;
        if (link.Send(WM_HALL_GAMEWND, 0x1234, 0, 5000, &r) != 1) return 4;
        // A process whose parent ends gets a new parent, so a changed getppid means that the lobby
        // is gone. The count limits the stay to 600 x 100 ms = 60 s; in "leave" mode the loop body
        // never runs.
        for (int i = 0; mode == "stay" && getppid() == lobby && i < 600; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
};

// Registered during static initialisation, so that it is in place before the tests start;
// googletest owns the object and deletes it.
[[maybe_unused]] testing::Environment* const g_asClient = testing::AddGlobalTestEnvironment(new AsClient);

// Gives an empty string when the file does not exist yet, so it can be polled while the program is
// starting.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program makes its world (link and platform folders, inis, keys) in the
// temporary folder; however it ends, none of it stays behind.
TEST(FakeLobbyProgram, RemovesItsWorldHoweverItEnds) {
    struct Case {
        const char* name;
        const char* client; // VUSK_TEST_AS_CLIENT; nullptr: a client that cannot be started
        int signal;         // sent once the client has announced itself; 0: none
        int exitCode;       // when not ended by the signal
    } cases[] = {
        {"the client leaves", "leave", 0, 0},
        {"the client cannot be started", nullptr, 0, 1},
        {"SIGTERM", "stay", SIGTERM, 0},
        {"SIGINT", "stay", SIGINT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char tmpl[] = "/tmp/vusk-flp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The output file lies beside tmp and not in it, so that tmp can be checked for being
        // empty at the end.
        const std::string dir = tmpl, tmp = dir + "/tmp", out = dir + "/out.txt";
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);

        std::vector<std::string> env;
        // Inherited values of both variables are dropped, so the program sees just the ones added
        // below, and no client mode at all when the row has none.
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "TMPDIR=", 7) != 0 && strncmp(*e, "VUSK_TEST_AS_CLIENT=", 20) != 0) env.push_back(*e);
        env.push_back("TMPDIR=" + tmp);
        if (c.client) env.push_back(std::string("VUSK_TEST_AS_CLIENT=") + c.client);
        // The client is this same test binary; the inherited variable makes its AsClient
        // environment take over from the tests.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string client = c.client ? self : dir + "/no-such-client";
        std::vector<std::string> argv = {VUSK_FAKELOBBY_PROGRAM, "--client", client, "--seconds", "60"};
        // These arrays point into the strings of argv and env, which must therefore stay unchanged
        // until the spawn; both end with a null pointer, as posix_spawn requires.
        std::vector<char*> av, ev;
        for (auto& a : argv)
            av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& e : env)
            ev.push_back(e.data());
        ev.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, av[0], &files, nullptr, av.data(), ev.data()), 0);
        posix_spawn_file_actions_destroy(&files);

        if (c.signal) {
            char announced[64];
            // The space at the end keeps a longer hexadecimal number with the same first digits
            // from matching.
            snprintf(announced, sizeof announced, "msg 0x%x ", static_cast<unsigned>(WM_HALL_GAMEWND));
            // Waits up to 600 x 50 ms = 30 s for the announcement, so that the signal arrives when
            // there is a world to remove.
            for (int i = 0; i < 600 && ReadAll(out).find(announced) == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_NE(ReadAll(out).find(announced), std::string::npos) << ReadAll(out);
            EXPECT_FALSE(std::filesystem::is_empty(tmp)); // its world is where it was told
            kill(pid, c.signal);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // After a signal the program must clean up and still die of that signal; an ordinary exit,
        // even with code 0, fails here. The row's exitCode is not looked at in this case.
        if (c.signal)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status << "\n" << ReadAll(out);
        if (c.client && !c.signal) {
            EXPECT_NE(ReadAll(out).find("the client is gone"), std::string::npos);
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        std::filesystem::remove_all(dir);
    }
}

} // namespace

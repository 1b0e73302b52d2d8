// Whole rounds from the client's side, end to end: the table server on a free
// port, the fake lobby starting the real client program offscreen, each
// client playing its own chair through the table view's operations
// (VUSK_DRIVE) and answering the exit dialog and popup (VUSK_DRIVE_EXIT).
// A client writes a line per step of the round into its state file
// (VUSK_STATE_FILE); the tests wait for the lines there. One client with three
// robots plays two rounds to their results; two clients with two robots play
// a round in which one asks leave and the other grants it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        close(fd);
        return 0;
    }
    const int port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Starts a program with its output in a file; the child's environment is ours
// plus env. Everything is made before the fork: the child only redirects and
// executes.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out) {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : all)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = fork();
    if (pid == 0) {
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (fd >= 0) close(fd);
    return pid;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Ends(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A process that is not our child has ended (gone, or a zombie left to its reaper).
bool Gone(int pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class RoundTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vusk-round-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        state = dir + "/state.txt";
        port = FreePort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        for (pid_t pid : {lobby, second, server}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            if (!Ends(pid, 20)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        std::filesystem::remove_all(dir);
    }
    // Waits until the state file holds text (the client's own pace decides; the
    // bound only ends a run that stalls).
    bool WaitState(const std::string& text, int seconds, const std::string& file = std::string()) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (ReadAll(file.empty() ? state : file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void StartServer() {
        const std::string bin = VUSK_BINARY_DIR;
        server =
            Spawn({bin + "/tools/tableserver/tableserver", "--port", std::to_string(port), "--robot-delay",
                   "0", "--deal-delay", "0", "--trick-delay", "0", "--seed", "20261219", "--no-log"},
                  {}, dir + "/server.txt");
        ASSERT_GT(server, 0);
        // The server is up once it says so.
        for (int i = 0; i < 300 && ReadAll(dir + "/server.txt").find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(ReadAll(dir + "/server.txt").find("listening"), std::string::npos);
    }
    // A person's client, started by a fake lobby of its own, in a chair of table 0.
    pid_t StartClient(int user, int chair, const std::string& stateFile, const std::vector<std::string>& env,
                      const std::string& out) {
        const std::string bin = VUSK_BINARY_DIR;
        std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen", "VUSK_STATE_FILE=" + stateFile};
        all.insert(all.end(), env.begin(), env.end());
        return Spawn({bin + "/tools/fakelobby/fakelobby", "--client", bin + "/game/vusk", "--port",
                      std::to_string(port), "--table", "0", "--chair", std::to_string(chair), "--user",
                      std::to_string(user), "--seconds", "600"},
                     all, out);
    }
    void StartAll(const std::string& drive) {
        StartServer();
        lobby = StartClient(1001, 0, state, {"VUSK_DRIVE=" + drive}, dir + "/lobby.txt");
        ASSERT_GT(lobby, 0);
    }

    std::string dir, state;
    int port = 0;
    pid_t server = -1, lobby = -1, second = -1;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

TEST_F(RoundTest, TwoWholeRoundsAgainstTheTableServerWithThreeRobotsEndInTheirResults) {
    StartAll("bid");
    ASSERT_TRUE(WaitState("result round=2", 300)) << ReadAll(state) << ReadAll(dir + "/lobby.txt");
    // The result's box follows its line once the table has shown the round's end.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 300; ++i) {
            const std::string all = ReadAll(state);
            if (all.find("\nbox ", all.find("result round=2")) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }()) << ReadAll(state);
    const std::vector<std::string> lines = Lines(ReadAll(state));
    std::vector<std::string> steps;
    int plays = 0;
    for (const std::string& l : lines) {
        if (l.rfind("play ", 0) == 0) {
            ++plays;
            continue;
        }
        if (l.rfind("list ", 0) == 0) continue; // the player list after a result, checked below
        steps.push_back(l.substr(0, l.find(' ')));
    }
    // Each round: ready, the deal, the banker, the bottom and its burying, the result.
    const std::vector<std::string> round = {"ready", "start", "banker", "bottom", "buried", "result"};
    std::vector<std::string> want = {"entered"};
    for (int r = 0; r < 2; ++r)
        for (const std::string& s : round) {
            want.push_back(s);
            if (s == "result") want.push_back("box");
        }
    std::vector<std::string> got(steps.begin(), steps.begin() + std::min(steps.size(), want.size()));
    EXPECT_EQ(got, want) << ReadAll(state);
    // With this seed my chair wins the second auction: the trump dialog's
    // choice (spades) and my burying went through the banker's side too.
    EXPECT_NE(ReadAll(state).find("banker chair=0"), std::string::npos);
    EXPECT_NE(ReadAll(state).find("bottom trump=3 caller=0"), std::string::npos);
    // The robots have names the player list and the result box show, and every silver stays the 1000 it
    // was (this room settles no silver).
    int lists = 0, boxes = 0;
    for (const std::string& l : lines) {
        if (l.rfind("list ", 0) == 0) {
            ++lists;
            for (const char* row :
                 {"玩家1001 银子=1000", "机器人1 银子=1000", "机器人2 银子=1000", "机器人3 银子=1000"})
                EXPECT_NE(l.find(row), std::string::npos) << row << " missing in " << l;
        }
        if (l.rfind("box ", 0) == 0) {
            ++boxes;
            for (const char* name : {"玩家1001：", "机器人1：", "机器人2：", "机器人3："})
                EXPECT_NE(l.find(name), std::string::npos) << name << " missing in " << l;
        }
    }
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(boxes, 2);
    // 38 cards each round, one or more per play.
    EXPECT_GE(plays, 2);
    EXPECT_LE(plays, 76);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("snapshot"), std::string::npos) << l;
        EXPECT_EQ(l.find("timeout"), std::string::npos) << l;
    }
    // The lobby goes: the client ends by itself, and its output (the
    // sanitizers' reports included, leaks at exit too) is in the lobby's file.
    const size_t at = lines.empty() ? std::string::npos : lines[0].find("pid=");
    ASSERT_NE(at, std::string::npos);
    const int client = std::atoi(lines[0].c_str() + at + 4);
    kill(lobby, SIGTERM);
    EXPECT_TRUE(Ends(lobby, 20));
    lobby = -1;
    EXPECT_TRUE(Gone(client, 60)) << "the client outlived its lobby";
    const std::string out = ReadAll(dir + "/lobby.txt");
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
}

// Two people at one table with two robots: the second asks for leave in
// mid-round, the first agrees in the popup, the second hears of it and both
// play the round to its result, each seeing the other in the player list.
TEST_F(RoundTest, TwoPeopleAtOneTableAskAndGrantLeaveAndFinishTheRound) {
    StartServer();
    const std::string state2 = dir + "/state2.txt";
    // The second person first: chair 0 has no robot, so no round starts before the first person is in.
    second = StartClient(1002, 1, state2, {"VUSK_DRIVE=bid", "VUSK_DRIVE_EXIT=ask"}, dir + "/second.txt");
    ASSERT_GT(second, 0);
    ASSERT_TRUE(WaitState("ready", 60, state2)) << ReadAll(state2) << ReadAll(dir + "/second.txt");
    lobby = StartClient(1001, 0, state, {"VUSK_DRIVE=bid", "VUSK_DRIVE_EXIT=agree"}, dir + "/lobby.txt");
    ASSERT_GT(lobby, 0);
    ASSERT_TRUE(WaitState("exit-popup asker=1002 reason=有事先走", 300)) << ReadAll(state);
    ASSERT_TRUE(WaitState("exit-answer from=1001 asker=1002 agree=1", 60, state2)) << ReadAll(state2);
    for (const std::string& file : {state, state2}) {
        ASSERT_TRUE(WaitState("result round=1", 300, file)) << ReadAll(file);
        ASSERT_TRUE(WaitState("list ", 60, file)) << ReadAll(file);
        bool both = false;
        for (const std::string& l : Lines(ReadAll(file)))
            if (l.rfind("list ", 0) == 0)
                both = both || (l.find("玩家1001") != std::string::npos && l.find("玩家1002") != std::string::npos);
        EXPECT_TRUE(both) << ReadAll(file);
    }
    // Leave granted, the asker played on: his client is still running at the table.
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0);
}

} // namespace

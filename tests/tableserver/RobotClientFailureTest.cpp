// The robot client program against a real table server whose connection bound is full: the one turned away
// says so and fails at once, and its table-mate, whose table can now never start, fails within its start
// wait instead of waiting minutes for a push.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "tests/tableserver/ServerFixture.h"

namespace {

const std::string kRobotClient = std::string(VUSK_BINARY_DIR) + "/tools/tableserver/robotclient";

struct ProgramRun {
    int status = -1;
    std::string output;
    double seconds = 0;
};

ProgramRun RunClient(const std::string& args) {
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    FILE* p = popen((kRobotClient + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        r.output += buf;
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

TEST(RobotClientFailure, TurnedAwayByTheConnectionBoundItSaysSoAndItsTableMateStopsWaiting) {
    TableSettings s = QuickSettings(2, 3); // chairs 2 and 3 hold robots; 0 and 1 are the clients'
    s.maxConnections = 1;
    CRunningServer server(s);
    const std::string port = "--port " + std::to_string(server.Server().Port());
    ProgramRun mate;
    std::thread first([&] { mate = RunClient(port + " --chair 0 --start-wait 3"); });
    ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return t.SessionCount() == 1; }));
    for (int i = 0; i < 5; ++i) {
        const ProgramRun late = RunClient(port + " --chair 1");
        EXPECT_EQ(late.status, 1);
        EXPECT_NE(late.output.find("closed the connection at once"), std::string::npos) << late.output;
        EXPECT_EQ(late.output.find("version check failed"), std::string::npos) << late.output;
        EXPECT_LT(late.seconds, 5.0);
    }
    first.join();
    EXPECT_EQ(mate.status, 1) << mate.output;
    EXPECT_NE(mate.output.find("no round started within 3 s"), std::string::npos) << mate.output;
    EXPECT_LT(mate.seconds, 10.0);
}

} // namespace

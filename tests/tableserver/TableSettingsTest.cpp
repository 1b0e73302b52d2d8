// The server's settings: the ini (its own keys and the rules' keys) and the command line over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "tests/tableserver/ServerFixture.h"

namespace {

class TempIni {
  public:
    explicit TempIni(const std::string& text) {
        char dir[] = "/tmp/tableserver-ini-XXXXXX";
        folder_ = mkdtemp(dir);
        path_ = folder_ + "/VuSksvr.ini";
        std::ofstream(path_) << text;
    }
    ~TempIni() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const std::string& Path() const { return path_; }

  private:
    std::string folder_, path_;
};

TEST(TableSettings, IniThenCommandLine) {
    TempIni ini("[server]\r\nport=23001\r\ntables=3\r\nrobots=2\r\nrobotdelay=50\r\ntimescale=4\r\n"
                "options=0x35441\r\nbasepoints=7\r\nstall=5000\r\nentertime=6000\r\nlookeridle=70000\r\n"
                "maxconnections=200\r\nmaxperaddress=8\r\nmaxheld=2000000\r\nmaxunsent=3000000\r\n[KEYS]\r\nPacketKey="
                "000102030405060708090a0b0c0d0e0f\r\n");
    TableSettings s;
    EXPECT_EQ(s.port, 21277);
    EXPECT_EQ(s.host, "127.0.0.1");
    std::string error;
    EXPECT_EQ(s.maxConnections, 1000);
    EXPECT_EQ(s.maxPerAddress, 32);
    EXPECT_EQ(s.lookerIdleMs, 30 * 60000);
    ASSERT_TRUE(s.ParseCommandLine(
        {"--tables", "5", "--ini", ini.Path(), "--no-log", "--max-per-address", "9", "--max-unsent", "4000000"},
        &error))
        << error;
    EXPECT_EQ(s.port, 23001);
    EXPECT_EQ(s.tables, 5) << "the command line wins over the ini, wherever --ini stands";
    EXPECT_EQ(s.robots, 2);
    EXPECT_EQ(s.robotDelayMs, 50);
    EXPECT_EQ(s.timeScale, 4);
    EXPECT_EQ(s.options, 0x35441);
    EXPECT_EQ(s.basePoints, 7);
    EXPECT_FALSE(s.log);
    EXPECT_EQ(s.packetKey[1], 1);
    EXPECT_EQ(s.packetKey[15], 15);
    EXPECT_EQ(s.iniPath, ini.Path());
    EXPECT_EQ(s.stallMs, 5000);
    EXPECT_EQ(s.enterMs, 6000);
    EXPECT_EQ(s.lookerIdleMs, 70000);
    EXPECT_EQ(s.maxConnections, 200);
    EXPECT_EQ(s.maxPerAddress, 9);
    EXPECT_EQ(s.maxHeldBytes, 2000000);
    EXPECT_EQ(s.maxUnsentBytes, 4000000);

    const std::vector<std::vector<std::string>> bad = {{"--port", "70000"},
                                                       {"--port"},
                                                       {"--robots", "5"},
                                                       {"--bogus", "1"},
                                                       {"--ini", "/nonexistent/x.ini"},
                                                       {"--tables", "0"},
                                                       {"--stall", "5"},
                                                       {"--max-connections", "0"},
                                                       {"--max-held", "1000"},
                                                       {"--max-unsent", "1000"},
                                                       {"--looker-idle", "x"}};
    for (const auto& args : bad) {
        TableSettings t;
        EXPECT_FALSE(t.ParseCommandLine(args, &error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// An ini value outside the command line's range, or a key that is not 32 hex digits, makes the ini refused.
TEST(TableSettings, AnIniValueOutOfRangeIsRefused) {
    for (const char* text : {"[server]\r\nrobots=7\r\n", "[server]\r\ntables=-1\r\n",
                             "[server]\r\nport=x\r\n", "[KEYS]\r\nPacketKey=0011\r\n",
                             "[server]\r\nmaxperaddress=0\r\n", "[server]\r\nentertime=10\r\n"}) {
        TempIni ini(text);
        TableSettings t;
        EXPECT_FALSE(t.LoadIni(ini.Path())) << text;
    }
}

// The rules read their waits from the server's ini, keyed by the table number, before every round.
TEST(TableSettings, TheRulesTakeTheirWaitsFromTheIni) {
    TempIni ini("[throwwait]\n0=7\n1=9\n[callwait]\n0=11\n[bottomwait]\n0=13\n[auctionwait]\n0=3\n");
    TableSettings s = QuickSettings(4, 2);
    s.iniPath = ini.Path();
    s.tables = 2;
    s.robotDelayMs = 1000000; // the robots never act: the round stays at its start
    CRunningServer server(s);
    ASSERT_TRUE(server.Started());
    server.Call([&] {
        for (int t = 0; t < 2; ++t) {
            CServerTable& table = server.Server().Table(t);
            // The round's preparation reads the ini; the robots wait too long to start one, so prepare here.
            table.Rules().PrepareRound();
        }
        EXPECT_EQ(server.Server().Table(0).Rules().GetTurnWait(), 7);
        EXPECT_EQ(server.Server().Table(1).Rules().GetTurnWait(), 9);
        EXPECT_EQ(server.Server().Table(0).Rules().GetCallWait(), 11);
        EXPECT_EQ(server.Server().Table(0).Rules().GetBuryWait(), 13);
        EXPECT_EQ(server.Server().Table(0).Rules().GetAuctionWait(), 3);
    });
}

// Waits from the command line win over the ini's for every table; the ini's other waits stay, and the rules
// still read the ini itself before every round.
TEST(TableSettings, WaitsFromTheCommandLineWinOverTheIni) {
    TempIni ini("[throwwait]\n0=7\n[callwait]\n1=11\n[auctionwait]\n0=3\n");
    TableSettings s = QuickSettings(4, 2);
    std::string error;
    ASSERT_TRUE(s.ParseCommandLine(
        {"--ini", ini.Path(), "--tables", "2", "--bid-wait", "60", "--play-wait", "90", "--no-log"}, &error))
        << error;
    s.robotDelayMs = 1000000;
    s.port = 0;
    CRunningServer server(s);
    ASSERT_TRUE(server.Started());
    server.Call([&] {
        for (int t = 0; t < 2; ++t) {
            CVuSkRule& rules = server.Server().Table(t).Rules();
            rules.PrepareRound();
            EXPECT_EQ(rules.GetAuctionWait(), 60) << t;
            EXPECT_EQ(rules.GetTurnWait(), 90) << t;
        }
        EXPECT_EQ(server.Server().Table(1).Rules().GetCallWait(), 11);
        EXPECT_EQ(server.Server().Settings().iniPath, ini.Path());
    });
    // An edit of the ini while the server runs reaches the next round; the command line still wins.
    std::ofstream(ini.Path(), std::ios::trunc) << "[callwait]\n1=12\n[auctionwait]\n0=4\n";
    server.Call([&] {
        CVuSkRule& one = server.Server().Table(1).Rules();
        one.PrepareRound();
        EXPECT_EQ(one.GetCallWait(), 12);
        CVuSkRule& zero = server.Server().Table(0).Rules();
        zero.PrepareRound();
        EXPECT_EQ(zero.GetAuctionWait(), 60);
    });
    EXPECT_FALSE(TableSettings().ParseCommandLine({"--bid-wait", "0"}, &error));
}

} // namespace

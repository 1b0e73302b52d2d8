// A connection that sends nothing but refused requests, or that takes a chair and hangs up over and over,
// cannot fill the disk: those lines of each second are a bounded number, and one summary line counts the
// rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib> // mkdtemp
#include <filesystem>
#include <fstream>

#include "support/QelLog.h"
#include "tests/tableserver/ServerFixture.h"
#include "tools/tableserver/LogLimiter.h"

namespace fs = std::filesystem;

namespace {

struct LogCount {
    long refusedLines = 0;
    long seatLines = 0;
    long summarised = 0; // the counts the summary lines give
    long refusedSummarised = 0, seatSummarised = 0;
    long summaryLines = 0;
};

LogCount CountLog(const fs::path& dir) {
    LogCount n;
    for (const auto& file : fs::directory_iterator(dir)) {
        std::ifstream in(file.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("refused 221070") != std::string::npos) ++n.refusedLines;
            if (line.find("sits in chair") != std::string::npos) ++n.seatLines;
            const size_t at = line.find("tableserver: ");
            for (const char* kind : {"refused requests", "seat changes"}) {
                long held = 0;
                int end = 0; // set only when the whole pattern matched: other limiters' summaries are not counted
                const std::string pattern = std::string("tableserver: %ld more ") + kind + "%n";
                if (at != std::string::npos && std::sscanf(line.c_str() + at, pattern.c_str(), &held, &end) == 1 &&
                    end > 0) {
                    n.summarised += held;
                    ++n.summaryLines;
                    (kind[0] == 'r' ? n.refusedSummarised : n.seatSummarised) += held;
                }
            }
        }
    }
    return n;
}

// The log goes to a folder of the test's own, under a fixed date; the default log is back afterwards.
class RefusalLog : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vusk-refusals-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        LogSetFolderForTest(dir_.string());
        LogSetClockForTest([] { return std::time_t{1482000000}; });
        LogInit("refusals", QEL_LOG_FILE | QEL_LOG_CRLF);
    }
    void TearDown() override {
        LogInit("QELLog", QEL_LOG_FILE | QEL_LOG_CRLF);
        LogSetClockForTest(nullptr);
        LogSetFolderForTest("");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// Each second lets its first lines out and counts the rest; the summary comes once the second is over, and
// only when something was held back.
TEST_F(RefusalLog, TheLimiterLetsTheFirstLinesOfASecondOutAndCountsTheRest) {
    CLogLimiter limiter("refused requests", 20);
    struct Step {
        int64_t nowMs;
        int lines;        // Allow calls at nowMs
        int allowed;      // of them true
        long summarised;  // the count the log's summary lines give after the step
    };
    const Step steps[] = {
        {0, 25, 20, 0},     // a second's first 20 go out
        {500, 10, 0, 0},    // the rest of that second is held back
        {999, 0, 0, 0},     // not over yet
        {1000, 0, 0, 15},   // over: one summary of 15
        {1000, 20, 20, 15}, // a new second from there
        {2500, 3, 3, 15},   // a quiet second ends without a summary
        {2600, 20, 17, 15},
        {3600, 0, 0, 18},
    };
    for (const Step& step : steps) {
        int allowed = 0;
        for (int i = 0; i < step.lines; ++i)
            allowed += limiter.Allow(step.nowMs) ? 1 : 0;
        limiter.Flush(step.nowMs);
        const LogCount n = CountLog(dir_);
        EXPECT_EQ(allowed, step.allowed) << "at " << step.nowMs << " ms";
        EXPECT_EQ(n.summarised, step.summarised) << "at " << step.nowMs << " ms";
    }
}

// End to end, through one connection of a table's chair: ten thousand refused requests give about a second's
// allowance of lines for each second they took, and every other one is counted.
TEST_F(RefusalLog, TenThousandRefusalsWriteAFewDozenLinesAndTheirCount) {
    TableSettings s = QuickSettings(3, 9);
    s.robotDelayMs = 1000000; // no round: every bid is refused
    s.log = true;
    LogCount n;
    const auto start = std::chrono::steady_clock::now();
    {
        CRunningServer server(s);
        CRobotClient client(server.Client(0, false));
        std::string error;
        ASSERT_TRUE(client.Join(&error)) << error;
        const proto::Bytes bid = client.HeadBody(kTwoValueBody);
        // Two halves a second apart: the flood bound drops a connection past 10,000 messages in a second.
        for (long half = 1; half <= 2; ++half) {
            for (int i = 0; i < 5000; ++i)
                ASSERT_TRUE(client.Request(REQ_BID, bid, false, nullptr, nullptr));
            ASSERT_TRUE(server.WaitFor(
                [&](CTableServer& t) { return t.Table(0).GetStats().refused == 5000 * half; }));
            if (half == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
        // The server's passes write the summary once the second is over.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            n = CountLog(dir_);
            if (n.refusedLines + n.summarised >= 10000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(n.refusedLines, 0) << "the first refusals of a second are logged as they come";
    EXPECT_LE(n.refusedLines, 20 * (seconds + 1));
    EXPECT_EQ(n.refusedLines + n.summarised, 10000);
}

// A client that sits down and hangs up again as fast as it can: its seat lines are bounded as refusals are,
// and the summaries count the others.
TEST_F(RefusalLog, AChairTakenOverAndOverWritesAFewDozenLinesAndTheirCount) {
    TableSettings s = QuickSettings(3, 9);
    s.robotDelayMs = 1000000; // no round
    s.log = true;
    constexpr long kSittings = 300;
    LogCount n;
    const auto start = std::chrono::steady_clock::now();
    {
        CRunningServer server(s);
        for (long i = 0; i < kSittings; ++i) {
            {
                CRobotClient client(server.Client(0, false));
                std::string error;
                ASSERT_TRUE(client.Join(&error)) << "sitting " << i << ": " << error;
            }
            ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return t.SessionCount() == 0; }));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            n = CountLog(dir_);
            if (n.seatLines + n.summarised >= kSittings) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(n.seatLines, 0);
    EXPECT_LE(n.seatLines, 20 * (seconds + 1));
    EXPECT_EQ(n.refusedLines, 0);
    EXPECT_EQ(n.seatLines + n.summarised, kSittings);
}

// Refusals have an allowance of their own: a table where people sit down 40 times a second (more than the
// seat lines' allowance) still logs every refusal of that second.
TEST_F(RefusalLog, FortySeatingsASecondHideNoRefusal) {
    TableSettings s = QuickSettings(3, 9);
    s.robotDelayMs = 1000000; // no round
    s.log = true;
    constexpr int kSittings = 40, kRefusals = 10;
    LogCount n;
    {
        CRunningServer server(s);
        CRobotClient player(server.Client(0, false));
        std::string error;
        ASSERT_TRUE(player.Join(&error)) << error;
        const proto::Bytes bid = player.HeadBody(kTwoValueBody);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSittings; ++i) {
            {
                CRobotClient client(server.Client(1, false));
                ASSERT_TRUE(client.Join(&error)) << "sitting " << i << ": " << error;
            }
            if (i % (kSittings / kRefusals) == kSittings / kRefusals - 1) {
                ASSERT_TRUE(player.Request(REQ_BID, bid, false, nullptr, nullptr));
            }
            ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return t.SessionCount() == 1; }));
        }
        ASSERT_TRUE(
            server.WaitFor([&](CTableServer& t) { return t.Table(0).GetStats().refused == kRefusals; }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << "the sittings must crowd one second for the figure to mean anything";
        n = CountLog(dir_);
    }
    EXPECT_EQ(n.refusedLines, kRefusals);
    EXPECT_EQ(n.refusedSummarised, 0);
    EXPECT_LE(n.seatLines, 20 + 1);
}

} // namespace

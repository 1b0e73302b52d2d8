/*
 * Checks the dated log files by writing entries and comparing the bytes on disk. The fixture
 * points the logger at a fresh temporary folder and at a clock the tests set by hand, so file
 * names and time prefixes are known in advance. The logger's state is shared by the whole process,
 * so each test names its log with LogInit before writing, and TearDown puts the settings back. The
 * later tests cover what happens around the file itself: closing, renaming, writes cut short,
 * folder choice and permissions.
 */
#include "support/QelLog.h"
#include "support/QelUtil.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Goes through local time, so the expected prefixes hold in whatever time zone the tests run.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value makes mktime work out daylight saving itself; 0 would shift summer times by
    // an hour where it applies.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vusk-log-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this
        // call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Two seconds before the year ends, so a small step changes day, month and year together.
        now_ = LocalTime(2016, 12, 31, 23, 59, 58);
        LogSetFolderForTest(dir_.string());
        LogSetClockForTest([this] { return now_.load(); });
    }
    // The clock hook captures this fixture, so it has to be dropped before the fixture is
    // destroyed.
    void TearDown() override {
        LogInit("QELLog", QEL_LOG_FILE | QEL_LOG_CRLF);
        LogSetClockForTest(nullptr);
        LogSetFolderForTest("");
        fs::remove_all(dir_);
    }
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
    // Atomic because the clock hook reads it on whichever thread is logging.
    std::atomic<std::time_t> now_{0};
};

TEST_F(LogTest, LongEntryIsCutThenPrefixedAndEnded) {
    LogInit("Game", 0xA001D);
    // 5000 characters exceed QEL_LOG_MAX_TEXT. The limit applies to the text alone: the time
    // prefix and the line end come on top of it.
    LogPrintf("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(ReadFile(dir_ / "Game20161231.log"),
              "2016/12/31  23:59:58  " + std::string(QEL_LOG_MAX_TEXT, 'x') + "\r\n");
}

TEST_F(LogTest, FlagCombinations) {
    struct Case {
        uint32_t flags;
        const char* expected; // nullptr: no file at all
    } cases[] = {
        {QEL_LOG_CRLF, nullptr},
        {QEL_LOG_FILE, "2016/12/31  23:59:58  one 1"
                       "2016/12/31  23:59:58  two 2"},
        {QEL_LOG_FILE | QEL_LOG_CRLF, "2016/12/31  23:59:58  one 1\r\n2016/12/31  23:59:58  two 2\r\n"},
        {0xA001D, "2016/12/31  23:59:58  one 1\r\n2016/12/31  23:59:58  two 2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Emptied before each case, so that the file count and the contents come from that case
        // alone.
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove(entry.path());
        LogInit("Flags", c.flags);
        LogPrintf("one %d", 1);
        LogPrintf("two %s", "2");
        if (!c.expected) {
            EXPECT_EQ(FileCount(), 0u);
        } else {
            EXPECT_EQ(ReadFile(dir_ / "Flags20161231.log"), c.expected);
        }
    }
}

TEST_F(LogTest, TwoDaysGiveTwoFiles) {
    LogInit("Game", 0xA001D);
    LogPrintf("last of the year");
    // Only the clock moves here. With no new LogInit, the next entry itself has to notice the new
    // day and change files.
    now_ = LocalTime(2017, 1, 1, 0, 0, 1);
    LogPrintf("first of the next");
    EXPECT_EQ(FileCount(), 2u);
    EXPECT_EQ(ReadFile(dir_ / "Game20161231.log"), "2016/12/31  23:59:58  last of the year\r\n");
    EXPECT_EQ(ReadFile(dir_ / "Game20170101.log"), "2017/01/01  00:00:01  first of the next\r\n");
}

TEST_F(LogTest, EntriesAfterCloseAreDroppedWhileAnotherThreadLogs) {
    LogInit("Close", QEL_LOG_FILE | QEL_LOG_CRLF);
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            LogPrintf("worker %d", calls.load());
            // Counted after LogPrintf returns, so calls is the number of finished calls.
            ++calls;
        }
    });
    auto waitCalls = [&](int target) {
        // The deadline turns a stuck logger into a failed test instead of an endless wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (calls < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return calls >= target;
    };
    ASSERT_TRUE(waitCalls(50));
    LogClose();
    // Taken once LogClose has returned; from here on the file must not grow, though the worker is
    // still logging.
    const std::string atClose = ReadFile(dir_ / "Close20161231.log");
    LogPrintf("main after close");
    int seen = calls;
    // Fifty more finished calls show that the worker really did log after the close.
    ASSERT_TRUE(waitCalls(seen + 50));
    stop = true;
    worker.join();
    EXPECT_FALSE(atClose.empty());
    EXPECT_EQ(ReadFile(dir_ / "Close20161231.log"), atClose);

    // A null name and zero flags keep the earlier settings: the entry below lands in the same
    // file, with its line end.
    LogInit(nullptr, 0); // opens again
    LogPrintf("reopened");
    EXPECT_EQ(ReadFile(dir_ / "Close20161231.log"), atClose + "2016/12/31  23:59:58  reopened\r\n");
}

TEST_F(LogTest, DefaultFolderIsTheWritableProgramFolder) {
    LogSetFolderForTest("");
    // The tests' program folder is a writable build folder.
    EXPECT_EQ(LogGetFolder(), GetProgramDir());
}

// The day's file is opened once, not for every entry.
TEST_F(LogTest, TheDaysFileStaysOpenBetweenEntries) {
    LogInit("Open", QEL_LOG_FILE | QEL_LOG_CRLF);
    const fs::path log = dir_ / "Open20161231.log";
    // Counts this process's open descriptors on the log by reading the links in /proc/self/fd. The
    // error code keeps a link that can't be read from throwing; it just doesn't match.
    auto descriptors = [&] {
        int n = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(fd.path(), ec) == log) ++n;
        }
        return n;
    };
    LogPrintf("one");
    ASSERT_EQ(descriptors(), 1);
    const fs::path renamed = dir_ / "moved.log";
    // An open descriptor follows the file through a rename, so "two" reaches the moved file only
    // if the logger kept it open. Opening by name for each entry would create a new file instead.
    fs::rename(log, renamed);
    LogPrintf("two");
    EXPECT_EQ(ReadFile(renamed), "2016/12/31  23:59:58  one\r\n2016/12/31  23:59:58  two\r\n");
    LogClose();
    LogInit(nullptr, 0);
    LogPrintf("three"); // opened again at its name
    EXPECT_EQ(ReadFile(log), "2016/12/31  23:59:58  three\r\n");
}

// A write cut short (a full disk; here the file-size limit, which makes the
// kernel write what fits and fail the next write) leaves the start of an
// entry; the next entry that gets out starts on a line of its own.
TEST_F(LogTest, AnEntryCutShortIsNotJoinedByTheNext) {
    LogInit("Cut", QEL_LOG_FILE | QEL_LOG_CRLF);
    const fs::path log = dir_ / "Cut20161231.log";
    LogPrintf("whole");
    const std::string first = ReadFile(log);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Room for 30 more bytes: the time prefix takes 22, which leaves 8 for the text, "cut by t".
    small.rlim_cur = first.size() + 30;
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit return an
    // error.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LogPrintf("cut by the full disk, never to be finished");
    LogPrintf("lost: nothing fits");
    // Only the soft limit was lowered, so it can be raised again without privileges.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    LogPrintf("after %d", 1);
    LogPrintf("after %d", 2);
    // The missing line end is written once, ahead of "after 1"; "after 2" follows a whole entry
    // and gets nothing extra.
    EXPECT_EQ(ReadFile(log), first + "2016/12/31  23:59:58  cut by t\r\n" +
                                 "2016/12/31  23:59:58  after 1\r\n2016/12/31  23:59:58  after 2\r\n");
}

// Another process killed mid-entry leaves the day's file ending inside a line:
// the first entry of the next writer starts on a line of its own, and a file
// that ends whole (or is empty) gets nothing extra.
TEST_F(LogTest, AWriterOpeningACutLogStartsOnANewLine) {
    const std::string entry = "2016/12/31  23:59:58  next process\r\n";
    const struct {
        std::string left;
        std::string expected;
    } cases[] = {
        {"2016/12/31  23:59:57  killed in the mid", "2016/12/31  23:59:57  killed in the mid\r\n" + entry},
        {"2016/12/31  23:59:57  whole\r\n", "2016/12/31  23:59:57  whole\r\n" + entry},
        {"", entry},
    };
    for (const auto& c : cases) {
        const fs::path log = dir_ / "Other20161231.log";
        // The temporary stream is closed at the end of this statement, so the leftover bytes are
        // on disk before the logger starts.
        std::ofstream(log, std::ios::binary) << c.left;
        LogInit("Other", QEL_LOG_FILE | QEL_LOG_CRLF); // a new process: the file is opened afresh
        LogPrintf("next process");
        EXPECT_EQ(ReadFile(log), c.expected) << c.left;
        // Moves the logger off this name before the file goes, so that the next case opens its own
        // file.
        LogInit("QELLog", 0);
        fs::remove(log);
    }
}

TEST_F(LogTest, StateFolderFollowsXdgAndIsCreated) {
    const char* oldXdg = std::getenv("XDG_STATE_HOME");
    // Copied because setenv may invalidate the pointer from getenv. The pointer itself is later
    // only compared with null, to tell an unset variable from an empty one.
    std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    // Neither "state" nor "vusk" exists yet, so the call has to create both levels.
    EXPECT_EQ(LogStateFolder(), (dir_ / "state" / "vusk").string() + "/");
    EXPECT_TRUE(PathExists((dir_ / "state" / "vusk").string(), true));
    EXPECT_EQ(fs::status(dir_ / "state" / "vusk").permissions() & fs::perms::all, fs::perms::owner_all);

    // A relative value is ignored in favour of ~/.local/state.
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("XDG_STATE_HOME", "relative", 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    EXPECT_EQ(LogStateFolder(), (dir_ / "home" / ".local" / "state" / "vusk").string() + "/");

    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    if (oldXdg)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST_F(LogTest, ANewLogIsTheUsersAloneAndAPlantedLinkIsNotFollowed) {
    LogInit("Game", 0xA001D);
    const fs::path log = dir_ / "Game20161231.log", victim = dir_ / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, log);
    LogPrintf("through the link");
    // The log's name is already a link to another file: the entry is dropped, and both the target
    // and the link stay as they were.
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(log));

    fs::remove(log);
    // A refused open is not final: once the link is gone, the next entry creates the file without
    // a new LogInit.
    LogPrintf("first entry");
    EXPECT_EQ(ReadFile(log), "2016/12/31  23:59:58  first entry\r\n");
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace

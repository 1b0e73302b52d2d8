#include "platform/IniFile.h"
#include "support/QelLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class IniFileTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vusk-ini-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_path = m_dir + "/a.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void Put(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Read(const std::string& path = {}) {
        std::ifstream in(path.empty() ? m_path : path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.insert(e.path().filename().string());
        return names;
    }
    static unsigned ModeOf(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : ~0u;
    }
    std::string m_dir, m_path;
};

TEST_F(IniFileTest, ReadsByTheWindowsRules) {
    Put("; comment\r\n[Proxy]\r\n  Need = 1  \r\nHost=\"  a b \"\r\nEmpty=\r\n[proxy]\r\nNeed=2\r\n"
        "[Other]\r\nname=x=y\r\nnoequals\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"PROXY", "need", "d", "1"},          // case-insensitive, blanks trimmed, first section wins
        {"proxy", "HOST", "d", "  a b "},     // one pair of quotes removed, inner blanks kept
        {"Proxy", "Empty", "d", ""},          // present but empty: not the default
        {"Proxy", "Missing", "def  ", "def"}, // default loses its trailing blanks
        {"Nowhere", "Need", "", ""},          {"Other", "name", "", "x=y"}, // split at the first '='
        {"Other", "noequals", "d", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, m_path), c.want)
            << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileString("Proxy", "Host", "", m_dir + "/missing.ini"), "");
    EXPECT_EQ(GetPrivateProfileString("Proxy", "Host", "x", m_path, 3), "  a");
    EXPECT_EQ(GetPrivateProfileString("Proxy", "Missing", "中文字", m_path, 4),
              "中"); // never half a character
}

TEST(ProfileInt, FollowsTheIntegerRules) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"", 77},     {"12", 12},         {"  12abc", 12}, {"-5", -5},   {"+7", 7},
        {"0x1F", 31}, {"0X1f", 31},       {"0o17", 15},    {"0b101", 5}, {"abc", 0},
        {"09", 9},    {"4294967295", -1}, {"1 2", 1},      {"0x", 0},    {"-0x10", -16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileTextToInt(c.text, 77), c.want) << c.text;
}

TEST_F(IniFileTest, IntegerOfAMissingOrEmptyKeyIsTheDefault) {
    Put("[S]\nA=\nB=0x10\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 1080, m_path), 1080);
    EXPECT_EQ(GetPrivateProfileInt("s", "b", 0, m_path), 16);
    EXPECT_EQ(GetPrivateProfileInt("S", "C", 3, m_path), 3);
}

TEST_F(IniFileTest, AWriteChangesOnlyItsOwnLine) {
    Put("; keep me\r\n[SYSTEM]\r\nExePath = /opt/lobby\r\nuniqueid=old\r\n\r\n[Other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("system", "UniqueID", "abc", m_path));
    EXPECT_EQ(Read(),
              "; keep me\r\n[SYSTEM]\r\nExePath = /opt/lobby\r\nuniqueid=abc\r\n\r\n[Other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "New", "v", m_path));
    EXPECT_EQ(
        Read(),
        "; keep me\r\n[SYSTEM]\r\nExePath = /opt/lobby\r\nuniqueid=abc\r\nNew=v\r\n\r\n[Other]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("Third", "k", "1", m_path));
    EXPECT_EQ(GetPrivateProfileString("third", "K", "", m_path), "1");
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "New", nullptr, m_path));
    EXPECT_EQ(GetPrivateProfileString("SYSTEM", "New", "gone", m_path), "gone");
    ASSERT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, m_path));
    EXPECT_EQ(GetPrivateProfileString("Other", "x", "gone", m_path), "gone");
    EXPECT_EQ(GetPrivateProfileString("SYSTEM", "ExePath", "", m_path), "/opt/lobby");
}

TEST_F(IniFileTest, AWriteCreatesTheFileAndFailsInAFolderThatIsNotThere) {
    const std::string fresh = m_dir + "/new.ini";
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "UniqueID", "0123", fresh));
    EXPECT_EQ(GetPrivateProfileString("SYSTEM", "UniqueID", "", fresh), "0123");
    EXPECT_EQ(ModeOf(fresh), 0600u); // the user's alone: an ini may hold credentials or keys
    ASSERT_EQ(chmod(fresh.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "UniqueID", "4567", fresh));
    EXPECT_EQ(ModeOf(fresh), 0640u); // a replaced file keeps its mode
    EXPECT_EQ(Names(), (std::set<std::string>{"new.ini", "new.ini.lock"}));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", m_dir + "/no/such/x.ini"));
}

// Runs fn on a thread of its own without the powers that let root read and
// write past file modes (capabilities belong to a thread), so that a file the
// user cannot read is unreadable in a root CI run too.
void WithoutFileModeOverride(const std::function<void()>& fn) {
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        fn();
    }).join();
}

TEST_F(IniFileTest, AWriteLeavesAFileItCannotReadAsItWas) {
    const std::string text = "; the user's own settings\n[SYSTEM]\nExePath=/opt/lobby\n[Other]\nx=1\n";
    // Unreadable for the user; and a folder where the file should be.
    Put(text);
    ASSERT_EQ(chmod(m_path.c_str(), 0200), 0);
    WithoutFileModeOverride(
        [&] { EXPECT_FALSE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", m_path)); });
    ASSERT_EQ(chmod(m_path.c_str(), 0600), 0);
    EXPECT_EQ(Read(), text);
    const std::string folder = m_dir + "/folder.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock", "folder.ini", "folder.ini.lock"}));
}

TEST_F(IniFileTest, ALineBreakCannotAddLinesAndABracketCannotEndASection) {
    const std::string text = "[PROXY]\r\nNeed=0\r\n[SYSTEM]\r\nUniqueID=old\r\n";
    Put(text);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"SYSTEM", "UniqueID", "x\r\n[PROXY]\r\nNeed=1"},
        {"SYSTEM", "UniqueID", "x\nHost=evil.test"},
        {"SYSTEM", "UniqueID", "x\r"},
        {"SYSTEM", "New\nNeed", "1"},
        {"SYSTEM", "Need=1\nx", "1"},
        {"SYSTEM", "A=B", "1"},
        {"SYSTEM", "[PROXY]", "1"},
        {"SYSTEM]\nNeed=1\n[X", "k", "v"},
        {"PROXY]x", "Need", "1"},
        {"SYSTEM\r", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, m_path))
            << c.section << "/" << (c.key ? c.key : "-") << "/" << (c.value ? c.value : "-");
        EXPECT_EQ(Read(), text);
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini"}));
}

TEST_F(IniFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string text = "[SYSTEM]\nExePath=/opt/lobby\nUniqueID=old\n";
    Put(text);
    // The temporary's name can be guessed: a link planted there is neither
    // followed nor kept.
    const std::string guessed = "a.ini.tmp";
    std::ofstream(m_dir + "/decoy") << "decoy";
    std::filesystem::create_symlink(m_dir + "/decoy", m_dir + "/" + guessed);
    // The new file cannot be written past 16 bytes, so the write fails after
    // the temporary exists.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote =
        WritePrivateProfileString("SYSTEM", "UniqueID", std::string(4096, 'v').c_str(), m_path);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Read(), text);
    EXPECT_EQ(Read(m_dir + "/decoy"), "decoy");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock", "decoy"}));
}

TEST_F(IniFileTest, ALinkedIniIsReadButNeverWrittenThrough) {
    const std::string target = m_dir + "/target.ini";
    std::ofstream(target) << "[S]\nk=1\n";
    std::filesystem::create_symlink(target, m_path);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", m_path), "1");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", m_path));
    EXPECT_EQ(Read(target), "[S]\nk=1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    // A dangling link is not a missing file either.
    std::filesystem::remove(target);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", m_path));
    EXPECT_FALSE(std::filesystem::exists(target));
    // Refused before the lock: nothing is left beside the link.
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini"}));
}

// Processes that write one ini at once, as the client and the lobby write the
// platform's ini and two clients the game's: each write reads the whole file,
// changes it and replaces it, so without turns a writer's keys are lost to the
// rename of another that read the file before them, while both report success.
std::string WriterKey(int writer, int n) {
    char key[32];
    snprintf(key, sizeof key, "w%dk%d", writer, n);
    return key;
}

TEST_F(IniFileTest, WritersInManyProcessesKeepEveryKey) {
    Put("[Keys]\nfirst=1\n");
    constexpr int kWriters = 8, kKeys = 40;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 0) _exit(3); // all start when the pipe closes
            for (int k = 0; k < kKeys; ++k) {
                if (!WritePrivateProfileString("Keys", WriterKey(w, k).c_str(), std::to_string(k).c_str(), m_path))
                    _exit(1);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            if (GetPrivateProfileString("Keys", WriterKey(w, k), "-", m_path) != std::to_string(k)) ++missing;
    EXPECT_EQ(missing, 0) << "of " << kWriters * kKeys;
    EXPECT_EQ(GetPrivateProfileString("Keys", "first", "", m_path), "1");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock"}));
}

// A writer killed with its temporary complete but not yet renamed: the ini is
// the old one, the lock is free again, and the next write clears the remains.
TEST_F(IniFileTest, AWriteKilledBeforeItsRenameLeavesNoTemporaryAfterTheNextWrite) {
    const std::string text = "[SYSTEM]\nExePath=/opt/lobby\n";
    Put(text);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetIniBeforeRenameHookForTest(+[] { raise(SIGKILL); });
        WritePrivateProfileString("SYSTEM", "Killed", "1", m_path);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string left = "a.ini.tmp";
    ASSERT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock", left}));
    EXPECT_EQ(Read(), text);
    EXPECT_EQ(Read(m_dir + "/" + left).size(), text.size() + std::string("Killed=1\n").size());

    // Another ini's temporary, and names that only look alike, are not this ini's.
    for (const char* other : {"b.ini.tmp", "a.ini.tmp.1"})
        std::ofstream(m_dir + "/" + other) << "x";
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", m_path));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock", "b.ini.tmp", "a.ini.tmp.1"}));
    EXPECT_EQ(Read(), text + "UniqueID=abc\n");
}

// A writer elsewhere that holds the lock and hangs: the write gives up after a
// bounded wait instead of freezing its caller, and goes through once the lock
// is free.
TEST_F(IniFileTest, AWriteRefusesWhileAnotherHoldsTheLockAndSucceedsOnceFree) {
    const std::string text = "[SYSTEM]\nExePath=/opt/lobby\n";
    Put(text);
    const int held = open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0); // its own open file: it conflicts with the writer's
    EXPECT_FALSE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", m_path));
    EXPECT_EQ(Read(), text);
    close(held);
    EXPECT_TRUE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", m_path));
    EXPECT_EQ(Read(), text + "UniqueID=abc\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock"}));
}

// Writers that keep going through are no hung one: a write waits for its
// turn past its patience while the holder of the lock keeps putting new inis
// in place (each save renames one in), however long they take.
TEST_F(IniFileTest, AWriteWaitsPastItsPatienceWhileOtherWritersGoThrough) {
    Put("[SYSTEM]\nExePath=/opt/lobby\n");
    const int held = open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::thread other([&] {
        // About 3 s, longer than the patience, one save every 100 ms.
        for (int saves = 1; saves <= 30; ++saves) {
            std::ofstream(m_path + ".other", std::ios::binary)
                << "[SYSTEM]\nExePath=/opt/lobby\nSaves=" << saves << "\n";
            rename((m_path + ".other").c_str(), m_path.c_str());
            usleep(100 * 1000);
        }
        close(held);
    });
    EXPECT_TRUE(WritePrivateProfileString("SYSTEM", "UniqueID", "abc", m_path));
    other.join();
    EXPECT_EQ(Read(), "[SYSTEM]\nExePath=/opt/lobby\nSaves=30\nUniqueID=abc\n");
}

} // namespace

namespace {

size_t CountLines(const std::string& folder, const std::string& needle) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (line.find(needle) != std::string::npos) ++n;
    }
    return n;
}

} // namespace

// Calls after the first only check that the file in place is the one read; our
// own write is kept without reading it back, and a write of another process (or
// an edit in place) is read at the next call.
TEST_F(IniFileTest, AFileIsReadOnceAndKeptCurrent) {
    Put("[GAMESET]\nSilence=1\nBankerColor=3\n");
    const long before = IniFileReadsForTest();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(GetPrivateProfileInt("gameset", "silence", 0, m_path), 1);
    EXPECT_EQ(IniFileReadsForTest() - before, 1);

    ASSERT_TRUE(WritePrivateProfileString("GAMESET", "Silence", "0", m_path));
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "Silence", 9, m_path), 0);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "BankerColor", 0, m_path), 3);
    EXPECT_EQ(IniFileReadsForTest() - before, 1) << "a write reads only what it has not seen";

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(WritePrivateProfileString("GAMESET", "BankerColor", "7", m_path) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "BankerColor", 0, m_path), 7);

    std::ofstream(m_path, std::ios::binary | std::ios::app) << "RejectKanPaiAsk=1\n"; // in place, same file
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "RejectKanPaiAsk", 0, m_path), 1);
    std::filesystem::remove(m_path);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "BankerColor", -1, m_path), -1);
}

// A 31 MB file is no settings file: its values are not taken (the defaults
// are), it is logged once however often it is asked, and a write leaves it as
// it is.
TEST_F(IniFileTest, AFileFarPastAnySettingsSizeIsLeftAsItIsAndLoggedOnce) {
    const std::string logs = m_dir + "/log";
    std::filesystem::create_directory(logs);
    LogSetFolderForTest(logs);
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "[GAMESET]\nSilence=1\n";
        const std::string filler(1 << 20, 'x');
        for (int i = 0; i < 31; ++i)
            out << ";" << filler << "\n";
    }
    const auto size = std::filesystem::file_size(m_path);
    const long before = IniFileReadsForTest();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(GetPrivateProfileInt("GAMESET", "Silence", 0, m_path), 0);
        EXPECT_EQ(GetPrivateProfileString("GAMESET", "Silence", "dflt ", m_path), "dflt");
    }
    EXPECT_LE(IniFileReadsForTest() - before, 1);
    EXPECT_FALSE(WritePrivateProfileString("GAMESET", "Silence", "0", m_path));
    EXPECT_EQ(std::filesystem::file_size(m_path), size);
    EXPECT_EQ(Read().substr(0, 20), "[GAMESET]\nSilence=1\n");
    LogSetFolderForTest("");
    EXPECT_EQ(CountLines(logs, "is larger than"), 1u);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "a.ini.lock", "log"}));
}

/*
 * Exercises the support helpers: paths and folders, string copying, saturating sums, hex, random
 * ids, system version flags, network adapter addresses and locks. The tests mostly run tables of
 * inputs against expected results, and prefill buffers with a marker so that a stray write shows.
 * Environment variables, temporary folders and the adapter source are state that outlives a test,
 * so the tests that change them put them back or remove them at their end. The adapter tests feed
 * made-up lists through a replaceable source, and the threaded tests join their threads before
 * reading the results.
 */
#include "support/QelLock.h"
#include "support/QelSaturate.h"
#include "support/QelUtil.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <net/if_arp.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(PowerOfTwo, Table) {
    struct {
        int n;
        // The edges are those of a 32-bit int: 31 sets the sign bit alone, which is INT_MIN, and
        // from 32 up the bit has left the word, giving 0. A negative exponent counts as 0 and
        // gives 1.
        int expected;
    } cases[] = {{-3, 1}, {0, 1}, {1, 2}, {10, 1024}, {30, 1 << 30}, {31, INT_MIN}, {32, 0}, {100, 0}};
    for (auto c : cases)
        EXPECT_EQ(PowerOfTwo(c.n), c.expected) << c.n;
}

TEST(CopyString, NullWholeAndStrncpyForms) {
    char dst[8];
    // A length of -1 asks for the whole string with its terminator. A null on either side makes
    // the call do nothing.
    CopyString(nullptr, "abc", -1);
    std::memset(dst, '#', sizeof dst);
    CopyString(dst, nullptr, -1);
    EXPECT_EQ(dst[0], '#');

    CopyString(dst, "abc", -1);
    EXPECT_STREQ(dst, "abc");

    std::memset(dst, '#', sizeof dst);
    CopyString(dst, "abcdef", 3); // no terminator when src is n or longer
    EXPECT_EQ(std::string(dst, 4), "abc#");

    std::memset(dst, '#', sizeof dst);
    CopyString(dst, "ab", 5); // NUL padding up to n
    // The explicit length 6 is needed because the text holds NULs: "ab", three bytes of padding up
    // to n = 5, then the marker that must survive.
    EXPECT_EQ(std::string(dst, 6), std::string("ab\0\0\0#", 6));

    std::memset(dst, '#', sizeof dst);
    // A negative length other than -1 copies nothing, not even a terminator.
    CopyString(dst, "ab", -5);
    EXPECT_EQ(dst[0], '#');
}

TEST(SplitPathParts, Table) {
    struct {
        const char* path;
        // A bit mask: 1 is the drive, 2 the folder with its slashes, 4 the name, 8 the extension
        // with its dot. The chosen parts are joined in path order, so 12 = 4 + 8 gives "b.txt".
        // The extension starts at the last dot after the last slash: "z.tar.gz" splits into
        // "z.tar" and ".gz", "a.dir/name" has none, and ".bashrc" is extension alone.
        uint32_t parts;
        const char* expected;
    } cases[] = {
        {"C:\\a\\b.txt", 12, "b.txt"},
        {"C:\\a\\b.txt", 3, "C:\\a\\"},
        {"C:\\a\\b.txt", 1, "C:"},
        {"C:\\a\\b.txt", 2, "\\a\\"},
        {"C:\\a\\b.txt", 4, "b"},
        {"C:\\a\\b.txt", 8, ".txt"},
        {"C:\\a\\b.txt", 15, "C:\\a\\b.txt"},
        {"C:\\a\\b.txt", 0, ""},
        {"C:b.txt", 3, "C:"},
        {"/usr/bin/vusk", 3, "/usr/bin/"},
        {"/usr/bin/vusk", 12, "vusk"},
        {"C:/x\\y/z.tar.gz", 2, "/x\\y/"},
        {"C:/x\\y/z.tar.gz", 4, "z.tar"},
        {"C:/x\\y/z.tar.gz", 8, ".gz"},
        {"skins\\skin1\\", 4, ""},
        {"skins\\skin1\\", 2, "skins\\skin1\\"},
        {"a.dir/name", 8, ""},
        {".bashrc", 4, ""},
        {".bashrc", 8, ".bashrc"},
        {"", 15, ""},
    };
    for (auto c : cases) {
        // The old text shows that the result replaces the output rather than being appended, and
        // that it is emptied when no part is chosen or found.
        std::string out = "stale";
        SplitPathParts(c.path, c.parts, out);
        EXPECT_EQ(out, c.expected) << c.path << " parts " << c.parts;
    }
}

TEST(PathExists, FilesAndFolders) {
    std::string tmpl = (fs::temp_directory_path() / "vusk-util-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in place, so tmpl is the path only after
    // this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    const std::string file = dir + "/f.txt";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the checks.
    std::ofstream(file) << "x";
    // The flag picks the kind wanted, true for a folder and false for a file. Something of the
    // other kind counts as absent.
    EXPECT_TRUE(PathExists(dir, true));
    EXPECT_FALSE(PathExists(dir, false));
    EXPECT_TRUE(PathExists(file, false));
    EXPECT_FALSE(PathExists(file, true));
    EXPECT_FALSE(PathExists(dir + "/missing", false));
    EXPECT_FALSE(PathExists(dir + "/missing", true));
    EXPECT_FALSE(PathExists("", true));
    fs::remove_all(dir);
}

// New folders are the user's alone; folders already there are taken as they are; a file in the way, or no
// name at all, is a failure.
TEST(MakeFolders, MakesTheMissingPartsOnly) {
    std::string tmpl = (fs::temp_directory_path() / "vusk-folders-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    // Group bits are added to the owner-only mode that mkdtemp gives, so a MakeFolders that reset
    // the mode of an existing folder would be caught at the end.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream((dir / "file").string()) << "x";
    struct Case {
        std::string path;
        bool made;
    } cases[] = {
        {(dir / "a" / "b" / "c").string(), true},
        {(dir / "a" / "b").string() + "/", true}, // there already, with a trailing slash
        {(dir / "a" / "d").string(), true},
        {dir.string(), true},
        {(dir / "file").string(), false},
        {(dir / "file" / "below").string(), false},
        {"", false},
    };
    // The order of the cases matters: the first makes a, a/b and a/b/c, and the next two count on
    // finding them there.
    for (const Case& c : cases)
        EXPECT_EQ(MakeFolders(c.path), c.made) << c.path;
    for (const char* made : {"a", "a/b", "a/b/c", "a/d"}) {
        ASSERT_TRUE(fs::is_directory(dir / made)) << made;
        EXPECT_EQ(fs::status(dir / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
    // The folder that was there keeps its own mode.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::remove_all(dir);
}

TEST(GetExeFolder, IsTheFolderOfThisProgram) {
    std::string folder = GetExeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(PathExists(folder + "test_support", false));
}

TEST(GetProgramDir, IsTheNamedFolderElseTheProgramsOwn) {
    const char* old = std::getenv("VUSK_PROGRAM_DIR");
    // The value is copied because setenv and unsetenv may invalidate the text that getenv
    // returned. Afterwards old serves just to tell unset from set.
    const std::string saved = old ? old : "";
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* env; // nullptr: unset
        std::string want;
    } cases[] = {
        {nullptr, GetExeFolder()},
        {"", GetExeFolder()},
        {"/opt/vusk", "/opt/vusk/"},
        {"/opt/vusk/", "/opt/vusk/"},
        {"play/here", cwd + "/play/here/"}, // from where the program was started
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("VUSK_PROGRAM_DIR", c.env, 1);
        else
            unsetenv("VUSK_PROGRAM_DIR");
        // The variable changes between calls in one process, so GetProgramDir has to read it
        // afresh; an answer kept from the first call would fail the later cases.
        EXPECT_EQ(GetProgramDir(), c.want) << (c.env ? c.env : "(unset)");
    }
    if (old)
        setenv("VUSK_PROGRAM_DIR", saved.c_str(), 1);
    else
        unsetenv("VUSK_PROGRAM_DIR");
}

// The program's files go to its folder where that can be written, else to
// the named base folder (its variable, else the fallback below home).
TEST(WritableProgramOr, TheProgramFolderWhenWritableElseTheBaseFolder) {
    const char* names[] = {"VUSK_PROGRAM_DIR", "XDG_CACHE_HOME", "HOME"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        // Unset and empty are kept apart, so that a variable that was unset is removed again at
        // the end rather than left empty.
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    const fs::path root = fs::temp_directory_path() / ("vusk-writable-" + std::to_string(getpid()));
    // Only the program folder is made beforehand. The xdg and home folders are missing, so the
    // fallback has to create its whole path.
    fs::create_directories(root / "program");
    setenv("VUSK_PROGRAM_DIR", (root / "program").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "xdg").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    EXPECT_EQ(WritableProgramOr("XDG_CACHE_HOME", ".cache"), (root / "program").string() + "/");

    // A folder that cannot be written (or is missing) sends the files elsewhere.
    setenv("VUSK_PROGRAM_DIR", (root / "missing").c_str(), 1);
    EXPECT_EQ(WritableProgramOr("XDG_CACHE_HOME", ".cache"), (root / "xdg" / "vusk").string() + "/");
    EXPECT_TRUE(fs::is_directory(root / "xdg" / "vusk"));
    setenv("XDG_CACHE_HOME", "relative", 1); // ignored
    EXPECT_EQ(WritableProgramOr("XDG_CACHE_HOME", ".cache"),
              (root / "home" / ".cache" / "vusk").string() + "/");

    for (int i = 0; i < 3; ++i)
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    fs::remove_all(root);
}

TEST(SaturatingAdd32, Table) {
    struct {
        // The last row must not clamp: INT32_MAX + INT32_MIN is -1, which fits. The rows before it
        // that go past a limit stop at that limit.
        int32_t a, b, sum;
    } cases[] = {{1, 2, 3},
                 {-5, 3, -2},
                 {INT32_MAX, 1, INT32_MAX},
                 {INT32_MAX, INT32_MAX, INT32_MAX},
                 {INT32_MIN, -1, INT32_MIN},
                 {INT32_MIN, INT32_MIN, INT32_MIN},
                 {INT32_MAX, INT32_MIN, -1}};
    for (auto c : cases)
        EXPECT_EQ(SaturatingAdd32(c.a, c.b), c.sum) << c.a << " + " << c.b;
    // The sum is formed in 64 bits, since in 32 it would overflow before ClampToInt32 saw it.
    EXPECT_EQ(ClampToInt32(int64_t{INT32_MAX} + 7), INT32_MAX);
    EXPECT_EQ(ClampToInt32(int64_t{INT32_MIN} - 7), INT32_MIN);
}

TEST(BytesToHex, HighBytesAndAppending) {
    std::vector<unsigned char> bytes;
    std::string expected = "pre";
    // From 0x80 up a signed char is negative, and printing it widened would give "ffffff80" in
    // place of "80".
    for (int b = 0x80; b <= 0xff; ++b) {
        bytes.push_back(static_cast<unsigned char>(b));
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        expected += two;
    }
    std::string out = "pre";
    BytesToHex(bytes.data(), static_cast<int>(bytes.size()), out);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.substr(3, 4), "8081");

    const unsigned char low[] = {0x00, 0x0a, 0x7f};
    out.clear();
    BytesToHex(low, 3, out);
    EXPECT_EQ(out, "000a7f");
    BytesToHex(low, 0, out);
    BytesToHex(low, -1, out);
    EXPECT_EQ(out, "000a7f");
}

TEST(RandomBytes, FillsAndVaries) {
    EXPECT_TRUE(GetRandomBytes(nullptr, 0));
    unsigned char a[64] = {}, b[64] = {};
    ASSERT_TRUE(GetRandomBytes(a, sizeof a));
    ASSERT_TRUE(GetRandomBytes(b, sizeof b));
    // Two honest draws of 64 bytes will in practice not be equal, so equality means a repeating
    // source or buffers left at zero.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

// An empty string passes too, so the callers check the length as well.
bool IsLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(MakeRandomId, Forms) {
    std::string kept = "machine";
    // An id is made only into an empty string; one already there is kept and the call returns
    // false.
    EXPECT_FALSE(MakeRandomId(kept));
    EXPECT_EQ(kept, "machine");

    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string id;
        ASSERT_TRUE(MakeRandomId(id));
        EXPECT_EQ(id.size(), 30u);
        EXPECT_TRUE(IsLowerHex(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);

    char buf[40];
    std::memset(buf, '#', sizeof buf);
    // The leading NUL makes the buffer count as empty, so the refusal that follows comes from its
    // size alone.
    buf[0] = '\0';
    EXPECT_FALSE(MakeRandomId(buf, 30)); // too small for 30 characters and the NUL
    EXPECT_EQ(buf[1], '#');
    ASSERT_TRUE(MakeRandomId(buf, 31));
    EXPECT_EQ(std::strlen(buf), 30u);
    EXPECT_TRUE(IsLowerHex(buf));
    EXPECT_EQ(buf[31], '#');
    std::string before = buf;
    // The size is enough here; the refusal comes from the id already in the buffer.
    EXPECT_FALSE(MakeRandomId(buf, sizeof buf));
    EXPECT_EQ(before, buf);
}

TEST(OsVersionFlags, Table) {
    struct {
        uint32_t platform, major, minor;
        // 1, 2 and 3 select 0x30000, 0x80000 and 0x40000. With -1 the record has no type and
        // productFlags supplies those bits instead. The version bit is then added, and it differs
        // between workstation and server: 6.1 gives 0x30100 for type 1 but 0x42000 for type 3.
        // Platforms 0 and 1 get no type bits.
        int productType;
        uint32_t productFlags;
        bool serverR2;
        uint32_t expected;
    } cases[] = {
        {2, 6, 1, 1, 0, false, 0x30000 | 0x100},
        {2, 6, 1, 3, 0, false, 0x40000 | 0x2000},
        {2, 6, 1, 2, 0, false, 0x80000 | 0x2000}, // a domain controller is not a workstation
        {2, 6, 0, 1, 0, false, 0x30000 | 0x80},
        {2, 6, 2, 3, 0, false, 0x40000 | 0x4000},
        {2, 6, 3, 1, 0, false, 0x30000 | 0x8000},
        {2, 6, 3, 3, 0, false, 0x40000 | 0x100000},
        {2, 10, 0, 1, 0, false, 0x30000 | 0x200000},
        {2, 10, 0, 3, 0, false, 0x40000 | 0x400000},
        {2, 10, 1, 1, 0, false, 0x30000},              // no row
        {2, 11, 0, 1, 0, false, 0x30000 | 0x10000000}, // above 10
        {2, 5, 0, 1, 0, false, 0x30000 | 0x20},
        {2, 5, 1, 1, 0, false, 0x30000 | 0x40},
        {2, 5, 2, 3, 0, false, 0x40000 | 0x400},
        {2, 5, 2, 3, 0, true, 0x40000 | 0x800},
        {2, 4, 0, -1, 0x10000, false, 0x10000 | 0x10}, // old record: registry product type
        {2, 6, 1, -1, 0x10000, false, 0x10000 | 0x100},
        {2, 6, 1, -1, 0x40000, false, 0x40000 | 0x2000},
        {1, 4, 0, -1, 0, false, 0x2},
        {1, 3, 95, -1, 0, false, 0x2},
        {1, 4, 10, -1, 0, false, 0x4},
        {1, 4, 90, -1, 0, false, 0x8},
        {0, 3, 10, -1, 0, false, 0x1},
    };
    for (auto c : cases)
        EXPECT_EQ(
            ComputeOsVersionFlags(c.platform, c.major, c.minor, c.productType, c.productFlags, c.serverR2),
            c.expected)
            << c.platform << " " << c.major << "." << c.minor << " type " << c.productType;
}

TEST(OsVersionFlags, FixedAnswerOnLinuxIsCachedAndAgreedByThreads) {
    QEL_OS_VERSION record;
    ASSERT_TRUE(GetRtlVersion(&record));
    EXPECT_EQ(record.size, 276u);
    EXPECT_EQ(record.majorVersion, 10u);
    EXPECT_EQ(GetProductTypeFlags(), 0x10000u);

    std::vector<uint32_t> results(8, 0);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each thread writes an element of
    // its own and needs no lock.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { GetOsVersionFlags(&results[i]); });
    for (auto& t : threads)
        t.join();
    // This is the table's answer for a 10.0 workstation: 0x30000 | 0x200000 = 0x230000.
    for (uint32_t r : results)
        EXPECT_EQ(r, 0x230000u);
    uint32_t again = 0;
    EXPECT_TRUE(GetOsVersionFlags(&again));
    EXPECT_EQ(again, 0x230000u);
    EXPECT_GE(again, 16u); // not a 9x-family system
}

class MacAddressTest : public ::testing::Test {
  protected:
    // The source is shared by the whole process. Null brings back the system's own list, even
    // after an assertion has ended the test early.
    void TearDown() override { SetAdapterSourceForTest(nullptr); }
    static QelAdapterInfo Ether(unsigned char last) {
        QelAdapterInfo info;
        info.hardwareType = ARPHRD_ETHER;
        info.address = {0x02, 0x11, 0x22, 0x33, 0x44, last};
        return info;
    }
    void Give(std::vector<QelAdapterInfo> list) {
        // The list is captured by copy, because the source is called after Give has returned.
        SetAdapterSourceForTest([list](std::vector<QelAdapterInfo>& out) {
            out = list;
            return true;
        });
    }
};

TEST_F(MacAddressTest, NoEthernetAdapterLeavesOutputUntouched) {
    // The loopback and zero entries start as valid Ethernet adapters and differ in one property,
    // so that property alone must exclude them.
    QelAdapterInfo loop = Ether(1);
    loop.loopback = true;
    QelAdapterInfo tunnel;
    tunnel.hardwareType = ARPHRD_NONE;
    QelAdapterInfo zero = Ether(0);
    zero.address.assign(6, 0);
    for (const auto& list :
         {std::vector<QelAdapterInfo>{}, std::vector<QelAdapterInfo>{loop, tunnel, zero}}) {
        Give(list);
        std::vector<unsigned char> out(128, 0xAB);
        EXPECT_EQ(GetMacAddresses(out.data(), out.size()), 0);
        EXPECT_EQ(out, std::vector<unsigned char>(128, 0xAB));
    }
}

TEST_F(MacAddressTest, TwoAdaptersInSystemOrder) {
    QelAdapterInfo longAddress = Ether(9);
    // An Ethernet entry with eight address bytes is skipped, not cut to six.
    longAddress.address.resize(8);
    QelAdapterInfo loop = Ether(7);
    loop.loopback = true;
    Give({loop, Ether(0xA1), longAddress, Ether(0xB2)});
    std::vector<unsigned char> out(128, 0xEE);
    ASSERT_EQ(GetMacAddresses(out.data(), out.size()), 2);
    const unsigned char expected[] = {0x02, 0x11, 0x22, 0x33, 0x44, 0xA1, 0x02, 0x11, 0x22, 0x33, 0x44, 0xB2};
    EXPECT_EQ(std::memcmp(out.data(), expected, sizeof expected), 0);
    EXPECT_EQ(out[12], 0xEE);
}

TEST_F(MacAddressTest, MoreAdaptersThanFitStopAtCapacity) {
    std::vector<QelAdapterInfo> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(Ether(static_cast<unsigned char>(i)));
    Give(many);
    for (size_t capacity : {size_t{128}, size_t{127}, size_t{126}, size_t{5}, size_t{0}}) {
        // Exactly capacity bytes on the heap, so a write past it is caught by ASan too.
        std::vector<unsigned char> out(capacity + 16, 0xCD);
        int n = GetMacAddresses(out.data(), capacity);
        // Whole addresses only: 128, 127 and 126 bytes hold 21 of them, 5 and 0 hold none. The
        // bytes from n * 6 on must keep the marker, so part of a further address would show as
        // well.
        EXPECT_EQ(n, static_cast<int>(capacity / 6)) << capacity;
        for (size_t i = static_cast<size_t>(n) * 6; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << "byte " << i << " capacity " << capacity;
    }
    std::vector<unsigned char> exact(128);
    EXPECT_EQ(GetMacAddresses(exact.data(), exact.size()), 21);
}

TEST_F(MacAddressTest, UnreadableListAndTheRealSystem) {
    SetAdapterSourceForTest([](std::vector<QelAdapterInfo>&) { return false; });
    unsigned char out[128];
    // -1 means the list could not be read, which callers can tell from 0, a readable list with no
    // usable adapter.
    EXPECT_EQ(GetMacAddresses(out, sizeof out), -1);
    SetAdapterSourceForTest(nullptr);
    int n = GetMacAddresses(out, sizeof out);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 21);
}

TEST(Locks, GuardSerialisesAndNests) {
    CQelLock lock;
    // A plain int on purpose: without the lock the four threads would race on it and could lose
    // additions from the 4 * 10000.
    int value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CQelLockGuard guard(&lock);
                CQelLockGuard nested(&lock); // entering a held lock again does not block
                ++value;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(value, 40000);
    // A guard on no lock is allowed and does nothing, both here and when it is destroyed.
    CQelLockGuard none(nullptr);
}

TEST(Locks, CountGuardCountsWhileAlive) {
    std::atomic<int32_t> busy{0};
    {
        CQelCountGuard a(&busy);
        EXPECT_EQ(busy.load(), 1);
        {
            CQelCountGuard b(&busy);
            EXPECT_EQ(busy.load(), 2);
        }
        // Leaving the inner block destroys b, which takes back its own count and leaves that of a.
        EXPECT_EQ(busy.load(), 1);
    }
    EXPECT_EQ(busy.load(), 0);
    CQelCountGuard none(nullptr);
}

} // namespace

/*
 * Checks how the platform folder is chosen and refused, how outside names are joined to a folder,
 * and how programs and web pages are started, against the real file system. Tests that need files
 * work in a fresh folder under /tmp and remove it at their end. Environment variables, the current
 * folder, the program starter and the page launcher belong to the whole process, so a test that
 * changes one must reset it before the next test runs.
 */
#include "platform/IniFile.h"
#include "platform/PageOpener.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// mkdtemp writes the final name over the X's, so the template must be a writable array. A failure
// gives an empty string, which callers must check before they build paths from it.
std::string TempDir() {
    char tmpl[] = "/tmp/vusk-plat-XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

TEST(Paths, PlatformFolderComesFromTheEnvironmentWithAnXdgDefault) {
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    setenv("VUSK_PLATFORM_DIR", (dir + "/plat").c_str(), 1);
    EXPECT_EQ(GetPlatformSystemFolder(), dir + "/plat/");
    EXPECT_TRUE(fs::is_directory(dir + "/plat"));
    // The variable has to go before the XDG default can be reached.
    unsetenv("VUSK_PLATFORM_DIR");
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    EXPECT_EQ(GetPlatformSystemFolder(), dir + "/cfg/ravozizo/");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/cfg/ravozizo").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(GetProgramFolder().empty());
    EXPECT_EQ(GetProgramFolder().back(), '/');
    fs::remove_all(dir);
}

// Sets or clears variables for one test and puts the old values back.
class EnvScope {
  public:
    // The first call for a name saves its value; later calls must not, or they would save the
    // test's own setting. A null value clears the variable.
    void Set(const char* name, const char* value) {
        if (!m_saved.count(name)) {
            const char* old = getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs on an early return from a failed ASSERT too, so later tests see the old environment.
    ~EnvScope() {
        for (const auto& [name, value] : m_saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

  private:
    // An empty optional means the variable was not set, which differs from set to an empty string.
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(Paths, TheFallbackFolderIsOursByUidAndRefusedWhenItIsNot) {
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    EnvScope env;
    env.Set("VUSK_PLATFORM_DIR", nullptr);
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", nullptr);
    env.Set("TMPDIR", dir.c_str());
    const std::string fallback = dir + "/ravozizo-" + std::to_string(geteuid());
    EXPECT_EQ(GetPlatformSystemFolder(), fallback + "/");
    struct stat st {};
    // lstat looks at the name itself and would not follow a link, so the mode checked is the
    // folder's own.
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else made the folder first, with a lobby ini naming their
    // program. Neither the folder nor its ini may be used, not even through
    // the bare name that a refused folder leaves (read from the current folder).
    const std::string real = dir + "/real";
    // Each make spoils one property of a folder just created with mode 0700, so a refusal can be
    // laid to that property.
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"open to everyone", [&] { EXPECT_EQ(chmod(fallback.c_str(), 0777), 0); }},
        {"readable by the group", [&] { EXPECT_EQ(chmod(fallback.c_str(), 0750), 0); }},
        {"another owner", [&] { EXPECT_EQ(chown(fallback.c_str(), 65534, 65534), 0); }},
        {"a link to a folder of ours",
         [&] {
             // The folder behind the link keeps our uid and mode 0700; the link alone is the
             // reason to refuse.
             fs::rename(fallback, real);
             fs::create_directory_symlink(real, fallback);
         }},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another owner" && geteuid() != 0) continue; // only root can give it away
        fs::remove_all(fallback);
        fs::remove_all(real);
        ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
        c.make();
        std::ofstream(fallback + "/rwbn.ini") << "[SYSTEM]\nExePath=/their/program\n";
        // A refused folder gives "", so the ini path below becomes plain "rwbn.ini". Standing in
        // the spoiled folder makes that name match the planted file.
        ASSERT_EQ(chdir(fallback.c_str()), 0);
        EXPECT_EQ(GetPlatformSystemFolder(), "");
        EXPECT_EQ(GetPrivateProfileString("SYSTEM", "ExePath", "", GetPlatformSystemFolder() + "rwbn.ini"),
                  "");
        // Go back before the next round removes the folder we stand in.
        ASSERT_EQ(chdir(cwd), 0);
    }

    // A folder the user names may be readable by others, never writable.
    const std::string named = dir + "/named";
    env.Set("VUSK_PLATFORM_DIR", named.c_str());
    // The umask can narrow mkdir's mode, so chmod sets the exact bits. 0770 lets the group write
    // and is refused; 0755 lets others read and is accepted.
    mkdir(named.c_str(), 0700);
    chmod(named.c_str(), 0770);
    EXPECT_EQ(GetPlatformSystemFolder(), "");
    chmod(named.c_str(), 0755);
    EXPECT_EQ(GetPlatformSystemFolder(), named + "/");
    fs::remove_all(dir);
}

TEST(Paths, NamesFromOutsideStayInsideTheirFolder) {
    EXPECT_EQ(ToLocalPath("skins\\skin1\\skin.ini"), "skins/skin1/skin.ini");
    EXPECT_EQ(JoinInside("/a", "b/c.bmp"), "/a/b/c.bmp");
    EXPECT_EQ(JoinInside("/a/", "b"), "/a/b");
    // "a/.." is refused although it would resolve to /a itself. "..b" below passes, since two dots
    // count as a step up just when they are the whole component.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", ".."})
        EXPECT_EQ(JoinInside("/a", bad), "") << bad;
    EXPECT_EQ(JoinInside("/a", "..b/x"), "/a/..b/x");
}

TEST(Process, StartsAProgramWithItsArgumentsAndNoShell) {
    const std::string dir = TempDir();
    // A shell would expand or split this name; the program must get it as is.
    const std::string odd = dir + "/a b;$(echo x)|c";
    ASSERT_TRUE(StartProgram({"/usr/bin/touch", odd}));
    // The child runs on its own, so poll for its file: 500 rounds of 10 ms, about 5 seconds at
    // most.
    for (int i = 0; i < 500 && !fs::exists(odd); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(StartProgram({dir + "/missing-program"}));
    EXPECT_FALSE(StartProgram({}));

    std::vector<std::string> got;
    // The starter holds a reference to got, so it must be taken out before got goes out of scope.
    // The quotes and the bar must arrive unchanged.
    SetProgramStarterForTest([&](const std::vector<std::string>& argv) {
        got = argv;
        return true;
    });
    EXPECT_TRUE(StartProgram({"/x", "\"1|2\""}));
    SetProgramStarterForTest(nullptr);
    EXPECT_EQ(got, (std::vector<std::string>{"/x", "\"1|2\""}));
    EXPECT_FALSE(GetSelfExePath().empty());
    fs::remove_all(dir);
}

TEST(PageOpener, OpensOnlyHttpAndHttpsThroughTheLauncher) {
    std::vector<std::string> opened;
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(OpenWebPage("http://example.test/a?b=1"));
    EXPECT_TRUE(OpenWebPage("HTTPS://example.test/"));
    for (const char* bad :
         {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://x.test/", "notaurl", "http://"})
        EXPECT_FALSE(OpenWebPage(bad)) << bad;
    SetPageLauncher(nullptr);
    // Two accepted addresses give two launches, so no refused one reached the launcher.
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace

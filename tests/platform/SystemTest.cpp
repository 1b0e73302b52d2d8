#include "platform/PageOpener.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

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
    unsetenv("VUSK_PLATFORM_DIR");
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    EXPECT_EQ(GetPlatformSystemFolder(), dir + "/cfg/ravozizo/");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/cfg/ravozizo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(GetProgramFolder().empty());
    EXPECT_EQ(GetProgramFolder().back(), '/');
    fs::remove_all(dir);
}

TEST(Paths, NamesFromOutsideStayInsideTheirFolder) {
    EXPECT_EQ(ToLocalPath("skins\\skin1\\skin.ini"), "skins/skin1/skin.ini");
    EXPECT_EQ(JoinInside("/a", "b/c.bmp"), "/a/b/c.bmp");
    EXPECT_EQ(JoinInside("/a/", "b"), "/a/b");
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", ".."})
        EXPECT_EQ(JoinInside("/a", bad), "") << bad;
    EXPECT_EQ(JoinInside("/a", "..b/x"), "/a/..b/x");
}

TEST(Process, StartsAProgramWithItsArgumentsAndNoShell) {
    const std::string dir = TempDir();
    // A shell would expand or split this name; the program must get it as is.
    const std::string odd = dir + "/a b;$(echo x)|c";
    ASSERT_TRUE(StartProgram({"/usr/bin/touch", odd}));
    for (int i = 0; i < 500 && !fs::exists(odd); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(StartProgram({dir + "/missing-program"}));
    EXPECT_FALSE(StartProgram({}));

    std::vector<std::string> got;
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
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace

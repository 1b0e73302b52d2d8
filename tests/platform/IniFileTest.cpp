#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::string Read() {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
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
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", m_dir + "/no/such/x.ini"));
}

} // namespace

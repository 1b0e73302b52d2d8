/*
 * Checks the helpers that stand apart from the panes: string splitting, titles and colours, the
 * machine id, the settings, and the lobby's command line with the paths built from it. Plain
 * functions are run through tables of inputs at the edges of their ranges. The rest works on a
 * TestWorld, whose folders and ini files the tests change between calls to see what is read again.
 * Since the machine id, the settings and the scale are kept for the whole process, a test has to
 * reset or reload them after a change.
 */
#include "TestWorld.h"

#include "support/QelUtil.h"

namespace {

TEST(Helpers, TrimAndSplit) {
    struct {
        const char* in;
        const char* out;
    } trims[] = {{"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta ", "\ta"}};
    // Only blanks are trimmed, so the tab in the last case stays. The second form works on a char
    // buffer and is given a writable copy, not the literal.
    for (auto& t : trims) {
        std::string s = t.in;
        EXPECT_EQ(TrimSpaces(s), t.out);
        char buf[16];
        strcpy(buf, t.in);
        EXPECT_STREQ(TrimSpaces(buf), t.out);
    }
    // Arrays and not literals, because the split puts its NULs into the text and the parts point
    // into it.
    char text[] = "a|b|c|d";
    char* parts[10];
    char* rest = nullptr;
    // With a limit of 2 the remainder stays unsplit in rest; when everything fits, rest is null.
    ASSERT_EQ(SplitBar(text, parts, 2, &rest), 2);
    EXPECT_STREQ(parts[0], "a");
    EXPECT_STREQ(parts[1], "b");
    EXPECT_STREQ(rest, "c|d");
    char text2[] = "a|b|c|d";
    EXPECT_EQ(SplitBar(text2, parts, 10, &rest), 4);
    EXPECT_EQ(rest, nullptr);
    char empty[] = "";
    // An empty text still counts as one field, and a bar at the end opens a last, empty one. Only
    // a null text has none.
    EXPECT_EQ(SplitBar(empty, parts, 0, &rest), 1);
    char trailing[] = "x|";
    EXPECT_EQ(SplitBar(trailing, parts, 10, &rest), 2);
    EXPECT_STREQ(parts[1], "");
    EXPECT_EQ(SplitBar(nullptr, parts, 3, &rest), 0);
}

TEST(Helpers, WealthTitlesColoursAndAddresses) {
    // The values sit on both sides of a threshold: -1 and 0, 99 and 100, 26214399 and 26214400.
    struct {
        int32_t silver;
        const char* title;
    } titles[] = {{-1, "负债"},           {0, "待业"},
                  {99, "待业"},           {100, "临时工"},
                  {25600, "总经理"},      {26214399, "超级大富豪"},
                  {26214400, "世界首富"}, {INT32_MAX, "世界首富"}};
    for (auto& t : titles)
        EXPECT_EQ(GetWealthTitle(t.silver), t.title) << t.silver;
    // The input is red, green, blue, and the result has red in the lowest byte. The second
    // argument is the default for an empty text.
    EXPECT_EQ(ParseColor("255 0 0", 7), 0x0000FFu);
    EXPECT_EQ(ParseColor("", 7), 7u);
    // A missing component repeats the last one given: 200 is 0xC8 in all three places, and "10 20"
    // gives red 0x0A with green and blue 0x14.
    EXPECT_EQ(ParseColor("200", 7), 0xC8C8C8u);
    EXPECT_EQ(ParseColor("10 20", 7), 0x14140Au);
    // Only the low byte of a component is kept: 300 - 256 = 44, which is 0x2C.
    EXPECT_EQ(ParseColor("300", 7), 0x2C2C2Cu);
    std::string url = "HTTP://x.test/";
    MakeHttpUrl(url);
    EXPECT_EQ(url, "HTTP://x.test/");
    url = "x.test";
    MakeHttpUrl(url);
    EXPECT_EQ(url, "http://x.test");
    url = "https://x.test";
    MakeHttpUrl(url);
    EXPECT_EQ(url, "http://https://x.test");
    EXPECT_EQ(AppendUrlQuery("a", "q=1"), "a?q=1");
    EXPECT_EQ(AppendUrlQuery("a?b", "q=1"), "a?b&q=1");
    EXPECT_EQ(AppendUrlQuery("a", ""), "a");
    SetScaleForTest(1.25, 1.0);
    EXPECT_EQ(ScaleX(160), 200);
    EXPECT_EQ(ScaleY(160), 160);
    // The scale applies to the whole process, so it is put back for the tests that follow.
    SetScaleForTest(0, 0);
}

class MachineIdTest : public testing::Test {
  protected:
    // Without this a later test would get the adapters or the remembered id of this one.
    void TearDown() override {
        SetAdapterSourceForTest(nullptr);
        ResetMachineIdForTest();
    }
    static void Adapters(std::vector<QelAdapterInfo> list) {
        // The list is captured by value, since the source is called after Adapters has returned
        // and its parameter is gone.
        SetAdapterSourceForTest([list](std::vector<QelAdapterInfo>& out) {
            out = list;
            return true;
        });
    }
    TestWorld world;
};

TEST_F(MachineIdTest, AnEthernetAddressGivesTheIdAndLeavesTheIniAlone) {
    QelAdapterInfo eth;
    eth.hardwareType = 1;
    eth.address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    Adapters({eth});
    ResetMachineIdForTest();
    // Six address bytes give 12 hex digits, and 19 zeros fill the id up to 31 characters. The
    // random id in the next test has 30.
    EXPECT_EQ(GetMachineId(), "001122334455" + std::string(19, '0'));
    EXPECT_EQ(GetPrivateProfileString("SYSTEM", "UniqueID", "none", GetPlatformIniPath()), "none");
}

TEST_F(MachineIdTest, WithoutAdaptersARandomIdIsStoredAndKeptForTheProcess) {
    Adapters({});
    ResetMachineIdForTest();
    const std::string id = GetMachineId();
    EXPECT_EQ(id.size(), 30u);
    EXPECT_EQ(GetPrivateProfileString("SYSTEM", "UniqueID", "", GetPlatformIniPath()), id);
    // An ini that cannot be written: the id of the first call holds all along.
    ResetMachineIdForTest();
    // A null value deletes the key. With the remembered id reset as well, the next call has to
    // make a new one.
    WritePrivateProfileString("SYSTEM", "UniqueID", nullptr, GetPlatformIniPath());
    // The folder is read-only from here on, so the new id cannot be stored, and the second call
    // can match the first only from memory. Write access is given back before the ini is used
    // again.
    chmod(world.platform.c_str(), 0500);
    const std::string first = GetMachineId();
    EXPECT_EQ(GetMachineId(), first);
    chmod(world.platform.c_str(), 0700);
    ResetMachineIdForTest();
    WritePrivateProfileString("SYSTEM", "UniqueID", "  stored  ", GetPlatformIniPath());
    // A stored id is used without its outer blanks.
    EXPECT_EQ(GetMachineId(), "stored");
}

TEST(Settings, TheKeysFileIsUsedOnlyWhenOthersCannotReadIt) {
    TestWorld world;
    const auto lobbyKey = GetGameSettings().lobbyKey;
    EXPECT_EQ(lobbyKey[0], 0x0f);
    EXPECT_EQ(GetGameSettings().packetKey[0], 0x9d); // the default, equal to the server's
    // Mode 0644 lets the group and others read the file, so its keys are refused. The settings are
    // held in memory, and the reload is what makes the new mode count.
    chmod(world.keys.c_str(), 0644);
    ReloadGameSettings();
    EXPECT_NE(GetGameSettings().lobbyKey, lobbyKey);
    std::array<uint8_t, 16> k{};
    EXPECT_FALSE(ParseKeyHex("00", k));
    // This one has the right length of 32 and fails on its last digit alone, while "00" fails on
    // length. Upper and lower case digits may be mixed.
    EXPECT_FALSE(ParseKeyHex(std::string(31, '0') + "g", k));
    EXPECT_TRUE(ParseKeyHex("000102030405060708090a0b0c0d0eFF", k));
    EXPECT_EQ(k[15], 0xFF);
}

TEST(CommandLine, FieldsByTheLobbysRules) {
    TestWorld world;
    TestApp a;
    // Nine fields are enough; the port and the title that would follow take their defaults.
    ASSERT_TRUE(a.ParseLobbyCommandLine("1|h|2|3|4|5|6|7|0"));
    EXPECT_EQ(a.GetServerPort(), 21277);
    EXPECT_EQ(a.GetWindowTitle(), "");
    EXPECT_FALSE(a.IsRelaunched());
    EXPECT_EQ(a.GetHallWnd(), 3u);
    TestApp b;
    // The quotes around the whole line are dropped. The window handle uses all 32 bits, so it must
    // be read as unsigned.
    ASSERT_TRUE(b.ParseLobbyCommandLine("\"1|host|2|4294967295|4|5|6|7|1|0|T|0|4|64|9\""));
    EXPECT_EQ(b.GetServerHost(), "host");
    EXPECT_EQ(b.GetHallWnd(), 0xFFFFFFFFu);
    EXPECT_TRUE(b.IsLookOn());
    EXPECT_EQ(b.GetServerPort(), 21277); // 0 means the default
    EXPECT_EQ(b.GetWindowTitle(), "T");
    EXPECT_EQ(b.GetRoomType(), 4);
    // 64 is 1 << 6, the bit this method reports.
    EXPECT_TRUE(b.HasRoomOption6());
    TestApp c;
    ASSERT_TRUE(c.ParseLobbyCommandLine("x|h|y|z|4|5|6|0|0|1|t|99"));
    EXPECT_EQ(c.GetGameID(), 0); // not a number reads as 0
    EXPECT_EQ(c.GetServerPort(), 99);
    EXPECT_TRUE(c.IsRelaunched());
}

TEST(AppPaths, FoldersAndAddressesOfTheApplication) {
    TestWorld world;
    TestApp a;
    // The first field, 7, comes back in the advert address and the sixth, 55, in the name of the
    // user's file.
    ASSERT_TRUE(a.ParseLobbyCommandLine("7|h|2|3|4|55|6|1|0"));
    EXPECT_EQ(a.GetGameIniPath(), world.program + "/vusk.ini");
    EXPECT_EQ(a.GetHallIniPath(), world.lobbyDir + "/RavoZizo.ini");
    EXPECT_EQ(a.GetUserDataPath(), world.lobbyDir + "/users/55.dat");
    EXPECT_EQ(a.GetPortraitFolder(), world.lobbyDir + "/Share/Image/portrait/");
    EXPECT_EQ(a.GetSkinPageUrl(), GetGameSettings().webBase + "skin/vusk/");
    WritePrivateProfileString("ADVERT", "WWW3", "   ", a.GetGameIniPath());
    EXPECT_EQ(a.GetAdvertUrl(), "/advert/window/7/pn.htm"); // blanks fall back to the built address
    WritePrivateProfileString("ADVERT", "WWW3", " http://ad.test/x ", a.GetGameIniPath());
    EXPECT_EQ(a.GetAdvertUrl(), "http://ad.test/x");
    EXPECT_TRUE(std::filesystem::is_directory(a.GetTempFolder()));
    for (const char* d : {"Sound/0a", "Sound/1b", "Sound/2c", "Sound/0d"})
        std::filesystem::create_directories(world.program + "/" + d);
    std::vector<std::string> first, second;
    a.GetSoundFolders(first, second);
    // The order in which a folder is listed is not fixed, so the names are sorted before the
    // comparison. Those starting with 0 go to the first list and those with 1 to the second; "2c"
    // goes to neither.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"0a", "0d"}));
    EXPECT_EQ(second, std::vector<std::string>{"1b"});
}

} // namespace

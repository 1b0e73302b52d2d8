// The framework's requests against the scripted server: bodies at their
// offsets, time-outs, and what each reply does and says.
#include "tests/common/Bodies.h"
#include "TestWorld.h"

#include "framework/GameMessages.h"
#include "support/TextCodec.h"

namespace {

// Sends the framework's requests over a real local connection to a scripted server, then checks
// the bytes that arrived, the text handed back and the app's state. The answerer keeps what the
// server receives and replies from the script, which a test may change between two requests. The
// seats are filled before the connection is made, since several bodies take the name, chair and
// silver from them. Replies scripted for one code stay in force while others are added.
class RequestsTest : public testing::Test {
  protected:
    void SetUp() override {
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
        app.SetIdentity(1001, 3, 2, 0);
        EnterFixture f;
        f.table.tableNo = 3;
        f.players = {MakeUser(1001, 2, "me"), MakeUser(1002, 0, "other")};
        // An unusual amount, so that it can be recognised at its offset in the bodies that carry
        // the own silver.
        f.players[0].silver = 4321;
        const auto enter = BuildEnterInfo(f);
        ASSERT_TRUE(app.SetEnterInfo(enter.data(), enter.size()));
        Connect();
    }
    void Connect() {
        app.connection.SetPacketCipher();
        int proxyFailed = 0;
        ASSERT_TRUE(app.connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
    }
    // Waits for a message of this code and returns the latest one. An earlier message of the same
    // code can end the wait, so tests that send a code twice without waiting for a reply pump on
    // the count instead. On failure the result is an empty message, which the callers' size checks
    // catch before any offset is read.
    PeerMessage Sent(int32_t code) {
        EXPECT_TRUE(answers.WaitFor(code, std::chrono::seconds(5))) << code;
        auto m = answers.Last(code);
        return m ? *m : PeerMessage{};
    }
    // The whole script is handed over each time, so this replaces the reply for one code and
    // leaves the others as they were.
    void Script(int32_t code, int32_t reply, PeerBytes data = {}) {
        script.replies[code] = PeerReply{reply, std::move(data)};
        answers.SetScript(script);
    }
    // Reads up to the first NUL without knowing the end of the data. Check the body's size first,
    // and use it only where a NUL follows.
    static std::string TextAt(const PeerBytes& b, size_t off) {
        return std::string(reinterpret_cast<const char*>(b.data() + off));
    }

    TestWorld world;
    FrameworkScript script;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    TestApp app;
};

TEST_F(RequestsTest, BodiesCarryTheirFieldsAtTheirOffsets) {
    const std::string machine = GetMachineId();
    // 31 characters and a NUL make 32 bytes, which is why the field at offset 16 is followed by
    // the next one at 48.
    ASSERT_EQ(machine.size(), 31u);
    auto head = [&](const PeerBytes& b) {
        EXPECT_EQ(I32At(b, 0), 1001);
        EXPECT_EQ(I32At(b, 4), 0); // room id 0: the command line was not parsed here
        EXPECT_EQ(I32At(b, 8), 3);
        EXPECT_EQ(I32At(b, 12), 2);
    };
    EXPECT_TRUE(app.connection.SendTableChat("hello"));
    PeerMessage m = Sent(201210);
    ASSERT_EQ(m.data.size(), 128u);
    // Chat asks for no reply, so the call can return before the server has the message. Sent does
    // the waiting.
    EXPECT_EQ(m.replyWanted, 0);
    head(m.data);
    EXPECT_EQ(TextAt(m.data, 16).substr(0, 31), machine);
    EXPECT_EQ(TextAt(m.data, 48), "hello");

    EXPECT_TRUE(app.connection.CallUser(1002));
    m = Sent(201200);
    ASSERT_EQ(m.data.size(), 40u);
    EXPECT_EQ(I32At(m.data, 16), 1002);
    EXPECT_EQ(I32At(m.data, 20), 0);
    // Nobody with this id is at the table, so the chair goes out as -1, where user 1002 gave chair
    // 0.
    EXPECT_TRUE(app.connection.CallUser(5555));
    ASSERT_TRUE(answers.WaitFor(201200, std::chrono::seconds(5)));
    PumpUntil([&] { return answers.Count(201200) == 2; });
    EXPECT_EQ(I32At(answers.Last(201200)->data, 20), -1);

    EXPECT_TRUE(app.connection.Request201180(7));
    m = Sent(201180);
    ASSERT_EQ(m.data.size(), 36u);
    EXPECT_EQ(I32At(m.data, 16), 7);

    EXPECT_TRUE(app.connection.SendUserQuit(1002, 0));
    m = Sent(201120);
    ASSERT_EQ(m.data.size(), 96u);
    // The row opens with the two arguments of the call and ends with the sender's own table, chair
    // and user id. The machine text follows directly at 8 * 4 = 32.
    const int32_t leave[] = {1002, 0, 3, 0, 1, 3, 2, 1001};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(I32At(m.data, 4 * i), leave[i]) << i;
    EXPECT_EQ(TextAt(m.data, 32).substr(0, 31), machine);

    EXPECT_TRUE(app.connection.Request214102());
    m = Sent(214102);
    ASSERT_EQ(m.data.size(), 428u);
    EXPECT_EQ(TextAt(m.data, 28), "me");
    EXPECT_EQ(TextAt(m.data, 60).substr(0, 31), machine);
}

TEST_F(RequestsTest, ChatTextIsCutToSixtyOneBytesOnACharacterBoundary) {
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "中";
    EXPECT_TRUE(app.connection.SendTableChat2(chinese));
    PeerMessage m = Sent(201211);
    // The limit is 61 bytes and each character takes two in GBK, so the 31st would be split and is
    // left out. In UTF-8 the same 30 characters take three bytes each, hence the 90 in the next
    // check.
    EXPECT_EQ(TextAt(m.data, 48).size(), 60u); // 30 characters of two bytes
    EXPECT_EQ(GbkToUtf8(TextAt(m.data, 48)), chinese.substr(0, 90));
    EXPECT_TRUE(app.connection.SendTableChat(std::string(100, 'a')));
    m = Sent(201210);
    // Single-byte text has no character to split and uses all 61 bytes.
    EXPECT_EQ(TextAt(m.data, 48), std::string(61, 'a'));
}

TEST_F(RequestsTest, TheEnterRequestCarriesTheSeatBlockOnlyWithRoomOption6) {
    std::string text;
    EXPECT_TRUE(app.connection.EnterGame(text));
    EXPECT_EQ(Sent(200110).data.size(), 108u);
    app.SetRoomBits(0, 1 << 6);
    EXPECT_TRUE(app.connection.EnterGame(text));
    // The first enter request is already recorded, so the latest message is the right one only
    // once the count is 2.
    PumpUntil([&] { return answers.Count(200110) == 2; });
    const PeerBytes b = answers.Last(200110)->data;
    // The seat block adds 136 bytes to the 108 of the short form. Its fields are checked relative
    // to 108: id at 0, name at 36, silver at 84.
    ASSERT_EQ(b.size(), 244u);
    EXPECT_EQ(I32At(b, 108), 1001);
    EXPECT_EQ(TextAt(b, 108 + 36), "me");
    EXPECT_EQ(I32At(b, 108 + 84), 4321);
}

TEST_F(RequestsTest, EnterRepliesStoreTheTableDataCutToTheImage) {
    script.enterData = PeerBytes(5000, 0x11);
    answers.SetScript(script);
    std::string text;
    ASSERT_TRUE(app.connection.EnterGame(text));
    EXPECT_TRUE(app.HasGameData());
    EXPECT_EQ(app.tableInfo[kTableInfoSize - 1], 0x11);
    EXPECT_EQ(app.tableInfo[kTableInfoSize], 0xEE); // nothing written past the image
    // Only the reply code changes. The call now fails and puts the reason into the text.
    script.enterCode = 210087;
    answers.SetScript(script);
    EXPECT_FALSE(app.connection.EnterGame(text));
    EXPECT_EQ(text, "进入游戏失败，请等待本局结果提交。");
    // A different fill byte from the enter data's 0x11, so the check on the first byte shows that
    // the image was really replaced. The 6000 bytes are cut like the 5000 before.
    Script(201140, 10, PeerBytes(6000, 0x22));
    EXPECT_TRUE(app.connection.RequestTableData());
    EXPECT_EQ(app.tableInfo[0], 0x22);
    EXPECT_EQ(app.tableInfo[kTableInfoSize], 0xEE);
}

TEST_F(RequestsTest, ReplyCodesGiveTheirTexts) {
    // The result does not mean that the player may leave: refusals with a readable reason give
    // true, while the plain reply 10 gives false with an empty text. A reply too short for its
    // seconds gives false as well, but with an error text.
    struct Case {
        int32_t code;
        PeerBytes data;
        bool result;
        std::string text;
    } leaves[] = {
        {210086,
         {},
         true,
         "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)"},
        {210085, proto::IntsBody({30}), true, "系统已经为您分配了随机桌位，\r\n\r\n必须再等 30 秒钟才能离开。"},
        {210085, {}, false, "请求处理失败。"}, // too short to read the seconds
        {210087, {}, true, "离开游戏失败，请等待本局结果提交。"},
        {10, {}, false, ""},
    };
    for (const Case& c : leaves) {
        Script(201125, c.code, c.data);
        // A fresh string for each case, because some codes leave the text untouched and an older
        // message would then show through.
        std::string text;
        EXPECT_EQ(app.connection.LeaveGame(text, 1001, 2), c.result) << c.code;
        EXPECT_EQ(text, c.text) << c.code;
    }

    app.SetRoomBits(1 << 2, 1 << 24); // safe box allowed
    // Each code is tried in both directions. One that has a meaning in a single direction gives
    // the general failure text in the other.
    struct Money {
        int32_t code;
        PeerBytes data;
        std::string toBox, toGame;
    } money[] = {
        {60005, {}, "您的划帐数额超过现在拥有的金额。", "您的保险箱里的银子不够。"},
        {1011, {}, "操作失败！", "保护密码计算结果错误。"},
        {60070, proto::IntsBody({5}), "很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 5 局才能转出。",
         "操作失败！"},
        {60092, proto::IntsBody({900, 100}),
         "很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出800两。(至少保留100两)", "操作失败！"},
        {60086, proto::IntsBody({100, 500}), "操作失败！",
         "系统限定每日划入【】不能超过500两，\r\n今天您最多还可以划入400两。"},
        {60086, proto::IntsBody({600, 500}), "操作失败！",
         "系统限定每日划入【】不能超过500两，\r\n今天您已经超限，到明天才能划银。"},
        {60095, proto::IntsBody({100, 0, 1000, 0}), "操作失败！",
         "系统限定每月划入游戏总额不能超过1000两，\r\n本月您最多还可以划入900两。"},
        {60095, proto::IntsBody({1}), "操作失败！", "请求处理失败。"},
        {211424, proto::IntsBody({50}), "低于房间最低银子限制【50两】。", "操作失败！"},
        {211425, proto::IntsBody({70}), "操作失败！", "高于房间最高银子限制【70两】。"},
        {60101, {}, "帐户已被禁用，请与管理员联系。", "帐户已被禁用，请与管理员联系。"},
        {99999, {}, "操作失败！", "操作失败！"},
    };
    // The amounts in the texts are worked out from the reply's integers. 60092 with 900 and 100
    // allows 900 - 100 = 800. 60086 with 100 used of 500 leaves 400, and with 600 used the limit
    // is passed, so another text is chosen. 60095 takes its limit from the third integer: 1000 -
    // 100 = 900; with one integer only, the reply is too short and the request counts as failed.
    for (const Money& c : money) {
        Script(200042, c.code, c.data);
        Script(200041, c.code, c.data);
        std::string text;
        int amount = 1000;
        int32_t rc = 0;
        EXPECT_FALSE(app.connection.MoveSilverToSafeBox(text, amount, rc));
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(text, c.toBox) << c.code;
        EXPECT_FALSE(app.connection.MoveSilverToGame(text, 1000, 42));
        EXPECT_EQ(text, c.toGame) << c.code;
    }
    PeerMessage m = Sent(200041);
    ASSERT_EQ(m.data.size(), 112u);
    EXPECT_EQ(I32At(m.data, 20), 1000);
    EXPECT_EQ(I32At(m.data, 24), 42);
    // The own silver still goes out as 4321: none of the refused transfers above changed the seat.
    EXPECT_EQ(I32At(m.data, 80), 4321);
    EXPECT_EQ(I32At(m.data, 84), 2);

    std::string text = "keep";
    // Reply 10 and codes unknown to the account texts leave the caller's string as it is. The
    // lobby texts differ: an unknown code overwrites it with the general failure.
    app.connection.GetErrorText(text, 10);
    EXPECT_EQ(text, "keep");
    app.connection.GetAccountErrorText(text, 424242);
    EXPECT_EQ(text, "keep");
    app.connection.GetLobbyErrorText(text, 424242);
    EXPECT_EQ(text, "操作失败！");
    for (int32_t code : {210060, 210070, 210078})
        EXPECT_STREQ(GameErrorText(code), "进入游戏失败，请重新开始。");
}

TEST_F(RequestsTest, TheServersOwnTextComesBackWithoutData) {
    PeerBytes gbk;
    const std::string t = Utf8ToGbk("服务器说不");
    gbk.assign(t.begin(), t.end()); // no NUL: only the data is read
    Script(201161, REPLY_SERVER_TEXT, gbk);
    std::string text;
    EXPECT_FALSE(app.connection.StartGame(text));
    EXPECT_EQ(text, "服务器说不");
    int32_t len = 0, rc = 0;
    std::vector<uint8_t> data;
    // The same reply through the plain request: the code is passed on, but the data and the length
    // come back empty, so a caller cannot take the server's text for a record.
    EXPECT_FALSE(app.connection.Request(text, 201161, len, nullptr, rc, data, true));
    EXPECT_EQ(rc, REPLY_SERVER_TEXT);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(len, 0);
}

TEST_F(RequestsTest, TheQuitCheckReplacesTheRoomTypeAndTheStatisticsAreReported) {
    // The reply's one integer is the room type. The call reports a game in progress and stores
    // that value in the app as well.
    Script(201130, 210030, proto::IntsBody({0x4000}));
    EXPECT_TRUE(app.connection.IsGameInProgress());
    EXPECT_EQ(app.GetRoomType(), 0x4000);

    CGameConnection& c = app.connection;
    const unsigned before = c.StatsCount();
    EXPECT_TRUE(c.SendTableChat("x")); // not waited: not counted
    EXPECT_EQ(c.StatsCount(), before);
    // Sends off whatever the earlier requests measured, so that the next report covers just the
    // three times added below.
    c.ReportNetStats(); // resets
    for (int ms : {100, 200, 600})
        c.AddStatsForTest(ms);
    c.ReportNetStats();
    // The resetting report was the first message of this code, so the one with the three times is
    // the second. It holds the average, (100 + 200 + 600) / 3 = 300, and the longest, 600.
    PumpUntil([&] { return answers.Count(201020) == 2; });
    PeerMessage m = *answers.Last(201020);
    ASSERT_EQ(m.data.size(), 16u);
    EXPECT_EQ(I32At(m.data, 0), 1001);
    EXPECT_EQ(I32At(m.data, 4), 300);
    EXPECT_EQ(I32At(m.data, 8), 600);
    // With no new times since the last report both values are 0, so the average must not divide by
    // an empty count.
    c.ReportNetStats();
    PumpUntil([&] { return answers.Count(201020) == 3; });
    m = *answers.Last(201020);
    EXPECT_EQ(I32At(m.data, 4), 0);
    EXPECT_EQ(I32At(m.data, 8), 0);
}

TEST_F(RequestsTest, TimeOutsAndALostConnection) {
    CGameConnection& c = app.connection;
    // The last entry is a code without a time of its own and gets the general 10 seconds.
    struct T {
        int32_t code;
        int seconds;
    } table[] = {{200110, 30}, {214000, 30}, {214001, 30}, {214010, 30}, {201001, 15},
                 {201125, 5},  {201130, 5},  {201120, 10}, {221080, 10}, {12345, 10}};
    for (const T& t : table)
        EXPECT_EQ(c.GetRequestTimeout(t.code), t.seconds) << t.code;

    // The server takes this request and gives no answer, so the full 5 seconds run. The lower
    // bound leaves a little room for timer precision, and the upper one stays below the general 10
    // seconds.
    script.silent.insert(201125);
    answers.SetScript(script);
    std::string text;
    QElapsedTimer timer;
    timer.start();
    int32_t len = 0, rc = 0;
    std::vector<uint8_t> data;
    EXPECT_FALSE(c.Request(text, 201125, len, nullptr, rc, data, true));
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_LT(timer.elapsed(), 9000);
    EXPECT_EQ(rc, REPLY_TIMEOUT);
    EXPECT_EQ(text, "请求处理超时。");

    c.Disconnect();
    const size_t sent = answers.Received().size();
    // Preset to a value that is not the expected one, so the check proves that the code is written
    // even when nothing can be sent.
    rc = 5;
    EXPECT_FALSE(c.Request(text, 201161, len, nullptr, rc, data, true));
    EXPECT_EQ(rc, REPLY_NOT_CONNECTED);
    EXPECT_EQ(text, "与服务器连接断开。");
    EXPECT_FALSE(c.IsGameInProgress());
    EXPECT_EQ(answers.Received().size(), sent);
}

TEST_F(RequestsTest, TheVersionCheckNeedsTheVersionRecord) {
    std::string text;
    int major = 0, minor = 0;
    EXPECT_TRUE(app.connection.CheckVersion(text, major, minor));
    // One integer is too short for the version record. The reply code 10, which otherwise passes,
    // is therefore not enough, and the check fails with the busy text.
    Script(201001, 10, proto::IntsBody({4}));
    EXPECT_FALSE(app.connection.CheckVersion(text, major, minor));
    EXPECT_EQ(text, "服务器繁忙，请稍候再试。");
    EXPECT_EQ(major, 0);
}

TEST(ProxySettings, DefaultsWithoutAProxySection) {
    TestWorld world;
    CGameConnection c;
    // This file is never written, so the values checked next are the defaults. The second load on
    // the same object then replaces them with the keys found.
    c.LoadProxySettings(world.root + "/none.ini");
    EXPECT_FALSE(c.NeedProxy());
    EXPECT_EQ(c.ProxyPort(), 1080);
    EXPECT_EQ(c.ProxyType(), 3);
    EXPECT_EQ(c.GetProxyHost(), "");
    EXPECT_EQ(c.ProxyUser(), "");
    const std::string ini = world.root + "/p.ini";
    WritePrivateProfileString("PROXY", "Need", "1", ini);
    WritePrivateProfileString("PROXY", "Host", "proxy.example", ini);
    WritePrivateProfileString("PROXY", "Sock", "4", ini);
    c.LoadProxySettings(ini);
    EXPECT_TRUE(c.NeedProxy());
    EXPECT_EQ(c.GetProxyHost(), "proxy.example");
    EXPECT_EQ(c.ProxyType(), 4);
}

} // namespace

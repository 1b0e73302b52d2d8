// The page rule: which addresses open at all, and which get the user's
// signature; then the whole path through a running application, with the fake
// lobby signing and a launcher that records what it was asked to open.
#include "TestWorld.h"

#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "framework/UrlPolicy.h"
#include "platform/PageOpener.h"

#include <QPointer>
#include <QPushButton>

#include <cstring>

namespace {

// The fake lobby is created with this number and the command line carries it as its fourth field,
// so both ends name the same hall.
constexpr uint32_t kHall = 77021;

// The three settings come in different shapes: a full address, a bare host with capitals and a
// port, and an address with a path. Each is reduced to its lower-case host name, which is what an
// address is later compared with. The list is built on the first call and lives to the end of the
// run, so the reference stays valid.
const std::vector<std::string>& Hosts() {
    static const std::vector<std::string> hosts =
        PlatformHosts("http://www.plat.example/", "Notice.Plat.Example:8080", "http://portal.plat.example/home");
    return hosts;
}

} // namespace

TEST(UrlPolicyTest, PlatformHostsComeFromTheWebBaseAndTheRoom) {
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"www.plat.example", "notice.plat.example", "portal.plat.example"}));
    // Empty and unusable settings add nothing; a repeated host is kept once.
    EXPECT_EQ(PlatformHosts("http://www.plat.example/", "", "www.plat.example"),
              std::vector<std::string>{"www.plat.example"});
    // An ftp address yields no host, just like an empty setting, so the list may end up empty.
    EXPECT_EQ(PlatformHosts("", "ftp://files.example/", ""), std::vector<std::string>{});
}

TEST(UrlPolicyTest, OnlyWebAddressesOpenAndOnlyPlatformHostsAreSigned) {
    // A row with sign 1 can still expect an unsigned address, because the flag only asks for a
    // signature and the host decides. The expected text also shows the clean-up: scheme and host
    // go to lower case, while a port such as 81 is kept and does not affect the host match.
    struct Row {
        const char* url;
        int sign;
        const char* want; // "" refused
        bool asksLobby;
    } rows[] = {
        // signed: the platform's own hosts, by scheme and case
        {"http://www.plat.example/score?id=7", 1, "http://www.plat.example/score?id=7&uid=1001&sign=S%2B1%2F%3D%26x",
         true},
        {"HTTPS://WWW.Plat.Example/score", 1, "https://www.plat.example/score?uid=1001&sign=S%2B1%2F%3D%26x", true},
        {"http://notice.plat.example/n", 1, "http://notice.plat.example/n?uid=1001&sign=S%2B1%2F%3D%26x", true},
        {"http://portal.plat.example:81/", 1, "http://portal.plat.example:81/?uid=1001&sign=S%2B1%2F%3D%26x", true},
        // the query goes before the fragment
        {"http://www.plat.example/a#top", 1, "http://www.plat.example/a?uid=1001&sign=S%2B1%2F%3D%26x#top", true},
        // unsigned: not asked, or another host (the lobby is not even asked)
        {"http://www.plat.example/a", 0, "http://www.plat.example/a", false},
        {"http://elsewhere.example/a", 1, "http://elsewhere.example/a", false},
        {"http://www.plat.example.elsewhere.example/", 1, "http://www.plat.example.elsewhere.example/", false},
        {"http://sub.www.plat.example/", 1, "http://sub.www.plat.example/", false},
        {"https://elsewhere.example/?q=www.plat.example", 1, "https://elsewhere.example/?q=www.plat.example", false},
        // refused: other schemes, no host, no scheme, a user part
        {"http://www.plat.example@elsewhere.example/", 1, "", false},
        {"http://user:pw@www.plat.example/", 1, "", false},
        {"ftp://www.plat.example/f", 1, "", false},
        {"file:///etc/passwd", 0, "", false},
        {"javascript:alert(1)", 0, "", false},
        {"www.plat.example/a", 1, "", false},
        {"http:///a", 0, "", false},
        {"", 0, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        int asked = 0;
        // The signature is passed as a callback, not as a value, so the test can see whether it
        // was requested at all.
        const std::string got = SignedWebAddress(r.url, r.sign, Hosts(), 1001, [&] {
            ++asked;
            // Each sign here would change the meaning of a query if it went in raw. Escaped, +
            // becomes %2B, / becomes %2F, = becomes %3D and & becomes %26, which gives
            // S%2B1%2F%3D%26x in the rows above.
            return std::string("S+1/=&x");
        });
        EXPECT_EQ(got, r.want);
        EXPECT_EQ(asked, r.asksLobby ? 1 : 0);
        // The plain check must refuse exactly the rows that the signing call refuses, whatever
        // their sign flag.
        EXPECT_EQ(CheckedWebAddress(r.url).empty(), std::string(r.want).empty());
    }
}

TEST(UrlPolicyTest, WaitTextCutsTheAddressAtThe32ndCharacter) {
    // 24 characters up to the slash and 16 after it make 40, so the cut at 32 leaves the text
    // ending in 01234567.
    const std::string ascii = "http://www.plat.example/0123456789abcdef";
    EXPECT_EQ(OpeningWaitText(ascii), "正在打开" + ascii.substr(0, 32) + "...");
    EXPECT_EQ(OpeningWaitText("http://a.example/"), "正在打开http://a.example/...");
    // 24 ASCII characters, then Chinese ones of three bytes each: 8 of them fit.
    const std::string wide = "http://www.plat.example/公告栏里的一条很长很长的通知";
    // The limit counts characters, not bytes: 24 + 8 is 32 characters but 48 bytes. A cut at 32
    // bytes would end inside the third Chinese character.
    EXPECT_EQ(OpeningWaitText(wide), "正在打开http://www.plat.example/公告栏里的一条很...");
}

// The whole path: a started application (lobby link, communication thread),
// the room from its enter data, the web base from the keys file.
class OpenWebPageTest : public testing::Test {
  protected:
    // The order matters: the web base is written before the settings are reloaded, and the lobby
    // listens with its answer in place before the application starts its communication thread.
    void SetUp() override {
        WritePrivateProfileString("KEYS", "WebBase", "http://www.plat.example/", world.keys);
        ReloadGameSettings();
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        lobby->SetAnswer([](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_SIGN) {
                // The reply carries the user id at byte 0, the signature from byte 8 and the
                // request's lParam at byte 268. The zero fill also ends the signature, since only
                // its four letters are copied.
                std::vector<uint8_t> reply(kQueryReplySize, 0);
                const int32_t user = 1001;
                memcpy(reply.data(), &user, 4);
                memcpy(reply.data() + 8, "AB+C", 4);
                const int32_t token = static_cast<int32_t>(p.lParam);
                memcpy(reply.data() + 268, &token, 4);
                // The record goes to the window named in the request's wParam, and is sent before
                // the request itself is answered with 1.
                l.SendRecord(static_cast<uint32_t>(p.wParam), COPYDATA_QUERY_REPLY, reply);
            }
            return 1;
        });
        app = std::make_unique<TestApp>();
        // User 1001, table 3 and chair 2 appear again in the enter data below; 1001 is also the
        // uid expected in every signed address.
        ASSERT_TRUE(app->ParseLobbyCommandLine("1|127.0.0.1|5|" + std::to_string(kHall) + "|9|1001|3|2|0"));
        ASSERT_TRUE(app->StartCommThread());
        EnterFixture f;
        f.table.tableNo = 3;
        f.players = {MakeUser(1001, 2, "me")};
        strcpy(f.room.notifyHost, "notice.plat.example");
        strcpy(f.room.portal, "http://portal.plat.example/");
        const std::vector<uint8_t> enter = BuildEnterInfo(f);
        ASSERT_TRUE(app->SetEnterInfo(enter.data(), enter.size()));
        // Returning true reports the page as opened, so OpenWebPage can succeed without a browser
        // being started.
        SetPageLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The launcher goes first because it holds a pointer to this fixture. The application goes
    // before the lobby it is linked to. This also runs when an ASSERT in SetUp fails, and
    // resetting an empty pointer is harmless.
    void TearDown() override {
        SetPageLauncher(nullptr);
        app.reset();
        lobby.reset();
    }
    // Counts over everything the lobby has received since SetUp, so a test with several steps must
    // compare with an earlier count.
    int SignRequests() {
        int n = 0;
        for (const LinkPacket& p : lobby->Received())
            if (p.msg == WM_HALL_SIGN) ++n;
        return n;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TestWorld world;
    std::unique_ptr<CFakeLobby> lobby;
    std::unique_ptr<TestApp> app;
    std::vector<std::string> opened;
};

TEST_F(OpenWebPageTest, SignsForTheRoomsHostsAndAsksTheLobbyForNoOther) {
    struct Row {
        const char* url;
        int sign;
        const char* want; // "" nothing opened
        int signRequests;
    } rows[] = {
        {"http://www.plat.example/rules", 1, "http://www.plat.example/rules?uid=1001&sign=AB%2BC", 1},
        {"http://notice.plat.example/n?id=1", 1, "http://notice.plat.example/n?id=1&uid=1001&sign=AB%2BC", 1},
        {"https://portal.plat.example/", 1, "https://portal.plat.example/?uid=1001&sign=AB%2BC", 1},
        {"http://elsewhere.example/score", 1, "http://elsewhere.example/score", 0},
        {"http://www.plat.example/rules", 0, "http://www.plat.example/rules", 0},
        {"file:///etc/passwd", 1, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        opened.clear();
        const int before = SignRequests();
        // Wait texts pile up over the rows as well, so each row is measured against the count
        // before it.
        const size_t texts = app->WaitTextsShown().size();
        const bool want = *r.want != '\0';
        EXPECT_EQ(OpenWebPage(r.url, r.sign), want);
        EXPECT_EQ(opened, want ? std::vector<std::string>{r.want} : std::vector<std::string>{});
        EXPECT_EQ(SignRequests() - before, r.signRequests);
        // A refused address shows no wait text either.
        ASSERT_EQ(app->WaitTextsShown().size(), texts + (want ? 1 : 0));
        if (want) {
            // The wait text is made from the address as given, not the signed one: the first row
            // is 29 characters long, so a signed form would show the start of its query.
            EXPECT_EQ(app->WaitTextsShown().back(), OpeningWaitText(r.url));
        }
    }
}

TEST_F(OpenWebPageTest, TheSessionSignsOnlyForThePlatformsHosts) {
    const HWND port = app->GetCommThread()->WaitDialogPort();
    EXPECT_EQ(app->Session().MakeSignedUrl("http://notice.plat.example/n", 1, port),
              "http://notice.plat.example/n?uid=1001&sign=AB%2BC");
    EXPECT_EQ(SignRequests(), 1);
    // Another host keeps its address as given, and the lobby is not asked.
    EXPECT_EQ(app->Session().MakeSignedUrl("http://elsewhere.example/n", 1, port), "http://elsewhere.example/n");
    EXPECT_EQ(app->Session().MakeSignedUrl("http://notice.plat.example/n", 0, port), "http://notice.plat.example/n");
    // Still the one request from the first call; neither the foreign host nor the call with sign 0
    // added another.
    EXPECT_EQ(SignRequests(), 1);
}

TEST_F(OpenWebPageTest, TheResultLinkBoxOpensItsLinkByTheRule) {
    // OK opens the link (signed: it is the platform's); the box goes either way.
    struct Row {
        int button;
        const char* link;
        std::vector<std::string> want;
    } rows[] = {
        {CGameMsgBoxBase::IDOK, "http://www.plat.example/result?t=3", {"http://www.plat.example/result?t=3&uid=1001&sign=AB%2BC"}},
        {CGameMsgBoxBase::IDOK, "http://elsewhere.example/result", {"http://elsewhere.example/result"}},
        {CGameMsgBoxBase::IDOK, "file:///etc/passwd", {}},
        {CGameMsgBoxBase::IDCANCEL, "http://www.plat.example/result", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        opened.clear();
        // The guarded pointer turns null when the box is destroyed, which is how the wait below
        // notices it; a plain pointer would be left dangling.
        QPointer<CGameMsgBoxModeless> box = ShowLinkMessageBox("本局结束", "查看成绩", "退出", r.link, 1, 60, 65);
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Countdown(), 60);
        EXPECT_EQ(box->Button(CGameMsgBoxBase::IDOK)->text(), QStringLiteral("查看成绩"));
        EXPECT_EQ(box->Button(CGameMsgBoxBase::IDCANCEL)->text(), QStringLiteral("退出"));
        EXPECT_TRUE(box->Button(CGameMsgBoxBase::IDCANCEL)->isEnabled()); // style 65
        box->Button(r.button)->click();
        // The box deletes itself later, from the loop.
        EXPECT_TRUE(PumpUntil([&] {
            // Deferred deletions are delivered explicitly, as merely processing events from a test
            // body may leave them queued.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return box.isNull();
        }));
        EXPECT_EQ(opened, r.want);
    }
}

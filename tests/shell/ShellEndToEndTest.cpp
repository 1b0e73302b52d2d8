// The demo shell end to end: a real client process started with a lobby
// command line by the fake lobby, against the scripted server and a loopback
// web host for the room's notice. What the client shows is read from the state
// file it writes when asked ($VUSK_SHELL_STATE); its message boxes are answered
// by the same switch ($VUSK_SHELL_ANSWER).

#include "framework/GameMessages.h"
#include "framework/GameRecords.h"
#include "framework/GameSettings.h"
#include "platform/IniFile.h"
#include "protocol/GameBodies.h"
#include "support/TextCodec.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tools/fakelobby/FakeLobby.h"
#include "tools/peer/FrameworkAnswerer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Serves every GET with one fixed body (HTTP/1.0, one request a connection).
class NoticeHost {
  public:
    explicit NoticeHost(std::string body) : m_body(std::move(body)) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~NoticeHost() {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    int Requests() const { return m_requests; }

  private:
    void Serve() {
        while (!m_stop) {
            const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            char buf[2048];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            ++m_requests;
            const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
            (void)!write(c, reply.data(), reply.size());
            close(c);
        }
    }
    std::string m_body;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

void PutGbk(char* field, size_t size, const std::string& utf8) {
    proto::BodyWriter w(size);
    w.PutText(0, size, utf8);
    memcpy(field, w.Data().data(), size);
}

class ShellEndToEndTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vusk-shell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        const std::string link = root + "/link", platform = root + "/platform", lobbyDir = root + "/lobby";
        for (const auto& d : {link, platform, lobbyDir})
            mkdir(d.c_str(), 0700);
        keys = root + "/keys.ini";
        close(open(keys.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        WritePrivateProfileString("KEYS", "LobbyKey", "2b7e151628aed2a6abf7158809cf4f3c", keys);
        WritePrivateProfileString("SYSTEM", "ExePath", (lobbyDir + "/lobby").c_str(), platform + "/rwbn.ini");
        WritePrivateProfileString("PROXY", "Need", "0", lobbyDir + "/RavoZizo.ini");
        // The lobby's side and the client agree on the link folder and the key.
        setenv("VUSK_LINK_DIR", link.c_str(), 1);
        setenv("VUSK_PLATFORM_DIR", platform.c_str(), 1);
        setenv("VUSK_KEYS_FILE", keys.c_str(), 1);
        ReloadGameSettings();
        server = std::make_unique<CPeerServer>(GetGameSettings().packetKey.data(), 128);
        server->SetHandler(answers.Handler());
        ASSERT_TRUE(server->Start());
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        state = root + "/state.txt";
    }
    void TearDown() override {
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(5000);
        }
        lobby.reset();
        server->Stop();
        unsetenv("VUSK_LINK_DIR");
        unsetenv("VUSK_PLATFORM_DIR");
        unsetenv("VUSK_KEYS_FILE");
        ReloadGameSettings();
        std::filesystem::remove_all(root);
    }

    // Three players at table 4 (chairs 0, 1 and 3; the user in 1), a room with
    // its name, location and notice host.
    std::vector<uint8_t> EnterData(int noticePort, int noticePeriod = 0) {
        EnterFixture f;
        PutGbk(f.room.roomName, sizeof f.room.roomName, "练习房");
        PutGbk(f.room.location, sizeof f.room.location, "本机");
        PutGbk(f.room.notifyHost, sizeof f.room.notifyHost, "127.0.0.1:" + std::to_string(noticePort));
        f.room.notifyPeriod = noticePeriod; // 0: the download at entry only
        f.table.tableNo = 4;
        f.players = {MakeUser(1001, 1, Utf8ToGbk("阿明")), MakeUser(1002, 0, Utf8ToGbk("小红")),
                     MakeUser(1003, 3, Utf8ToGbk("老王"))};
        std::vector<uint8_t> bytes = BuildEnterInfo(f);
        PadTo16(bytes);
        return bytes;
    }
    void StartShell(const std::vector<uint8_t>& enter) {
        lobby->SetAnswer([enter](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) l.SendRecord(p.wParam, COPYDATA_ENTER_INFO, enter);
            return 1;
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VUSK_SHELL_STATE", QString::fromStdString(state));
        env.insert("VUSK_SHELL_ANSWER", "1");
        shell.setProcessEnvironment(env);
        shell.setProcessChannelMode(QProcess::ForwardedChannels);
        const std::string line = "1|127.0.0.1|5|" + std::to_string(kHall) + "|9|1001|4|1|0|0|演示|" +
                                 std::to_string(server->Port()) + "|0|0|0";
        shell.start(VUSK_SHELL_PROGRAM, {QString::fromStdString(line)});
        ASSERT_TRUE(shell.waitForStarted(10000));
    }
    std::string State() {
        std::ifstream in(state);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits until the state file holds every text; the last state on failure.
    bool WaitState(const std::vector<std::string>& texts, std::chrono::seconds timeout = 40s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const std::string s = State();
            bool all = true;
            for (const auto& t : texts)
                all = all && s.find(t) != std::string::npos;
            if (all) return true;
            if (shell.state() == QProcess::NotRunning) return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool WaitExit(std::chrono::seconds timeout = 40s) {
        return shell.waitForFinished(static_cast<int>(std::chrono::milliseconds(timeout).count()));
    }
    const LinkPacket* LobbyEvent() {
        for (const auto& p : lobby->Received())
            if (p.msg == WM_COPYDATA && p.dwData == COPYDATA_LOBBY_EVENT) {
                lastEvent = p;
                return &lastEvent;
            }
        return nullptr;
    }
    std::vector<int32_t> Codes() {
        std::vector<int32_t> codes;
        for (const auto& m : answers.Received())
            codes.push_back(m.code);
        return codes;
    }

    static constexpr uint32_t kHall = 93001;
    std::string root, keys, state;
    CFrameworkAnswerer answers;
    std::unique_ptr<CPeerServer> server;
    std::unique_ptr<CFakeLobby> lobby;
    QProcess shell;
    LinkPacket lastEvent;
};

TEST_F(ShellEndToEndTest, EntersShowsChatPlayersAndTheNoticeAndEndsOnALostConnection) {
    NoticeHost web(Utf8ToGbk("<notify><c=255>今晚八点比赛<>\r\n")); // the host serves GBK
    StartShell(EnterData(web.Port()));
    ASSERT_TRUE(WaitState({"entered 1", "练习房", "您的位置：本机 第5桌", "今晚八点比赛", "player 阿明",
                           "player 小红", "player 老王"}))
        << State();
    // The enter request went out after the version check, and nothing else first.
    const std::vector<int32_t> codes = Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], 201001);
    EXPECT_EQ(codes[1], 200110);
    EXPECT_EQ(web.Requests(), 1); // a period of 0: no repeat

    // A looker-on arrives from the lobby, a player talks at the table.
    USER_INFO looker = MakeUser(1004, 1, Utf8ToGbk("路人甲"), 1);
    std::vector<uint8_t> record(reinterpret_cast<uint8_t*>(&looker), reinterpret_cast<uint8_t*>(&looker + 1));
    PadTo16(record);
    lobby->SendRecord(lobby->FrameHandle(), COPYDATA_LOOKON_ENTER, record);
    auto conn = server->WaitConnection(5s);
    ASSERT_TRUE(conn);
    const std::string words = Utf8ToGbk("大家好");
    proto::BodyWriter chat(proto::kChatTextAt + words.size() + 1);
    chat.PutI32(0, 1003);
    chat.PutGbk(proto::kChatTextAt, words.size() + 1, words);
    ASSERT_TRUE(conn->Push(EV_TABLE_CHAT, chat.Data()));
    ASSERT_TRUE(WaitState({"player 路人甲", "老王说：大家好"})) << State();

    // The server goes away: the box says so, and its going closes the client in order.
    conn->Close();
    ASSERT_TRUE(WaitState({"box 与服务器连接断开。", "connected 0"})) << State();
    ASSERT_TRUE(WaitExit()) << State();
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell.exitCode(), 0);
    const LinkPacket* event = LobbyEvent();
    ASSERT_NE(event, nullptr);
    LOBBY_EVENT ev{};
    memcpy(&ev, event->data.data(), std::min(event->data.size(), sizeof ev)); // sent in the clear
    EXPECT_EQ(ev.userId, 1001);
    EXPECT_EQ(ev.tableNo, 4);
    EXPECT_EQ(ev.chair, 1);
}

TEST_F(ShellEndToEndTest, AQuittingPlayerEndsTheGameAndTheClientLeavesInOrder) {
    NoticeHost web("not a notice");
    StartShell(EnterData(web.Port(), 1));
    ASSERT_TRUE(WaitState({"entered 1", "player 小红"})) << State();
    // Every second another try; what is not a notice never shows.
    for (int i = 0; i < 100 && web.Requests() < 3; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_GE(web.Requests(), 3);
    EXPECT_EQ(State().find("not a notice"), std::string::npos);

    // A record for another table and one from another lobby window change nothing.
    auto quit = [&](uint32_t hall, int32_t table) {
        PLAYER_QUIT q{hall, 1002, table, 0};
        std::vector<uint8_t> r(reinterpret_cast<uint8_t*>(&q), reinterpret_cast<uint8_t*>(&q + 1));
        PadTo16(r);
        lobby->SendRecord(lobby->FrameHandle(), COPYDATA_PLAYER_QUIT, r);
    };
    quit(kHall, 3);
    quit(kHall + 1, 4);
    quit(kHall, 4);
    ASSERT_TRUE(WaitState({"小红已经退出,游戏结束。"}, 20s)) << State();
    ASSERT_TRUE(WaitExit()) << State();
    EXPECT_EQ(shell.exitCode(), 0);
    ASSERT_NE(LobbyEvent(), nullptr);
    // The user's own quit goes out unanswered just before the client ends.
    for (int i = 0; i < 100 && answers.Count(201120) < 2; ++i)
        std::this_thread::sleep_for(50ms);
    // The other's quit, then the quit check and the user's own quit, in that order.
    std::vector<std::pair<int32_t, int32_t>> after; // code, first int of the body
    bool entered = false;
    for (const auto& m : answers.Received()) {
        if (m.code == 200110) entered = true;
        if (!entered || m.code == 200110 || m.code == 201020) continue;
        int32_t first = 0;
        if (m.data.size() >= 4) memcpy(&first, m.data.data(), 4);
        after.emplace_back(m.code, first);
    }
    const std::vector<std::pair<int32_t, int32_t>> want = {{201120, 1002}, {201130, 1001}, {201120, 1001}};
    EXPECT_EQ(after, want);
}

} // namespace

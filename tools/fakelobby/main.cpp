// fakelobby: plays the lobby for a person or an end-to-end run. It prepares a
// world in a temporary folder (link folder, platform folder with the
// platform's and the lobby's ini, a keys file), listens on its endpoint,
// starts the client with a 15-field lobby command line, answers its
// announcement, sends it the enter data and prints what it receives, until
// the client goes. The world is removed when it ends: at its end, on an error,
// and on SIGTERM, SIGINT or SIGHUP (it then dies of that signal).
// It is made in $TMPDIR (default /tmp).
//
//   fakelobby --client PATH [--port 21277] [--host 127.0.0.1] [--user 1001]
//             [--chair 0] [--table 1] [--room NAME] [--notice-host HOST[:PORT]]
//             [--seconds 600] [--robots 3]
// Tables count from 0, as the client and the table server count them, hence the default. The user is named
// "玩家<user>", the name the table server gives a person whose enter carries no record of its own, so that
// two people at one table see the same names. A player's details the enter data does not hold are
// answered with the records the table server makes (--robots: its robot chairs, as the server's option).

#include "framework/GameMessages.h"
#include "framework/GameSettings.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "tools/fakelobby/EnterInfo.h"
#include "support/TextCodec.h"
#include "tools/fakelobby/FakeLobby.h"
#include "tools/tableserver/SeatRecords.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char kUsage[] = "usage: fakelobby --client PATH [--port N] [--host H] [--user ID] [--chair 0..3] [--table N]\n"
                      "                 [--room NAME] [--notice-host HOST[:PORT]] [--seconds N] [--robots 0..4]\n";

// A whole decimal number in lo..hi, or false.
bool Number(const std::string& text, long lo, long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// The world folder, removed once by whichever comes first: the end of main or
// a signal that ends the program. Never destroyed: its signal thread may wake
// while the program exits.
class World {
  public:
    // Blocks the ending signals in every thread (call before any thread is
    // made) and has one thread of its own wait for them.
    World() {
        sigemptyset(&m_signals);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&m_signals, sig);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        std::thread([this] {
            int sig = 0;
            if (sigwait(&m_signals, &sig) != 0) return;
            Remove();
            signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            raise(sig); // the program ends as the signal ends it
        }).detach();
    }

    // A fresh folder in $TMPDIR (default /tmp); false when it cannot be made.
    bool Make() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vusk-lobby-XXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        std::lock_guard<std::mutex> g(m_lock);
        m_path = tmpl;
        return true;
    }
    std::string Path() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_path;
    }
    void Remove() {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        m_path.clear();
    }

  private:
    sigset_t m_signals;
    std::mutex m_lock;
    std::string m_path;
};

} // namespace

int main(int argc, char** argv) {
    std::string client, host = "127.0.0.1", room = "练习房", noticeHost;
    int port = 21277, user = 1001, chair = 0, table = 0, seconds = 600, robots = TableSettings{}.robots;
    for (int i = 1; i < argc; i += 2) {
        const std::string k = argv[i];
        if (i + 1 >= argc) {
            fprintf(stderr, "fakelobby: %s needs a value\n%s", k.c_str(), kUsage);
            return 2;
        }
        const std::string v = argv[i + 1];
        bool ok = true;
        if (k == "--client")
            client = v;
        else if (k == "--host")
            host = v;
        else if (k == "--port")
            ok = Number(v, 1, 65535, port);
        else if (k == "--user")
            ok = Number(v, 1, 0x7fffffff, user);
        else if (k == "--chair")
            ok = Number(v, 0, 3, chair);
        else if (k == "--table")
            ok = Number(v, 0, 0x7fffffff, table);
        else if (k == "--room")
            room = v;
        else if (k == "--robots")
            ok = Number(v, 0, 4, robots);
        else if (k == "--notice-host")
            noticeHost = v;
        else if (k == "--seconds")
            ok = Number(v, 1, 0x7fffffff, seconds);
        else {
            fprintf(stderr, "fakelobby: unknown option %s\n%s", k.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "fakelobby: bad value for %s: %s\n", k.c_str(), v.c_str());
            return 2;
        }
    }
    if (client.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    World& worldFolder = *new World;
    struct RemoveAtEnd {
        World& w;
        ~RemoveAtEnd() { w.Remove(); }
    } removeAtEnd{worldFolder};
    if (!worldFolder.Make()) return 1;
    const std::string world = worldFolder.Path();
    const std::string link = world + "/link", platform = world + "/platform";
    mkdir(link.c_str(), 0700);
    mkdir(platform.c_str(), 0700);
    setenv("VUSK_LINK_DIR", link.c_str(), 1);
    setenv("VUSK_PLATFORM_DIR", platform.c_str(), 1);
    // The lobby's program folder holds its ini, the user files and the images.
    const std::string lobbyDir = world + "/lobby";
    mkdir(lobbyDir.c_str(), 0700);
    WritePrivateProfileString("SYSTEM", "ExePath", (lobbyDir + "/lobby").c_str(), platform + "/rwbn.ini");
    WritePrivateProfileString("PROXY", "Need", "0", lobbyDir + "/RavoZizo.ini");
    const std::string keys = world + "/keys.ini";
    close(open(keys.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    WritePrivateProfileString("KEYS", "LobbyKey", "00112233445566778899aabbccddeeff", keys);
    setenv("VUSK_KEYS_FILE", keys.c_str(), 1);
    ReloadGameSettings();

    const uint32_t handle = (static_cast<uint32_t>(getpid()) << 10) | 1;
    CFakeLobby lobby(handle);
    if (!lobby.Listening()) {
        fprintf(stderr, "fakelobby: cannot listen in %s\n", link.c_str());
        return 1;
    }
    const std::string line = "\"1|" + host + "|5|" + std::to_string(handle) + "|0|" + std::to_string(user) +
                             "|" + std::to_string(table) + "|" + std::to_string(chair) + "|0|0|vusk|" +
                             std::to_string(port) + "|0|0|0\"";
    if (!StartProgram({client, line})) {
        fprintf(stderr, "fakelobby: cannot start %s\n", client.c_str());
        return 1;
    }
    printf("fakelobby: started %s %s\n", client.c_str(), line.c_str());
    if (!lobby.WaitUntil(
            [](const std::vector<LinkPacket>& r) {
                for (const auto& p : r)
                    if (p.msg == WM_HALL_GAMEWND) return true;
                return false;
            },
            std::chrono::seconds(60))) {
        fprintf(stderr, "fakelobby: the client never announced its window\n");
        return 1;
    }
    EnterFixture f;
    f.table.tableNo = table;
    auto put = [](char* field, size_t size, const std::string& utf8) {
        // Never a character cut in half: the client shows the field as it stands.
        const std::string gbk = Utf8ToGbk(utf8);
        const std::string_view fit = GbkCut(gbk, size - 1);
        memcpy(field, fit.data(), fit.size());
    };
    put(f.room.roomName, sizeof f.room.roomName, room);
    put(f.room.location, sizeof f.room.location, "本机");
    put(f.room.notifyHost, sizeof f.room.notifyHost, noticeHost);
    USER_INFO me = MakeUser(user, chair, Utf8ToGbk("玩家" + std::to_string(user)));
    me.tableNo = table;
    f.players.push_back(me);
    // The player list's details command asks the lobby for a record of the table.
    std::vector<USER_INFO> records = f.players;
    records.insert(records.end(), f.lookOns.begin(), f.lookOns.end());
    lobby.SetTableRecords(std::move(records));
    // The others at the table are the table server's.
    TableSettings server;
    server.robots = robots;
    lobby.SetRecordFallback([server, table](int32_t id) -> std::optional<USER_INFO> {
        const std::optional<NET_USER> net = ServerSeatRecord(server, table, id);
        if (!net) return std::nullopt;
        return UserInfoOfNet(*net);
    });
    std::vector<uint8_t> enter = BuildEnterInfo(f);
    PadTo16(enter);
    lobby.SendRecord(lobby.FrameHandle(), 1, enter);
    size_t shown = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto got = lobby.Received();
        for (; shown < got.size(); ++shown)
            printf("fakelobby: type %u msg 0x%x wParam %u lParam %d kind %u bytes %zu\n", got[shown].type,
                   got[shown].msg, got[shown].wParam, got[shown].lParam, got[shown].dwData,
                   got[shown].data.size());
        fflush(stdout);
        if (!lobby.Connected() && lobby.Connections() > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    lobby.Close();
    printf("fakelobby: the client is gone\n");
    return 0;
}

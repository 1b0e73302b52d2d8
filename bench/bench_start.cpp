// The client's start: from process start until it has entered the table and
// painted it, held against a bare Qt window with one Chinese label from
// process start to its first paint, both started afresh for every iteration.
// The client is started as the fake lobby starts it (its world in a temporary
// folder, the 15-field command line), against the project's table server with
// three robots, both in this process; the end is the client's "painted" state
// line, written once the table view has painted after the entry.
#include <benchmark/benchmark.h>

#include "framework/GameMessages.h"
#include "framework/GameRecords.h"
#include "framework/GameSettings.h"
#include "platform/IniFile.h"
#include "support/TextCodec.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tools/fakelobby/FakeLobby.h"
#include "tools/tableserver/SeatRecords.h"
#include "tools/tableserver/TableServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUp = std::chrono::seconds(30);

// A temporary folder, removed with everything in it.
struct TempFolder {
    TempFolder() {
        char tmpl[] = "/tmp/vusk-bench-start-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void Reap(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Waits until the file holds a line beginning with word; false when the
// program ended or the time ran out first.
bool WaitForLine(const std::string& file, const std::string& word, pid_t pid) {
    const auto end = Clock::now() + kGiveUp;
    off_t seen = 0;
    while (Clock::now() < end) {
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && st.st_size != seen) {
            seen = st.st_size;
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind(word, 0) == 0) return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return false;
}

// The environment both programs start in: no display needed.
void CommonEnvironment() {
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void BM_AnchorLabelFirstPaint(benchmark::State& state) {
    CommonEnvironment();
    for (auto _ : state) {
        TempFolder world;
        const std::string out = world.path + "/state";
        const auto start = Clock::now();
        const pid_t pid = Spawn({START_ANCHOR_PATH, out});
        if (pid < 0) return state.SkipWithError("cannot start the yardstick window");
        const bool ok = WaitForLine(out, "painted", pid);
        const auto elapsed = Clock::now() - start;
        Reap(pid);
        if (!ok) return state.SkipWithError("the yardstick window never painted");
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

// One start of the client: a fresh table server, world and lobby, so that no
// start finds the seat of the one before.
bool ClientStart(int run, double& seconds, std::string& error) {
    TableSettings settings;
    settings.port = 0;
    settings.log = false;
    CTableServer server(settings);
    if (!server.Start()) {
        error = "the table server cannot listen";
        return false;
    }
    std::thread loop([&] { server.Run(); });
    struct StopServer {
        CTableServer& s;
        std::thread& t;
        ~StopServer() {
            s.Stop();
            t.join();
        }
    } stop{server, loop};

    TempFolder world;
    const std::string link = world.path + "/link", platform = world.path + "/platform",
                      lobbyDir = world.path + "/lobby", keys = world.path + "/keys.ini",
                      stateFile = world.path + "/state";
    mkdir(link.c_str(), 0700);
    mkdir(platform.c_str(), 0700);
    mkdir(lobbyDir.c_str(), 0700);
    setenv("VUSK_LINK_DIR", link.c_str(), 1);
    setenv("VUSK_PLATFORM_DIR", platform.c_str(), 1);
    WritePrivateProfileString("SYSTEM", "ExePath", (lobbyDir + "/lobby").c_str(), platform + "/rwbn.ini");
    WritePrivateProfileString("PROXY", "Need", "0", lobbyDir + "/RavoZizo.ini");
    WritePrivateProfileString("KEYS", "LobbyKey", "00112233445566778899aabbccddeeff", keys);
    chmod(keys.c_str(), 0600);
    setenv("VUSK_KEYS_FILE", keys.c_str(), 1);
    setenv("VUSK_STATE_FILE", stateFile.c_str(), 1);
    setenv("VUSK_STATE_PAINTED", "1", 1);
    ReloadGameSettings();

    const int user = 1001, table = 0, chair = 0;
    const uint32_t handle = (static_cast<uint32_t>(getpid()) << 10) | static_cast<uint32_t>((run % 1000) + 1);
    CFakeLobby lobby(handle);
    if (!lobby.Listening()) {
        error = "the fake lobby cannot listen";
        return false;
    }
    EnterFixture f;
    f.table.tableNo = table;
    const std::string room = Utf8ToGbk("测试房间"), where = Utf8ToGbk("本机");
    std::memcpy(f.room.roomName, room.data(), std::min(room.size(), sizeof f.room.roomName - 1));
    std::memcpy(f.room.location, where.data(), std::min(where.size(), sizeof f.room.location - 1));
    USER_INFO me = MakeUser(user, chair, Utf8ToGbk("玩家" + std::to_string(user)));
    me.tableNo = table;
    f.players.push_back(me);
    lobby.SetTableRecords(f.players);
    lobby.SetRecordFallback([settings](int32_t id) -> std::optional<USER_INFO> {
        const std::optional<NET_USER> net = ServerSeatRecord(settings, table, id);
        if (!net) return std::nullopt;
        return UserInfoOfNet(*net);
    });
    std::vector<uint8_t> enter = BuildEnterInfo(f);
    PadTo16(enter);
    // As the lobby does: the enter data follows the client's announcement.
    lobby.SetAnswer([&enter](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
        if (p.msg == WM_HALL_GAMEWND) l.SendRecord(p.wParam, COPYDATA_ENTER_INFO, enter);
        return 1;
    });
    const std::string line = "\"1|127.0.0.1|5|" + std::to_string(handle) + "|0|" + std::to_string(user) + "|" +
                             std::to_string(table) + "|" + std::to_string(chair) + "|0|0|vusk|" +
                             std::to_string(server.Port()) + "|0|0|0\"";

    const auto start = Clock::now();
    const pid_t pid = Spawn({VUSK_CLIENT_PATH, line});
    if (pid < 0) {
        error = "cannot start the client";
        return false;
    }
    // BENCH_START_LINE=entered ends at the entry itself, before its paint.
    const char* endLine = getenv("BENCH_START_LINE");
    const bool ok = WaitForLine(stateFile, endLine && *endLine ? endLine : "painted", pid);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Reap(pid);
    lobby.Close();
    if (!ok) error = "the client never entered and painted";
    return ok;
}

void BM_ClientStartToEntered(benchmark::State& state) {
    CommonEnvironment();
    static int run = 0;
    for (auto _ : state) {
        double seconds = 0;
        std::string error;
        if (!ClientStart(++run, seconds, error)) return state.SkipWithError(error.c_str());
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_AnchorLabelFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientStartToEntered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Console output as usual; each run's time kept for the summary (the median
// when the runs were repeated).
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const double ms = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kNanosecond    ? 1e-6
                                                         : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                         : r.time_unit == benchmark::kMillisecond ? 1.0
                                                                                                  : 1e3);
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medianMs[name] = ms;
            } else {
                lastMs[name] = ms;
            }
        }
    }
    double Ms(const std::string& name) const {
        auto m = medianMs.find(name);
        if (m != medianMs.end()) return m->second;
        auto l = lastMs.find(name);
        return l != lastMs.end() ? l->second : 0;
    }
    std::map<std::string, double> medianMs, lastMs;
};

// Speed as a ratio: the yardstick's time over ours, so 1.0 is as fast as the bare window.
void Ratio(const SummaryReporter& s, const char* what, const std::string& ours, const std::string& theirs,
           double target) {
    const double a = s.Ms(ours), b = s.Ms(theirs);
    if (a <= 0 || b <= 0) return;
    const double r = b / a;
    std::printf("%-32s %7.1f ms against %7.1f ms: %5.2f  (target >= %.2f) %s\n", what, a, b, r, target,
                r >= target ? "ok" : "BELOW TARGET");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (bare window's first paint / client's start to entered and painted)\n");
    Ratio(reporter, "client start to entered", "BM_ClientStartToEntered", "BM_AnchorLabelFirstPaint", 0.8);
    benchmark::Shutdown();
    return 0;
}

// The client's start: from process start until it has entered the table and
// painted it, held against a bare Qt window with one Chinese label from
// process start to its first paint, both started afresh for every iteration.
// The client is started as the fake lobby starts it (its world in a temporary
// folder, the 15-field command line), against the project's table server with
// three robots, both in this process; the end is the client's "painted" state
// line, written once the table view has painted after the entry.
//
// The client's program folder (where it keeps its ini, its log and the card
// pictures' cache) is a temporary one with links to the built assets: the
// first start renders the deck and keeps it there, a repeat start takes it
// from there, and both are timed. Resident memory is read at the same points
// (the client's "painted" line, the bare window's first paint), both on a
// 1920 x 1080 screen, the client's window filling it as it fills a person's.
#include <benchmark/benchmark.h>

#include "bench/BenchSummary.h"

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

// The client measured: the one built beside this program, or $BENCH_START_CLIENT
// (another build's, to compare).
std::string ClientPath() {
    const char* other = getenv("BENCH_START_CLIENT");
    return other && *other ? other : VUSK_CLIENT_PATH;
}

// An offscreen screen of 1920 x 1080 for the memory figures, the platform
// variable set while it lives.
class FullHdScreen {
  public:
    FullHdScreen() {
        const char* old = getenv("QT_QPA_PLATFORM");
        m_had = old != nullptr;
        if (old) m_old = old;
        const std::string config = m_folder.path + "/screen.json";
        std::ofstream(config) << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,)"
                              << R"( "screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,)"
                              << R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    ~FullHdScreen() {
        if (m_had)
            setenv("QT_QPA_PLATFORM", m_old.c_str(), 1);
        else
            unsetenv("QT_QPA_PLATFORM");
    }

  private:
    TempFolder m_folder;
    bool m_had = false;
    std::string m_old;
};

// The resident set of a running program in KiB, 0 when it cannot be read.
long ResidentKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// BENCH_START_SMAPS=PREFIX keeps the memory map of each measured program at
// its paint as PREFIX.client and PREFIX.anchor, to see where the resident
// memory lies.
void KeepMemoryMap(pid_t pid, const char* who) {
    const char* prefix = getenv("BENCH_START_SMAPS");
    if (!prefix || !*prefix) return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream out(std::string(prefix) + "." + who);
    out << in.rdbuf();
}

// A program folder as a person's: links to the client's assets (skins,
// sounds, pictures), and room for its own ini, log and card cache.
bool MakeProgramFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    const std::filesystem::path built = std::filesystem::path(ClientPath()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(built, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == "CMakeFiles" || name.ends_with("_autogen")) continue;
        std::filesystem::create_directory_symlink(entry.path(), std::filesystem::path(folder) / name, ec);
        if (ec) return false;
    }
    return !ec;
}

// The bare window: process start to its first paint.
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

// The bare window as large as the screen, kept up after its first paint:
// its resident memory then, beside the client's.
void BM_AnchorResidentAtFirstPaint(benchmark::State& state) {
    FullHdScreen screen;
    double kib = 0;
    for (auto _ : state) {
        TempFolder world;
        const std::string out = world.path + "/state";
        const auto start = Clock::now();
        const pid_t pid = Spawn({START_ANCHOR_PATH, out, "--stay", "1920x1080"});
        if (pid < 0) return state.SkipWithError("cannot start the yardstick window");
        const bool ok = WaitForLine(out, "painted", pid);
        const auto elapsed = Clock::now() - start;
        const long resident = ResidentKib(pid);
        KeepMemoryMap(pid, "anchor");
        Reap(pid);
        if (!ok || resident <= 0) return state.SkipWithError("the yardstick window never painted");
        kib += static_cast<double>(resident);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["VmRSS_MiB"] = benchmark::Counter(kib / 1024, benchmark::Counter::kAvgIterations);
}

// One start of the client with the given program folder: a fresh table
// server, world and lobby, so that no start finds the seat of the one before.
// residentKib: the client's resident memory at its "painted" line.
bool ClientStart(int run, const std::string& programFolder, double& seconds, long& residentKib,
                 std::string& error) {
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
    setenv("VUSK_PROGRAM_DIR", programFolder.c_str(), 1);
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
    const pid_t pid = Spawn({ClientPath(), line});
    if (pid < 0) {
        error = "cannot start the client";
        return false;
    }
    // BENCH_START_LINE=entered ends at the entry itself, before its paint.
    const char* endLine = getenv("BENCH_START_LINE");
    const bool ok = WaitForLine(stateFile, endLine && *endLine ? endLine : "painted", pid);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    residentKib = ok ? ResidentKib(pid) : 0;
    if (ok) KeepMemoryMap(pid, "client");
    Reap(pid);
    lobby.Close();
    if (!ok) error = "the client never entered and painted";
    return ok;
}

int g_run = 0;

// Every start with a program folder of its own: no card cache yet.
void BM_ClientFirstStart(benchmark::State& state) {
    CommonEnvironment();
    for (auto _ : state) {
        TempFolder program;
        double seconds = 0;
        long kib = 0;
        std::string error;
        if (!MakeProgramFolder(program.path + "/program"))
            return state.SkipWithError("cannot make the program folder");
        if (!ClientStart(++g_run, program.path + "/program", seconds, kib, error))
            return state.SkipWithError(error.c_str());
        state.SetIterationTime(seconds);
    }
}

// The starts after the first: one program folder, its cache made by an
// untimed start before them. With fullHd, on a 1920 x 1080 screen, the
// resident memory at the "painted" line is counted.
void RepeatStarts(benchmark::State& state, bool fullHd) {
    CommonEnvironment();
    std::unique_ptr<FullHdScreen> screen;
    if (fullHd) screen = std::make_unique<FullHdScreen>();
    TempFolder program;
    const std::string folder = program.path + "/program";
    double seconds = 0;
    long kib = 0;
    std::string error;
    if (!MakeProgramFolder(folder)) return state.SkipWithError("cannot make the program folder");
    if (!ClientStart(++g_run, folder, seconds, kib, error)) return state.SkipWithError(error.c_str());
    if (!std::filesystem::exists(folder + "/cards.cache"))
        return state.SkipWithError("the first start kept no card cache");
    double total = 0;
    for (auto _ : state) {
        if (!ClientStart(++g_run, folder, seconds, kib, error)) return state.SkipWithError(error.c_str());
        if (kib <= 0) return state.SkipWithError("the client's resident memory cannot be read");
        total += static_cast<double>(kib);
        state.SetIterationTime(seconds);
    }
    if (fullHd)
        state.counters["VmRSS_MiB"] = benchmark::Counter(total / 1024, benchmark::Counter::kAvgIterations);
}

void BM_ClientStartToEntered(benchmark::State& state) {
    RepeatStarts(state, false);
}

void BM_ClientResidentAtPainted(benchmark::State& state) {
    RepeatStarts(state, true);
}

BENCHMARK(BM_AnchorLabelFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientFirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientStartToEntered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnchorResidentAtFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientResidentAtPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The runs as the console names them.
std::string RunName(const char* function) {
    return std::string(function) + "/iterations:3/manual_time";
}

void TimeRatio(const CBenchSummary& s, const char* what, const char* ours, const char* anchor, double goal) {
    PrintRatio(what, s.Ns(RunName(ours)) * 1e-6, s.Ns(RunName(anchor)) * 1e-6, "ms", Better::Lower, goal);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CBenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (the bare window's first paint / the client's start to entered and painted)\n");
    TimeRatio(reporter, "repeat start (card cache kept)", "BM_ClientStartToEntered",
              "BM_AnchorLabelFirstPaint", 0.8);
    TimeRatio(reporter, "first start (no card cache)", "BM_ClientFirstStart", "BM_AnchorLabelFirstPaint",
              0.8);
    std::printf(
        "\nratio (the bare window's resident memory / the client's, at their paint on 1920 x 1080)\n");
    PrintRatio(
        "resident memory at painted", reporter.Counter(RunName("BM_ClientResidentAtPainted"), "VmRSS_MiB"),
        reporter.Counter(RunName("BM_AnchorResidentAtFirstPaint"), "VmRSS_MiB"), "MiB", Better::Lower, 0.8);
    benchmark::Shutdown();
    return 0;
}

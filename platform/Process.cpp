#include "platform/Process.h"

#include <climits>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex g_lock;
ProgramStarter g_starter;

bool SpawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A started program is not our child to wait for: it outlives us (lobby,
    // relaunched copy). SIGCHLD stays default; zombies go when we exit. It
    // starts with no signal blocked, whatever this thread blocks: it is not
    // ours to shield.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const bool ok = posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, args.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    return ok;
}

} // namespace

bool StartProgram(const std::vector<std::string>& argv) {
    ProgramStarter starter;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        starter = g_starter;
    }
    return starter ? starter(argv) : SpawnProgram(argv);
}

void SetProgramStarterForTest(ProgramStarter starter) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_starter = std::move(starter);
}

std::string GetSelfExePath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// tableserver: the game's server on the rules engine, with robots in the empty chairs, for local play and
// end-to-end tests.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/QelLog.h"
#include "tools/tableserver/TableServer.h"

namespace {
// The handler may run at any moment, inside the loop's own locks too: it only sets flags and writes the
// loop's wake-up, and takes no lock. A signal before the server exists is remembered for it.
std::atomic<bool> g_stopAsked{false};
std::atomic<CTableServer*> g_server{nullptr};
static_assert(std::atomic<CTableServer*>::is_always_lock_free);
void OnSignal(int) {
    const int saved = errno; // the loop may be between a failed call and its look at errno
    g_stopAsked.store(true);
    if (CTableServer* server = g_server.load()) server->Stop();
    errno = saved;
}

// Installed first thing; the stop signals are unblocked only then, so one that a launcher sent while it kept
// them blocked is taken by the handler, not by the default action.
void HandleStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    HandleStopSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(TableSettings::Usage().c_str(), stdout);
            return 0;
        }
    TableSettings settings;
    std::string error;
    if (!settings.ParseCommandLine(args, &error)) {
        std::fprintf(stderr, "tableserver: %s\n%s", error.c_str(), TableSettings::Usage().c_str());
        return 2;
    }
    LogInit(settings.logName.c_str(), settings.log ? 0x80008 : QEL_LOG_CRLF);
    CTableServer server(settings);
    if (!server.Start()) {
        std::fprintf(stderr, "tableserver: cannot listen on %s:%d\n", settings.host.c_str(), settings.port);
        return 1;
    }
    std::printf("tableserver: listening on %s:%u, %d tables, %d robots per table\n", settings.host.c_str(),
                server.Port(), settings.tables, settings.robots);
    std::fflush(stdout);
    g_server.store(&server);
    if (g_stopAsked.load()) server.Stop(); // it came before the server could hear it
    server.Run();
    g_server.store(nullptr);
    return 0;
}

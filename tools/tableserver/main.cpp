// tableserver: the game's server on the rules engine, with robots in the empty chairs, for local play and
// end-to-end tests.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/QelLog.h"
#include "tools/tableserver/TableServer.h"

namespace {
CTableServer* g_server = nullptr;
void OnSignal(int) {
    if (g_server) g_server->Stop(); // an eventfd write: safe in a handler
}
} // namespace

int main(int argc, char** argv) {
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
    g_server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    server.Run();
    g_server = nullptr;
    return 0;
}

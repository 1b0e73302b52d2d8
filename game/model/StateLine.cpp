/*
 * Logs each line, then appends it to the named file, opened and closed per call under one lock so
 * threads' lines don't mix.
 */
#include "game/model/StateLine.h"

#include "support/QelLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void StateLine(const std::string& line) {
    static std::mutex lock;
    const char* path = std::getenv("VUSK_STATE_FILE");
    LogPrintf("state: %s", line.c_str());
    if (!path || !*path) return;
    std::lock_guard<std::mutex> g(lock);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

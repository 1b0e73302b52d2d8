#include "platform/Paths.h"

#include "support/QelUtil.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

} // namespace

std::string GetProgramFolder() {
    if (const char* env = getenv("VUSK_PROGRAM_DIR"); env && *env) return WithSlash(env);
    return WithSlash(GetExeFolder());
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::string path;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        path = folder.substr(0, next);
        if (!path.empty() && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetPlatformSystemFolder() {
    std::string folder;
    if (const char* env = getenv("VUSK_PLATFORM_DIR"); env && *env) {
        folder = WithSlash(env);
    } else {
        std::string base;
        if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
            base = WithSlash(xdg);
        } else if (const char* home = getenv("HOME"); home && *home) {
            base = WithSlash(home) + ".config/";
        } else {
            base = "/tmp/";
        }
        folder = base + "ravozizo/";
    }
    MakeFolders(folder);
    return folder;
}

std::string ToLocalPath(const std::string& windowsPath) {
    std::string s = windowsPath;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool IsSafeRelativePath(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t next = name.find('/', pos);
        if (next == std::string::npos) next = name.size();
        if (name.compare(pos, next - pos, "..") == 0 && next - pos == 2) return false;
        pos = next + 1;
    }
    return true;
}

std::string JoinInside(const std::string& folder, const std::string& name) {
    if (!IsSafeRelativePath(name)) return {};
    return WithSlash(folder) + name;
}

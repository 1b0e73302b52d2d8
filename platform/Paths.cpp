#include "platform/Paths.h"

#include "support/QelLog.h"
#include "support/QelUtil.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// A folder named in the environment may be given relative to where we were
// started; it is made a full path, as the ini reader wants one.
std::string Absolute(const std::string& s) {
    if (s.empty() || s[0] == '/') return s;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return {};
    return WithSlash(cwd) + s;
}

} // namespace

std::string GetProgramFolder() {
    // The log's folder is chosen by the same rule.
    return GetProgramDir();
}

bool IsOursAlone(const std::string& path, bool wantFolder, unsigned othersMask, bool followLink) {
    struct stat st {};
    if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
    if (wantFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    return st.st_uid == geteuid() && (st.st_mode & othersMask) == 0;
}

std::string GetPlatformSystemFolder() {
    std::string folder;
    bool shared = false;
    if (const char* env = getenv("VUSK_PLATFORM_DIR"); env && *env) {
        folder = Absolute(env);
    } else if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        folder = WithSlash(xdg) + "ravozizo";
    } else if (const char* home = getenv("HOME"); home && *home == '/') {
        folder = WithSlash(home) + ".config/ravozizo";
    } else {
        // Any user may create names in the temporary folder: the name carries
        // our uid, and the folder is used only when it is ours alone (below).
        const char* tmp = getenv("TMPDIR");
        folder = WithSlash(tmp && *tmp == '/' ? tmp : "/tmp") + "ravozizo-" + std::to_string(geteuid());
        shared = true;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (shared)
        mkdir(folder.c_str(), 0700);
    else
        MakeFolders(folder);
    // A folder the user named or keeps in their home may be a link of theirs
    // and readable by others; the shared fallback is the lobby link's rule.
    const bool ours = shared ? IsOursAlone(folder, true, 077, false) : IsOursAlone(folder, true, 022, true);
    if (!ours) {
        LogPrintf("platform folder %s is not ours alone; its files are not used", folder.c_str());
        return {};
    }
    return folder + "/";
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

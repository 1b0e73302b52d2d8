#include "support/QelLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/QelUtil.h"

namespace {

constexpr size_t kMaxName = 259;

struct LogState {
    std::mutex lock;
    std::string name = "QELLog";
    uint32_t flags = QEL_LOG_FILE | QEL_LOG_CRLF;
    bool open = true;
    std::string folderOverride;
    std::string folder;
    bool folderChosen = false;
    std::function<std::time_t()> clock;
    char text[QEL_LOG_MAX_TEXT + 1];
    // The day's file, kept open from entry to entry: opening and closing it
    // for each line cost the client more than the line itself.
    int fd = -1;
    std::string openPath;
    // The last write to openPath was short: its end holds part of an entry.
    bool cut = false;
};

// Called with the lock held. The next entry opens the file again.
void CloseFile(LogState& st) {
    if (st.fd >= 0) ::close(st.fd);
    st.fd = -1;
}

// Never destroyed: worker threads may still log while the process exits, after
// LogClose and during static destruction.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

} // namespace

std::string LogStateFolder() {
    return XdgProgramFolder("XDG_STATE_HOME", ".local/state");
}

namespace {

std::string ChooseFolder() {
    return WritableProgramOr("XDG_STATE_HOME", ".local/state");
}

// The file's last byte is not a line break (an empty file ends no line).
bool EndsInsideLine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) return false;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

// Called with the lock held.
void LogWrite(LogState& st, const char* text) {
    std::time_t now = st.clock ? st.clock() : std::time(nullptr);
    struct tm t {};
    ::localtime_r(&now, &t);
    std::string line;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    line += stamp;
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", t.tm_hour, t.tm_min, t.tm_sec);
    line += stamp;
    line += text;
    if (st.flags & QEL_LOG_CRLF) line += "\r\n";
    if (!(st.flags & QEL_LOG_FILE)) return;

    std::string folder;
    if (!st.folderOverride.empty()) {
        folder = st.folderOverride;
    } else {
        if (!st.folderChosen) {
            st.folder = ChooseFolder();
            st.folderChosen = true;
        }
        folder = st.folder;
    }
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::string path = folder + st.name + date + ".log";

    // A file that cannot be opened loses the entry. A link at the day's name
    // is refused rather than written through (someone who can plant it could
    // aim our entries at any file of ours), and a new log is the user's alone:
    // entries name hosts, paths and players.
    if (st.fd < 0 || path != st.openPath) {
        CloseFile(st);
        if (path != st.openPath) st.cut = false; // a cut entry stays in the other day's file
        st.openPath = path;
        st.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (st.fd < 0) return;
        // An earlier process may have been cut mid-entry (a kill, a full disk): our first entry then
        // starts on a line of its own instead of finishing that one.
        if (EndsInsideLine(st.fd)) st.cut = true;
    }
    // The entry goes out in one write, so that the entries of the other
    // processes that share the file (O_APPEND) fall between ours, never inside
    // one. A short write (a full disk, a size limit) leaves the start of an
    // entry without its end; the next entry starts on a line of its own.
    if (st.cut && (st.flags & QEL_LOG_CRLF)) line.insert(0, "\r\n");
    ssize_t n;
    do {
        n = ::write(st.fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) {
        st.cut = false;
        return;
    }
    if (n > 0) st.cut = true;
    CloseFile(st); // opened afresh for the next entry
}

} // namespace

void LogInit(const char* name, uint32_t flags) {
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    if (name) {
        st.name = name;
        if (st.name.size() > kMaxName) st.name.resize(kMaxName);
    }
    if (flags != 0) st.flags = flags;
    st.open = true;
    CloseFile(st);
}

void LogClose() {
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.open = false;
    CloseFile(st);
}

void LogPrintf(const char* fmt, ...) {
    if (!fmt) return;
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    if (!st.open) return;
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(st.text, sizeof st.text, fmt, args);
    va_end(args);
    if (n < 0) st.text[0] = '\0';
    LogWrite(st, st.text);
}

std::string LogGetFolder() {
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    if (!st.folderOverride.empty()) return st.folderOverride;
    if (!st.folderChosen) {
        st.folder = ChooseFolder();
        st.folderChosen = true;
    }
    return st.folder;
}

void LogSetFolderForTest(const std::string& folder) {
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.folderOverride = folder;
    if (!st.folderOverride.empty() && st.folderOverride.back() != '/') st.folderOverride += '/';
    CloseFile(st);
}

void LogSetClockForTest(std::function<std::time_t()> now) {
    LogState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.clock = std::move(now);
}

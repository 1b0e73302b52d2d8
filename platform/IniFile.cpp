#include "platform/IniFile.h"

#include "platform/UiWait.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

struct Line {
    std::string text; // without its line ending
    enum Kind { Other, Section, Key } kind = Other;
    std::string name; // section or key name, trimmed
    std::string value;
};

struct Profile {
    std::vector<Line> lines;
    std::string eol = "\n";
    bool endsWithEol = true;
};

Line ParseLine(const std::string& raw) {
    Line line;
    line.text = raw;
    const std::string t = Trim(raw);
    if (t.empty() || t[0] == ';' || t[0] == '#') return line;
    if (t[0] == '[') {
        line.kind = Line::Section;
        const size_t close = t.find(']');
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    line.kind = Line::Key;
    const size_t eq = t.find('=');
    line.name = Trim(t.substr(0, eq));
    if (eq != std::string::npos) line.value = Trim(t.substr(eq + 1));
    return line;
}

enum class LoadResult { Loaded, Missing, Failed, TooLarge };

// Our inis and the lobby's hold a few kilobytes. A file far past that is no
// settings file anyone wrote: it is left as it is and read as if empty, so
// that a planted or runaway file cannot cost every setting read its size in
// time and memory. 1 MiB is hundreds of times the largest real one and still
// reads in milliseconds.
constexpr off_t kMaxIniBytes = 1 << 20;

// An ini is named by its full path. Windows looks for a bare name in its own
// folder, never in the current one; reading the current folder would let
// whoever chose it choose our settings (a lobby program to run, a proxy).
bool IsFullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    LogPrintf("ini '%s' is not a full path; not used", path.c_str());
    return false;
}

// Which file a path held when it was read. Every write of ours (and of any
// writer that replaces the file) makes a new inode; an edit in place changes
// the size or the write time; a change of mode changes the status time.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Identity IdentityOf(const struct stat& st) {
    Identity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// Every ini read once: later calls only open the file and compare what is
// there with what was read (a read of another process's write is thus never
// missed), and our own writes put what they wrote in place.
struct CachedIni {
    Identity id;
    LoadResult result = LoadResult::Loaded; // Loaded or TooLarge
    Profile profile;
    mode_t mode = 0600;
};
std::mutex g_cacheLock;
std::unordered_map<std::string, CachedIni> g_cache;      // by path as given
std::unordered_set<std::string> g_tooLargeLogged;          // logged once a process
std::atomic<long> g_fileReads{0};

void Parse(const std::string& data, Profile& p) {
    if (data.find("\r\n") != std::string::npos) p.eol = "\r\n";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string raw = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        p.lines.push_back(ParseLine(raw));
        if (nl == std::string::npos) {
            p.endsWithEol = false;
            break;
        }
        pos = nl + 1;
    }
}

// Missing only when there is truly no file (ENOENT): any other failure to open
// or read is Failed, so that a write never takes a file it cannot read for an
// empty one. With noLink a symbolic link is Failed. A file past kMaxIniBytes is
// TooLarge (logged once) and reads as empty. mode gets the file's mode. p points
// into the cache, valid while g_cacheLock is held. Called with g_cacheLock held;
// the file is read only when it is not the one read last time.
LoadResult Load(const std::string& path, const Profile*& p, bool noLink, mode_t* mode = nullptr) {
    static const Profile kEmpty;
    p = &kEmpty;
    if (!IsFullPath(path)) return LoadResult::Failed;
    // O_NONBLOCK: a FIFO planted at the path must not hold us up; it is not a
    // regular file and is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noLink ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (errno == ENOENT) g_cache.erase(path);
        return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        close(fd);
        return LoadResult::Failed;
    }
    const Identity id = IdentityOf(st);
    auto cached = g_cache.find(path);
    if (cached != g_cache.end() && cached->second.id == id) {
        close(fd);
        if (mode) *mode = cached->second.mode;
        p = &cached->second.profile;
        return cached->second.result;
    }
    g_fileReads.fetch_add(1, std::memory_order_relaxed);
    std::string data;
    bool tooLarge = st.st_size > kMaxIniBytes;
    char buf[8192];
    while (ok && !tooLarge) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        tooLarge = data.size() > static_cast<size_t>(kMaxIniBytes); // it grew while we read
    }
    close(fd);
    if (!ok) return LoadResult::Failed;
    if (mode) *mode = st.st_mode & 0777;
    // Built in place: the map keeps what the reads that follow compare.
    CachedIni& kept = g_cache[path];
    kept.id = id;
    kept.mode = st.st_mode & 0777;
    kept.profile = Profile{};
    kept.result = tooLarge ? LoadResult::TooLarge : LoadResult::Loaded;
    if (tooLarge) {
        if (g_tooLargeLogged.insert(path).second)
            LogPrintf("ini '%s' is larger than %ld bytes; left as it is and its defaults used", path.c_str(),
                      static_cast<long>(kMaxIniBytes));
    } else {
        Parse(data, kept.profile);
    }
    p = &kept.profile;
    return tooLarge ? LoadResult::TooLarge : LoadResult::Loaded;
}

// Index of the first section line of that name, or -1.
long FindSection(const Profile& p, const std::string& section) {
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && EqualNoCase(p.lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

// End (exclusive) of the section that starts at index s.
size_t SectionEnd(const Profile& p, size_t s) {
    size_t i = s + 1;
    while (i < p.lines.size() && p.lines[i].kind != Line::Section)
        ++i;
    return i;
}

long FindKey(const Profile& p, size_t s, const std::string& key) {
    const size_t e = SectionEnd(p, s);
    for (size_t i = s + 1; i < e; ++i)
        if (p.lines[i].kind == Line::Key && EqualNoCase(p.lines[i].name, key)) return static_cast<long>(i);
    return -1;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

std::atomic<void (*)()> g_beforeRename{nullptr};

// Writes the whole profile to a fresh temporary file beside the target (the
// same file system, so the rename is atomic), flushed to disk, then renamed
// over the target: a reader sees the old file or the new one, never half of
// one. The temporary is removed on every failure. Called with the ini's lock
// held, so one fixed name serves: whatever is found there was left by a writer
// that was killed (or lost its disk) half way, or planted, and is removed
// first; the new one is made afresh, never through a link.
bool Save(const std::string& path, const Profile& p, mode_t mode, Identity& written) {
    std::string out;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        out += p.lines[i].text;
        if (i + 1 < p.lines.size() || p.endsWithEol) out += p.eol;
    }
    const std::string tmp = path + ".tmp";
    unlink(tmp.c_str());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < out.size();) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    if (void (*hook)() = g_beforeRename.load()) hook();
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) {
        // Asked after the rename, which changes the status time the reads compare.
        struct stat st {};
        if (fstat(fd, &st) == 0) written = IdentityOf(st);
        close(fd);
        return true;
    }
    const int e = errno;
    close(fd);
    unlink(tmp.c_str());
    errno = e;
    return false;
}

// The lock that serialises writers of one ini, across processes and threads:
// the client and the lobby share the platform's ini, two clients share the
// game's, and each write reads, changes and replaces the whole file; without
// it the later rename drops the keys of the writer before. An flock on
// "<ini>.lock" beside the ini (the ini itself is replaced by every write, so it
// cannot carry the lock). The lock file stays; the kernel lets go of the lock
// when its holder ends, however it ends.
class WriteLock {
  public:
    // A writer elsewhere that hangs while it holds the lock (a stalled disk, a
    // stopped process) must not freeze the UI thread that writes a setting:
    // when no writer has gone through for about this long, the write is
    // refused. Writers that do go through (each renames a new ini in) keep it
    // waiting: a polled lock is no queue, and on a slow disk others may take
    // it again and again before this one gets it.
    static constexpr auto kPatience = std::chrono::seconds(2);

    explicit WriteLock(const std::string& path) {
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_why = strerror(errno);
            return;
        }
        auto giveUp = std::chrono::steady_clock::now() + kPatience;
        auto seen = FileIdentity(path);
        auto pause = std::chrono::milliseconds(1);
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EINTR) continue;
            if (e == EWOULDBLOCK) {
                const auto now = std::chrono::steady_clock::now();
                const auto identity = FileIdentity(path);
                if (identity != seen) {
                    seen = identity;
                    giveUp = now + kPatience;
                }
                if (now < giveUp) {
                    Pause(pause);
                    pause = std::min(pause * 2, std::chrono::milliseconds(50));
                    continue;
                }
            }
            m_why = e == EWOULDBLOCK ? "another writer held its lock too long" : strerror(e);
            close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~WriteLock() {
        if (m_fd >= 0) close(m_fd); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    const char* Why() const { return m_why; }

  private:
    // Which ini file is in place now (none: all zero). Its write time
    // too: a freed inode number may come back with the next save.
    static std::tuple<dev_t, ino_t, time_t, long> FileIdentity(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return {0, 0, 0, 0};
        return {st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    // The UI thread blocks only in the one wait primitive.
    static void Pause(std::chrono::milliseconds pause) {
        if (UiWait::OnUiThread())
            UiWait::Sleep(static_cast<int>(pause.count()));
        else
            std::this_thread::sleep_for(pause);
    }

    int m_fd = -1;
    const char* m_why = "";
};

bool HasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A name or value that would read back as something else: a line break starts
// new lines (a value could add a whole [PROXY] section), ']' ends a section
// name early, and a key with '=' or that starts as a section or a comment
// would never be found again under its own name.
bool IsWritable(const std::string& section, const char* key, const char* value) {
    if (HasLineBreak(section) || section.find(']') != std::string::npos) return false;
    if (key) {
        const std::string k = Trim(key);
        if (HasLineBreak(k) || k.find('=') != std::string::npos) return false;
        if (!k.empty() && (k[0] == '[' || k[0] == ';' || k[0] == '#')) return false;
    }
    return !value || !HasLineBreak(value);
}

bool Refuse(const std::string& path, const char* why) {
    LogPrintf("ini '%s' not written: %s", path.c_str(), why);
    return false;
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path, size_t maxChars) {
    std::string result;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        const Profile* p = nullptr;
        if (Load(path, p, false) == LoadResult::Loaded) {
            const long s = FindSection(*p, section);
            if (s >= 0) {
                const long k = FindKey(*p, static_cast<size_t>(s), key);
                if (k >= 0) {
                    result = Unquote(p->lines[static_cast<size_t>(k)].value);
                    found = true;
                }
            }
        }
    }
    if (!found) {
        result = def;
        while (!result.empty() && IsBlank(result.back()))
            result.pop_back();
    }
    return std::string(Utf8Cut(result, maxChars));
}

int ProfileTextToInt(const std::string& text, int def) {
    if (text.empty()) return def;
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char p = text[i + 1];
        if (p == 'x' || p == 'X')
            base = 16;
        else if (p == 'o' || p == 'O')
            base = 8;
        else if (p == 'b' || p == 'B')
            base = 2;
        if (base != 10) i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (d >= base) break;
        value = value * base + d;
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path) {
    const std::string text = GetPrivateProfileString(section, key, "", path);
    return ProfileTextToInt(text, def);
}

// A symbolic link at the path is refused, not written through: the link is
// left alone and the write fails. Reads follow links, so a user's linked ini
// still works read-only; a writer that followed links would let whoever can
// put a link beside our ini aim our writes at any file of ours, and one that
// replaced the link would quietly part the user's two copies.
bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& path) {
    if (!IsWritable(section, key, value))
        return Refuse(path, "a line break, or a name that would not read back as written");
    if (!IsFullPath(path)) return false;
    // A link is refused before the lock is taken, so the refusal leaves nothing
    // behind; the load below opens without following links all the same, for a
    // link put there meanwhile.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Refuse(path, "it is a symbolic link");
    const WriteLock lock(path);
    if (!lock.Held()) return Refuse(path, lock.Why());
    std::unique_lock<std::mutex> guard(g_cacheLock);
    const Profile* read = nullptr;
    // A new file is for the user alone: an ini may hold proxy credentials or
    // the deployment keys, and the keys file is refused when others can read it.
    mode_t mode = 0600;
    const LoadResult loaded = Load(path, read, true, &mode);
    if (loaded == LoadResult::Failed) return Refuse(path, "it cannot be read, or is not a regular file");
    if (loaded == LoadResult::TooLarge) return false; // left as it is; logged once when read
    const bool existed = loaded == LoadResult::Loaded;
    Profile p = *read;
    // Not held over the write and its fsync, which would stall every read of
    // every ini on the other threads; the file lock keeps other writers out.
    guard.unlock();
    // What we wrote is what the next read finds, without reading it back.
    auto save = [&] {
        Identity written;
        if (!Save(path, p, mode, written)) return Refuse(path, strerror(errno));
        const std::lock_guard<std::mutex> again(g_cacheLock);
        CachedIni& kept = g_cache[path];
        kept.id = written;
        kept.result = LoadResult::Loaded;
        kept.mode = mode;
        kept.profile = std::move(p);
        return true;
    };
    const long s = FindSection(p, section);
    if (!key) {
        if (s < 0) return existed;
        const size_t e = SectionEnd(p, static_cast<size_t>(s));
        p.lines.erase(p.lines.begin() + s, p.lines.begin() + static_cast<long>(e));
        return save();
    }
    if (s < 0) {
        if (!value) return true;
        if (!p.lines.empty() && !p.endsWithEol) p.endsWithEol = true;
        p.lines.push_back(ParseLine("[" + section + "]"));
        p.lines.push_back(ParseLine(std::string(key) + "=" + value));
        p.endsWithEol = true;
        return save();
    }
    const long k = FindKey(p, static_cast<size_t>(s), key);
    if (k >= 0) {
        if (!value) {
            p.lines.erase(p.lines.begin() + k);
        } else {
            p.lines[static_cast<size_t>(k)] = ParseLine(p.lines[static_cast<size_t>(k)].name + "=" + value);
        }
        return save();
    }
    if (!value) return true;
    // After the section's last non-empty line, so a blank separator stays last.
    size_t at = SectionEnd(p, static_cast<size_t>(s));
    while (at > static_cast<size_t>(s) + 1 && p.lines[at - 1].kind == Line::Other &&
           Trim(p.lines[at - 1].text).empty())
        --at;
    if (at == p.lines.size()) p.endsWithEol = true;
    p.lines.insert(p.lines.begin() + static_cast<long>(at), ParseLine(std::string(key) + "=" + value));
    return save();
}

long IniFileReadsForTest() {
    return g_fileReads.load();
}

void SetIniBeforeRenameHookForTest(void (*hook)()) {
    g_beforeRename = hook;
}

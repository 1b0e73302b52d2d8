/*
 * Picks and creates the program's folders, forms random ids, answers operating-system version
 * queries and lists Ethernet addresses, on top of Linux calls. A folder request goes from
 * WritableProgramOr through GetProgramDir and GetExeFolder to SplitPathParts, and falls back to
 * XdgProgramFolder, which relies on MakeFolders and PathExists. An id is drawn by GetRandomBytes,
 * or by FillFallbackBytes when that fails, and turned into text by BytesToHex. State kept between
 * calls is small: the fallback counter, the cached version flags and the adapter source, which a
 * mutex guards.
 */
#include "support/QelUtil.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <ifaddrs.h>
#include <pwd.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

int PowerOfTwo(int n) {
    if (n <= 0) return 1;
    // The loop would also end at 0 here, since the bit leaves the 32-bit word; returning early
    // spares the rounds.
    if (n >= 32) return 0;
    uint32_t value = 1;
    for (int i = 0; i < n; ++i)
        value <<= 1;
    return static_cast<int>(value); // 1 << 31 wraps to INT32_MIN, as on the 32-bit original
}

// The size of dst is not known here, so the caller must provide the room: strlen(src) + 1
// characters for n == -1, else n characters even when src is shorter, because strncpy pads up to
// n.
void CopyString(char* dst, const char* src, int n) {
    if (!dst || !src) return;
    if (n == -1) {
        std::strcpy(dst, src);
    } else if (n >= 0) {
        std::strncpy(dst, src, static_cast<size_t>(n));
    }
}

// path must not view the characters of out, which is emptied before path is read. The pieces are
// views into path, so nothing is copied until the appends at the end.
void SplitPathParts(std::string_view path, uint32_t parts, std::string& out) {
    out.clear();
    std::string_view drive;
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t sep = rest.find_last_of("\\/");
    std::string_view folder;
    std::string_view file = rest;
    if (sep != std::string_view::npos) {
        folder = rest.substr(0, sep + 1);
        file = rest.substr(sep + 1);
    }
    // The dot is looked for after the last separator, so "a.b/c" has no extension. The last dot
    // counts: "x.tar.gz" gives "x.tar" and ".gz", while ".rc" gives an empty name and the
    // extension ".rc".
    size_t dot = file.rfind('.');
    std::string_view name = file;
    std::string_view ext;
    if (dot != std::string_view::npos) {
        name = file.substr(0, dot);
        ext = file.substr(dot);
    }
    if (parts & QEL_PATH_DRIVE) out += drive;
    if (parts & QEL_PATH_FOLDER) out += folder;
    if (parts & QEL_PATH_NAME) out += name;
    if (parts & QEL_PATH_EXT) out += ext;
}

bool PathExists(const std::string& path, bool wantFolder) {
    if (path.empty()) return false;
    // stat follows symbolic links, so a link counts as what it points to and a dangling one as
    // missing. Any other failure, such as a parent that may not be searched, also reads as
    // missing.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) == wantFolder;
}

std::string GetExeFolder() {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t len = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (len < 0) return std::string();
        // readlink adds no NUL and cuts a long path silently. A length equal to the buffer size
        // may therefore be a cut path, and the read is repeated with twice the room; a shorter one
        // is known to be whole.
        if (static_cast<size_t>(len) < buf.size()) {
            buf.resize(static_cast<size_t>(len));
            break;
        }
        // Ends the doubling: the last try is made with 2 MiB.
        if (buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
    std::string folder;
    SplitPathParts(buf, QEL_PATH_DRIVE | QEL_PATH_FOLDER, folder);
    return folder;
}

std::string GetProgramDir() {
    const char* env = std::getenv("VUSK_PROGRAM_DIR");
    // An empty variable counts as unset, which also lets the back() calls below rely on a
    // non-empty string.
    if (!env || !*env) return GetExeFolder();
    std::string folder;
    if (env[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return std::string();
        folder = cwd;
        // The root folder already ends in '/'. With the current folder "/home/u" and the value
        // "game" the result is "/home/u/game/"; whether that folder exists is not checked.
        if (folder.back() != '/') folder += '/';
    }
    folder += env;
    if (folder.back() != '/') folder += '/';
    return folder;
}

void BytesToHex(const unsigned char* bytes, int count, std::string& out) {
    static const char digits[] = "0123456789abcdef";
    if (!bytes || count <= 0) return;
    out.reserve(out.size() + static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // High half first, so the byte 0x3f becomes "3f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
}

bool GetRandomBytes(unsigned char* out, size_t n) {
    if (!out) return n == 0;
    size_t done = 0;
    while (done < n) {
        // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal before
        // it delivers any, so the loop asks for the remainder until all n are in.
        ssize_t got = ::getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

namespace {

// Stand-in bytes for a failed random source: an id must still be formed, and
// it only has to differ between machines and calls, not be secret.
void FillFallbackBytes(unsigned char* out, size_t n) {
    // Keeps the seeds of two calls apart even when both clocks read the same; being atomic, it
    // needs no lock.
    static std::atomic<uint64_t> counter{0};
    uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(::getpid()) << 32) ^
                     static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                     (counter.fetch_add(1) * 0x9e3779b97f4a7c15ull);
    // One generator round is run per output byte, and the low 8 bits of its result are kept.
    for (size_t i = 0; i < n; ++i) {
        // splitmix64
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        out[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
}

std::string RandomIdText() {
    unsigned char bytes[32] = {};
    if (!GetRandomBytes(bytes, sizeof bytes)) FillFallbackBytes(bytes, sizeof bytes);
    std::string hex;
    BytesToHex(bytes, static_cast<int>(sizeof bytes), hex);
    // The 32 bytes give 64 digits; the 30 kept come from the first 15 bytes.
    hex.resize(30);
    return hex;
}

} // namespace

bool MakeRandomId(std::string& id) {
    if (!id.empty()) return false;
    id = RandomIdText();
    return true;
}

bool MakeRandomId(char* id, size_t capacity) {
    // The buffer must be initialised before the call, since its first character decides whether it
    // is empty. Capacity is tested first, so a buffer of no size is not read.
    if (!id || capacity < 31 || id[0] != '\0') return false;
    std::string text = RandomIdText();
    std::memcpy(id, text.c_str(), text.size() + 1);
    return true;
}

// There is no Windows version on Linux; the answer is fixed and shaped like a
// Windows 10 workstation so callers take their modern-system paths.
namespace {
constexpr uint32_t kFixedPlatform = 2;
constexpr uint32_t kFixedMajor = 10;
constexpr uint32_t kFixedMinor = 0;
constexpr uint32_t kFixedBuild = 19045;
constexpr int kFixedProductType = 1; // workstation
} // namespace

bool GetRtlVersion(QEL_OS_VERSION* record) {
    if (!record) return false;
    // Clears the service-pack text too, leaving it empty. The caller need not set the size field
    // beforehand.
    std::memset(record, 0, sizeof *record);
    record->size = sizeof *record;
    record->majorVersion = kFixedMajor;
    record->minorVersion = kFixedMinor;
    record->buildNumber = kFixedBuild;
    record->platformId = kFixedPlatform;
    return true;
}

uint32_t GetProductTypeFlags() {
    return QEL_OS_WORKSTATION; // the fixed product type "WINNT"
}

// Builds the word in two steps: the role bits from the product type, then at most one version bit,
// which for 6.x and 10.0 depends on the role. Version 6.1 with type 3 gives QEL_OS_SERVER |
// QEL_OS_SERVER2008R2, 0x42000; with type 1 it gives 0x30100.
uint32_t ComputeOsVersionFlags(uint32_t platform, uint32_t major, uint32_t minor, int productType,
                               uint32_t productFlags, bool serverR2) {
    uint32_t flags = 0;
    if (productType >= 0) {
        if (productType == 1)
            flags |= QEL_OS_WORKSTATION | QEL_OS_WORKSTATION_EX;
        else if (productType == 3)
            flags |= QEL_OS_SERVER;
        else if (productType == 2)
            flags |= QEL_OS_DOMAIN_CONTROLLER;
    } else {
        // A workstation known from productFlags alone lacks QEL_OS_WORKSTATION_EX, unless the
        // caller passes that bit.
        flags |= productFlags;
    }
    // Read from the flags, not from productType, so that both sources of the role count. A type
    // other than 1 to 3 sets no role bit and takes the server names below.
    const bool workstation = (flags & QEL_OS_WORKSTATION) != 0;
    if (platform == 0) {
        flags |= QEL_OS_WIN32S;
    } else if (platform == 1) {
        if (major < 4 || (major == 4 && minor == 0))
            flags |= QEL_OS_WIN95;
        else if (minor == 10)
            flags |= QEL_OS_WIN98;
        else if (minor == 90)
            flags |= QEL_OS_WINME;
    } else if (platform == 2) {
        if (major <= 4) {
            flags |= QEL_OS_NT4;
        } else if (major == 5) {
            if (minor == 0)
                flags |= QEL_OS_WIN2000;
            else if (minor == 1)
                flags |= QEL_OS_XP;
            else if (minor == 2)
                flags |= serverR2 ? QEL_OS_SERVER2003R2 : QEL_OS_SERVER2003;
        } else if (major == 6) {
            if (minor == 0)
                flags |= workstation ? QEL_OS_VISTA : QEL_OS_SERVER2008;
            else if (minor == 1)
                flags |= workstation ? QEL_OS_WIN7 : QEL_OS_SERVER2008R2;
            else if (minor == 2)
                flags |= workstation ? QEL_OS_WIN8 : QEL_OS_SERVER2012;
            else if (minor == 3)
                flags |= workstation ? QEL_OS_WIN81 : QEL_OS_SERVER2012R2;
        } else if (major == 10) {
            // A minor number not listed, here or under 5 and 6, adds no version bit and leaves the
            // role bits alone.
            if (minor == 0) flags |= workstation ? QEL_OS_WIN10 : QEL_OS_SERVER2016;
        } else if (major > 10) {
            flags |= QEL_OS_ABOVE10;
        }
    }
    return flags;
}

bool GetOsVersionFlags(uint32_t* out) {
    static std::atomic<uint32_t> cached{0};
    uint32_t value = cached.load(std::memory_order_acquire);
    // 0 marks a word not yet computed. out is zeroed before the work, so a failed call leaves 0
    // there; a null out merely fills the cache.
    if (value == 0) {
        if (out) *out = 0;
        QEL_OS_VERSION record;
        if (!GetRtlVersion(&record)) return false;
        value = ComputeOsVersionFlags(record.platformId, record.majorVersion, record.minorVersion,
                                      kFixedProductType, 0, false);
        // Two threads computing at once store the same value.
        cached.store(value, std::memory_order_release);
    }
    if (out) *out = value;
    return true;
}

namespace {

bool ReadSystemAdapters(std::vector<QelAdapterInfo>& list) {
    struct ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return false;
    for (struct ifaddrs* it = head; it; it = it->ifa_next) {
        // An interface appears once per address it has, and may come without one. The AF_PACKET
        // entry is the one that carries the hardware address, so the IP entries are passed over.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
        QelAdapterInfo info;
        info.hardwareType = ll->sll_hatype;
        info.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        size_t len = ll->sll_halen;
        // sll_halen can state more bytes than the array in the structure holds; the copy stops at
        // the array's end.
        if (len > sizeof ll->sll_addr) len = sizeof ll->sll_addr;
        info.address.assign(ll->sll_addr, ll->sll_addr + len);
        list.push_back(std::move(info));
    }
    ::freeifaddrs(head);
    return true;
}

// Guards g_adapterSource, and stays locked while the source runs: a source that calls
// GetMacAddresses or SetAdapterSourceForTest would block on it.
std::mutex g_adapterMutex;
QelAdapterSource g_adapterSource;

} // namespace

void SetAdapterSourceForTest(QelAdapterSource source) {
    std::lock_guard<std::mutex> guard(g_adapterMutex);
    g_adapterSource = std::move(source);
}

int GetMacAddresses(unsigned char* out, size_t capacity) {
    std::vector<QelAdapterInfo> list;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(g_adapterMutex);
        ok = g_adapterSource ? g_adapterSource(list) : ReadSystemAdapters(list);
    }
    if (!ok) return -1;
    // With no room a null out is never written to; the result is then 0, or still -1 when the list
    // could not be read.
    if (!out) capacity = 0;
    int written = 0;
    size_t used = 0;
    for (const QelAdapterInfo& info : list) {
        if (info.hardwareType != ARPHRD_ETHER || info.loopback || info.address.size() != 6) continue;
        bool allZero = true;
        for (unsigned char b : info.address)
            allZero = allZero && b == 0;
        if (allZero) continue; // no real hardware address; useless as a machine id
        // used never exceeds capacity, so the subtraction cannot wrap. With 20 bytes, three
        // addresses take 18 and the remaining 2 end the loop.
        if (capacity - used < 6) break;
        std::memcpy(out + used, info.address.data(), 6);
        used += 6;
        ++written;
    }
    return written;
}

bool MakeFolders(const std::string& path) {
    // Starting at 1 steps over a leading '/', which would otherwise ask for a folder with an empty
    // name. "/a/b" makes "/a", then "/a/b"; an empty path skips the loop and fails the last check.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the result rests on this look at
    // what is there.
    return PathExists(path, true);
}

std::string XdgProgramFolder(const char* xdgVariable, const char* fallbackBelowHome) {
    std::string base;
    const char* xdg = xdgVariable ? std::getenv(xdgVariable) : nullptr;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir;
        if (home && home[0] == '/') {
            homeDir = home;
        } else {
            struct passwd pw {};
            struct passwd* found = nullptr;
            char buf[4096];
            // A user without an entry gives 0 with found left null, hence both tests. The strings
            // of pw lie in buf, so the home path is copied out before buf goes out of scope.
            if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir)
                homeDir = pw.pw_dir;
        }
        if (homeDir.empty()) return std::string();
        base = homeDir + "/" + (fallbackBelowHome ? fallbackBelowHome : "");
    }
    // Keeps doubled slashes out of the result, also when the fallback is null or empty: "/home/u/"
    // becomes "/home/u" and then "/home/u/vusk/".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/vusk";
    if (!MakeFolders(folder)) return std::string();
    return folder + "/";
}

std::string WritableProgramOr(const char* xdgVariable, const char* fallbackBelowHome) {
    const std::string program = GetProgramDir();
    // A program folder that does not exist fails this test as well and leads to the user's folder,
    // which is created only on that road.
    if (!program.empty() && ::access(program.c_str(), W_OK) == 0) return program;
    return XdgProgramFolder(xdgVariable, fallbackBelowHome);
}

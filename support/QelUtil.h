#pragma once
// Small helpers of the support library: numbers, strings, paths, random bytes,
// the operating-system version flags and the Ethernet hardware addresses.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Longest server host name the socket accepts (the host comes from the lobby's
// command line; a longer one is refused, never cut).
constexpr size_t QEL_MAX_HOST = 127;

// 1 << n by a loop: 1 when n <= 0, 0 when n >= 32. Bit 31 gives INT32_MIN
// (0x80000000 as an int), computed without signed overflow.
int PowerOfTwo(int n);

// Nothing when a pointer is null. n == -1 copies the whole string with its NUL;
// any other n (>= 0) copies exactly n characters as strncpy does (NUL padding,
// no terminator when src is n characters or longer). Negative n other than -1
// copies nothing.
void CopyString(char* dst, const char* src, int n);

// Parts of a path for SplitPathParts.
constexpr uint32_t QEL_PATH_DRIVE = 1;  // "C:"
constexpr uint32_t QEL_PATH_FOLDER = 2; // "\a\" with its trailing separator
constexpr uint32_t QEL_PATH_NAME = 4;   // "b"
constexpr uint32_t QEL_PATH_EXT = 8;    // ".txt" with its dot

// Splits path into drive, folder, file name and extension (Windows rules; '\\'
// and '/' both separate) and sets out to the concatenation, in that order, of
// the parts named by the bits of parts. out is emptied first.
void SplitPathParts(std::string_view path, uint32_t parts, std::string& out);

// true when path exists and is a folder (wantFolder) or not a folder (!wantFolder).
bool PathExists(const std::string& path, bool wantFolder);

// Creates the folder and its parents (mode 0700 for new ones: they hold one user's files); true when it
// exists afterwards.
bool MakeFolders(const std::string& folder);

// The folder of the running program, ending in '/'. Empty when it cannot be read.
std::string GetExeFolder();

// The program folder, ending in '/': $VUSK_PROGRAM_DIR when set (a relative
// value is taken from the current folder), else the folder of the running
// program. Empty when neither can be read.
std::string GetProgramDir();

// The program's own folder below the user's base folder, ending in '/' and made
// (0700) when missing: $<xdgVariable>/vusk/ when that variable holds an
// absolute path (a relative one is ignored), else <home>/<fallbackBelowHome>/vusk/
// with home from $HOME or the password database. Empty when there is no home
// or the folder cannot be made.
std::string XdgProgramFolder(const char* xdgVariable, const char* fallbackBelowHome);

// Where the program keeps its own files: the program folder when it can be
// written (a person playing from an unpacked folder keeps everything there),
// else XdgProgramFolder(xdgVariable, fallbackBelowHome).
std::string WritableProgramOr(const char* xdgVariable, const char* fallbackBelowHome);

// Appends two lower-case hex digits per byte to out; nothing when count <= 0.
void BytesToHex(const unsigned char* bytes, int count, std::string& out);

// Fills n bytes from the system's random source; false when it failed (bytes
// already filled stay).
bool GetRandomBytes(unsigned char* out, size_t n);

// Only when id is empty: sets it to 30 lower-case hex characters from 32 random
// bytes and returns true. A non-empty id is left alone and false returned.
// An id is formed even when the random source fails.
bool MakeRandomId(std::string& id);
// The same into a char buffer that must hold at least 31 characters (id[0] == 0
// means empty); false, nothing written, when capacity < 31 or id is not empty.
bool MakeRandomId(char* id, size_t capacity);

// The 276-byte version record (the size field, version numbers, platform and a
// 128-character service-pack text of 16-bit characters).
struct QEL_OS_VERSION {
    uint32_t size;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    char16_t servicePack[128];
};
static_assert(sizeof(QEL_OS_VERSION) == 276);

// Operating-system flag bits (see GetOsVersionFlags).
constexpr uint32_t QEL_OS_WIN32S = 0x1;
constexpr uint32_t QEL_OS_WIN95 = 0x2;
constexpr uint32_t QEL_OS_WIN98 = 0x4;
constexpr uint32_t QEL_OS_WINME = 0x8;
constexpr uint32_t QEL_OS_NT4 = 0x10;
constexpr uint32_t QEL_OS_WIN2000 = 0x20;
constexpr uint32_t QEL_OS_XP = 0x40;
constexpr uint32_t QEL_OS_VISTA = 0x80;
constexpr uint32_t QEL_OS_WIN7 = 0x100;
constexpr uint32_t QEL_OS_WIN8 = 0x200;
constexpr uint32_t QEL_OS_SERVER2003 = 0x400;
constexpr uint32_t QEL_OS_SERVER2003R2 = 0x800;
constexpr uint32_t QEL_OS_SERVER2008 = 0x1000;
constexpr uint32_t QEL_OS_SERVER2008R2 = 0x2000;
constexpr uint32_t QEL_OS_SERVER2012 = 0x4000;
constexpr uint32_t QEL_OS_WIN81 = 0x8000;
constexpr uint32_t QEL_OS_WORKSTATION = 0x10000;
constexpr uint32_t QEL_OS_WORKSTATION_EX = 0x20000;
constexpr uint32_t QEL_OS_SERVER = 0x40000;
constexpr uint32_t QEL_OS_DOMAIN_CONTROLLER = 0x80000;
constexpr uint32_t QEL_OS_SERVER2012R2 = 0x100000;
constexpr uint32_t QEL_OS_WIN10 = 0x200000;
constexpr uint32_t QEL_OS_SERVER2016 = 0x400000;
constexpr uint32_t QEL_OS_ABOVE10 = 0x10000000;

// On Linux the version is a fixed answer shaped like a Windows 10 workstation:
// platform 2, version 10.0, build 19045, product type workstation. So
// GetOsVersionFlags gives 0x230000 (QEL_OS_WORKSTATION | QEL_OS_WORKSTATION_EX |
// QEL_OS_WIN10), a value of 16 or more (not a 9x-family system).
bool GetRtlVersion(QEL_OS_VERSION* record);
// "WINNT" -> 0x10000, "SERVERNT" -> 0x40000, else 0. Fixed "WINNT" on Linux.
uint32_t GetProductTypeFlags();
// Computes the flag word once and caches it (a cached 0 is computed again).
bool GetOsVersionFlags(uint32_t* out);
// The flag word for a given version. productType is the extended record's
// (1 workstation, 2 domain controller, 3 server), or -1 when that record could
// not be read: then productFlags (as from GetProductTypeFlags) are used.
// serverR2 stands for the 5.2 system metric.
uint32_t ComputeOsVersionFlags(uint32_t platform, uint32_t major, uint32_t minor, int productType,
                               uint32_t productFlags, bool serverR2);

// One network interface as the adapter source reports it.
struct QelAdapterInfo {
    unsigned short hardwareType = 0; // ARPHRD_* (1 is Ethernet)
    bool loopback = false;
    std::vector<unsigned char> address;
};
// Fills the list in the system's order; false when it cannot be read.
using QelAdapterSource = std::function<bool(std::vector<QelAdapterInfo>&)>;

// Writes the 6-byte hardware address of every Ethernet adapter (loopback and
// all-zero addresses skipped), in the system's order, to out, stopping when
// the next one would not fit in capacity bytes (128 bytes hold 21). Returns the
// number written, 0 when none (out untouched), -1 when the list cannot be read.
int GetMacAddresses(unsigned char* out, size_t capacity);
// Test hook: replaces the getifaddrs source; a null source restores it.
void SetAdapterSourceForTest(QelAdapterSource source);

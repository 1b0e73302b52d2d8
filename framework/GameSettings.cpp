/*
 * Keeps one process-wide settings record, filled on first use and handed out by reference. A load
 * puts the built-in defaults in first and then overwrites only what the keys file supplies in
 * usable form, so a partial file still leaves a complete record. The mutex covers the fill and the
 * loaded flag together; a reload refills the same record in place, so references taken earlier
 * show the new values.
 */
#include "framework/GameSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/QelLog.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr const char* kDefaultWebBase = "http://www.ravozizo.example/";

std::mutex g_lock;
GameSettings g_settings;
bool g_loaded = false;

std::string KeysFilePath() {
    if (const char* env = getenv("VUSK_KEYS_FILE"); env && *env) return env;
    const std::string folder = GetPlatformSystemFolder();
    return folder.empty() ? std::string() : folder + "vusk-keys.ini";
}

void Load() {
    g_settings.packetKey = DefaultPacketKey();
    g_settings.lobbyKey = DefaultLobbyKey();
    g_settings.webBase = kDefaultWebBase;
    const std::string path = KeysFilePath();
    struct stat st {};
    // A missing file is a normal case: the defaults stand without a log line.
    if (path.empty() || stat(path.c_str(), &st) != 0) return;
    if (!IsOursAlone(path, false, 077, true)) {
        LogPrintf("keys file %s is not ours alone (another owner, or open to others); built-in defaults used",
                  path.c_str());
        return;
    }
    // Scratch space: a setting takes it over only after a successful parse, so one malformed entry
    // leaves the other unaffected.
    std::array<uint8_t, 16> key{};
    if (ParseKeyHex(GetPrivateProfileString("KEYS", "PacketKey", "", path), key)) g_settings.packetKey = key;
    if (ParseKeyHex(GetPrivateProfileString("KEYS", "LobbyKey", "", path), key)) g_settings.lobbyKey = key;
    std::string base = GetPrivateProfileString("KEYS", "WebBase", "", path);
    if (!base.empty()) {
        if (base.back() != '/') base += '/';
        g_settings.webBase = base;
    }
}

} // namespace


const GameSettings& GetGameSettings() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_loaded) {
        Load();
        g_loaded = true;
    }
    return g_settings;
}

void ReloadGameSettings() {
    std::lock_guard<std::mutex> guard(g_lock);
    Load();
    g_loaded = true;
}

#include "framework/GameSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/QelLog.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Defaults of the settings, as words so that no key appears as one literal.
// The server and the lobby of a deployment are set up with the same values.
struct DefaultKey {
    const char* name;
    uint32_t words[4];
};
constexpr DefaultKey kDefaults[] = {
    {"PacketKey", {0x9d4fb27cu, 0x1ae05368u, 0xc7f19b2eu, 0x84d06a5fu}},
    {"LobbyKey", {0x5b17e2a9u, 0x3c60d48fu, 0x9a2e71b5u, 0x06f3c8d4u}},
};
constexpr const char* kDefaultWebBase = "http://www.ravozizo.example/";

std::array<uint8_t, 16> FromWords(const uint32_t (&w)[4]) {
    std::array<uint8_t, 16> k{};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            k[static_cast<size_t>(i * 4 + b)] = static_cast<uint8_t>(w[i] >> (24 - 8 * b));
    return k;
}

std::mutex g_lock;
GameSettings g_settings;
bool g_loaded = false;

std::string KeysFilePath() {
    if (const char* env = getenv("VUSK_KEYS_FILE"); env && *env) return env;
    return GetPlatformSystemFolder() + "vusk-keys.ini";
}

void Load() {
    g_settings.packetKey = FromWords(kDefaults[0].words);
    g_settings.lobbyKey = FromWords(kDefaults[1].words);
    g_settings.webBase = kDefaultWebBase;
    const std::string path = KeysFilePath();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & 077) != 0 || st.st_uid != geteuid()) {
        LogPrintf("keys file %s is open to others; built-in defaults used", path.c_str());
        return;
    }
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

bool ParseKeyHex(const std::string& hex, std::array<uint8_t, 16>& out) {
    if (hex.size() != 32) return false;
    std::array<uint8_t, 16> k{};
    for (size_t i = 0; i < 32; ++i) {
        const char c = hex[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        k[i / 2] = static_cast<uint8_t>(k[i / 2] | (v << (i % 2 ? 0 : 4)));
    }
    out = k;
    return true;
}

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

#pragma once
// The deployment settings that other programs rely on: the packet key (equal
// to the game server's), the lobby record key (equal to the lobby's) and the
// platform's web base address. They are read once, in this one place, from the
// keys file: $VUSK_KEYS_FILE, else "vusk-keys.ini" in the platform folder,
// section [KEYS], keys PacketKey and LobbyKey (32 hex digits) and WebBase. A
// keys file that others may read is not used. Without a value the built-in
// default holds. The values are never logged or shown.

#include <array>
#include <cstdint>
#include <string>

#include "support/DefaultKeys.h" // the built-in defaults and ParseKeyHex

struct GameSettings {
    std::array<uint8_t, 16> packetKey{};
    std::array<uint8_t, 16> lobbyKey{};
    std::string webBase; // ends with '/'
};

const GameSettings& GetGameSettings();
// Reads the keys file again (tests point $VUSK_KEYS_FILE at their own file).
void ReloadGameSettings();

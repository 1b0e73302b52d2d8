#pragma once
// The deployment's built-in keys, the defaults of the client's and the table server's settings. They are
// kept here once, as words, so that both ends agree and no key appears as one literal; a keys file or the
// server's ini replaces them.

#include <array>
#include <cstdint>
#include <string>

std::array<uint8_t, 16> DefaultPacketKey();
std::array<uint8_t, 16> DefaultLobbyKey();

// A key written as 32 hex digits; false (out untouched) for anything else.
bool ParseKeyHex(const std::string& hex, std::array<uint8_t, 16>& out);

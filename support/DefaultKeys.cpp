/*
 * Builds 16-byte keys from four 32-bit words each, most significant byte first, and parses a key
 * of the same size from hex text. The parser fills a local array and copies it out only after the
 * last digit has passed.
 */
#include "support/DefaultKeys.h"

namespace {

constexpr uint32_t kPacketKeyWords[4] = {0x9d4fb27cu, 0x1ae05368u, 0xc7f19b2eu, 0x84d06a5fu};
constexpr uint32_t kLobbyKeyWords[4] = {0x5b17e2a9u, 0x3c60d48fu, 0x9a2e71b5u, 0x06f3c8d4u};

std::array<uint8_t, 16> FromWords(const uint32_t (&w)[4]) {
    std::array<uint8_t, 16> k{};
    // Shifts of 24, 16, 8 and 0 fix the byte order whatever the processor's own is.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            k[static_cast<size_t>(i * 4 + b)] = static_cast<uint8_t>(w[i] >> (24 - 8 * b));
    return k;
}

} // namespace

std::array<uint8_t, 16> DefaultPacketKey() {
    return FromWords(kPacketKeyWords);
}

std::array<uint8_t, 16> DefaultLobbyKey() {
    return FromWords(kLobbyKeyWords);
}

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
        // Even positions fill the high half, odd ones the low: "3a" gives 0x30, then 0x3a.
        k[i / 2] = static_cast<uint8_t>(k[i / 2] | (v << (i % 2 ? 0 : 4)));
    }
    out = k;
    return true;
}

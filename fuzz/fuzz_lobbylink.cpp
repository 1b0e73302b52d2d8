// The lobby link's packet decoder: whatever the other end writes, a packet is
// either refused or decoded to fields that encode back to the same bytes.
#include "platform/LobbyLink.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkPacket p;
    if (!DecodeLinkPacket(data, size, p)) return 0;
    if (p.data.size() > LINK_MAX_PAYLOAD || p.type < LINK_POST || p.type > LINK_REPLY) __builtin_trap();
    const std::vector<uint8_t> again = EncodeLinkPacket(p);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
    return 0;
}

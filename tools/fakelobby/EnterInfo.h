#pragma once
// Builds the lobby's enter data (plain, before the cipher) from a fixture.

#include "protocol/Records.h"

#include <cstdint>

#include <string>
#include <vector>

struct EnterFixture {
    ROOM_INFO room{};
    ENTER_TABLE table{};
    std::vector<USER_INFO> players;
    std::vector<USER_INFO> lookOns;
    std::string levelNames; // '|'-separated GBK, at most 359 bytes
    std::vector<ROOM_ITEM> rooms;
    int32_t roomListMode = 0;
    int32_t roomListHeadCount = -1; // -1: the number of rooms
    // Counts written into the table record in place of the real ones (to forge).
    int32_t forcePlayerCount = -1, forceLookOnCount = -1;
};

USER_INFO MakeUser(int32_t userId, int32_t chair, const std::string& gbkName, int32_t lookOn = 0);
std::vector<uint8_t> BuildEnterInfo(const EnterFixture& f);
// Pads to whole 16-byte blocks.
void PadTo16(std::vector<uint8_t>& bytes);

// The lobby's form of a player's record from the server's.
USER_INFO UserInfoOfNet(const NET_USER& net);

/*
 * Fixes the byte layout of the user, room, table and request records, so that checked bytes can be
 * copied straight into them. The static_asserts pin the sizes and the chosen offsets, so a field
 * moved or resized by mistake stops the build instead of shifting what is read after it. No
 * packing is set: the char arrays are multiples of four bytes long, which keeps the 32-bit fields
 * aligned with no hidden gaps. USER_INFO and NET_USER hold many of the same facts about a player
 * in a different order, so going from one to the other has to be done field by field.
 */
#pragma once
// Records that cross between the game server and the client shell: fixed
// little-endian layouts of 32-bit fields and GBK byte arrays. Every record read
// from outside is copied out of a buffer whose length has been checked first.

#include <cstddef>
#include <cstdint>

// Test userId before using a slot, since 0 marks it as free.
struct USER_INFO {
    int32_t userId;   // 0: free slot
    int32_t flags;    // bit 0 member
    int32_t userKind; // 12 may be hidden
    int32_t pad12[2];
    char userName[32];   // 20
    char nickName[16];   // 52
    int32_t carried68;   // 68 <-> NET_USER 20
    int32_t portrait;    // 72
    int32_t outfit;      // 76
    int32_t silver;      // 80
    int32_t levelId;     // 84
    char levelName[16];  // 88
    int32_t points;      // 104
    int32_t experience;  // 108: minutes
    int32_t disconnects; // 112
    int32_t netSpeed;    // 116
    int32_t wins;        // 120
    int32_t losses;      // 124
    int32_t draws;       // 128
    int32_t carried132;  // 132 <-> NET_USER 112
    // Seconds, where experience at 108 is in minutes, so the two differ by a factor of 60.
    // NET_USER has the seconds only.
    int32_t expSeconds;  // 136
    int32_t tableNo;     // 140
    int32_t chair;       // 144
    int32_t lookOn;      // 148
    int32_t pad152[2];
    int32_t isFriend;  // 160
    int32_t unwelcome; // 164
    int32_t known;     // 168
    int32_t pad172[5];
    char watchedName[128]; // 192
};
static_assert(sizeof(USER_INFO) == 320);
static_assert(offsetof(USER_INFO, userName) == 20 && offsetof(USER_INFO, levelName) == 88);
static_assert(offsetof(USER_INFO, tableNo) == 140 && offsetof(USER_INFO, isFriend) == 160);
static_assert(offsetof(USER_INFO, watchedName) == 192);

// Agrees with USER_INFO for the first 12 bytes only; from tableNo on the offsets part. It has no
// level name, look-on or watched-name field.
struct NET_USER {
    int32_t userId;      // 0
    int32_t flags;       // 4
    int32_t userKind;    // 8
    int32_t tableNo;     // 12
    int32_t chair;       // 16
    int32_t carried20;   // 20
    int32_t portrait;    // 24
    int32_t netSpeed;    // 28
    int32_t outfit;      // 32
    char userName[32];   // 36
    char nickName[16];   // 68
    int32_t silver;      // 84
    int32_t levelId;     // 88
    int32_t points;      // 92
    int32_t disconnects; // 96
    int32_t wins;        // 100
    int32_t losses;      // 104
    int32_t draws;       // 108
    int32_t carried112;  // 112
    int32_t expSeconds;  // 116
    int32_t pad120[4];
};
static_assert(sizeof(NET_USER) == 136);
static_assert(offsetof(NET_USER, userName) == 36 && offsetof(NET_USER, silver) == 84);
static_assert(offsetof(NET_USER, expSeconds) == 116);

// The four texts fill 64 bytes each, from 20 up to 276; the pads hold the later fields at their
// offsets.
struct ROOM_INFO {
    int32_t pad0[3];
    int32_t notifyKey;   // 12
    int32_t roomType;    // 16
    char roomName[64];   // 20
    char portal[64];     // 84
    char notifyHost[64]; // 148
    char location[64];   // 212
    int32_t pad276;
    int32_t notifyPeriod; // 280
    int32_t pad284[2];
    int32_t roomOption; // 292
    int32_t pad296[2];
    int32_t roomParam; // 304
    int32_t field14;   // 308
    int32_t pad312[2];
    int32_t hasLevelNames; // 320
    int32_t pad324;
    int32_t roomListCount; // 328
    int32_t pad332[28];
};
static_assert(sizeof(ROOM_INFO) == 444);
static_assert(offsetof(ROOM_INFO, roomType) == 16 && offsetof(ROOM_INFO, location) == 212);
static_assert(offsetof(ROOM_INFO, notifyPeriod) == 280 && offsetof(ROOM_INFO, roomOption) == 292);
static_assert(offsetof(ROOM_INFO, roomParam) == 304 && offsetof(ROOM_INFO, hasLevelNames) == 320);
static_assert(offsetof(ROOM_INFO, roomListCount) == 328);

struct ENTER_TABLE {
    int32_t tableNo; // 0
    int32_t pad4;
    int32_t playerCount; // 8
    int32_t lookOnCount; // 12
    int32_t pad16[40];
};
static_assert(sizeof(ENTER_TABLE) == 176);

struct ROOM_ITEM {
    int32_t roomId;
    int32_t silverLow;
    int32_t silverHigh;
    int32_t pointsLow;
    int32_t pointsHigh;
    int32_t pad20[11];
};
static_assert(sizeof(ROOM_ITEM) == 64);

// 444 + 176 = 620, written as a plain number, so it must be changed by hand if either record
// changes size.
constexpr size_t kEnterInfoUsers = 620; // ROOM_INFO + ENTER_TABLE
constexpr size_t kLevelBlockSize = 360;
constexpr size_t kRoomListHeadSize = 128;
constexpr int kMaxChairs = 8;
constexpr int kMaxLookOns = 64;
constexpr size_t kTableInfoSize = 4336; // GAME_TABLE_INFO

// Request records.
struct REQUEST_HEAD {
    // LEAVE_BODY opens with these four fields in the same order, and RELAY_INFO keeps them as its
    // head.
    int32_t userId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
};
static_assert(sizeof(REQUEST_HEAD) == 16);

// gameId comes second here, so past userId this cannot be read as a REQUEST_HEAD.
struct SILVER_REQUEST_HEAD {
    int32_t userId;
    int32_t gameId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    int32_t amount;
};
static_assert(sizeof(SILVER_REQUEST_HEAD) == 24);

struct VERSION_INFO {
    int32_t major;
    int32_t minor;
    int32_t pad[5];
};
static_assert(sizeof(VERSION_INFO) == 28);

// flags and gameId stand between userId and roomId, so this does not open with a REQUEST_HEAD
// either.
struct ENTER_GAME_USER {
    int32_t userId;     // 0
    int32_t flags;      // 4
    int32_t gameId;     // 8
    int32_t roomId;     // 12
    int32_t tableNo;    // 16
    int32_t chair;      // 20
    char machineId[32]; // 24
    int32_t lookOn;     // 56
    int32_t pad60[3];
    int32_t enterExtra; // 72
    int32_t pad76[3];
    int32_t roomParam; // 88
    int32_t pad92[4];
};
static_assert(sizeof(ENTER_GAME_USER) == 108);
static_assert(offsetof(ENTER_GAME_USER, lookOn) == 56 && offsetof(ENTER_GAME_USER, roomParam) == 88);

// The first 16 bytes match REQUEST_HEAD; the own chair and user id are sent separately at 24 and
// 28.
struct LEAVE_BODY {
    int32_t userId;     // 0
    int32_t roomId;     // 4
    int32_t tableNo;    // 8
    int32_t chair;      // 12
    int32_t other;      // 16
    int32_t tableNo2;   // 20
    int32_t ownChair;   // 24
    int32_t ownUserId;  // 28
    char machineId[32]; // 32
    int32_t pad64[8];
};
static_assert(sizeof(LEAVE_BODY) == 96);

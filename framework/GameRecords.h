#pragma once
// Records that cross to the lobby: fixed little-endian layouts of 32-bit fields
// and GBK byte arrays, beside the records of the game server (in protocol/).
// Every record read from outside is copied out of a buffer whose length has
// been checked first.

#include "protocol/Records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Lobby records.
struct LOBBY_EVENT {
    int32_t sender;      // 0
    int32_t userId;      // 4
    int32_t tableNo;     // 8
    int32_t chair;       // 12
    int32_t serverMajor; // 16
    int32_t lookOn;      // 20
    int32_t dropped;     // 24
    int32_t gameId;      // 28
    int32_t serverMinor; // 32
    int32_t roomId;      // 36
    int32_t pad40[37];
};
static_assert(sizeof(LOBBY_EVENT) == 188);

struct ROOM_SWITCH {
    int32_t listMode;
    int32_t userId;
    int32_t gameId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    int32_t targetRoom;
    int32_t pad28[33];
};
static_assert(sizeof(ROOM_SWITCH) == 160);

struct PLAYER_QUIT {
    uint32_t hall;
    int32_t userId;
    int32_t tableNo;
    int32_t chair;
};
static_assert(sizeof(PLAYER_QUIT) == 16);

constexpr size_t kQueryReplySize = 272; // user id, 4 pad, 256 text at 8, token at 268
constexpr size_t kQueryReplyText = 8;
constexpr size_t kQueryReplyToken = 268;

// WM_COPYDATA kinds.
constexpr uint32_t COPYDATA_ENTER_INFO = 1;
constexpr uint32_t COPYDATA_LOBBY_EVENT = 2;
constexpr uint32_t COPYDATA_LOOKON_ENTER = 4;
constexpr uint32_t COPYDATA_LOBBY_EVENT_DROPPED = 5;
constexpr uint32_t COPYDATA_PLAYER_QUIT = 6;
constexpr uint32_t COPYDATA_SHOW_PLAYER = 7;
constexpr uint32_t COPYDATA_LOBBY_DATA = 13;
constexpr uint32_t COPYDATA_QUERY_REPLY = 14;
constexpr uint32_t COPYDATA_ROOM_SWITCH = 15;

// Reads a 32-bit little-endian int at offset; the caller checked the length.
inline int32_t ReadI32(const uint8_t* p, size_t offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// A GBK text field as a string: up to the first NUL or the field's end.
inline std::string FieldText(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

#pragma once
// Private message ids of the client (their values are part of the lobby's and
// the framework's contracts).

#include <cstdint>

constexpr uint32_t WM_COMM_SETTARGET = 0x854D;
constexpr uint32_t WM_COMM_QUIT = 0x854E;
constexpr uint32_t WM_COMM_WAITTEXT = 0x8550;
constexpr uint32_t WM_GAME_ENTERINFO = 0x8615;
constexpr uint32_t WM_GAME_ENTER = 0x8616;
constexpr uint32_t WM_SKIN_MENU = 0x724;
constexpr uint32_t WM_GAME_SKIN = 0x85B4;
constexpr uint32_t WM_NOTIFY_DOWNLOADED = 0x8617;
constexpr uint32_t WM_OPENURL_DONE = 0x8618;
constexpr uint32_t WM_GAME_ENTERED = 0x85B1;
constexpr uint32_t WM_CHAT_CLEAR = 0x85B3;
constexpr uint32_t WM_CHAT_APPEND = 0x85B5;
constexpr uint32_t WM_CHAT_SETINPUT = 0x85B6;
constexpr uint32_t WM_CHAT_FACE = 0x85B7;
constexpr uint32_t WM_CHAT_OPENLINK = 0x85B8;
constexpr uint32_t WM_SHOW_PLAYER_INFO = 0x8679;
constexpr uint32_t WM_VIEWCARDS_ANSWER = 0x867A;
constexpr uint32_t WM_EXIT_ANSWER = 0x8D20;

// Messages to the lobby window.
constexpr uint32_t WM_HALL_GAMEWND = 0x9105;
constexpr uint32_t WM_HALL_RELAY = 0x9107;
constexpr uint32_t WM_HALL_SHOWUSER = 0x9108;
constexpr uint32_t WM_HALL_SIGN = 0x910C;

#pragma once
// The table's command ids (its controls and the dialogs' suit buttons keep
// the ids the rest of the program uses) and the table view's timers.

#include <cstdint>

constexpr uint32_t WM_COMMAND = 0x0111;

// Command ids of the table's controls.
constexpr int ID_START = 1046;
constexpr int ID_BURY = 1047;
constexpr int ID_PLAY = 1048;
constexpr int ID_SUIT0 = 1051; // diamonds .. 1054 spades
constexpr int ID_SUIT3 = 1054;
constexpr int ID_SHOW_BOTTOM = 1055;
constexpr int ID_LOOK_ASK = 1056;
constexpr int ID_SHOW_POINTS = 1057;
constexpr int ID_LAST_TRICK = 1058;
constexpr int ID_FIVE_CALL = 1068;
constexpr int ID_TEST = 1078;
constexpr int ID_QR = 1097;
constexpr int ID_TRUSTEE = 1115;
constexpr int ID_CANCEL_TRUSTEE = 1116;
constexpr int ID_CHANGE_TABLE = 1117;
constexpr int ID_SEAT_REQUEST = 1118;

// Timers of the table view.
constexpr uint32_t TIMER_BOTTOM_VIEW = 3;
constexpr uint32_t TIMER_LAST_TRICK_VIEW = 4;
constexpr uint32_t TIMER_TRICK_CLEAR = 5;
constexpr uint32_t TIMER_POINTS_VIEW = 6;
constexpr uint32_t TIMER_LOOK_REQUEST = 7;
constexpr uint32_t TIMER_PLAY_FOR = 11;
constexpr uint32_t TIMER_PASS_CALL = 13;
constexpr uint32_t TIMER_CALL_FOR = 14;
constexpr uint32_t TIMER_BURY_FOR = 15;
constexpr uint32_t TIMER_WAIT_ANIMATION = 16;
constexpr uint32_t TIMER_TRUSTEE = 20;
constexpr uint32_t TIMER_SCORE_LIST = 21;
constexpr uint32_t TIMER_IDLE_RELAY = 39;
constexpr uint32_t TIMER_RESYNC = 59;
constexpr uint32_t TIMER_DEAL_STEP = 123;
constexpr uint32_t TIMER_START_COUNTDOWN = 200;
constexpr uint32_t TIMER_DELAYED_PLAY_FOR = 201;

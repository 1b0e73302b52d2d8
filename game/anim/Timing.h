#pragma once
// Every duration and pause of the game's table in one place, and the one
// speed factor of the pauses the table waits through (1: as written; tests
// set 0 so a round runs without waiting, every step still taken).

#include <cstdint>

// Pauses the table waits through (UI thread, in the one wait primitive).
constexpr int kPauseAfterOtherPlayMs = 500; // another seat's play shown raised in its hand
constexpr int kPauseShownCardsMs = 2000;    // cards shown by a chair
constexpr int kPauseBeforeBottomMs = 500;   // before the bottom goes to the banker
constexpr int kPauseBeforeAutoBuryMs = 500; // my last cards raised before the time-out bury
constexpr int kPauseBuriedShownMs = 2000;   // a looker-on sees the banker's buried cards raised
constexpr int kDealStepMs = 15;             // between two dealt cards
constexpr int kFlyStepMs = 10;              // between two steps of a flying point card

// Delays and periods of the table's timers.
constexpr int kActForDelayMs = 5000;   // a stalled chair is played for after this
constexpr int kTrusteeDelayMs = 1000;  // trusteeship plays after this
constexpr int kTrickClearMs = 1000;    // a complete trick stays this long
constexpr int kClockTickMs = 1000;     // the turn clocks and count-downs
constexpr int kWaitFrameMs = 500;      // one frame of the waiting mark
constexpr int kBottomViewMs = 3000;    // the bottom shown on request
constexpr int kTrickViewMs = 2000;     // the last trick or the points shown on request
constexpr int kScoreListMs = 10000;    // the score board's list shown on request
constexpr int kLookAskAgainMs = 15000; // a looker-on may ask again after this
constexpr int kIdleRelayMs = 5000;     // the probe of a stall ends after this

// The speed factor of the pauses: 1 as written, 0 no waiting.
double PauseFactor();
void SetPauseFactor(double factor);
// A pause of ms milliseconds at the current factor.
int ScaledPause(int ms);
// Waits through a pause (the UI keeps running), scaled by the factor. A pause
// never holds the table against the server: it is over at once while pushes
// wait, and ends as soon as one arrives; false then, and a motion that paces
// its steps with pauses jumps to its final picture.
bool TablePause(int ms);
// Pushes wait for the table: a motion shows its final picture at once.
bool TableCutShort();

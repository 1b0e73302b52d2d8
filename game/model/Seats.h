#pragma once
// What the table shows of each seat, and the turn clock shown at the seats.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

// Whose turn it is, the seconds left, and whether the next play opens a trick.
struct TurnClock {
    int seat = -1;
    int seconds = 0;
    bool running = false;
    bool sound = false;
    bool enabled = false; // ticking: from the banker's settling to the next-round reset
    bool newTrick = true;

    void Start(int atSeat, int secs) {
        seat = atSeat;
        seconds = std::max(0, secs);
        running = true;
        sound = true;
    }
    // Stops the clock when it stands at that seat.
    void Clear(int atSeat) {
        if (seat == atSeat) running = false;
    }
    void SetSeconds(int secs) { seconds = std::max(0, secs); }
    void Tick() {
        if (seconds > 0) --seconds;
    }
};

struct SeatState {
    std::string name;
    bool ready = false;
    bool active = false;
    bool offline = false;
    int points = 0;
    int redFivesTaken = 0;
    int redFivesLost = 0;
};

using SeatStates = std::array<SeatState, 4>;

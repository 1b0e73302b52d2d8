/*
 * Makes a bad table image and judges whether an image is good, for the tests of the sanitiser.
 * HostileImage copies a given image and overwrites its card ids, counts and chairs with values
 * below or above their limits, while the status and the winning bid keep what the base held.
 * OutOfRange goes through those same fields and stops at the first bad one, so a test can show the
 * image to be bad before the sanitiser runs and in range after it.
 */
#pragma once
// A table image from a hostile server: every field the client indexes or
// counts by lies outside its range, and the check that an image holds none.

#include "rules/TableRecords.h"

#include <string>

inline GAME_TABLE_INFO HostileImage(const GAME_TABLE_INFO& base) {
    GAME_TABLE_INFO t = base;
    t.trumpCallCard = 5000;
    for (auto& play : t.trickPlays)
        for (int32_t& id : play)
            id = 9999;
    // One id below the range among many above it, so both limits are tested in the same array.
    t.trickPlays[1][0] = -5;
    for (int32_t& id : t.bottom)
        id = 162;
    for (auto& points : t.pointCards)
        for (int32_t& id : points)
            id = -2;
    for (int32_t& id : t.hand)
        id = 1 << 30;
    t.trickPlayCount = 77;
    // Even and odd chairs take opposite sides of the range; 33 and -1 miss the limits 0 and 32 by
    // just one.
    for (int c = 0; c < 4; ++c) {
        t.handCounts[c] = c % 2 ? 1000 : -3;
        t.pointCardCount[c] = c % 2 ? 99 : -1;
        t.redFivesTaken[c] = c % 2 ? 1000 : -7;
        t.redFivesLost[c] = c % 2 ? -1 : 33;
    }
    t.roundNumber = 5000;
    t.banker = 4;
    t.currentChair = -9;
    t.dealStartChair = 1 << 20;
    t.dealBanker = 7;
    t.trumpCaller = 5;
    for (int32_t& chair : t.trickChairs)
        chair = 12;
    t.auctionCount = 40;
    for (AUCTION_ENTRY& e : t.auction)
        e.chair = -3;
    t.fullHandSize = 60;
    t.bottomSize = -1;
    return t;
}

// The first field of the image outside its range ("" when none is).
inline std::string OutOfRange(const GAME_TABLE_INFO& t) {
    // -1 is a valid id and means no card, so empty slots pass.
    auto card = [](int32_t id) { return id >= -1 && id <= 161; };
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    if (!card(t.trumpCallCard)) return "trumpCallCard";
    for (const auto& play : t.trickPlays)
        for (int32_t id : play)
            if (!card(id)) return "trickPlays";
    for (int32_t id : t.bottom)
        if (!card(id)) return "bottom";
    for (const auto& points : t.pointCards)
        for (int32_t id : points)
            if (!card(id)) return "pointCards";
    for (int32_t id : t.hand)
        if (!card(id)) return "hand";
    if (!in(t.trickPlayCount, 0, 4)) return "trickPlayCount";
    for (int c = 0; c < 4; ++c) {
        if (!in(t.handCounts[c], 0, 48)) return "handCounts";
        if (!in(t.pointCardCount[c], 0, 36)) return "pointCardCount";
        if (!in(t.redFivesTaken[c], 0, 32)) return "redFivesTaken";
        if (!in(t.redFivesLost[c], 0, 32)) return "redFivesLost";
    }
    if (!in(t.roundNumber, 0, 99)) return "roundNumber";
    // These five share one answer, "chair", so a failure does not tell which of them was wrong; -1
    // passes as no chair.
    for (int32_t chair : {t.banker, t.currentChair, t.dealStartChair, t.dealBanker, t.trumpCaller})
        if (!in(chair, -1, 3)) return "chair";
    for (int32_t chair : t.trickChairs)
        if (!in(chair, -1, 3)) return "trickChairs";
    if (!in(t.auctionCount, 0, 32)) return "auctionCount";
    for (const AUCTION_ENTRY& e : t.auction)
        if (!in(e.chair, -1, 3)) return "auction";
    if (!in(t.fullHandSize, 0, 48)) return "fullHandSize";
    if (!in(t.bottomSize, 0, 10)) return "bottomSize";
    return "";
}

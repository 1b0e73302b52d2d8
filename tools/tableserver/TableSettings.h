#pragma once
// The table server's settings: built-in defaults, then the ini file, then the
// command line (each later source wins). The rules object reads its own keys
// (throwwait, auctionwait, callwait, bottomwait keyed by the table id, and
// [gameset]) from the same ini before every round.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/DefaultKeys.h"

struct TableSettings {
    std::string host = "127.0.0.1"; // loopback unless asked otherwise
    int port = 21277;
    int tables = 1;
    int robots = 3;          // chairs 4 - robots .. 3 of every table hold server robots
    int robotDelayMs = 900;  // before a robot acts, so that a person can follow the table
    int dealDelayMs = 2500;  // extra wait after the deal (the client animates it)
    int trickDelayMs = 1200; // extra wait after a trick's end
    int timeScale = 1;       // rules milliseconds per real millisecond (tests shorten the waits with it)
    bool serverTimeouts =
        true;            // the server acts for a chair whose wait ran out (else only the clients' claims)
    int stallMs = 30000; // a connection that holds a half frame or no greeting this long is dropped
    int maxOutBytes = 1 << 20; // a client that reads nothing while this much waits for it is dropped
    int options = 0x35440;     // the rules' option word
    int basePoints = 1;        // start parameter 11: the score base
    uint64_t seed = 0;         // 0: deals from the system's random source
    std::string iniPath;       // the rules read their waits from here; empty: defaults
    std::string logName = "tableserver";
    bool log = true;
    std::array<uint8_t, 16> packetKey{};
    // The rules' waits in seconds (0: the ini's, else the rules' own: 30, 15, 30 and 45 or 60). Set, they go in
    // front of the ini's own keys for every table (RulesIniOverlay), so they win over it.
    int playWait = 0, bidWait = 0, callWait = 0, buryWait = 0;
    int silver = 1000; // of the robots, and of people whose enter carries no record of their own
    // Table numbers of the enter request: firstTableNo .. firstTableNo + tables - 1. The client counts its
    // tables from 0 (it shows the number + 1).
    int firstTableNo = 0;

    TableSettings();
    // Reads [server] (port, host, tables, robots, robotdelay, dealdelay, trickdelay, timescale, timeouts,
    // stall, options, basepoints, seed) and [KEYS] PacketKey (32 hex digits) from the ini. False when it
    // cannot be read or a value is out of the command line's range or not a number.
    bool LoadIni(const std::string& path);
    // --port N --host A --tables N --robots N --robot-delay MS --deal-delay MS --trick-delay MS
    // --time-scale N --seed N --ini FILE --no-log --no-timeouts --play-wait S --bid-wait S --call-wait S
    // --bury-wait S. An --ini is read first, whatever its place. False with a message for a bad argument.
    bool ParseCommandLine(const std::vector<std::string>& args, std::string* error);
    // The waits set above for every table as ini text the rules read in front of iniPath's (empty when no
    // wait is set).
    // The keys of one table: each table's rules read only their own.
    std::string RulesIniOverlay(int tableNo) const;
    static std::string Usage();
};



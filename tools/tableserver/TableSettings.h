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
        true; // the server acts for a chair whose wait ran out (else only the clients' claims)
    // A connection that holds a half frame, half a message or no greeting this long after its last whole
    // frame is dropped, however many single bytes trickle in meanwhile.
    int stallMs = 30000;
    int enterMs = 30000;           // a connection that has not entered a table this long after its accept
    int lookerIdleMs = 30 * 60000; // a looker-on (not a seated person) that sent no message this long
    int maxConnections = 1000;     // past it (or past maxPerAddress from one address) a connection is
    int maxPerAddress = 32;        // accepted and closed at once
    // Bytes all connections together may hold in half frames and half messages; past it the connection
    // holding the most is dropped (of two holding as much, the older).
    int maxHeldBytes = 32 << 20;
    int maxOutBytes = 1 << 20; // a client that reads nothing while this much waits for it is dropped
    // Bytes held for output all connections together wait for (a push to many counted once); past it the
    // connection waiting for the most is dropped (of two waiting for as much, a looker-on first).
    int maxUnsentBytes = 64 << 20;
    int options = 0x35440;     // the rules' option word
    int basePoints = 1;        // start parameter 11: the score base
    uint64_t seed = 0;         // 0: deals from the system's random source
    std::string iniPath;       // the rules read their waits from here; empty: defaults
    std::string logName = "tableserver";
    bool log = true;
    std::array<uint8_t, 16> packetKey{};
    // The rules' waits in seconds (0: the ini's, else the rules' own: 30, 15, 30 and 45 or 60). Set, they go
    // in front of the ini's own keys for every table (RulesIniOverlay), so they win over it.
    int playWait = 0, bidWait = 0, callWait = 0, buryWait = 0;
    int silver = 1000; // of the robots, and of people whose enter carries no record of their own
    // Table numbers of the enter request: firstTableNo .. firstTableNo + tables - 1. The client counts its
    // tables from 0 (it shows the number + 1).
    int firstTableNo = 0;

    TableSettings();
    // Reads [server] (port, host, tables, robots, robotdelay, dealdelay, trickdelay, timescale, timeouts,
    // stall, entertime, lookeridle, maxconnections, maxperaddress, maxheld, maxunsent, options, basepoints, seed) and
    // [KEYS] PacketKey (32 hex digits) from the ini. False when it cannot be read or a value is out of the
    // command line's range or not a number.
    bool LoadIni(const std::string& path);
    // --port N --host A --tables N --robots N --robot-delay MS --deal-delay MS --trick-delay MS
    // --time-scale N --seed N --ini FILE --no-log --no-timeouts --play-wait S --bid-wait S --call-wait S
    // --bury-wait S --stall MS --enter-time MS --looker-idle MS --max-connections N --max-per-address N
    // --max-held BYTES --max-unsent BYTES. An --ini is read first, whatever its place. False with a message for a bad argument.
    bool ParseCommandLine(const std::vector<std::string>& args, std::string* error);
    // The waits set above for every table as ini text the rules read in front of iniPath's (empty when no
    // wait is set).
    // The keys of one table: each table's rules read only their own.
    std::string RulesIniOverlay(int tableNo) const;
    static std::string Usage();
};

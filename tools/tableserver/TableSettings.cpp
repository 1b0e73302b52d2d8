/*
 * Settings start from the constructor's defaults, are overlaid by an ini file and then by the
 * command line, so an option given on the command line wins over the same value in the ini.
 * ParseCommandLine drives this and calls LoadIni itself; both pass their bounded numbers through
 * ParseInt, which refuses a bad value instead of adjusting it. A failed load or parse leaves the
 * object partly changed, so its values hold together only after a true result. RulesIniOverlay
 * turns the waits into ini text for one table, and Usage prints the connection defaults from a
 * freshly built object.
 */
#include "tools/tableserver/TableSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rules/RulesIni.h"

namespace {

// The ranges of the connection bounds, shared by the ini and the command line. The held bytes must leave room
// for one whole message of the largest size a connection may send.
constexpr long kMinMs = 100, kMaxMs = 24L * 3600000;
constexpr long kMaxCount = 1000000;
// From 1 MiB to 1 GiB. The top, 1073741824, still fits a 32-bit int, which matters because
// ParseInt stores its result through a cast to int; a larger bound needs a wider field first.
constexpr long kMinHeld = 1L << 20, kMaxHeld = 1L << 30;

// Base 0 lets the text choose its radix: "16", "0x10" and "020" all give 16. The whole text must
// be a number, so "50ms" is refused, and out is written only on success, so a refused value leaves
// the field as it was.
bool ParseInt(const std::string& text, long lo, long hi, int& out) {
    // Without this test an empty text would pass as 0 wherever 0 is in range, since strtol then
    // stops at the terminator.
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (*end != 0 || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

// The key starts as the default one, so an ini without a PacketKey leaves a usable key in place.
TableSettings::TableSettings() : packetKey(DefaultPacketKey()) {}

// False means either an unreadable file or at least one bad value. Reading goes on after a bad
// value, so the good ones around it are stored even when the result is false.
bool TableSettings::LoadIni(const std::string& path) {
    CRulesIni ini;
    if (!ini.Load(path)) return false;
    iniPath = path;
    // The ini is held to the command line's ranges: a value outside them is refused, not clamped, so a typo
    // does not start a server unlike the one asked for.
    bool ok = true;
    // A missing key reads as empty and keeps the field's present value. The flag only ever goes
    // from true to false, so a good value later in the file cannot hide an earlier bad one.
    auto number = [&](const char* key, long lo, long hi, int& field) {
        const std::string text = ini.GetString("server", key, "");
        if (!text.empty() && !ParseInt(text, lo, hi, field)) ok = false;
    };
    host = ini.GetString("server", "host", host);
    // The literal ranges here are repeated in ParseCommandLine and must be changed in both places
    // to stay equal.
    number("port", 0, 65535, port);
    number("tables", 1, 1000, tables);
    number("robots", 0, 4, robots);
    number("robotdelay", 0, 60000, robotDelayMs);
    number("dealdelay", 0, 60000, dealDelayMs);
    number("trickdelay", 0, 60000, trickDelayMs);
    number("timescale", 1, 100000, timeScale);
    number("stall", kMinMs, kMaxMs, stallMs);
    number("entertime", kMinMs, kMaxMs, enterMs);
    number("lookeridle", kMinMs, kMaxMs, lookerIdleMs);
    number("maxconnections", 1, kMaxCount, maxConnections);
    number("maxperaddress", 1, kMaxCount, maxPerAddress);
    number("maxheld", kMinHeld, kMaxHeld, maxHeldBytes);
    number("maxunsent", kMinHeld, kMaxHeld, maxUnsentBytes);
    // ParseInt writes an int, so the bool goes through one. It is seeded from the present setting,
    // which a missing key therefore keeps.
    int timeouts = serverTimeouts ? 1 : 0;
    number("timeouts", 0, 1, timeouts);
    serverTimeouts = timeouts != 0;
    number("basepoints", 1, 1000000, basePoints);
    number("options", INT32_MIN, INT32_MAX, options);
    std::string seedText = ini.GetString("server", "seed", "");
    if (!seedText.empty()) seed = std::strtoull(seedText.c_str(), nullptr, 0);
    std::string key = ini.GetString("KEYS", "PacketKey", "");
    if (!key.empty() && !ParseKeyHex(key, packetKey)) ok = false;
    return ok;
}

// On false, error (which may be null) gets the reason.
bool TableSettings::ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // Every ini is loaded before any other option is applied, so the place of --ini does not
    // matter: with "--port 5000 --ini f" and port=6000 in f, this pass sets 6000 and the next one
    // 5000. Of several inis the later overrides the earlier. An --ini at the very end has no value
    // and is left for the next loop to report.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--ini" && !LoadIni(args[i + 1]))
            return fail("cannot read " + args[i + 1] + ", or a value in it is out of range");
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // These two take no value, so they must be handled before the check below, which would
        // otherwise refuse them as the last argument or swallow the option after them.
        if (a == "--no-log" || a == "--no-timeouts") {
            (a == "--no-log" ? log : serverTimeouts) = false;
            continue;
        }
        if (i + 1 >= args.size()) return fail("missing value after " + a);
        // Advancing i here consumes the value, whatever it looks like: "--port -1" is a port out
        // of range, not an unknown option.
        const std::string& v = args[++i];
        bool ok = true;
        // Loaded by the first pass already; loading it again here would overwrite the options that
        // stand before it.
        if (a == "--ini")
            continue;
        else if (a == "--port")
            ok = ParseInt(v, 0, 65535, port);
        else if (a == "--host")
            host = v;
        else if (a == "--tables")
            ok = ParseInt(v, 1, 1000, tables);
        else if (a == "--robots")
            ok = ParseInt(v, 0, 4, robots);
        else if (a == "--robot-delay")
            ok = ParseInt(v, 0, 60000, robotDelayMs);
        else if (a == "--deal-delay")
            ok = ParseInt(v, 0, 60000, dealDelayMs);
        else if (a == "--trick-delay")
            ok = ParseInt(v, 0, 60000, trickDelayMs);
        else if (a == "--time-scale")
            ok = ParseInt(v, 1, 100000, timeScale);
        else if (a == "--play-wait")
            ok = ParseInt(v, 1, 3600, playWait);
        else if (a == "--bid-wait")
            ok = ParseInt(v, 1, 3600, bidWait);
        else if (a == "--call-wait")
            ok = ParseInt(v, 1, 3600, callWait);
        else if (a == "--bury-wait")
            ok = ParseInt(v, 1, 3600, buryWait);
        else if (a == "--stall")
            ok = ParseInt(v, kMinMs, kMaxMs, stallMs);
        else if (a == "--enter-time")
            ok = ParseInt(v, kMinMs, kMaxMs, enterMs);
        else if (a == "--looker-idle")
            ok = ParseInt(v, kMinMs, kMaxMs, lookerIdleMs);
        else if (a == "--max-connections")
            ok = ParseInt(v, 1, kMaxCount, maxConnections);
        else if (a == "--max-per-address")
            ok = ParseInt(v, 1, kMaxCount, maxPerAddress);
        else if (a == "--max-held")
            ok = ParseInt(v, kMinHeld, kMaxHeld, maxHeldBytes);
        else if (a == "--max-unsent")
            ok = ParseInt(v, kMinHeld, kMaxHeld, maxUnsentBytes);
        else if (a == "--seed")
            seed = std::strtoull(v.c_str(), nullptr, 0);
        else
            return fail("unknown option " + a);
        if (!ok) return fail("bad value for " + a + ": " + v);
    }
    return true;
}

// Writes one section per wait, with the table's number as the key: table 3 with a playWait of 20
// gives "[throwwait]", then "3=20" on the next line.
std::string TableSettings::RulesIniOverlay(int tableNo) const {
    // The section names differ from the option names: bidWait goes to auctionwait and buryWait to
    // bottomwait.
    const std::pair<const char*, int> waits[] = {
        {"throwwait", playWait}, {"auctionwait", bidWait}, {"callwait", callWait}, {"bottomwait", buryWait}};
    std::string text;
    for (const auto& [section, seconds] : waits) {
        // A wait of zero or less counts as not set and its section is left out; with none set the
        // result is empty. The command line accepts 1 to 3600, so a wait given there is written.
        if (seconds <= 0) continue;
        text.append("[").append(section).append("]\n");
        text.append(std::to_string(tableNo)).append("=").append(std::to_string(seconds)).append("\n");
    }
    return text;
}

// Only the connection bounds' defaults are filled in from the settings; the option list and ranges
// such as 0..4 are plain text and must be kept in step with ParseCommandLine by hand.
std::string TableSettings::Usage() {
    const TableSettings d; // the defaults, as a server started without options has them
    auto n = [](long v) { return std::to_string(v); };
    return "usage: tableserver [--port N] [--host ADDR] [--tables N] [--robots 0..4] [--robot-delay MS]\n"
           "                   [--deal-delay MS] [--trick-delay MS] [--time-scale N] [--seed N] [--ini "
           "FILE]\n"
           "                   [--no-log] [--no-timeouts] [--play-wait S] [--bid-wait S] [--call-wait S]\n"
           "                   [--bury-wait S] [--stall MS] [--enter-time MS] [--looker-idle MS]\n"
           "                   [--max-connections N] [--max-per-address N] [--max-held BYTES]\n"
           "                   [--max-unsent BYTES]\n"
           "\n"
           "Connections: at most --max-connections (" +
           n(d.maxConnections) + ") in all and --max-per-address (" + n(d.maxPerAddress) +
           ") from one\n"
           "address; past either, a new connection is closed at once. A connection that holds half a\n"
           "frame, half a message or no greeting for --stall ms (" +
           n(d.stallMs) +
           ") after its last whole frame is\n"
           "dropped; so is one that has not entered a table --enter-time ms (" +
           n(d.enterMs) +
           ") after it came, and a\n"
           "looker-on that sent nothing for --looker-idle ms (" +
           n(d.lookerIdleMs) +
           "). Seated people are never dropped\n"
           "for idleness. All connections together hold at most --max-held bytes (" +
           n(d.maxHeldBytes) +
           ") of unfinished\n"
           "messages; past it the connection holding the most goes (of two holding as much, the older).\n"
           "What all connections wait for is held once a message, at most --max-unsent bytes (" +
           n(d.maxUnsentBytes) +
           ");\n"
           "past it the connection waiting for the most goes (a looker-on before a seated person of as\n"
           "much). The ini's [server] keys stall, entertime, lookeridle, maxconnections, maxperaddress,\n"
           "maxheld and maxunsent set the same.\n";
}

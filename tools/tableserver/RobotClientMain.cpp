// robotclient: one robot that sits at a running table server as a person's client would (the client's own
// transport and requests) and prints each round it plays. Four of them, or one beside the server's robots,
// show a table at work from the outside.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/DefaultKeys.h"
#include "tools/tableserver/RobotClient.h"

namespace {

const char* const kSuits[] = {"diamonds", "clubs", "hearts", "spades", "jokers"};

bool Number(const std::string& text, long lo, long hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    RobotClientOptions o;
    o.packetKey = DefaultPacketKey();
    o.name = "robot";
    int rounds = 1;
    int startWait = 60; // seconds from ready to the round's start
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); i += 2) { // every option takes one value
        const std::string& a = args[i];
        const std::string v = i + 1 < args.size() ? args[i + 1] : std::string();
        bool ok = i + 1 < args.size();
        if (a == "--host")
            o.host = v;
        else if (a == "--port")
            ok = ok && Number(v, 1, 65535, o.port);
        else if (a == "--table")
            ok = ok && Number(v, 0, 1000000, o.tableNo);
        else if (a == "--chair")
            ok = ok && Number(v, 0, 3, o.chair);
        else if (a == "--rounds")
            ok = ok && Number(v, 1, 100000, rounds);
        else if (a == "--start-wait")
            ok = ok && Number(v, 1, 3600, startWait);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "usage: robotclient [--host A] [--port N] [--table N] [--chair 0..3] [--rounds N] [--start-wait S]\n");
            return 2;
        }
    }
    o.userId = 9000 + o.chair;
    o.name += std::to_string(o.chair);
    CRobotClient client(o);
    std::string error;
    if (!client.Join(&error)) {
        std::fprintf(stderr, "robotclient: %s\n", error.c_str());
        return 1;
    }
    std::printf("robotclient: sitting at table %d, chair %d\n", o.tableNo, o.chair);
    std::fflush(stdout);
    size_t printed = 0;
    for (int r = 0; r < rounds; ++r) {
        client.SendReady(); // each round starts when all four chairs are ready again
        // A table with a chair nobody holds (a table-mate that could not sit down) never starts: that is
        // said within a bounded wait, not after five silent minutes.
        const bool inRound = !client.Rounds().empty() && !client.Rounds().back().finished;
        if (!inRound) {
            const size_t before = client.Rounds().size();
            const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(startWait);
            const bool heard = client.PlayUntil(
                [&] { return client.Rounds().size() > before || std::chrono::steady_clock::now() >= startBy; },
                startWait * 1000, &error);
            // A connection that ended is said as that, not as a table that never filled.
            if (!heard && !client.Connected()) {
                std::fprintf(stderr, "robotclient: %s\n", error.c_str());
                return 1;
            }
            if (client.Rounds().size() == before) {
                std::fprintf(stderr,
                             "robotclient: no round started within %d s: a chair of the table is empty or its "
                             "player not ready\n",
                             startWait);
                return 1;
            }
        }
        // A round with people at the table can take minutes; a silent server for five is a lost one.
        if (!client.PlayRounds(1, 300000, &error)) {
            std::fprintf(stderr, "robotclient: %s\n", error.c_str());
            return 1;
        }
        for (; printed < client.Rounds().size(); ++printed) {
            const CRobotClient::Round& k = client.Rounds()[printed];
            if (!k.finished) continue;
            const int suit = k.trumpSuit >= 0 && k.trumpSuit <= 4 ? k.trumpSuit : 4;
            std::printf("round %zu: banker chair %d, bid %d, trump %s, %zu plays in %zu tricks; captured %d/%d/%d/%d\n",
                        printed + 1, k.banker, k.bid, kSuits[suit], k.plays.size(), k.trickWinners.size(),
                        k.captured[0], k.captured[1], k.captured[2], k.captured[3]);
        }
        std::fflush(stdout);
    }
    client.Close();
    return 0;
}

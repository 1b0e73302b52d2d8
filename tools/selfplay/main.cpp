// Headless robot self-play: plays seeded rounds through the rules engine's server side, checks the table's
// invariants after every step and prints one signature line for the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/selfplay/SelfPlay.h"

int main(int argc, char** argv) {
    unsigned long long seed = 1;
    int rounds = 100;
    int flags = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--six" && i + 1 < argc)
            flags = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: selfplay [--seed N] [--rounds N] [--six 64|8]\n");
            return 2;
        }
    }
    CSelfPlay play(seed, flags);
    std::string error;
    if (!play.PlayRounds(rounds, &error)) {
        std::fprintf(stderr, "invariant broken: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", CSelfPlay::SignatureLine(seed, rounds, play.Signature()).c_str());
    std::fprintf(stderr, "plays %ld, robot choices refused by the play checks %ld of %ld\n", play.Plays(),
                 play.Rules().GetRobotFallbacks(), play.Rules().GetRobotChoices());
    return 0;
}

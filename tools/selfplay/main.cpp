// Headless robot self-play: plays seeded rounds through the rules engine's server side, checks the table's
// invariants after every step and prints one signature line for the run.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/selfplay/SelfPlay.h"

namespace {
// A whole decimal number within [low, high], or false.
bool ParseNumber(const char* text, unsigned long long low, unsigned long long high, unsigned long long* out) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    unsigned long long seed = 1, rounds = 100, flags = 0, checks = 1;
    for (int i = 1; i < argc; i += 2) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = false;
        if (a == "--seed")
            ok = ParseNumber(value, 0, ULLONG_MAX, &seed);
        else if (a == "--rounds")
            ok = ParseNumber(value, 0, 1000000, &rounds);
        else if (a == "--checks") // 0: the bare rounds, as the benchmark plays them (for profiling)
            ok = ParseNumber(value, 0, 1, &checks);
        else if (a == "--six")
            ok = ParseNumber(value, 0, 64, &flags) && (flags == 0 || flags == 8 || flags == 64);
        if (!ok) {
            std::fprintf(stderr, "usage: selfplay [--seed N] [--rounds N] [--six 64|8] [--checks 0|1]\n");
            return 2;
        }
    }
    CSelfPlay play(seed, static_cast<int>(flags));
    play.SetChecks(checks != 0);
    std::string error;
    if (!play.PlayRounds(static_cast<int>(rounds), &error)) {
        std::fprintf(stderr, "invariant broken: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", CSelfPlay::SignatureLine(seed, static_cast<int>(rounds), play.Signature()).c_str());
    const CVuSkRule& r = play.Rules();
    std::fprintf(stderr,
                 "plays %ld, robot choices %ld: the chooser found no play in %ld, the play checks refused %ld "
                 "(both fall back to the lowest legal cards)\n",
                 play.Plays(), r.GetRobotChoices(), r.GetRobotEmptyChoices(), r.GetRobotRefusedChoices());
    return 0;
}

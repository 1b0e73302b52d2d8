// Robot self-play through the server-side operations: invariants over many seeded rounds, determinism,
// and the signature of a fixed seed and round count against the reference kept in the repository.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tools/selfplay/SelfPlay.h"

namespace {

// The reference run. A change that is meant to alter the rules' or the robots' behaviour updates
// tests/selfplay/signature.txt in the same commit and says why.
constexpr uint64_t kSignatureSeed = 20261219;
constexpr int kSignatureRounds = 200;

TEST(SelfPlay, InvariantsHoldOverHundredsOfRounds) {
    struct Case {
        uint64_t seed;
        int flags;
        int rounds;
    };
    const Case cases[] = {{1, 0, 300}, {2, 64, 100}, {3, 8, 100}};
    for (const Case& k : cases) {
        CSelfPlay play(k.seed, k.flags);
        std::string error;
        EXPECT_TRUE(play.PlayRounds(k.rounds, &error))
            << "seed " << k.seed << " flags " << k.flags << ": " << error;
        EXPECT_EQ(play.RoundsPlayed(), k.rounds);
    }
}

// Every robot play goes through SubmitPlay, the same validation a human's play gets; the harness fails the
// round at the first refusal. Many seeds, a few rounds each, so many different hands are seen.
TEST(SelfPlay, RobotNeverMakesAnIllegalPlay) {
    long plays = 0;
    for (uint64_t seed = 100; seed < 160; ++seed) {
        CSelfPlay play(seed, seed % 5 == 0 ? 64 : 0);
        std::string error;
        ASSERT_TRUE(play.PlayRounds(5, &error)) << "seed " << seed << ": " << error;
        plays += play.Plays();
        // The chooser finds a play nearly always, and what it finds the play checks accept; the filler serves
        // only where it finds none.
        const CVuSkRule& r = play.Rules();
        EXPECT_LT(r.GetRobotFallbacks() * 10, r.GetRobotChoices()) << "seed " << seed;
        EXPECT_EQ(r.GetRobotRefusedChoices(), 0) << "seed " << seed;
        EXPECT_EQ(r.GetRobotEmptyChoices() + r.GetRobotRefusedChoices(), r.GetRobotFallbacks());
    }
    EXPECT_GT(plays, 60 * 5 * 100);
}

TEST(SelfPlay, ASeedMeansTheSameGameForever) {
    CSelfPlay a(42), b(42), c(43);
    std::string error;
    ASSERT_TRUE(a.PlayRounds(20, &error)) << error;
    ASSERT_TRUE(b.PlayRounds(20, &error)) << error;
    ASSERT_TRUE(c.PlayRounds(20, &error)) << error;
    EXPECT_EQ(a.Signature(), b.Signature());
    EXPECT_NE(a.Signature(), c.Signature());
    // The checks themselves do not change the game.
    CSelfPlay quiet(42);
    quiet.SetChecks(false);
    ASSERT_TRUE(quiet.PlayRounds(20, &error)) << error;
    EXPECT_EQ(quiet.Signature(), a.Signature());
}

TEST(SelfPlay, SignatureMatchesTheReference) {
    CSelfPlay play(kSignatureSeed);
    std::string error;
    ASSERT_TRUE(play.PlayRounds(kSignatureRounds, &error)) << error;
    std::string line = CSelfPlay::SignatureLine(kSignatureSeed, kSignatureRounds, play.Signature());
    std::ifstream in(std::string(VUSK_SOURCE_DIR) + "/tests/selfplay/signature.txt");
    std::string reference;
    std::getline(in, reference);
    EXPECT_EQ(line, reference) << "run tools' selfplay --seed " << kSignatureSeed << " --rounds "
                               << kSignatureRounds
                               << " and update tests/selfplay/signature.txt if the change is meant";
}

} // namespace

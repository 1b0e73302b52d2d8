/*
 * Checks the rules object from two sides. The object shared through Rules() is only read, for its
 * fixed game parameters. The ini tests instead build a fresh ProbeRules each time: the fixture
 * provides a temporary directory, Write puts the settings there, Build resets an object on that
 * path, and the probe's getters expose the resulting fields.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RulesTestUtil.h"
#include "rules/RulesObject.h"

namespace {

class RulesIniFile : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so differently named tests in this fixture never
        // share an ini file.
        dir = std::filesystem::temp_directory_path() /
              ("vusk_rules_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& text) {
        std::string path = (dir / "VuSksvr.ini").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. A second call replaces the earlier text.
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir;
};

class ProbeRules : public CVuSkRule {
  public:
    using CVuSkRule::CVuSkRule;
    int FullHand() const { return m_fullHand; }
    int Bottom() const { return m_bottomCount; }
    int BuryWait() const { return m_buryWait; }
    int Steps() const { return m_pointsPerStep; }
    int Level() const { return m_levelRank; }
};

// The caller owns the result. The path is set first so that the full reset runs with it in place.
ProbeRules* Build(const std::string& iniPath) {
    auto* r = new ProbeRules();
    r->SetIniPath(iniPath);
    r->Reset(1);
    return r;
}

} // namespace

TEST(RulesObject, GlobalObjectHasTheGameParameters) {
    CVuSkRule& r = Rules();
    EXPECT_EQ(&r, &Rules());
    EXPECT_EQ(r.GetChairCount(), 4);
    EXPECT_EQ(r.GetCardCount(), 162);
    EXPECT_EQ(r.GetDecks(), 3);
    EXPECT_EQ(r.GetTopBid(), 300);
    EXPECT_EQ(r.GetLowestBid(), 80);
    EXPECT_EQ(r.GetAllPassBid(), 80);
    EXPECT_EQ(r.GetMinTractor(2), 2);
    EXPECT_EQ(r.GetMinTractor(3), 2);
    EXPECT_EQ(r.GetMinTractor(1), 0);
    EXPECT_EQ(r.GetBidStep(), 5);
    EXPECT_EQ(r.GetTableInfoSize(), 4336);
    EXPECT_EQ(r.GetStartInfoSize(), 440);
    // Both ends of the id range are inclusive: 19840324 and 19840334 pass, their outer neighbours
    // do not.
    EXPECT_EQ(r.IsGameMessageId(19840323), 0);
    EXPECT_EQ(r.IsGameMessageId(19840324), 1);
    EXPECT_EQ(r.IsGameMessageId(19840334), 1);
    EXPECT_EQ(r.IsGameMessageId(19840335), 0);
}

TEST_F(RulesIniFile, DefaultsWithoutIni) {
    std::unique_ptr<ProbeRules> r(Build((dir / "missing.ini").string()));
    EXPECT_EQ(r->Level(), 9);
    EXPECT_EQ(r->GetMaxAuction(), 5);
    // 162 cards less 10 leave 38 per chair; with the bottom, 48.
    EXPECT_EQ(r->FullHand(), 48);
    EXPECT_EQ(r->Bottom(), 10);
    EXPECT_EQ(r->GetOptions(), 0x35440);
    EXPECT_EQ(r->BuryWait(), 60);
    EXPECT_EQ(r->Steps(), 40);
}

TEST_F(RulesIniFile, SixCardBottomFromRankOne) {
    std::unique_ptr<ProbeRules> r(Build(Write("[GameSet]\nmaxauction=3\nrank=1\n")));
    EXPECT_EQ(r->Level(), 1);
    EXPECT_EQ(r->GetMaxAuction(), 3);
    // Here (162 - 6) / 4 = 39, plus 6 gives 45.
    EXPECT_EQ(r->FullHand(), 45);
    EXPECT_EQ(r->Bottom(), 6);
    EXPECT_EQ(r->GetOptions(), 0x35440 | 0x80);
    EXPECT_EQ(r->Steps(), 20);
    EXPECT_EQ(r->BuryWait(), 45);
    // A round reset keeps the six-card-bottom bit.
    r->Reset(0);
    EXPECT_EQ(r->GetOptions() & 0x80, 0x80);
}

TEST_F(RulesIniFile, RankOutsideTheRanksFallsBackToTen) {
    for (const char* text : {"[gameset]\nrank=0\n", "[gameset]\nrank=20\n", "[gameset]\nrank=-3\n"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<ProbeRules> r(Build(Write(text)));
        EXPECT_EQ(r->Level(), 9);
        EXPECT_EQ(r->FullHand(), 48);
    }
    // 13, the ace, is still accepted.
    std::unique_ptr<ProbeRules> r(Build(Write("[gameset]\nrank=13\n")));
    EXPECT_EQ(r->Level(), 13);
}

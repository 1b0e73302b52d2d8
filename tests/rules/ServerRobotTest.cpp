// The robot card chooser and the rules object's automatic play.
#include <gtest/gtest.h>

#include <algorithm>

#include "ServerTestUtil.h"
#include "rules/AutoPlayer.h"

namespace {

std::vector<int> Sorted(CTestRules& r, std::vector<int> ids, int t, int L) {
    std::vector<int> out(ids.size());
    r.SortForAutoPlay(ids.data(), out.data(), static_cast<int>(ids.size()), t, L);
    return out;
}

std::vector<int> Cards(const int* out, int n) {
    std::vector<int> v(out, out + n);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Robot, LeadsWithFewPlainCardsTakeTheStrongestNonPointCard) {
    CTestRules r;
    CAutoPlayer robot(&r);
    auto hand = Sorted(r, {Id(0, 3), Id(0, 12), Id(1, 10)}, 3, 9);
    int out[64];
    ASSERT_EQ(robot.ChooseLead(hand.data(), 3, out, 3, 9), 1);
    EXPECT_EQ(out[0], Id(1, 10)); // the jack of clubs; the king of diamonds is a point card
}

TEST(Robot, AllTrumpHandsLeadTheirHighestNonPointTrumpWithItsTwins) {
    CTestRules r;
    CAutoPlayer robot(&r);
    int out[64];
    auto hand = Sorted(r, {Id(3, 3), Id(3, 10, 0), Id(3, 10, 1), Id(3, 12)}, 3, 9);
    ASSERT_EQ(robot.ChooseLead(hand.data(), 4, out, 3, 9), 2);
    EXPECT_EQ(Cards(out, 2), (std::vector<int>{Id(3, 10, 0), Id(3, 10, 1)}));
    auto points = Sorted(r, {Id(3, 4), Id(3, 12)}, 3, 9);
    ASSERT_EQ(robot.ChooseLead(points.data(), 2, out, 3, 9), 1);
    EXPECT_EQ(out[0], Id(3, 12)); // only point cards: the top one
}

TEST(Robot, LeadsAPairTractorOfOneSuit) {
    CTestRules r;
    CAutoPlayer robot(&r);
    int out[64];
    auto hand = Sorted(r, {Id(1, 5, 0), Id(1, 5, 1), Id(1, 6, 0), Id(1, 6, 1), Id(0, 3)}, 3, 9);
    ASSERT_EQ(robot.ChooseLead(hand.data(), 5, out, 3, 9), 4);
    EXPECT_EQ(Cards(out, 4), (std::vector<int>{Id(1, 5, 0), Id(1, 6, 0), Id(1, 5, 1), Id(1, 6, 1)}));
}

TEST(Robot, FollowSituations) {
    CTestRules r;
    CAutoPlayer robot(&r);
    int out[64];
    CAutoPlayer::SITUATION safe;
    safe.bankerPlayed = 1;
    safe.bestNotBankerSide = 1;
    auto lead = Play({Id(2, 13)});
    // Safe and void in the led suit: the lowest point card of the hand.
    auto hand = Sorted(r, {Id(0, 3), Id(0, 4), Id(1, 12)}, 3, 9);
    ASSERT_EQ(robot.ChooseFollow(hand.data(), 3, lead.data(), 1, CT_SINGLE, out, 3, 9, safe), 1);
    EXPECT_EQ(out[0], Id(0, 4));
    // A throw is left to the rules engine's filler.
    auto throwLead = Play({Id(2, 13), Id(2, 12, 0), Id(2, 12, 1)});
    EXPECT_EQ(robot.ChooseFollow(hand.data(), 3, throwLead.data(), 3, CT_OTHER, out, 3, 9, safe), 0);
    // A pair in the safe situation without the banker having played: the filler again.
    CAutoPlayer::SITUATION aceLed;
    aceLed.leaderLedAce = 1;
    auto pairLead = Play({Id(2, 13, 0), Id(2, 13, 1)});
    EXPECT_EQ(robot.ChooseFollow(hand.data(), 3, pairLead.data(), 2, CT_PAIR, out, 3, 9, aceLed), 0);
    // Late (last to play): beat as cheaply as possible.
    CAutoPlayer::SITUATION late;
    late.last = 1;
    late.bestStrength = 10;
    auto spades = Sorted(r, {Id(2, 10), Id(2, 11), Id(2, 12)}, 3, 9);
    auto jackLead = Play({Id(2, 10, 1)});
    ASSERT_EQ(robot.ChooseFollow(spades.data(), 3, jackLead.data(), 1, CT_SINGLE, out, 3, 9, late), 1);
    EXPECT_EQ(out[0], Id(2, 12)); // the king both beats and carries points
}

// At the default level rank the '10's are the level cards and the '2's are plain: the robot must not
// follow a led suit with its '10' (a trump), nor ruff while it still holds that suit's '2'.
TEST(Robot, FollowsWithAPlainTwoAtLevelRankTen) {
    CTestRules r;
    r.SetPosition(0, 9, 0);
    r.GiveCards(0, {Id(3, 13)});
    r.GiveCards(3, {Id(3, 1), Id(3, 9), Id(0, 13), Id(1, 4)});
    r.BeginTricks(0);
    CVuSkRule::PLAY_OUTCOME o;
    ASSERT_EQ(r.SubmitPlay(0, Play({Id(3, 13)}).data(), 1, &o, nullptr), 1);
    CCardRule::PLAY_RECORD play;
    play.chair = 3;
    ASSERT_EQ(r.AutoPlay(&play), 1);
    EXPECT_EQ(play.count, 1);
    EXPECT_EQ(play.ids[0], Id(3, 1));
    EXPECT_EQ(r.SubmitPlay(3, play.ids, play.count, &o, nullptr), 1);
}

TEST(Robot, LeadsAcrossTheLevelCardAreLegal) {
    CTestRules r;
    r.SetPosition(0, 9, 0);
    // 9-9-10-10 of clubs spans two logical suits at level rank 10.
    r.GiveCards(0, {Id(1, 8, 0), Id(1, 8, 1), Id(1, 9, 0), Id(1, 9, 1), Id(2, 6)});
    r.BeginTricks(0);
    CCardRule::PLAY_RECORD play;
    play.chair = 0;
    ASSERT_EQ(r.AutoPlay(&play), 1);
    int check[64];
    EXPECT_EQ(r.ValidatePlay(0, play.ids, play.count, 0, check), 1);
    EXPECT_NE(play.type, 0);
}

TEST(Robot, AChairWithoutCardsMakesNoPlay) {
    CTestRules r;
    r.SetPosition(0, 9, 0);
    r.BeginTricks(1);
    CCardRule::PLAY_RECORD play;
    play.chair = 1;
    EXPECT_EQ(r.AutoPlay(&play), 0);
    EXPECT_EQ(play.count, 0);
    EXPECT_EQ(play.ids[0], -1);
}

TEST(Robot, SortKeysFollowTheTrumpBands) {
    // Trump spades, level rank 10: side suits ascend diamonds, clubs, hearts; trumps on top.
    EXPECT_LT(CAutoPlayer::SortKey(Id(0, 13), 3, 9), CAutoPlayer::SortKey(Id(1, 1), 3, 9));
    EXPECT_LT(CAutoPlayer::SortKey(Id(2, 13), 3, 9), CAutoPlayer::SortKey(Id(3, 1), 3, 9));
    EXPECT_EQ(CAutoPlayer::SortKey(Id(3, 9), 3, 9), 161);
    EXPECT_EQ(CAutoPlayer::SortKey(Id(0, 9), 3, 9), 158);
    EXPECT_EQ(CAutoPlayer::SortKey(Id(2, 9), 3, 9), 160);
    EXPECT_EQ(CAutoPlayer::SortKey(Id(2, 4), 3, 9), 167);
    EXPECT_EQ(CAutoPlayer::Strength(Id(2, 4), 3, 9), 200);
    EXPECT_EQ(CAutoPlayer::Strength(Id(3, 2), 3, 9), 197);
    EXPECT_EQ(CAutoPlayer::Strength(Id(1, 2), 3, 9), 196);
    EXPECT_EQ(CAutoPlayer::Strength(Id(3, 9), 3, 9), 195);
    EXPECT_EQ(CAutoPlayer::Strength(Id(0, 9), 3, 9), 194);
    EXPECT_EQ(CAutoPlayer::Strength(Id(0, 1), 3, 9), 1);   // a '2' is plain at rank 10
    EXPECT_EQ(CAutoPlayer::Strength(Id(0, 1), 3, 1), 194); // and the level card at rank 2
}

} // namespace

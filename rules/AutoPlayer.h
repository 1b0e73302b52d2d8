#pragma once

#include <cstdint>

class CVuSkRule;

// The robot's card chooser: reads a sorted hand and the trick, decides what to lead or how to follow. The
// rules object checks every choice with the same play checks a human's play gets and falls back to its own
// follow filler (or the lowest single for a lead) when a choice fails them.
class CAutoPlayer {
  public:
    explicit CAutoPlayer(CVuSkRule* rules) : m_rules(rules) {}

    // The trick situation, set before each follow.
    struct SITUATION {
        int banker = -1;
        int partner = -1;
        int bestIsRedFive = 0;
        int bestNotBankerSide = 0;
        int last = 0;
        int redFiveNotBanker = 0;
        int bankerPlayed = 0;
        int leaderLedAce = 0;
        int bestStrength = 0;
    };

    // Each returns the number of cards written to out (0 = nothing found); out has 64 places.
    int ChooseLead(const int* hand, int n, int* out, int trump, int level);
    int ChooseFollow(const int* hand, int n, const int* lead, int ledCount, int leadType, int* out, int trump,
                     int level, const SITUATION& situation);

    // Card model of the chooser. Its level cards are those of the table's level rank (the written chooser
    // took every '2' for one, which at the default rank of '10' made it revoke and misjudge trumps); at
    // level rank 1 the two agree.
    static int EffectiveSuit(int card, int trump, int level);
    static int Strength(int card, int trump, int level);
    static int SortKey(int card, int trump, int levelRank);
    static int IsPlain(int card, int level);
    int IsPointsCard(int card) const;

    int FindLeadTractor(const int* cards, int n, int suit, int* out);
    int LeadStrongest(const int* hand, int n, int* out, int trump);
    int FollowSingle(const int* hand, int n, int* out);
    int FollowTuple(const int* hand, int n, int size, int* out);
    int FollowPair(const int* hand, int n, int* out) { return FollowTuple(hand, n, 2, out); }
    int FollowTriple(const int* hand, int n, int* out) { return FollowTuple(hand, n, 3, out); }
    int FollowGivePoints(const int* hand, int n, int k, int* out);
    int FillWithPoints(const int* hand, int n, int k, int* out);
    int FollowTractor(const int* hand, int n, int size, int count, int* out);
    int FollowPairTractor(const int* hand, int n, int count, int* out) {
        return FollowTractor(hand, n, 2, count, out);
    }
    int FollowTripleTractor(const int* hand, int n, int count, int* out) {
        return FollowTractor(hand, n, 3, count, out);
    }
    int FindTractors(const int* hand, int n, int* out, int suit, int size, int length, int lowest);
    // The run choice of FindTractors over its candidates (plain cards of one suit, at least size x length).
    int PickTractor(const int* cands, int count, int* out, int size, int length, int lowest);

  private:
    enum Situation { SAFE, EARLY, LATE };
    Situation Decide() const;
    int FillTuple(const int* hand, int n, int k, int* out);
    int LowestNonPoint(const int* hand, int n, int k, int* out);
    int SuitOf(int card, int trump) const;
    int StrengthOf(int card, int trump) const;

    CVuSkRule* m_rules;
    int m_trump = 0;
    int m_level = 1;
    int m_ledSuit = 0;
    SITUATION m_s;
};

#pragma once
// This game's rules: its permanent trumps (the '5' of hearts, the jokers, the trump-colour '3's, the level
// cards), its runs, its lead and throw checks, and the server ini beside the program.

#include <string>

#include "rules/LevelRule.h"

class CRulesIni;


class CVuSkRule : public CLevelRule {
  public:
    explicit CVuSkRule(const RULE_PARAMS& params = RULE_PARAMS());
    ~CVuSkRule() override;

    int Reset(int full) override;

    // The server rules ini read by a full reset: "VuSksvr.ini" in the program folder unless replaced.
    const std::string& GetIniPath() const { return m_iniPath; }
    void SetIniPath(const std::string& path) { m_iniPath = path; }
    // Ini text whose keys win over the file's (a server's waits from its command line); empty: the file alone.
    void SetIniOverlay(const std::string& text) { m_iniOverlay = text; }
    int GetMaxAuction() const { return m_maxAuction; }

    // ---- card model ----
    int GetCardSuit(int id) override;
    int GetCardRank(int id) override;
    virtual int GetKindCount(const int* ids, int count, int kind);
    // ---- checks ----
    // The lead check, and for a throw (unless option 0x10000) no unit of it may be beaten by the others'
    // cards; `others` (the client passes its own hand) and ids are both read for count entries.
    virtual int CheckLeadEx(const int* others, const int* ids, int count, int t, int L);
    int CheckThrow(const int* throwKinds, int chair, const int (*hands)[KIND_SLOTS], int cut, int* out, int t,
                   int L) override;
    // ---- permanent trumps: class 0 level card, 1 trump-colour '3', 2 joker, 3 '5' of hearts, -1 none ----
    virtual int GetTrumpClass(int suit, int rank, int x, int t, int L);
    virtual int IsLevelCard(int suit, int rank, int x, int t, int L);
    virtual int IsTrumpColourThree(int suit, int rank, int x, int t, int L);
    virtual int IsJoker(int suit, int rank, int x, int t, int L);
    virtual int IsRedFive(int suit, int rank, int x, int t, int L);
    int IsPermanentTrump(int suit, int rank, int x, int t, int L) override;
    int ComparePermanentTrumps(int suitA, int rankA, int suitB, int rankB, int tieFlag, int tractorFlag,
                               int t, int L) override;
    int NextKindUp(int kind, int t, int L) override;
    int NextTrumpKindUp(int kind, int x, int t, int L) override;
    int AdjacentTrumps(int suitA, int rankA, int suitB, int rankB, int x, int t, int L) override;
    // The logical suit of a play; for a play of several suits, that of its first card.
    virtual int GetPlaySuitEx(const int* ids, int count, int t, int L);
    // The game's relay sub-codes 19840324..19840334.
    virtual int IsGameMessageId(int id);

    // ---- records ----
    int GetTableInfoSize() override { return 4336; }
    int FillTableInfo(void* buffer, int size, int chair, int omitHand) override;
    int GetStartInfoSize() override { return 440; }
    int FillStartInfo(void* buffer, int size, int chair, int omitHand) override;

  protected:
    std::string m_iniPath;
    std::string m_iniOverlay;
    // The ini the rules read: the file, behind the overlay when there is one.
    void ReadIni(CRulesIni& ini) const;
    int m_maxAuction = 5;
    int m_auctionWait = 15;
    int m_gameBottom[10];
    int m_scoreHistory[4][100] = {};
    int m_historyTotals[4] = {};
    int m_chairTotals[4] = {};
    int m_exitRequests[4] = {};
    int m_redFivesTaken[4] = {};
    int m_redFivesLost[4] = {};
    int m_redFiveFlag = 0;
    int m_scoreMultiplier = 1;
    int m_auctionTimeUsed[4] = {};
    int m_defendersLast = 0; // the last trick went to the defenders

    // ---- server side ----
  public:
    // Round outcome of one accepted play, for the server's replies and pushes.
    struct PLAY_OUTCOME {
        int type = 0;         // the combination type the server computed
        int nextChair = -1;   // whose turn it is now
        int trickOver = 0;    // the play completed a trick
        int winnerChair = -1; // when trickOver: the chair that took it
        int trickPoints = 0;  // when trickOver: points in the trick
        int redFiveMoved = 0; // when trickOver: a five of hearts changed sides in this trick
        int roundOver = 0;    // the round's last trick has been played
    };

    virtual int NextBidder();
    virtual int BeginCalling();
    virtual int RecordDeal(const int (*hands)[48], const int* bottom);
    virtual int AuctionTimeUp(int chair);
    virtual int CheckBottomCards(int chair, const int* ids);
    // The server's road for a play from chair (the connection's chair, never one a body names): ownership and
    // bounds, the play checks, the server's own type, the record, the points and the turn. ids has 64 places
    // (-1 padded) and count says how many cards they hold. 1 accepted (out, when given, receives the play), 0
    // refused, -1 a throw that fails (out receives the cards to play instead; nothing was played).
    virtual int SubmitPlay(int chair, const int* ids, int count, PLAY_OUTCOME* outcome, int* out);
    // Robot glue: the chooser's hand order.
    virtual int SortForAutoPlay(const int* ids, int* out, int n, int t, int L);
    // The chooser's card model of every card id (its EffectiveSuit and Strength) for one trump and level.
    // One slot: a call for another trump or level remakes the tables, so read them straight after the call.
    const int8_t* RobotSuits(int t, int L) {
        if (AutoKey(t, L) != m_autoKey) RobotTables(t, L);
        return m_autoSuits;
    }
    const uint8_t* RobotStrengths(int t, int L) {
        if (AutoKey(t, L) != m_autoKey) RobotTables(t, L);
        return m_autoStrengths;
    }

    int AutoPlay(PLAY_RECORD* play) override;
    int ChooseBanker() override;
    int GetStartBanker(const void* previousResult, int value) override;
    int SetStartStatus() override;
    int IsSameSide(int a, int b) override;
    int SetCurrentChair(int chair) override;
    int ScoreDeltas(const void* result, int value1, int value2, int* deltas) override;
    int IsWinner(const void* result, int value, int chair) override;
    int CalcSilver(void* result, int value, int* scores, int* silver) override;
    int PrepareRound() override;
    int RecordPlay(int chair, const int* ids, int type) override;
    int TrickPoints(int chair, const int* ids, int x) override;
    int LevelSteps(const void* result, int x, int* lost) override;
    int GetLevelRank() override;
    int InitLevels() override;
    int RecordBid(const BID_REQUEST* request, int* done) override;
    int EndAuction() override;
    int RecordTrumpCall(const TRUMP_REQUEST* request) override;
    int FinishBottom(const BURY_REQUEST* request) override;
    int BottomMultiplier(int /*x*/) override { return 0; }
    int GetResultSize() override { return 796; }
    int FillResult(void* result, int value1, int value2) override;

    int GetScoreMultiplier() const { return m_scoreMultiplier; }
    int GetAuctionWait() const { return m_auctionWait; }
    int GetRedFivesTaken(int chair) const { return chair >= 0 && chair < 4 ? m_redFivesTaken[chair] : 0; }
    int GetRedFivesLost(int chair) const { return chair >= 0 && chair < 4 ? m_redFivesLost[chair] : 0; }
    int GetDefendersLast() const { return m_defendersLast; }
    int GetTrickRedFive() const { return m_trickRedFive; }
    void SetMaxAuction(int n) { m_maxAuction = n; }
    int GetFivePointAdjust() const { return m_fivePointAdjust; }
    long GetRobotChoices() const { return m_robotChoices; }
    long GetRobotFallbacks() const { return m_robotEmpty + m_robotRefused; }
    long GetRobotEmptyChoices() const { return m_robotEmpty; }
    long GetRobotRefusedChoices() const { return m_robotRefused; }

  protected:
    int m_trickRedFive = 0;      // a five of hearts changed sides in the trick just completed
    int m_fivePointAdjust = 0;   // captured points moved by the six-card-bottom five rule this round
    // Robot plays asked for, and the two ways one falls back to the filler: the chooser found no play, or the
    // play checks refused what it chose.
    long m_robotChoices = 0;
    long m_robotEmpty = 0;
    long m_robotRefused = 0;
    // The robot's sort keys of every card for one trump suit and level rank (they depend on nothing else).
    void RobotTables(int t, int L);
    // The trump suit and level the tables were made for, in one word.
    static int64_t AutoKey(int t, int L) { return static_cast<int64_t>(static_cast<uint32_t>(t)) << 32 | static_cast<uint32_t>(L); }
    int64_t m_autoKey = INT64_MIN;
    uint8_t m_autoKeys[CARD_IDS] = {};
    int8_t m_autoSuits[CARD_IDS] = {};
    uint8_t m_autoStrengths[CARD_IDS] = {};
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/QelLock.h"

class CUser;

constexpr int TABLE_MAX_CHAIRS = 8;

// Start parameters of CheckStart; p[1]..p[17] are used (p[0] is ignored) so that the numbers read as the
// settlement code names them: p1 rate argument, p2 minimum silver, p3 fee unit, p4 loss cap, p5 loss fee
// percentage, p6 win limit, p7 fee mode, p8 fixed fee, p9 rate cap, p10 time limit (s), p11 base argument,
// p12 minimum score, p13 maximum score, p14 rounds per player, p15 rounds per table, p16 table fee per ten
// thousand, p17 table-fee threshold.
struct START_PARAMS {
    int p[18] = {};
};

// One title entry of the server's title map: an int, then a 32-byte NUL-terminated GBK text.
struct TITLE_ENTRY {
    int32_t value;
    char title[32];
};
static_assert(sizeof(TITLE_ENTRY) == 36);
using CTitleMap = std::map<int, TITLE_ENTRY>;

// Result lines the table base produces for the server after a round.
struct RESULT_LINES_HEAD {
    int32_t chairCount;
    int32_t tableId;
    int32_t callerValue;
    int32_t unused12;
    int32_t flags; // 1: not every chair has flag 4; 2: ReachedLimit
    int32_t unused20;
    uint32_t resetTick;
    int32_t unused28[2];
};
static_assert(sizeof(RESULT_LINES_HEAD) == 36);

struct RESULT_LINE {
    int32_t userId;
    int32_t tableId;
    int32_t roomValue;
    int32_t chair;
    int32_t callerValue;
    int32_t scoreBase;
    int32_t silverRate;
    int32_t scoreBefore;
    int32_t silverBefore;
    int32_t minutes;
    int32_t seconds;
    int32_t one;
    int32_t zero;
    int32_t win;
    int32_t loss;
    int32_t draw;
    int32_t scoreChange;
    int32_t silverChange;
    int32_t level;
    char title[16];
    int32_t fee;
    int32_t unused96[5];
};
static_assert(sizeof(RESULT_LINE) == 116);

struct RESULT_LINES {
    RESULT_LINES_HEAD head;
    RESULT_LINE lines[TABLE_MAX_CHAIRS];
};

struct READY_ENTRY {
    int32_t userId;
    int32_t chair;
    int32_t score;
    int32_t silver;
    int32_t level;
    char title[32];
};
static_assert(sizeof(READY_ENTRY) == 52);

struct READY_LIST {
    int32_t chairCount;
    int32_t unused[4];
    READY_ENTRY entries[TABLE_MAX_CHAIRS];
};
static_assert(sizeof(READY_LIST) == 20 + 8 * 52);

// Status bits of the table (the card levels use the phase bits).
constexpr int TS_PLAYING = 0x1;
constexpr int TS_AUCTION = 0x2;
constexpr int TS_CALLING = 0x4;
constexpr int TS_BOTTOM = 0x8;
constexpr int TS_TRICKS = 0x100;
constexpr int TS_TRICK_OPEN = 0x200;
constexpr int TS_WAITING = 0x1000;

// Chair state bits.
constexpr int CS_READY = 0x1;
constexpr int CS_MARKED = 0x2;
constexpr int CS_DECIDED = 0x4;

// End kinds of a round (GAME_RESULT 0). 0 is shown as a draw by the client.
constexpr int END_KIND_BANKER_WON = 1;
constexpr int END_KIND_NO_SCORE = 2;
constexpr int END_KIND_DEFENDERS_WON = 4;

// The table base: chairs, users, looker-ons, status, turns, start checks, fees and settlement. First level of
// the rules chain CGameTable -> CCardRule -> CLevelRule -> CVuSkRule.
class CGameTable {
  public:
    CGameTable(int tableId, int roomValue, int levelMultiplier, int chairCount, int options, int creator,
               int useLimit);
    virtual ~CGameTable();
    CGameTable(const CGameTable&) = delete;
    CGameTable& operator=(const CGameTable&) = delete;

    // The client's bidding dialog offers "bid + 5".
    virtual int GetBidStep() { return 5; }

    // ---- injectable clock and random source (a seeded table is reproducible) ----
    using ClockFn = std::function<uint32_t()>;
    void SetClock(ClockFn clock);
    uint32_t Now() const;
    void SetRandomSeed(uint64_t seed);
    uint32_t Random32();
    int RandomBelow(int n); // 0..n-1, 0 for n <= 0

    // ---- seating (the server adds users through these) ----
    // Both take the object into the table's directory: 1, or 0 when refused (the caller keeps the object).
    int SeatPlayer(int chair, CUser* user);
    int AddLooker(int chair, CUser* user);
    CUser* GetPlayer(int chair) const;
    int GetChairCount() const { return m_chairCount; }
    int GetOptions() const { return m_options; }
    void SetOptions(int options) { m_options = options; }
    int GetStatus() const { return m_status; }
    int GetBankerChair() const { return m_banker; }
    int GetRoundNumber() const { return m_roundNumber; }
    int GetTeam(int chair) const;
    int GetChairState(int chair) const;
    void SetChairState(int chair, int state);
    int GetChairFlags(int chair) const;
    void SetChairFlags(int chair, int flags);
    void SetChairFlagsB(int chair, int flags);
    void SetLeftAt(int chair, uint32_t tick);
    void SetRecentlyLeftSwitch(int on) { m_startResultsExtra[2] = on; }
    int GetScoreBase() const { return m_scoreBase; }
    int GetSilverRate() const { return m_silverRate; }
    int GetEndKind() const { return m_endKind; }
    uint32_t GetTurnTime(int chair) const;
    int GetDesignatedUser() const { return m_designatedUser; }
    void SetDesignatedUser(int userId) { m_designatedUser = userId; }
    const char* GetRoundId() const { return m_roundId; }

    virtual void Init();
    virtual int Reset(int full);
    virtual int ResetAll();
    virtual int ClearChair(int chair);
    virtual int ClearGame();
    virtual int RemoveLooker(int userId, int chair);

    virtual int RemoveUser(int userId, int deleteFlag);
    // While a round runs the player's chair is not emptied: it stays under trusteeship (hand, captured points
    // and bonus kept) until ReleaseTrustees, so the round still adds up and settles. The chair is returned.
    virtual int RemovePlayer(int userId, int deleteFlag);
    int IsTrustee(int chair) const { return ValidChair(chair) && m_trustee[chair] != 0; }
    // The user who left takes the chair back during the round; its chair, or -1 when none is held for it.
    int ReturnToChair(int userId);
    // After the round's result: empties every chair held in trust as RemovePlayer would have; the count.
    int ReleaseTrustees();
    virtual int IsPlayer(int userId);
    virtual int IsLooker(int userId);
    virtual int IsValidChair(int chair);
    virtual CUser* FindPlayer(int userId);
    virtual CUser* FindLooker(int userId);

    virtual int PrepareRound();
    virtual int PrepareExtra() { return 1; }
    virtual int RollTableDice();
    virtual int CheckStart(int* outChair, const START_PARAMS& params);
    virtual int StartGame(const void* startRequest, int value);

    virtual int GetStatusSize() { return 88; }
    virtual int FillStatus(void* buffer, int size);
    virtual int MarkChair(int chair);
    virtual int GetSnapshotSize() { return 444; }
    virtual int FillSnapshot(void* buffer, int size, int chair, int omitHand);

    virtual int GetTableInfoSize() { return 0; }
    virtual int FillTableInfo(void* buffer, int size, int chair, int omitHand);
    virtual int GetStartInfoSize() { return 0; }
    virtual int FillStartInfo(void* buffer, int size, int chair, int omitHand);
    virtual int GetResultSize() { return 560; }
    virtual int FillResult(void* result, int value1, int value2);

    virtual int GetSeriesGoOn(const void* /*result*/, int /*value*/) { return 0; }
    virtual int GetSeriesEnd(const void* /*result*/, int /*value*/) { return 0; }
    virtual int CanStart();

    virtual int CountTeams();
    virtual int CountTeamChairs(int team);
    virtual int CountOtherTeamChairs(int team);
    virtual int NextChairOfTeam(int chair, int team);
    virtual int NextChairOfOtherTeam(int chair, int team);
    virtual int ResetTeams();

    virtual int StartHook() { return 0; }
    virtual int IsSameSide(int a, int b);
    virtual int MarkSeriesStarted();
    virtual int AddSeriesValue(const void* record, int value);

    virtual int GetCurrentChair();
    virtual int SetCurrentChair(int chair);
    virtual uint32_t StampTurn();
    virtual int PrevChair(int chair);
    virtual int NextChair(int chair);
    virtual int BankerToAct();

    virtual int ChooseBanker();
    virtual int GetStartBanker(const void* previousResult, int value);
    virtual int GetRecordFirst(const void* record, int value);
    virtual int GetRecordSecond(const void* record, int value);

    virtual int SetStatusBits(int bits);
    virtual int ClearStatusBits(int bits);
    virtual int SetStatus(int bits);
    virtual int SetStartStatus();
    virtual int TouchStatus();
    virtual int SetWaitStatus();
    virtual int ClearWaitStatus();

    // ---- result side ----
    virtual int ScoreDeltas(const void* result, int value1, int value2, int* deltas);
    virtual int IsWinner(const void* result, int value, int chair);
    virtual int ResultHookOne() { return 1; }
    virtual int ResultHookTwo() { return 1; }
    virtual int CountChairUse(int chair);
    virtual int SetEndKind(int value, int flag);
    virtual int SetEndKindTwo(int value);
    virtual int GetBaseFor(int baseArg);
    virtual int GetRateFor(int rateArg);
    virtual int LevelOfScore(int score, int multiplier);
    virtual int LevelsAfter(const int* before, const int* change, int* out);
    virtual int BaseOfLowestScore(const int* scores, int value);
    virtual int RateFactor(const int* silvers, int roomValue);
    virtual int FillTitles(void* result, int value, const CTitleMap* titles);
    virtual int FillNextRate(void* result, int value1, int value2);
    virtual int SumChairs(const int* values);
    virtual int LimitLosses(const int* held, int* change);
    virtual int CollectFees(int* change, int* fee);
    virtual int TakeTableFees(const int* held, int* left, int* change, int* fee);
    virtual int GetFeePer100() { return 5; }
    virtual int CheckZeroSum(int* change, int* fee, int collected);
    virtual int ApplyResult(void* result, int value);
    virtual int VoidResult(void* result, int value);
    virtual int FillResultLines(void* result, int value, RESULT_LINE* lines);
    virtual int GetElapsedTime(int* seconds, int* minutes);
    virtual int CalcSilver(void* result, int value, int* scores, int* silver);
    virtual int AdjustRobots(void* result, int value, int* scores, int* silver);
    virtual int AddBonusScores(const int* baseBonus, const int* bonusRate, int* scores, int* silver);
    virtual int FillChairValues(void* result, int value);
    virtual int SaveChairValues();
    virtual int UpdateChairValue(int chair);

    virtual int IsPlaying(int value, int count);
    virtual int IsRecentlyLeft(int chair, int seconds);
    virtual int TurnTimeout(int chair, int seconds);

    virtual int SideSign(int a, int b, int x);
    virtual int Negate(int x) { return -x; }
    virtual int LimitLoss(int chair, int steps, int* fee);
    virtual int ShareOfAmount(int chair, int payer, int amount);
    virtual int FillReadyList(READY_LIST* list, const CTitleMap* titles);

    virtual int IsFreeTable();
    virtual int NoChairFlag4();
    virtual int ReachedLimit(const void* result, int value);
    virtual int AnyFlag400() { return AnyFlag(0x400); }
    virtual int AnyFlag80000() { return AnyFlag(0x80000); }
    virtual int AnyFlag200() { return AnyFlag(0x200); }
    virtual int AnyFlagB1() { return AnyFlagB(0x1); }
    virtual int AnyFlagB8000000() { return AnyFlagB(0x8000000); }

    virtual int HasUsers();
    virtual int AnyFlagB1Bool() { return AnyFlagB(0x1) ? 1 : 0; }
    virtual int IsFirstGame() { return m_roundNumber == 0; }
    virtual int TableHookOne() { return 1; }

    virtual int FinishGame(void* result, int value1, int value2, int voidFlag, const CTitleMap* titles);
    virtual int FillPlayerResult(void* result, int value1, int value2, int callerValue,
                                 RESULT_LINES_HEAD* head, RESULT_LINE* lines);
    virtual int AddTotals(const RESULT_LINE* lines);
    virtual int ApplyResultLines(const RESULT_LINES* record, const CTitleMap* titles);
    virtual int GetUserValue(int userId);
    virtual int StartedWithin(int seconds);
    virtual int CountPositive();

    virtual int HasRobotAdjust() { return 0; }
    virtual int AdjustRobotLosses(int value1, int value2, int* changes);
    virtual int RobotLoss(int loss);
    virtual int GetRobotOdds(int* threshold, int* odds, int* cuts, int count);
    virtual int ListRobotGains(int* ids, int* gains);
    virtual int GetRobotLimit() { return 120; }

    virtual int GetRobotInfoSize();
    virtual std::string GetChairPlayerName(int chair);
    virtual int FillRobotInfo(void* seatList, int count, int chair);
    virtual int GetRobotInfo(const void* seatList, int count, int chair);
    virtual int FillRobotList(void* buffer, int size, int value1, int value2, int chair, int omitHand);

    virtual int GetLockedValue();
    virtual int CountReady();

    void SetLockedValue(int value);
    void PassDesignatedUser(CUser* leaving, int deleteFlag);
    // Copies the level's title into dest (at most destSize - 1 bytes, never cutting a GBK character).
    static int FindTitle(const CTitleMap* titles, int level, char* dest, int destSize);
    // Cuts a GBK text to at most destSize - 1 bytes at a character boundary.
    static void CopyGbkText(char* dest, int destSize, const char* src, int srcSize);

    const START_PARAMS& GetStartParams() const { return m_params; }
    // The stored result that ApplyResultLines completes (the server keeps the round's result here).
    void SetStoredResult(const void* result, int size);
    int IsFinished() const { return m_finished; }

  protected:
    int AnyFlag(int bit) const;
    int AnyFlagB(int bit) const;
    int AllChairFlags(int bit) const;
    int ValidChair(int chair) const { return chair >= 0 && chair < m_chairCount; }
    int ClearPlayer(int userId, int deleteFlag); // RemovePlayer outside a round

    int m_tableId;
    CQelLock m_lock2; // created, never taken
    int m_roomValue;
    int m_levelMultiplier;
    int m_chairCount;
    int m_options;
    int m_creator;
    int m_useLimit;

    // The directory owns every user (ordered, so walks are deterministic); the chairs and the looker-on maps
    // point into it.
    std::map<int, std::unique_ptr<CUser>> m_users;
    std::map<int, CUser*> m_lookers[TABLE_MAX_CHAIRS]; // per chair
    CUser* m_players[TABLE_MAX_CHAIRS] = {};
    int m_reserved[TABLE_MAX_CHAIRS] = {};
    int m_chairFlags[TABLE_MAX_CHAIRS] = {};
    int m_chairFlagsB[TABLE_MAX_CHAIRS] = {};

    int m_allFlag2 = 0;
    int m_allFlag4 = 0;
    int m_allFlag4000 = 0;
    int m_startResultsExtra[4] = {}; // the third is the recently-left switch
    START_PARAMS m_params;
    int m_robotAdjust[TABLE_MAX_CHAIRS] = {};

    int m_seriesValue = 0;
    int m_roundNumber = 0;
    int m_banker = 0;
    int m_teams[TABLE_MAX_CHAIRS] = {};
    int m_startValue = 0;
    uint32_t m_leftAt[TABLE_MAX_CHAIRS] = {};
    char m_roundId[32] = {};
    int m_dice[4] = {};

    int m_status = 0;
    uint32_t m_statusTick = 0;
    int m_currentChair = -1;
    uint32_t m_turnStamp = 0;
    uint32_t m_turnStart = 0;
    uint32_t m_roundStart = 0;

    int m_reservedA[TABLE_MAX_CHAIRS] = {};
    uint32_t m_turnTime[TABLE_MAX_CHAIRS] = {};
    int m_reservedB[TABLE_MAX_CHAIRS] = {};
    int m_reservedC[TABLE_MAX_CHAIRS] = {};
    int m_reservedD[TABLE_MAX_CHAIRS] = {};

    int m_chairStates[TABLE_MAX_CHAIRS] = {};
    int m_scoreBase = 0;
    int m_silverRate = 0;
    int m_endKind = 0;
    int m_trickPoints[TABLE_MAX_CHAIRS] = {};
    int m_redFiveBonus[TABLE_MAX_CHAIRS] = {};
    int m_useCounts[TABLE_MAX_CHAIRS] = {};
    uint32_t m_resetTick = 0;

    std::vector<unsigned char> m_storedResult; // empty when none
    int m_storedValue1 = 0;
    int m_storedValue2 = -1;
    int m_storedExtra = 0;

    int m_savedValues[TABLE_MAX_CHAIRS][17] = {};

    std::vector<unsigned char> m_robotMemory; // chairs x chairs x 32 bytes once allocated
    int m_robotMemorySize = 0;

    CQelLock m_tableLock;
    int m_lockedValue = 0;

    int m_designatedUser = 0;
    unsigned char m_designatedChanged = 0;
    std::string m_text;
    int m_finished = 0; // FinishGame ran for this round
    // Per chair: 0, or 1 + the delete flag of the RemovePlayer that left the chair during the round.
    int m_trustee[TABLE_MAX_CHAIRS] = {};

  private:
    ClockFn m_clock;
    uint64_t m_rngState = 0x853c49e6748fea9bULL;
};

#pragma once
// The level rules: trump suit and level rank, logical suits, the card order, play classification, tractors,
// the group decomposition, the lead, follow and throw checks and the comparison of plays.

#include <array>
#include <vector>

#include "rules/CardRule.h"

// A group: one tractor, tuple or single of one logical suit, as a kind-count array.
using CardGroup = std::array<int, KIND_SLOTS>;

// One ordered list of groups.
using CGroupList = std::vector<CardGroup>;

// 16 ordered lists of groups: list 0 singles, list 1 lone tuples, list k (2..15) tractors of k tuples.
struct CGroupLists {
    std::array<CGroupList, 16> lists;
};

// What a remembered answer was computed for: one rules object (its memo serial, never 0), trump suit, level
// and option word.
struct MemoKey {
    uint64_t serial = 0;
    int t = -100, L = -100, options = 0;
    bool Matches(uint64_t s, int t_, int L_, int o) const {
        return serial == s && t == t_ && L == L_ && options == o;
    }
    void Key(uint64_t s, int t_, int L_, int o) {
        serial = s;
        t = t_;
        L = L_;
        options = o;
    }
};
// N answers remembered for one key.
template <class T, int N>
struct KeyedTable : MemoKey {
    T value[N];
};

class CLevelRule : public CCardRule {
  public:
    explicit CLevelRule(const RULE_PARAMS& params);
    ~CLevelRule() override;

    int Reset(int full) override;
    int GetSnapshotSize() override { return 8480; }
    int FillSnapshot(void* buffer, int size, int chair, int omitHand) override;

    int CardIdOf(int suit, int rank) override;
    int CardPoints(int id) override;

    // Every operation takes the trump suit t (0..3, 4 none) and the level rank L (1..13) from the caller.
    // Id lists are read for `count` entries; an entry outside 0..161 counts as an empty place.
    //
    // Answers of IsTrump and LogicalSuitOfKind are remembered per thread for one (object, t, L, option word):
    // a level that replaces the trump rules must answer from its arguments and the option word alone.

    // ---- checks (lead, follow, throw) ----
    // The combination type of a lead, 0 when it may not be led.
    virtual int CheckLead(const int* ids, int count, int t, int L);
    // ---- classification ----
    // 0 none, 1 single, 2 pair, 4 triple, 16 tractor of pairs, 32 tractor of triples, 256 anything else.
    virtual int GetCardType(const int* ids, int count, int t, int L);
    virtual int TractorTypeOf(int n);
    virtual int TupleTypeOf(int n);
    virtual int IsTuple(const int* kinds, int n);
    virtual int IsTractorPlay(const int* kinds, int minLength, int n, int t, int L);
    virtual int IsTractor(const int* kinds, int minLength, int n, int t, int L);
    // 1 when follow answers a lead of leadCount cards of logical suit `suit`. Both hand and follow are read
    // for handCount entries (the client passes 48-place lists padded with -1); leadIds for leadCount.
    virtual int SameStructure(const int* hand, int handCount, const int* follow, int followCount, int suit,
                              int leadCount, const int* leadIds, int t, int L);
    // The automatic follow: at most leadCount ids into out (count places, -1 padded); returns 1.
    virtual int FillFollow(const int* hand, int count, int* out, int suit, int leadCount, const int* leadIds,
                           int t, int L);
    virtual int CheckThrow(const int* throwKinds, int chair, const int (*hands)[KIND_SLOTS], int cut,
                           int* out, int t, int L);
    virtual int CheckThrowIds(const int* ids, int chair, const int (*hands)[KIND_SLOTS], int cut, int* out,
                              int t, int L);
    // ---- logical suits ----
    virtual int CountKindsOfSuit(const int* kinds, int suit, int t, int L);
    virtual int CountOfSuit(const int* ids, int count, int suit, int t, int L);
    virtual int LogicalSuitOfKind(int kind, int t, int L);
    virtual int LogicalSuit(int id, int t, int L);
    virtual int PlaySuit(const int* kinds, int t, int L);
    virtual int CountSuits(const int* ids, int count, int t, int L);
    virtual int IsPermanentTrump(int suit, int rank, int x, int t, int L);
    virtual int IsTrump(int suit, int rank, int t, int L);
    // ---- tuples and tractors ----
    virtual int FindTractor(int minLength, int n, int* kinds, int suit, int* out, int take, int& length,
                            int t, int L);
    virtual int FindTractorRun(int minLength, int n, int* kinds, int suit, int* out, int take, int& length,
                               int t, int L);
    virtual int FindTuple(int n, int* kinds, int suit, int* out, int take, int t, int L);
    virtual int CompareTractors(const int* kindsA, const int* kindsB, int t, int L);
    virtual int CompareTuples(const int* kindsA, const int* kindsB, int t, int L);
    // ---- card order ----
    virtual int CompareCards(int idA, int idB, int t, int L);
    virtual int CompareKinds(int kindA, int kindB, int tieFlag, int tractorFlag, int t, int L);
    virtual int CompareIds(int idA, int idB, int tieFlag, int tractorFlag, int t, int L);
    virtual int ComparePermanentTrumps(int suitA, int rankA, int suitB, int rankB, int tieFlag,
                                       int tractorFlag, int t, int L);
    virtual int CompareRanks(int suitA, int rankA, int suitB, int rankB, int tieFlag, int tractorFlag, int t,
                             int L);
    virtual int CompareSuitRank(int suitA, int rankA, int suitB, int rankB, int tieFlag, int t, int L);
    // ---- neighbours ----
    virtual int AreAdjacent(int kindA, int kindB, int x, int t, int L);
    virtual int AdjacentTrumps(int suitA, int rankA, int suitB, int rankB, int x, int t, int L);
    virtual int AdjacentAcrossLevel(int suitA, int rankA, int suitB, int rankB, int x, int t, int L);
    virtual int AdjacentInSuit(int suitA, int rankA, int suitB, int rankB, int t, int L);
    virtual int RanksConsecutive(int suitA, int rankA, int suitB, int rankB, int t, int L);
    // ---- extremes and runs ----
    virtual int IsSideLevelCard(int suit, int rank, int x, int t, int L);
    virtual int HighestKind(const int* kinds, int tractorFlag, int t, int L);
    virtual int HighestKindOfSuit(int x, int t, int L);
    virtual int NextTrumpKindUp(int kind, int x, int t, int L);
    virtual int NextKindUp(int kind, int t, int L);
    virtual int LowestKind(const int* kinds, int tractorFlag, int t, int L);
    virtual int LowestId(const int* ids, int count, int tractorFlag, int t, int L);
    // ---- trick comparison ----
    virtual int ComparePlays(const int* kindsA, int typeA, const int* kindsB, int typeB, int t, int L);
    virtual int ComparePlayIds(int count, const int* idsA, int typeA, const int* idsB, int typeB, int t,
                               int L);
    virtual int CompareRuff(int count, const int* leadIds, int leadType, const int* followIds, int followType,
                            int* unit, int* unitType, int t, int L);
    // ---- groups ----
    virtual int CanCover(const int* leadKinds, int suit, const int* handKinds, int* out, int take, int t,
                         int L);
    virtual int CanCoverIds(const int* leadIds, int count, int suit, const int* handKinds, int* out, int take,
                            int t, int L);
    virtual int Decompose(int* kinds, int suit, CGroupLists& lists, int t, int L);
    virtual int FreeGroups(CGroupLists& lists);
    virtual int HasGroup(const CGroupLists& lists, int k, int n);
    virtual int TakeGroupOfKind(CGroupLists& lists, int k, int n, int* out, int suit, int t, int L);
    virtual int TakeCoveredGroup(CGroupLists& lists, int k, int n, const int* want, int suit, int t, int L);
    virtual int RemoveGroup(CGroupLists& lists, int index, int n, int node, int k, int* out, int suit, int t,
                            int L);
    virtual int SumGroups(const CGroupLists& lists);
    virtual int AddGroups(const CGroupLists& lists, int* out);
    virtual int CountGroupKinds(const CGroupLists& lists, int n);
    virtual int AddGroupsCovers(const CGroupLists& lists, const int* want);
    virtual int SubtractGroups(CGroupLists& lists, const int* want, int suit, int t, int L);

    // The two beat checks of a throw; 1 when no other hand beats a unit of it.
    virtual int CheckThrowTractorsFirst(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair,
                                        int suit, int t, int L);
    virtual int CheckThrowTuplesFirst(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair,
                                      int suit, int t, int L);
    // No value occurs twice among the first count entries (-1 counts like any value).
    virtual int AllDistinct(const int* ids, int count);

    int GetTrumpSuit() const { return m_trumpSuit; }
    int GetLevelRankValue() const { return m_levelRank; }
    int GetCallWait() const { return m_callWait; }
    int GetBuryWait() const { return m_buryWait; }

  protected:
    // The first group (lists k..15) whose unit size exceeds n and which holds a kind of at least n cards: n
    // cards of that kind go to out and the rest is decomposed back. Lets a triple answer a pair.
    int TakePartOfBiggerGroup(CGroupLists& lists, int k, int n, int* out, int suit, int t, int L);
    int CheckThrowUnits(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair, int suit,
                        int tuplesFirst, int t, int L);
    int CutOfBeatenUnits(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair, int suit, int* cut,
                         int t, int L);

    // Identifies this object to the per-thread answer memos (an address can be reused by a later object).
    // A level that replaces trump rules takes a fresh serial when its construction is done.
    static uint64_t NextMemoSerial();
    uint64_t m_memoSerial;

    // Tables of answers about every card id for one (object serial, trump, level, option word), rebuilt
    // when any of those changes.
    KeyedTable<int8_t, CARD_IDS> m_suitTable;
    int LogicalSuitOfId(int id, int t, int L);
    // LogicalSuit's answers for every card id.
    const int8_t* SuitTable(int t, int L);

    // The last play ValidatePlay accepted and the table it was accepted at: the robot's check of its choice
    // and the server's own check of the same play answer once.
    struct {
        uint64_t moves = ~uint64_t(0), serial = 0;
        size_t records = 0;
        int chair = -1, count = 0, trickPosition = 0, t = 0, L = 0, options = 0, status = 0;
        int ids[PLAY_SLOTS];
    } m_accepted;
    bool AcceptedBefore(int chair, const int* ids, int count) const;
    void RememberAccepted(int chair, const int* ids, int count);

    // The last play classified, with its answer: the server, the robot and the play checks ask about the
    // same play in turn.
    struct {
        MemoKey key;
        int count = -1;
        int type = 0;
        int ids[PLAY_SLOTS];
    } m_typeMemo;

    // construction values
    int m_callWait;
    int m_buryWait;
    int m_pointsPerStep;
    int m_levelThreshold;
    int m_lowestLevel;
    int m_highestLevel;

    // level and trump state (server)
    int m_trumpSuit = 0;
    int m_levelRank = 0;
    int m_chairLevels[RULES_CHAIRS] = {};
    int m_seriesEndLevel = 0;
    int m_decidedCount = 0;
    int m_trumpCaller = -1;
    TRUMP_CALL m_calls[RULES_CHAIRS] = {};
    int m_callCardCount = 0;

    // the trick (server): position 0 is the lead
    int m_trickBest = 0;
    int m_leadCount = 0;
    int m_leadSuit = 0;
    int m_trickChairs[RULES_CHAIRS];
    int m_trickTypes[RULES_CHAIRS];
    int m_trickPlays[RULES_CHAIRS][PLAY_SLOTS];
    int m_trickKinds[RULES_CHAIRS][KIND_SLOTS]; // each play of the trick as kind counts, made when recorded

    // ---- server side ----
  public:
    virtual int IsDefenderTurn(int x);
    virtual int NextBanker(const void* result, int x, int lost);
    virtual int BottomMultiplier(int /*x*/) { return 1; }
    virtual int ApplyLevelSteps(const void* result, int x, int* lost, int* wraps);
    virtual int LevelSteps(const void* result, int x, int* lost);
    virtual int AdvanceLevel(int chair, int steps, int* wraps);
    virtual int IsLevelEnd(int /*level*/) { return 0; }
    virtual int ClampLevel(int /*oldLevel*/, int newLevel) { return newLevel; }
    virtual int PlayedBy(int chair, int* out);
    virtual int DefaultTrumpSuit() { return 3; }
    virtual int GetLevelRank();
    virtual int InitLevels();
    virtual int TrumpSuitFor(const void* /*result*/, int /*x*/) { return 3; }
    virtual int LevelOf(const void* result);
    virtual int BeginBottom();
    virtual int BeginPlay();
    virtual int BankerToBury();
    virtual int BankerToLead();
    virtual int BottomPoints(const int* ids);
    virtual int TrickWinner();
    virtual int DefenderPoints();
    virtual int RecordTrumpCall(const TRUMP_REQUEST* request);
    virtual int EndCalling();
    virtual int CompareSuits(int a, int b);
    virtual int BankerAfterCall();
    virtual int FinishBottom(const BURY_REQUEST* request);
    virtual int GiveBottom();
    virtual int BuryBottom(const BURY_REQUEST* request);

    int CheckStart(int* outChair, const START_PARAMS& params) override;
    int StartGame(const void* startRequest, int value) override;
    int GetSeriesGoOn(const void* result, int value) override;
    int GetSeriesEnd(const void* result, int value) override;
    int CanStart() override;
    int IsPlaying(int value, int count) override;
    int TurnTimeout(int chair, int seconds) override;
    int SetStartStatus() override;
    int ScoreDeltas(const void* result, int value1, int value2, int* deltas) override;
    int IsWinner(const void* result, int value, int chair) override;
    int SetPlayStatus() override;
    int NextTurn() override;
    int RecordPlay(int chair, const int* ids, int type) override;
    int TrickPoints(int chair, const int* ids, int x) override;
    int CheckEnd(int chair) override;
    int AutoPlay(PLAY_RECORD* play) override;
    int ValidatePlay(int chair, const int* ids, int count, int x, int* out) override;
    int GetResultSize() override { return 776; }
    int FillResult(void* result, int value1, int value2) override;

    int GetTrickBest() const { return m_trickBest; }
    int GetTrickChair(int position) const {
        return position >= 0 && position < RULES_CHAIRS ? m_trickChairs[position] : -1;
    }
    int GetTrickType(int position) const {
        return position >= 0 && position < RULES_CHAIRS ? m_trickTypes[position] : 0;
    }
    const int* GetTrickPlay(int position) const { return m_trickPlays[position & 7]; }
    int GetLeadCount() const { return m_leadCount; }
    int GetLeadSuit() const { return m_leadSuit; }
    int GetTrumpCaller() const { return m_trumpCaller; }
    int GetDecidedCount() const { return m_decidedCount; }
    int GetChairLevel(int chair) const {
        return chair >= 0 && chair < RULES_CHAIRS ? m_chairLevels[chair] : 0;
    }
    int GetPointsPerStep() const { return m_pointsPerStep; }
    int GetDefendersTookLast() const { return m_defendersTookLast; }

  protected:
    int m_defendersTookLast = 0; // the last trick went to the defenders (set at each trick's end)
};

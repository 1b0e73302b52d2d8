/*
 * Keeps one card table: who sits or watches, whose turn it is, the teams, and the settlement of a
 * round in scores and silver. The users map owns the user objects, while the chair and looker
 * tables hold plain pointers into it, so a removal has to clear both. CheckStart tests the players
 * against the start parameters, then sets base, rate, banker, teams and playing status. After
 * play, SetEndKind records how the round ended and FinishGame fills a flat result record, applies
 * or voids it, and adds titles and the next rate. The record is read and written by byte offset,
 * and its steps build on values that earlier steps left there. Time comes from one 32-bit
 * millisecond clock and chance from one seeded generator, both replaceable per table.
 */
#include "rules/GameTable.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "rules/GameHelpers.h"
#include "rules/User.h"
#include "support/QelSaturate.h"
#include "support/QelUtil.h"

namespace {

// GAME_RESULT byte offsets the table base reads and writes.
constexpr int GR_END_KIND = 0;
// The per-chair fields are runs of eight 4-byte ints, so chair c is at offset + 4 * c and a field
// takes 32 bytes whatever the chair count: the steps start at 56 and the points at 88. Titles take
// 16 bytes a chair, so 416 + 8 * 16 = 544 is where the next rate begins.
constexpr int GR_FLAGS = 4;
constexpr int GR_CHAIRS = 8;
constexpr int GR_ROUND = 12;
constexpr int GR_BANKER = 16;
constexpr int GR_TEAMS = 20;
constexpr int GR_BANKER_MADE = 52;
constexpr int GR_STEPS = 56;
constexpr int GR_POINTS = 88;
constexpr int GR_BONUS = 120;
constexpr int GR_BASE = 152;
constexpr int GR_RATE = 156;
constexpr int GR_SCORE_BEFORE = 160;
constexpr int GR_SILVER_BEFORE = 192;
constexpr int GR_BASE_BONUS = 224;
constexpr int GR_BONUS_RATE = 256;
constexpr int GR_SCORE_CHANGE = 288;
constexpr int GR_SILVER_CHANGE = 320;
constexpr int GR_FEE = 352;
constexpr int GR_LEVEL = 384;
constexpr int GR_TITLE = 416;
constexpr int GR_NEXT_RATE = 544;

// Copies bytes instead of casting the pointer, so the record needs no int alignment.
int32_t RdInt(const void* p, int offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, 4);
    return v;
}
// Takes 64 bits so that callers can pass sums and products unchecked; a value outside the int
// range is stored as the nearest limit.
void WrInt(void* p, int offset, int64_t v) {
    const int32_t x = ClampToInt32(v);
    std::memcpy(static_cast<unsigned char*>(p) + offset, &x, 4);
}
void RdInts(const void* p, int offset, int* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = RdInt(p, offset + 4 * i);
}
void WrInts(void* p, int offset, const int* in, int n) {
    for (int i = 0; i < n; ++i)
        WrInt(p, offset + 4 * i, in[i]);
}

// Exact ceiling of a / b for a >= 0, b > 0.
int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

} // namespace

// The chair count is held to 1..TABLE_MAX_CHAIRS: the per-chair loops run up to it over arrays of
// that size, and PrevChair and NextChair divide by it.
CGameTable::CGameTable(int tableId, int roomValue, int levelMultiplier, int chairCount, int options,
                       int creator, int useLimit)
    : m_tableId(tableId), m_roomValue(roomValue), m_levelMultiplier(levelMultiplier),
      m_chairCount(std::clamp(chairCount, 1, TABLE_MAX_CHAIRS)), m_options(options), m_creator(creator),
      m_useLimit(useLimit) {
    m_storedValue1 = 0;
    m_storedValue2 = -1;
    Init();
    // The class name pins this class's own Reset. While a base constructor or destructor runs, the
    // derived part of the object does not exist, so no override could run here.
    CGameTable::Reset(1);
}

CGameTable::~CGameTable() {
    CGameTable::Reset(1);
    m_robotMemory.clear();
}

// An empty function restores the steady clock. Stored ticks are not converted, so changing the
// clock during a round makes the elapsed times compare two different clocks.
void CGameTable::SetClock(ClockFn clock) {
    m_clock = std::move(clock);
}

// The 32-bit tick wraps after about 49.7 days. Elapsed times are therefore taken as unsigned
// differences, which stay right across one wrap.
uint32_t CGameTable::Now() const {
    if (m_clock) return m_clock();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CGameTable::SetRandomSeed(uint64_t seed) {
    m_rngState = seed;
}

// Each call moves the state on by one step, so the order of draws is part of what a seed
// reproduces: adding a draw anywhere changes every later one.
uint32_t CGameTable::Random32() {
    // splitmix64: small, fast and the same on every platform, so a seed means the same table forever.
    uint64_t z = (m_rngState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

int CGameTable::RandomBelow(int n) {
    if (n <= 0) return 0;
    // Scales the draw instead of taking a remainder: the top 32 bits of draw * n are in 0..n-1.
    // For n = 6 a draw of 0x80000000 gives 3. One call uses one draw, and none when n <= 0.
    return static_cast<int>((static_cast<uint64_t>(Random32()) * static_cast<uint64_t>(n)) >> 32);
}

// ---- seating ----

int CGameTable::SeatPlayer(int chair, CUser* user) {
    // The table owns the user only when this returns 1; after a 0 the caller still has to free it.
    // The test on the id also keeps one user from taking two chairs.
    if (!ValidChair(chair) || !user || m_players[chair] || user->m_looker) return 0;
    if (m_users.count(user->m_userId)) return 0;
    m_users.emplace(user->m_userId, std::unique_ptr<CUser>(user));
    m_players[chair] = user;
    return 1;
}

// One looker may watch several chairs through repeated calls with the same object. Ownership is
// taken on the first call, and later calls only add the pointer to another chair's map.
int CGameTable::AddLooker(int chair, CUser* user) {
    if (!ValidChair(chair) || !user || !user->m_looker) return 0;
    auto it = m_users.find(user->m_userId);
    if (it != m_users.end() && it->second.get() != user) return 0; // another object under this id
    if (it == m_users.end()) m_users.emplace(user->m_userId, std::unique_ptr<CUser>(user));
    m_lookers[chair][user->m_userId] = user;
    return 1;
}

CUser* CGameTable::GetPlayer(int chair) const {
    return ValidChair(chair) ? m_players[chair] : nullptr;
}
int CGameTable::GetTeam(int chair) const {
    return ValidChair(chair) ? m_teams[chair] : -1;
}
int CGameTable::GetChairState(int chair) const {
    return ValidChair(chair) ? m_chairStates[chair] : 0;
}
void CGameTable::SetChairState(int chair, int state) {
    if (ValidChair(chair)) m_chairStates[chair] = state;
}
int CGameTable::GetChairFlags(int chair) const {
    return ValidChair(chair) ? m_chairFlags[chair] : 0;
}
void CGameTable::SetChairFlags(int chair, int flags) {
    if (ValidChair(chair)) m_chairFlags[chair] = flags;
}
void CGameTable::SetChairFlagsB(int chair, int flags) {
    if (ValidChair(chair)) m_chairFlagsB[chair] = flags;
}
// A tick of 0 means that nobody has left this chair; IsRecentlyLeft relies on it.
void CGameTable::SetLeftAt(int chair, uint32_t tick) {
    if (ValidChair(chair)) m_leftAt[chair] = tick;
}
uint32_t CGameTable::GetTurnTime(int chair) const {
    return ValidChair(chair) ? m_turnTime[chair] : 0;
}

// ---- resets ----

void CGameTable::Init() {}

// With full set, the users, chairs, parameters and round counter go too. Without it only the state
// of one round goes: players, teams, banker, start value, parameters and round number stay.
int CGameTable::Reset(int full) {
    uint32_t now = Now();
    if (full) {
        // This frees the user objects, so the looker maps and chair pointers have to be emptied in
        // the same call before anything reads them.
        m_users.clear();
        std::fill(std::begin(m_trustee), std::end(m_trustee), 0);
        for (auto& m : m_lookers)
            m.clear();
        std::fill(std::begin(m_players), std::end(m_players), nullptr);
        std::fill(std::begin(m_reserved), std::end(m_reserved), 0);
        std::fill(std::begin(m_chairFlags), std::end(m_chairFlags), 0);
        std::fill(std::begin(m_chairFlagsB), std::end(m_chairFlagsB), 0);
        m_designatedUser = 0;
        m_designatedChanged = 0;
        m_allFlag2 = m_allFlag4 = m_allFlag4000 = 0;
        std::fill(std::begin(m_startResultsExtra), std::end(m_startResultsExtra), 0);
        m_scoreBase = 0;
        m_silverRate = 0;
        m_params = START_PARAMS{};
        m_seriesValue = 0;
        m_roundNumber = 0;
        m_banker = 0;
        m_startValue = 0;
        std::fill(std::begin(m_leftAt), std::end(m_leftAt), 0u);
        std::fill(std::begin(m_teams), std::end(m_teams), -1);
        m_resetTick = now;
        // Zeroes the robots' memory but keeps its size, which GetRobotInfo compares with the
        // current chair count.
        std::fill(m_robotMemory.begin(), m_robotMemory.end(), 0);
    }
    // An empty id is the sign for CheckStart to draw a new one, so each reset leads to a new round
    // id.
    std::memset(m_roundId, 0, sizeof(m_roundId));
    std::fill(std::begin(m_dice), std::end(m_dice), 0);
    m_status = 0;
    m_statusTick = now;
    m_currentChair = -1;
    // A zero turn start means that no turn is being timed: SetCurrentChair then books no time and
    // the snapshot reports 0.
    m_turnStamp = m_turnStart = m_roundStart = 0;
    std::fill(std::begin(m_reservedA), std::end(m_reservedA), 0);
    std::fill(std::begin(m_turnTime), std::end(m_turnTime), 0u);
    std::fill(std::begin(m_reservedB), std::end(m_reservedB), 0);
    std::fill(std::begin(m_reservedC), std::end(m_reservedC), 0);
    std::fill(std::begin(m_reservedD), std::end(m_reservedD), 0);
    std::fill(std::begin(m_chairStates), std::end(m_chairStates), 0);
    m_endKind = 0;
    std::fill(std::begin(m_trickPoints), std::end(m_trickPoints), 0);
    std::fill(std::begin(m_redFiveBonus), std::end(m_redFiveBonus), 0);
    std::fill(std::begin(m_useCounts), std::end(m_useCounts), 0);
    m_storedResult.clear();
    m_storedValue1 = 0;
    m_storedValue2 = -1;
    std::fill(std::begin(m_robotAdjust), std::end(m_robotAdjust), 0);
    // Opens FinishGame again; while this is set a second settlement is refused.
    m_finished = 0;
    SetLockedValue(0);
    return 1;
}

int CGameTable::ResetAll() {
    return Reset(1);
}

// Forgets the occupant without freeing it: the object stays in m_users if it is still there, and
// the callers that remove a user take it out themselves.
int CGameTable::ClearChair(int chair) {
    if (!ValidChair(chair)) return 0;
    m_players[chair] = nullptr;
    m_trustee[chair] = 0;
    m_lookers[chair].clear();
    m_chairStates[chair] = 0;
    m_reserved[chair] = 0;
    m_chairFlags[chair] = 0;
    m_chairFlagsB[chair] = 0;
    m_leftAt[chair] = 0;
    m_reservedA[chair] = m_reservedB[chair] = m_reservedC[chair] = m_reservedD[chair] = 0;
    m_turnTime[chair] = 0;
    m_trickPoints[chair] = 0;
    m_redFiveBonus[chair] = 0;
    m_useCounts[chair] = 0;
    m_teams[chair] = -1;
    return 1;
}

// Drops the series and the round in play but leaves users, chairs, chair flags, chair states and
// teams alone, unlike a full Reset.
int CGameTable::ClearGame() {
    m_allFlag2 = m_allFlag4 = m_allFlag4000 = 0;
    std::fill(std::begin(m_startResultsExtra), std::end(m_startResultsExtra), 0);
    m_scoreBase = 0;
    m_silverRate = 0;
    m_params = START_PARAMS{};
    m_seriesValue = 0;
    m_roundNumber = 0;
    m_banker = 0;
    m_startValue = 0;
    m_status = 0;
    m_statusTick = Now();
    m_currentChair = -1;
    m_turnStamp = m_turnStart = m_roundStart = 0;
    m_endKind = 0;
    m_storedResult.clear();
    m_storedValue1 = 0;
    m_storedValue2 = -1;
    m_resetTick = Now();
    SetLockedValue(0);
    return 1;
}

// ---- users ----

int CGameTable::RemoveLooker(int userId, int /*chair*/) {
    auto it = m_users.find(userId);
    if (it == m_users.end()) return 0;
    CUser* user = it->second.get();
    for (int c = 0; c < TABLE_MAX_CHAIRS; ++c)
        if (m_players[c] == user) return 0; // a seated player leaves through RemovePlayer
    // A looker-on may watch several chairs: drop it from every map before the object goes.
    for (auto& m : m_lookers)
        m.erase(userId);
    m_users.erase(it);
    return 1;
}

// Without deleteFlag the user only stops watching and stays owned by the table. With it the object
// is freed, and its chair is cleared if it had one.
int CGameTable::RemoveUser(int userId, int deleteFlag) {
    for (auto& m : m_lookers)
        m.erase(userId);
    if (!deleteFlag) return 1;
    auto it = m_users.find(userId);
    if (it == m_users.end()) return 1;
    // Holds the object until the function returns: the chair comparison and PassDesignatedUser
    // still need it after its map entry has gone.
    std::unique_ptr<CUser> user = std::move(it->second);
    // A seated user must not leave its chair pointing at freed memory.
    for (int c = 0; c < TABLE_MAX_CHAIRS; ++c)
        if (m_players[c] == user.get()) ClearChair(c);
    m_users.erase(it);
    PassDesignatedUser(user.get(), 1);
    return 1;
}

// During play a leaving player keeps the chair, so the round can go on. The chair gets a trustee
// mark that also stores deleteFlag: 1 for without, 2 for with. Outside play the player is removed
// at once. Either way the chair is returned, or -1 if the user had none.
int CGameTable::RemovePlayer(int userId, int deleteFlag) {
    if (m_status & TS_PLAYING) {
        for (int c = 0; c < m_chairCount; ++c)
            if (m_players[c] && m_players[c]->m_userId == userId) {
                m_trustee[c] = 1 + (deleteFlag ? 1 : 0);
                return c;
            }
    }
    return ClearPlayer(userId, deleteFlag);
}

// Works only for a chair with a trustee mark and takes that mark away. The player object was kept,
// so nothing else needs restoring.
int CGameTable::ReturnToChair(int userId) {
    for (int c = 0; c < m_chairCount; ++c)
        if (m_trustee[c] && m_players[c] && m_players[c]->m_userId == userId) {
            m_trustee[c] = 0;
            return c;
        }
    return -1;
}

// Carries out the departures that RemovePlayer put off during play. It does not look at the
// playing status, so the caller has to choose a moment when the chairs may be emptied.
int CGameTable::ReleaseTrustees() {
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c) {
        if (!m_trustee[c]) continue;
        // Undoes the coding of RemovePlayer: mark 1 gives flag 0 and mark 2 gives flag 1. The
        // value has to be read before the mark is zeroed.
        int deleteFlag = m_trustee[c] - 1;
        m_trustee[c] = 0;
        if (m_players[c]) ClearPlayer(m_players[c]->m_userId, deleteFlag);
        ++n;
    }
    return n;
}

// Returns the chair that was emptied. A looker is removed as well, but the result is then -1, the
// same as for an unknown id.
int CGameTable::ClearPlayer(int userId, int deleteFlag) {
    int found = -1;
    CUser* user = nullptr;
    for (int c = 0; c < TABLE_MAX_CHAIRS; ++c) {
        if (m_players[c] && m_players[c]->m_userId == userId) {
            found = c;
            user = m_players[c];
            m_players[c] = nullptr;
            break;
        }
    }
    // Decides who owns the object at the end: with deleteFlag it is freed when the function
    // returns, without it the pointer is released undeleted.
    std::unique_ptr<CUser> owned;
    auto it = m_users.find(userId);
    if (it != m_users.end()) {
        owned = std::move(it->second);
        if (!user) user = owned.get();
        m_users.erase(it);
    }
    for (auto& m : m_lookers)
        m.erase(userId);
    // The designated role moves on only when the object is really deleted, and after its map entry
    // is erased, so that an empty map means nobody is left to take it.
    if (deleteFlag && user) {
        PassDesignatedUser(user, 1);
    } else {
        (void)owned.release(); // without the flag the caller takes the object back
    }
    if (found >= 0) {
        ClearChair(found);
        return found;
    }
    return -1;
}

// Goes by the user map and the looker mark, not by the chairs. A missing id gives 0 here and in
// IsLooker, so a 0 from one does not mean a 1 from the other.
int CGameTable::IsPlayer(int userId) {
    auto it = m_users.find(userId);
    return it != m_users.end() && it->second && it->second->m_looker == 0;
}

int CGameTable::IsLooker(int userId) {
    auto it = m_users.find(userId);
    return it != m_users.end() && it->second && it->second->m_looker != 0;
}

int CGameTable::IsValidChair(int chair) {
    return ValidChair(chair);
}

// The lookup with at() can't throw, because IsPlayer has just found the same id.
CUser* CGameTable::FindPlayer(int userId) {
    return IsPlayer(userId) ? m_users.at(userId).get() : nullptr;
}
CUser* CGameTable::FindLooker(int userId) {
    return IsLooker(userId) ? m_users.at(userId).get() : nullptr;
}
int CGameTable::HasUsers() {
    return !m_users.empty();
}

// Does nothing unless the leaving user holds the designation. It goes to the first other user in
// the map's order, but a leaving user with m_noDesignate set can't pass it to another who has that
// mark too.
void CGameTable::PassDesignatedUser(CUser* leaving, int deleteFlag) {
    if (!deleteFlag || !leaving || leaving->m_userId != m_designatedUser) return;
    if (m_users.empty()) {
        m_designatedUser = 0;
        return;
    }
    for (auto& [id, user] : m_users) {
        if (!user || user.get() == leaving) continue;
        if (leaving->m_noDesignate && user->m_noDesignate) continue;
        m_designatedUser = id;
        // Set on a handover only, not when the last user goes and the designation falls to 0.
        m_designatedChanged = 1;
        return;
    }
}

// Counts occupied chairs whose user id is above 0. FillRobotList sizes its record by this number,
// so its loop has to skip the same chairs.
int CGameTable::CountPositive() {
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (m_players[c] && m_players[c]->m_userId > 0) ++n;
    return n;
}

int CGameTable::GetUserValue(int userId) {
    auto it = m_users.find(userId);
    return it != m_users.end() && it->second ? it->second->m_status : 0;
}

int CGameTable::CountReady() {
    CQelLockGuard guard(&m_tableLock);
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (m_players[c] && m_players[c]->IsReady()) ++n;
    return n;
}

int CGameTable::GetLockedValue() {
    CQelLockGuard guard(&m_tableLock);
    return m_lockedValue;
}

void CGameTable::SetLockedValue(int value) {
    CQelLockGuard guard(&m_tableLock);
    m_lockedValue = value;
}

// ---- rounds ----

int CGameTable::PrepareRound() {
    m_banker = ChooseBanker();
    return 1;
}

int CGameTable::ChooseBanker() {
    return RandomBelow(m_chairCount);
}
int CGameTable::GetStartBanker(const void*, int) {
    return RandomBelow(m_chairCount);
}

int CGameTable::BankerToAct() {
    SetCurrentChair(m_banker);
    return GetCurrentChair();
}

// Uses the table's own generator rather than the shared RollDice, which reseeds from the time, so
// a seeded table repeats its dice.
int CGameTable::RollTableDice() {
    for (int& d : m_dice)
        d = RandomBelow(6) + 1;
    return 1;
}

// Every bit of the mask must be set in each chair, whereas AnyFlag and AnyFlagB are content with
// one bit of the mask in one chair.
int CGameTable::AllChairFlags(int bit) const {
    for (int c = 0; c < m_chairCount; ++c)
        if ((m_chairFlags[c] & bit) != bit) return 0;
    return 1;
}

int CGameTable::AnyFlag(int bit) const {
    for (int c = 0; c < m_chairCount; ++c)
        if (m_chairFlags[c] & bit) return 1;
    return 0;
}

int CGameTable::AnyFlagB(int bit) const {
    for (int c = 0; c < m_chairCount; ++c)
        if (m_chairFlagsB[c] & bit) return 1;
    return 0;
}

// Returns 1 on a start, or a negative code for the first check that fails, with the first chair
// that fails it in outChair. For -10400 no chair is to blame and outChair is not written.
int CGameTable::CheckStart(int* outChair, const START_PARAMS& params) {
    int dummy = 0;
    int& out = outChair ? *outChair : dummy;
    for (int c = 0; c < m_chairCount; ++c) {
        if (!m_players[c]) {
            out = c;
            return -10010;
        }
    }
    // The flag summaries and the parameters must be stored before the rate is worked out, since
    // GetRateFor reads m_allFlag2 and m_params. A refused start leaves these new values in place.
    m_allFlag2 = AllChairFlags(2);
    m_allFlag4 = AllChairFlags(4);
    m_allFlag4000 = AllChairFlags(0x4000);
    m_params = params;
    const int* p = m_params.p;
    // The silver minimum p[2] counts only when all chairs have flag 4 and option 0x400000 is off.
    // Otherwise the rate is not worked out here and m_silverRate keeps its value.
    if (m_allFlag4 && !(m_options & 0x400000)) {
        m_silverRate = GetRateFor(p[1]);
        for (int c = 0; c < m_chairCount; ++c) {
            if (m_players[c]->m_silver < p[2]) {
                out = c;
                return -10001;
            }
        }
    }
    // The limits p[12] and p[13] are inclusive: a score equal to either one may play.
    for (int c = 0; c < m_chairCount; ++c) {
        if (m_players[c]->m_score < p[12]) {
            out = c;
            return -10100;
        }
    }
    for (int c = 0; c < m_chairCount; ++c) {
        if (m_players[c]->m_score > p[13]) {
            out = c;
            return -10200;
        }
    }
    // The rounds counters rise only once every check has passed, so refused starts do not use up a
    // player's round limit.
    for (int c = 0; c < m_chairCount; ++c) {
        // Counts the round about to start: with p[14] = 5 a player at 4 may play and one at 5 may
        // not. The 64-bit sum can't overflow.
        if (static_cast<int64_t>(m_players[c]->m_rounds) + 1 > p[14]) {
            out = c;
            return -10300;
        }
    }
    if (m_roundNumber >= p[15]) return -10400;
    for (int c = 0; c < m_chairCount; ++c)
        m_players[c]->m_rounds += 1;

    // From here on the start can't fail. The round number must rise before MarkSeriesStarted,
    // which looks for round 1.
    m_roundNumber += 1;
    m_roundStart = Now();
    m_scoreBase = GetBaseFor(p[11]);
    // Comes after the round counters have risen, so the saved copy already counts this round.
    SaveChairValues();
    RollTableDice();
    // Sets the banker, which BankerToAct needs below to give out the first turn.
    PrepareRound();
    PrepareExtra();
    SetStartStatus();
    BankerToAct();
    ResetTeams();
    MarkSeriesStarted();
    // The id is drawn after the dice and the banker. Moving this block would change which draws of
    // a seeded table they get.
    if (m_roundId[0] == 0) {
        // 30 hex digits from the table's own random source, so a seeded table is reproducible.
        static const char hex[] = "0123456789abcdef";
        for (int i = 0; i < 30; ++i)
            m_roundId[i] = hex[RandomBelow(16)];
        m_roundId[30] = 0;
    }
    return 1;
}

// Banker and start value are set before the partial reset, which does not touch them. That reset
// turns the playing status off; CheckStart is what turns it on.
int CGameTable::StartGame(const void* startRequest, int value) {
    m_banker = GetStartBanker(startRequest, value);
    StartHook();
    AddSeriesValue(startRequest, value);
    m_startValue = GetRecordSecond(startRequest, value);
    Reset(0);
    return 1;
}

int CGameTable::CanStart() {
    return (m_status & TS_PLAYING) == 0;
}
int CGameTable::IsPlaying(int, int) {
    return (m_status & TS_PLAYING) != 0;
}

int CGameTable::MarkSeriesStarted() {
    if (m_roundNumber == 1) m_seriesValue = 1;
    return m_seriesValue;
}

int CGameTable::AddSeriesValue(const void*, int) {
    return m_seriesValue;
}

int CGameTable::MarkChair(int chair) {
    if (ValidChair(chair)) m_chairStates[chair] |= CS_MARKED;
    return chair;
}

// Zero seconds switches the test off. The span is compared as unsigned, so a negative value counts
// as a very long one and gives 1.
int CGameTable::StartedWithin(int seconds) {
    if (seconds == 0) return 0;
    uint32_t elapsed = Now() - m_roundStart;
    return static_cast<uint64_t>(elapsed) < static_cast<uint64_t>(static_cast<uint32_t>(seconds)) * 1000u;
}

// Gives 1 only before the first round, outside play, with m_startResultsExtra[2] set and a leave
// tick on record. Both sides are signed here, so a negative span gives 0.
int CGameTable::IsRecentlyLeft(int chair, int seconds) {
    if ((m_status & TS_PLAYING) || m_roundNumber > 0 || m_startResultsExtra[2] == 0) return 0;
    if (!ValidChair(chair) || m_leftAt[chair] == 0) return 0;
    uint32_t elapsed = Now() - m_leftAt[chair];
    return static_cast<int64_t>(elapsed) < static_cast<int64_t>(seconds) * 1000;
}

// ---- status ----

int CGameTable::SetStatusBits(int bits) {
    // The status tick is renewed even if no bit changes; TouchStatus uses this by passing 0.
    m_status |= bits;
    m_statusTick = Now();
    return m_status;
}
int CGameTable::ClearStatusBits(int bits) {
    m_status &= ~bits;
    m_statusTick = Now();
    return m_status;
}
int CGameTable::SetStatus(int bits) {
    m_status = bits;
    m_statusTick = Now();
    return m_status;
}
int CGameTable::SetStartStatus() {
    return SetStatusBits(TS_PLAYING);
}
int CGameTable::TouchStatus() {
    return SetStatusBits(0);
}
int CGameTable::SetWaitStatus() {
    return SetStatusBits(TS_WAITING);
}
int CGameTable::ClearWaitStatus() {
    return ClearStatusBits(TS_WAITING);
}

// ---- turns ----

int CGameTable::GetCurrentChair() {
    return m_currentChair;
}

// Naming the chair that already has the turn changes nothing, so its clock runs on. A real change
// adds the time used to the old chair's total and starts both stamps afresh. A chair of -1 ends
// the turn without starting another player's.
int CGameTable::SetCurrentChair(int chair) {
    if (chair == m_currentChair) return chair;
    uint32_t now = Now();
    if (ValidChair(m_currentChair) && m_turnStart) m_turnTime[m_currentChair] += now - m_turnStart;
    m_currentChair = chair;
    m_turnStamp = m_turnStart = now;
    return chair;
}

uint32_t CGameTable::StampTurn() {
    // Moves only the stamp that TurnTimeout reads. The time charged to the player still counts
    // from m_turnStart.
    m_turnStamp = Now();
    return m_turnStamp;
}

// 64-bit steps: a chair number from outside may be any int.
int CGameTable::PrevChair(int chair) {
    int64_t n = m_chairCount;
    // The remainder of a negative number is negative in C++, hence the added n: chair 0 of 4 gives
    // -1, then 3.
    return static_cast<int>(((static_cast<int64_t>(chair) - 1) % n + n) % n);
}
int CGameTable::NextChair(int chair) {
    int64_t n = m_chairCount;
    return static_cast<int>(((static_cast<int64_t>(chair) + 1) % n + n) % n);
}

// Says who may act: the asking chair, unless another chair has held the turn for more than the
// given seconds since its last stamp. Then the current chair is returned instead.
int CGameTable::TurnTimeout(int chair, int seconds) {
    if (chair != m_currentChair &&
        static_cast<int64_t>(Now() - m_turnStamp) > static_cast<int64_t>(seconds) * 1000)
        return m_currentChair;
    return chair;
}

// ---- teams ----

int CGameTable::ResetTeams() {
    for (int c = 0; c < m_chairCount; ++c)
        m_teams[c] = c;
    return m_chairCount;
}

int CGameTable::CountTeams() {
    bool seen[TABLE_MAX_CHAIRS] = {};
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c) {
        int t = m_teams[c];
        if (t >= 0 && t < TABLE_MAX_CHAIRS && !seen[t]) {
            seen[t] = true;
            ++n;
        }
    }
    return n;
}

int CGameTable::CountTeamChairs(int team) {
    if (team < 0 || team >= TABLE_MAX_CHAIRS) return 0;
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (m_teams[c] == team) ++n;
    return n;
}

// Chairs without a team (-1) are left out, whereas NextChairOfOtherTeam accepts them as different
// from the team asked for.
int CGameTable::CountOtherTeamChairs(int team) {
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (m_teams[c] != -1 && m_teams[c] != team) ++n;
    return n;
}

// Walks down the chair numbers: from chair 1 of 4 it looks at 0, 3, 2. The walk ends when it meets
// the starting chair, so a number outside the table must be refused first or the loop would not
// end.
int CGameTable::NextChairOfTeam(int chair, int team) {
    if (!ValidChair(chair)) return -1;
    for (int c = PrevChair(chair); c != chair; c = PrevChair(c))
        if (m_teams[c] == team) return c;
    return -1;
}

int CGameTable::NextChairOfOtherTeam(int chair, int team) {
    if (!ValidChair(chair)) return -1;
    for (int c = PrevChair(chair); c != chair; c = PrevChair(c))
        if (m_teams[c] != team) return c;
    return -1;
}

// Compares the two numbers alone and doesn't look up m_teams, so it takes team numbers, or two
// chairs meant as the same chair.
int CGameTable::IsSameSide(int a, int b) {
    return a == b;
}

// Gives -x when a and b are the same chair, 0 for two chairs of one team, and 1 for different
// teams or when either chair is invalid.
int CGameTable::SideSign(int a, int b, int x) {
    if (a == b) return -x;
    if (!ValidChair(a) || !ValidChair(b)) return 1;
    return m_teams[a] != m_teams[b] ? 1 : 0;
}

int CGameTable::GetRecordFirst(const void* record, int) {
    return record ? RdInt(record, 0) : 0;
}
int CGameTable::GetRecordSecond(const void* record, int) {
    return record ? RdInt(record, 4) : 0;
}

// ---- flags ----

int CGameTable::IsFreeTable() {
    return (m_options & 0x1000000) || AnyFlag(0x100000);
}
// One chair without flag 4 is enough for a 1; the flag need not be missing everywhere.
int CGameTable::NoChairFlag4() {
    return !AllChairFlags(4);
}

// ---- records of the table base ----

int CGameTable::FillStatus(void* buffer, int size) {
    // A missing or short buffer returns 0, and so does a robot limit of 0, so the result alone
    // does not show that the record was written.
    if (!buffer || size < 88) return 0;
    std::memset(buffer, 0, 88);
    WrInt(buffer, 0, m_tableId);
    WrInt(buffer, 4, m_roomValue);
    WrInt(buffer, 8, m_chairCount);
    WrInt(buffer, 12, m_scoreBase);
    WrInt(buffer, 16, m_silverRate);
    // Chairs above the chair count stay 0 from the memset; the next field starts at 20 + 8 * 4 =
    // 52 regardless.
    for (int c = 0; c < m_chairCount; ++c)
        WrInt(buffer, 20 + 4 * c, m_chairStates[c]);
    WrInt(buffer, 52, m_roundNumber);
    WrInt(buffer, 56, GetRobotLimit());
    return GetRobotLimit();
}

// Writes 444 bytes or nothing. Arrays go out with all eight places whatever the chair count, so
// the offsets do not move.
int CGameTable::FillSnapshot(void* buffer, int size, int, int) {
    if (!buffer || size < 444) return 0;
    std::memset(buffer, 0, 444);
    WrInt(buffer, 0, m_roomValue);
    WrInt(buffer, 4, m_levelMultiplier);
    WrInt(buffer, 8, m_chairCount);
    WrInt(buffer, 12, m_options);
    WrInt(buffer, 16, m_useLimit);
    WrInts(buffer, 20, m_reserved, 8);
    WrInts(buffer, 52, m_chairFlags, 8);
    WrInt(buffer, 84, m_allFlag2);
    WrInt(buffer, 88, m_allFlag4);
    WrInt(buffer, 92, m_allFlag4000);
    // Sends p[1] to p[5] only, at 96 to 112. Place 116 stays 0.
    for (int i = 0; i < 5; ++i)
        WrInt(buffer, 96 + 4 * i, m_params.p[1 + i]);
    WrInt(buffer, 120, m_seriesValue);
    WrInt(buffer, 124, m_roundNumber);
    WrInt(buffer, 128, m_banker);
    WrInts(buffer, 132, m_teams, 8);
    WrInts(buffer, 164, m_dice, 4);
    WrInt(buffer, 180, m_status);
    WrInt(buffer, 184, m_currentChair);
    for (int c = 0; c < 8; ++c)
        WrInt(buffer, 188 + 4 * c, static_cast<int64_t>(m_turnTime[c]));
    WrInts(buffer, 220, m_reservedB, 8);
    WrInts(buffer, 252, m_reservedC, 8);
    WrInts(buffer, 284, m_chairStates, 8);
    WrInt(buffer, 316, m_scoreBase);
    WrInt(buffer, 320, m_silverRate);
    WrInt(buffer, 324, m_endKind);
    WrInts(buffer, 328, m_trickPoints, 8);
    WrInts(buffer, 360, m_redFiveBonus, 8);
    WrInts(buffer, 392, m_useCounts, 8);
    // The per-chair times hold finished turns only, so the running turn is sent apart and a reader
    // adds it to the current chair. It is cut at the int limit before being written.
    uint32_t sinceTurn = (m_currentChair >= 0 && m_turnStart) ? Now() - m_turnStart : 0;
    WrInt(buffer, 424, static_cast<int64_t>(std::min<uint32_t>(sinceTurn, INT32_MAX)));
    WrInt(buffer, 428, m_startValue);
    WrInt(buffer, 432, AnyFlagB(1));
    return 1;
}

int CGameTable::FillTableInfo(void* buffer, int size, int, int) {
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    return 0;
}

int CGameTable::FillStartInfo(void* buffer, int size, int, int) {
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    return 0;
}

// Settles the round into the record. The caller must hand in initialised score changes, silver
// changes and flags, because these are read and added to. The order is: starting amounts, bonuses,
// steps and winner, silver, robots, loss limits and fees, and last the levels, which need the
// final scores.
int CGameTable::FillResult(void* result, int value1, int value2) {
    if (!result) return 0;
    WrInt(result, GR_END_KIND, m_endKind);
    WrInt(result, GR_CHAIRS, m_chairCount);
    WrInt(result, GR_ROUND, m_roundNumber);
    WrInt(result, GR_BANKER, m_banker);
    WrInts(result, GR_TEAMS, m_teams, 8);
    WrInts(result, GR_POINTS, m_trickPoints, 8);
    WrInts(result, GR_BONUS, m_redFiveBonus, 8);
    WrInt(result, GR_BASE, m_scoreBase);
    WrInt(result, GR_RATE, m_silverRate);
    int held[TABLE_MAX_CHAIRS] = {};
    for (int c = 0; c < m_chairCount; ++c) {
        if (!m_players[c]) continue;
        WrInt(result, GR_SCORE_BEFORE + 4 * c, m_players[c]->m_score);
        WrInt(result, GR_SILVER_BEFORE + 4 * c, m_players[c]->m_silver);
    }
    // May replace the starting amounts with saved ones, so the silver held is read back from the
    // record after it and not from the players.
    FillChairValues(result, value1);
    RdInts(result, GR_SILVER_BEFORE, held, 8);
    int baseBonus[TABLE_MAX_CHAIRS] = {}, bonusRate[TABLE_MAX_CHAIRS] = {};
    for (int c = 0; c < TABLE_MAX_CHAIRS; ++c) {
        baseBonus[c] = ClampToInt32(static_cast<int64_t>(m_scoreBase) * m_redFiveBonus[c]);
        bonusRate[c] = ClampToInt32(static_cast<int64_t>(m_redFiveBonus[c]) * m_silverRate);
    }
    WrInts(result, GR_BASE_BONUS, baseBonus, 8);
    WrInts(result, GR_BONUS_RATE, bonusRate, 8);

    int scores[TABLE_MAX_CHAIRS] = {}, silver[TABLE_MAX_CHAIRS] = {}, steps[TABLE_MAX_CHAIRS] = {};
    RdInts(result, GR_SCORE_CHANGE, scores, 8);
    RdInts(result, GR_SILVER_CHANGE, silver, 8);
    AddBonusScores(baseBonus, bonusRate, scores, silver);
    // Written back before the calls below because ScoreDeltas is given the record and not these
    // arrays. They are written again after the fees, when their values are final.
    WrInts(result, GR_SCORE_CHANGE, scores, 8);
    WrInts(result, GR_SILVER_CHANGE, silver, 8);
    ScoreDeltas(result, value1, value2, steps);
    WrInts(result, GR_STEPS, steps, 8);
    WrInt(result, GR_BANKER_MADE, IsWinner(result, value1, m_banker));
    CalcSilver(result, value1, scores, silver);
    AdjustRobots(result, value1, scores, silver);

    int fee[TABLE_MAX_CHAIRS] = {};
    // Loss limits and fees apply only to a game for silver: flag 4 on all chairs and a rate other
    // than 0.
    if (m_allFlag4 && m_silverRate != 0) {
        int mode = m_params.p[7];
        int collected = 0;
        // In these modes the fee comes first and losses are limited to what is left. Someone
        // holding 100 with a fee of 10 has 90 left, so a loss of 200 becomes 90, and with the fee
        // the change is -100: the holding ends at 0, not below. In the other modes losses are
        // limited first and the fee comes out of the limited changes.
        if (mode >= 7 && mode <= 9) {
            int left[TABLE_MAX_CHAIRS] = {};
            collected = TakeTableFees(held, left, silver, fee);
            LimitLosses(left, silver);
            for (int c = 0; c < m_chairCount; ++c)
                silver[c] = ClampToInt32(static_cast<int64_t>(silver[c]) - fee[c]);
        } else {
            LimitLosses(held, silver);
            collected = CollectFees(silver, fee);
        }
        CheckZeroSum(silver, fee, collected);
    }
    WrInts(result, GR_SCORE_CHANGE, scores, 8);
    WrInts(result, GR_SILVER_CHANGE, silver, 8);
    WrInts(result, GR_FEE, fee, 8);

    int before[TABLE_MAX_CHAIRS] = {}, levels[TABLE_MAX_CHAIRS] = {};
    RdInts(result, GR_SCORE_BEFORE, before, 8);
    LevelsAfter(before, scores, levels);
    WrInts(result, GR_LEVEL, levels, 8);
    // The series bits are added to flags already in the record, so what the caller set there
    // survives.
    int flags = RdInt(result, GR_FLAGS) | GetSeriesGoOn(result, value1) | GetSeriesEnd(result, value1);
    WrInt(result, GR_FLAGS, flags);
    return 1;
}

// ---- result side ----

int CGameTable::ScoreDeltas(const void*, int, int, int* deltas) {
    if (deltas) std::fill(deltas, deltas + TABLE_MAX_CHAIRS, 0);
    return 0;
}

// The banker's side wins by the END_KIND_BANKER_WON bit, whatever other bits are set, but the
// other side only when the end kind is exactly 4 or 8. For other kinds nobody has won.
int CGameTable::IsWinner(const void*, int, int chair) {
    if (!ValidChair(chair) || !ValidChair(m_banker)) return 0;
    if (m_endKind & END_KIND_BANKER_WON) return m_teams[chair] == m_teams[m_banker];
    if (m_endKind == 4 || m_endKind == 8) return m_teams[chair] != m_teams[m_banker];
    return 0;
}

// Returns 1 and counts the use while the chair is below m_useLimit. At the limit it returns 0 and
// the count stays.
int CGameTable::CountChairUse(int chair) {
    if (!ValidChair(chair) || m_useCounts[chair] >= m_useLimit) return 0;
    m_useCounts[chair] += 1;
    return 1;
}

// The end kind of a normal round: the server sets END_KIND_BANKER_WON or END_KIND_DEFENDERS_WON before
// settlement; flag non-zero adds the bits to the kind already set.
int CGameTable::SetEndKind(int value, int flag) {
    m_endKind = flag ? (m_endKind | value) : value;
    return m_endKind;
}

int CGameTable::SetEndKindTwo(int) {
    m_endKind = END_KIND_NO_SCORE;
    return END_KIND_NO_SCORE;
}

// A positive argument is the base itself. Otherwise the lowest score at the table decides, and an
// empty chair counts as score 0, which leads to the first level's value, 1.
int CGameTable::GetBaseFor(int baseArg) {
    if (baseArg > 0) return baseArg;
    int scores[TABLE_MAX_CHAIRS] = {};
    for (int c = 0; c < m_chairCount; ++c)
        scores[c] = m_players[c] ? m_players[c]->m_score : 0;
    return BaseOfLowestScore(scores, 0);
}

int CGameTable::BaseOfLowestScore(const int* scores, int value) {
    return LevelValueOfLowest(scores, value, m_chairCount, m_levelMultiplier);
}

int CGameTable::RateFactor(const int* silvers, int roomValue) {
    return RateFactorOfLowest(silvers, roomValue, m_chairCount);
}

// Multiplies the argument by a factor of the poorest player's silver and the room value. With
// argument 10, lowest silver 750 and room value 25 the factor is 4 * 3 = 12 and the rate 120. When
// m_allFlag2 is set the room value counts as 0, so its part of the factor is 1 and the rate 40.
int CGameTable::GetRateFor(int rateArg) {
    int silvers[TABLE_MAX_CHAIRS] = {};
    for (int c = 0; c < m_chairCount; ++c)
        silvers[c] = m_players[c] ? m_players[c]->m_silver : 0;
    int lowest = silvers[0];
    for (int c = 1; c < m_chairCount; ++c)
        lowest = std::min(lowest, silvers[c]);
    int r = ClampToInt32(static_cast<int64_t>(rateArg) * RateFactor(silvers, m_allFlag2 ? 0 : m_roomValue));
    int mode = m_params.p[7];
    int cap = m_params.p[9];
    // A cap of 0 means none. Modes 0 and 1 use it as an upper limit. Modes 7 to 9 take the cap
    // itself as the rate once the poorest player holds at least that much, even if the computed
    // rate is lower.
    if ((mode == 0 || mode == 1) && cap != 0) return std::min(r, cap);
    if (mode >= 7 && mode <= 9 && cap != 0 && lowest >= cap) return cap;
    return r;
}

int CGameTable::LevelOfScore(int score, int multiplier) {
    return GetLevel(score, multiplier);
}

int CGameTable::LevelsAfter(const int* before, const int* change, int* out) {
    for (int c = 0; c < m_chairCount; ++c)
        out[c] = LevelOfScore(ClampToInt32(static_cast<int64_t>(before[c]) + change[c]), m_levelMultiplier);
    return 1;
}

// Reads the levels from the record, so it must run after they are final. A level that is not in
// the map leaves that chair's title as it was.
int CGameTable::FillTitles(void* result, int, const CTitleMap* titles) {
    if (!result || AnyFlagB(1)) return 0;
    for (int c = 0; c < m_chairCount; ++c) {
        char* dest = static_cast<char*>(result) + GR_TITLE + 16 * c;
        FindTitle(titles, RdInt(result, GR_LEVEL + 4 * c), dest, 16);
    }
    return 1;
}

// Works from the silver the players hold now, so it gives the next round's rate only after
// ApplyResult has paid this one out.
int CGameTable::FillNextRate(void* result, int, int) {
    int rate = GetRateFor(m_params.p[1]);
    if (result) WrInt(result, GR_NEXT_RATE, rate);
    return rate;
}

int CGameTable::SumChairs(const int* values) {
    int64_t s = 0;
    for (int c = 0; c < m_chairCount; ++c)
        s += values[c];
    return ClampToInt32(s);
}

// Caps each loss and takes the excess from the winners in proportion to their gains. Held {100,
// 500, 500} and change {-300, 200, 100}: the limit is 100 and the excess 200, so the winners lose
// 134 and 67 and the result is {-100, 66, 33}.
int CGameTable::LimitLosses(const int* held, int* change) {
    int orig[TABLE_MAX_CHAIRS] = {};
    int64_t winners = 0;
    int lowest = INT32_MAX;
    for (int c = 0; c < m_chairCount; ++c) {
        orig[c] = change[c];
        if (change[c] > 0) winners += change[c];
        lowest = std::min(lowest, std::max(0, held[c]));
    }
    for (int i = 0; i < m_chairCount; ++i) {
        // With option 0x4000000 each loser can lose all that chair holds. Without it nobody loses
        // more than the poorest chair holds, and one empty-handed chair brings all losses down to
        // 0.
        int64_t limit = (m_options & 0x4000000) ? std::max(0, held[i]) : lowest;
        if (change[i] >= 0 || change[i] + limit >= 0) continue;
        int64_t excess = -(change[i] + limit);
        change[i] = ClampToInt32(-limit);
        if (winners <= 0) continue; // nobody won: no gains to shrink
        for (int j = 0; j < m_chairCount; ++j) {
            if (orig[j] <= 0) continue;
            // The share comes from the original gains, so an earlier loser's cut does not distort
            // the next one's. Rounding up makes the sum err below 0, which CheckZeroSum accepts;
            // rounding down could leave it above.
            int64_t cut = CeilDiv(excess * orig[j], winners);
            change[j] = ClampToInt32(std::max<int64_t>(0, change[j] - cut));
        }
    }
    return SumChairs(change);
}

int CGameTable::CollectFees(int* change, int* fee) {
    const int* p = m_params.p;
    int mode = p[7];
    int64_t total = 0;
    // Only winners pay here, by full hundreds won. With p[3] = 2, a gain of 5000 pays 2 * 50 =
    // 100, and 50000 pays 3 * 2 * 500 = 3000, since 50000 / 20000 rounds up to 3. The step reaches
    // 5 at 100000 and stays there. GetFeePer100 limits the fee per hundred.
    if (mode == 6) {
        for (int c = 0; c < m_chairCount; ++c) {
            int64_t won = change[c];
            if (won <= 0) continue;
            int64_t k = won / 100;
            int64_t f = 0;
            if (won <= 100)
                f = 0;
            else if (won <= 10000)
                f = static_cast<int64_t>(p[3]) * k;
            else if (won <= 100000)
                f = CeilDiv(won, 20000) * p[3] * k; // ceil(won * 0.00005)
            else
                f = 5LL * p[3] * k;
            f = std::min(f, static_cast<int64_t>(GetFeePer100()) * k);
            f = std::max<int64_t>(f, 0);
            change[c] = ClampToInt32(won - f);
            fee[c] = ClampToInt32(fee[c] + f);
            total += f;
        }
    } else if (mode == 1) {
        int64_t shortfall = 0;
        for (int c = 0; c < m_chairCount; ++c) {
            if (!m_players[c]) continue;
            // Each player owes p[8] but pays no more than the silver left after this round.
            // Someone left with 4 of a fee of 10 pays 4, and the missing 6 goes to the shortfall.
            int64_t can = static_cast<int64_t>(m_players[c]->m_silver) + change[c];
            int64_t f = std::clamp<int64_t>(can, 0, std::max(0, p[8]));
            change[c] = ClampToInt32(change[c] - f);
            fee[c] = ClampToInt32(fee[c] + f);
            total += f;
            if (f < p[8]) shortfall += p[8] - f;
        }
        // The winners make up the shortfall in chair order, each up to the whole remaining gain,
        // so low chairs pay first. What the gains can't cover is not collected.
        for (int c = 0; c < m_chairCount && shortfall > 0; ++c) {
            if (change[c] <= 0) continue;
            int64_t more = std::min<int64_t>(change[c], shortfall);
            change[c] = ClampToInt32(change[c] - more);
            fee[c] = ClampToInt32(fee[c] + more);
            total += more;
            shortfall -= more;
        }
    }
    return ClampToInt32(total);
}

// Works out fees on the silver held before the round and leaves change alone: FillResult subtracts
// the fee later, after the losses have been limited to left. Chairs that do not pay keep left
// equal to held, and their fee is not written, so the caller passes zeroed fees.
int CGameTable::TakeTableFees(const int* held, int* left, int* change, int* fee) {
    (void)change;
    const int* p = m_params.p;
    int mode = p[7];
    int64_t total = 0;
    int64_t lowestPositive = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (held[c] > 0 && (lowestPositive == 0 || held[c] < lowestPositive)) lowestPositive = held[c];
    for (int c = 0; c < m_chairCount; ++c) {
        left[c] = held[c];
        int64_t h = std::max(0, held[c]);
        int64_t pay = 0;
        bool pays = false;
        if (mode == 7) {
            pay = std::min<int64_t>(h, std::max(0, p[8]));
            pays = true;
        } else if (mode == 8) {
            // With nobody holding silver there is no base to charge from: nobody pays.
            if (lowestPositive > 0 && lowestPositive >= p[17]) {
                // All chairs are charged by the lowest positive holding, at p[16] in ten thousand,
                // rounded up. With p[16] = 50 and a lowest holding of 1000 each pays 5, but nobody
                // more than they hold.
                pay = std::min<int64_t>(
                    h, CeilDiv(std::max<int64_t>(0, static_cast<int64_t>(p[16]) * lowestPositive), 10000));
                pays = true;
            }
        } else if (mode == 9) {
            // Here each chair is charged on its own holding, and a chair below p[17] pays nothing
            // while the others still do.
            if (held[c] >= p[17]) {
                pay = std::min<int64_t>(
                    h, CeilDiv(std::max<int64_t>(0, static_cast<int64_t>(p[16]) * h), 10000));
                pays = true;
            }
        }
        if (!pays) continue;
        fee[c] = ClampToInt32(pay);
        left[c] = ClampToInt32(h - pay);
        total += pay;
    }
    return ClampToInt32(total);
}

int CGameTable::CheckZeroSum(int* change, int* fee, int collected) {
    int64_t sum = collected;
    for (int c = 0; c < m_chairCount; ++c)
        sum += change[c];
    // Changes and collected fees together may lose silver through rounding but not create it. A
    // sum above 0 wipes the changes and fees of the whole round, and only the scores count.
    if (sum <= 0) return 1;
    for (int c = 0; c < TABLE_MAX_CHAIRS; ++c)
        change[c] = fee[c] = 0;
    return 0;
}

// Sets each score to the record's starting value plus change, not to the player's current value
// plus change, so applying the same record twice gives the same amounts. Silver is written only in
// a game for silver and not below 0.
int CGameTable::ApplyResult(void* result, int) {
    if (!result) return 0;
    bool silverToo = m_allFlag4 && m_silverRate != 0;
    for (int c = 0; c < m_chairCount; ++c) {
        CUser* u = m_players[c];
        if (!u) continue;
        u->m_score = ClampToInt32(static_cast<int64_t>(RdInt(result, GR_SCORE_BEFORE + 4 * c)) +
                                  RdInt(result, GR_SCORE_CHANGE + 4 * c));
        u->m_level = RdInt(result, GR_LEVEL + 4 * c);
        if (silverToo) {
            int64_t s = static_cast<int64_t>(RdInt(result, GR_SILVER_BEFORE + 4 * c)) +
                        RdInt(result, GR_SILVER_CHANGE + 4 * c);
            u->m_silver = ClampToInt32(std::max<int64_t>(0, s));
        }
    }
    return 1;
}

// Takes the changes out of the record without touching the players. The level goes back to the
// player's present one, so the titles filled in afterwards match it.
int CGameTable::VoidResult(void* result, int) {
    if (!result) return 0;
    for (int c = 0; c < m_chairCount; ++c) {
        if (!m_players[c]) continue;
        WrInt(result, GR_SCORE_CHANGE + 4 * c, 0);
        WrInt(result, GR_SILVER_CHANGE + 4 * c, 0);
        WrInt(result, GR_LEVEL + 4 * c, m_players[c]->m_level);
    }
    return 1;
}

// Minutes are the same span in whole minutes, not a remainder: 125 seconds gives 125 and 2. A span
// above the limit, p[10] or else 60000 seconds, is reported as 0.
int CGameTable::GetElapsedTime(int* seconds, int* minutes) {
    int limit = m_params.p[10] > 0 ? m_params.p[10] : 60000;
    int s = 0;
    if (m_roundStart != 0) {
        uint32_t sec = (Now() - m_roundStart) / 1000;
        s = sec > static_cast<uint32_t>(limit) ? 0 : static_cast<int>(sec);
    }
    if (seconds) *seconds = s;
    if (minutes) *minutes = s / 60;
    return 1;
}

int CGameTable::CalcSilver(void*, int, int*, int*) {
    return 0;
}

int CGameTable::AdjustRobots(void* result, int value, int* scores, int* silver) {
    (void)result;
    (void)scores;
    if (HasRobotAdjust()) AdjustRobotLosses(value, 0, silver);
    return 0;
}

int CGameTable::AddBonusScores(const int* baseBonus, const int* bonusRate, int* scores, int* silver) {
    bool silverToo = m_allFlag4 && m_silverRate != 0;
    for (int c = 0; c < m_chairCount; ++c) {
        scores[c] = ClampToInt32(static_cast<int64_t>(scores[c]) + baseBonus[c]);
        if (silverToo) silver[c] = ClampToInt32(static_cast<int64_t>(silver[c]) + bonusRate[c]);
    }
    return 0;
}

int CGameTable::FillChairValues(void* result, int) {
    if (!result) return 0;
    // With this flag the amounts come from the copy made at the start of the round, so a chair
    // emptied since then still has its values.
    bool saving = AnyFlagB(0x8000000);
    for (int c = 0; c < m_chairCount; ++c) {
        if (saving) {
            WrInt(result, GR_SCORE_BEFORE + 4 * c, m_savedValues[c][4]);
            WrInt(result, GR_SILVER_BEFORE + 4 * c, m_savedValues[c][5]);
        } else if (m_players[c]) {
            WrInt(result, GR_SCORE_BEFORE + 4 * c, m_players[c]->m_score);
            WrInt(result, GR_SILVER_BEFORE + 4 * c, m_players[c]->m_silver);
        }
    }
    return 1;
}

int CGameTable::SaveChairValues() {
    if (!AnyFlagB(0x8000000)) return 0;
    std::memset(m_savedValues, 0, sizeof(m_savedValues));
    for (int c = 0; c < m_chairCount; ++c) {
        CUser* u = m_players[c];
        if (!u) continue;
        // The positions are fixed for the readers: 0 is the user id used by FillResultLines, 4 and
        // 5 are the score and silver used by FillChairValues and UpdateChairValue.
        int v[9] = {u->m_userId, u->m_flags, u->m_extra,        u->m_looker, u->m_score,
                    u->m_silver, u->m_level, u->m_totalMinutes, u->m_rounds};
        std::memcpy(m_savedValues[c], v, sizeof(v));
    }
    return 1;
}

int CGameTable::UpdateChairValue(int chair) {
    if (!AnyFlagB(0x8000000) || !ValidChair(chair) || !m_players[chair]) return 0;
    m_savedValues[chair][4] = m_players[chair]->m_score;
    m_savedValues[chair][5] = m_players[chair]->m_silver;
    return 1;
}

// Takes a loss as negative steps and limits it twice, by the silver held and by p[4] if that is
// not 0. Rate 10 and steps -30 make -300; silver 200 makes it -200; p[4] = 150 makes it -150. With
// p[5] = 5 the fee is 750 / 100 = 7.
int CGameTable::LimitLoss(int chair, int steps, int* fee) {
    if (fee) *fee = 0;
    if (!ValidChair(chair) || !m_players[chair]) return 0;
    const int* p = m_params.p;
    int64_t loss = static_cast<int64_t>(m_silverRate) * steps;
    int64_t silver = m_players[chair]->m_silver;
    if (silver < -loss) loss = -silver;
    if (p[4] != 0 && -loss > p[4]) loss = -static_cast<int64_t>(p[4]);
    if (fee) *fee = ClampToInt32(static_cast<int64_t>(p[5]) * (-loss) / 100);
    return ClampToInt32(loss);
}

int CGameTable::ShareOfAmount(int chair, int payer, int amount) {
    if (chair == payer || !ValidChair(chair) || !ValidChair(payer)) return 0;
    int team = m_teams[payer];
    if (m_teams[chair] == team || m_teams[chair] == -1) return 0; // only chairs of another team share
    int d = CountOtherTeamChairs(team);
    if (d <= 0) return 0;
    int share = amount / d;
    // The remainder goes to the first chair on the walk down from the payer, so it is not lost: 10
    // among three chairs gives 4 to that one and 3 to each of the others.
    if (chair == NextChairOfOtherTeam(payer, team)) share += amount % d;
    return share;
}

int CGameTable::FillReadyList(READY_LIST* list, const CTitleMap* titles) {
    if (!list) return 0;
    // All chairs are checked before the list is touched, so a 0 leaves the caller's record as it
    // was.
    for (int c = 0; c < m_chairCount; ++c)
        if (!(m_chairStates[c] & CS_READY) || !m_players[c]) return 0;
    std::memset(list, 0, sizeof(READY_LIST));
    list->chairCount = m_chairCount;
    for (int c = 0; c < m_chairCount; ++c) {
        READY_ENTRY& e = list->entries[c];
        e.userId = m_players[c]->m_userId;
        e.chair = c;
        e.score = m_players[c]->m_score;
        e.silver = m_players[c]->m_silver;
        e.level = m_players[c]->m_level;
        FindTitle(titles, e.level, e.title, sizeof(e.title));
    }
    return 1;
}

int CGameTable::ReachedLimit(const void* result, int) {
    if (!result || !(m_options & 0x2000000) || m_params.p[6] == 0) return 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (RdInt(result, GR_SILVER_CHANGE + 4 * c) >= m_params.p[6]) return 1;
    return 0;
}

// The order matters: the titles need the levels that FillResult wrote or VoidResult put back, and
// the next rate needs the silver that ApplyResult has just paid. A null result returns before the
// round is marked as finished, so the call can be repeated.
int CGameTable::FinishGame(void* result, int value1, int value2, int voidFlag, const CTitleMap* titles) {
    if (!result) return 0;
    // FillResult adds the bottom to the banker's points inside the rules object: a second call would count
    // it twice, so a round finishes once.
    if (m_finished) return 0;
    m_finished = 1;
    FillResult(result, value1, value2);
    if (voidFlag)
        VoidResult(result, value1);
    else
        ApplyResult(result, value1);
    FillTitles(result, value1, titles);
    FillNextRate(result, value1, value2);
    return 1;
}

// lines must have room for one entry per chair. Only head is zeroed here, so in the line of an
// empty chair everything but the table id and caller value is what the caller put there.
int CGameTable::FillPlayerResult(void* result, int value1, int value2, int callerValue,
                                 RESULT_LINES_HEAD* head, RESULT_LINE* lines) {
    (void)value2;
    if (!result || !head || !lines) return 0;
    std::memset(head, 0, sizeof(*head));
    head->chairCount = m_chairCount;
    head->tableId = m_tableId;
    head->callerValue = callerValue;
    head->flags = (NoChairFlag4() ? 1 : 0) | (ReachedLimit(result, value1) ? 2 : 0);
    head->resetTick = m_resetTick;
    for (int c = 0; c < m_chairCount; ++c) {
        lines[c].tableId = m_tableId;
        lines[c].callerValue = callerValue;
    }
    FillResultLines(result, value1, lines);
    return 1;
}

// Turns the record into one line per player. With saving on, a chair whose player has gone still
// gets its line under the saved user id; without it that chair is skipped.
int CGameTable::FillResultLines(void* result, int, RESULT_LINE* lines) {
    if (!result || !lines) return 0;
    bool saving = AnyFlagB(0x8000000);
    int seconds = 0, minutes = 0;
    GetElapsedTime(&seconds, &minutes);
    for (int c = 0; c < m_chairCount; ++c) {
        int userId = 0;
        if (m_players[c])
            userId = m_players[c]->m_userId;
        else if (saving && m_savedValues[c][0] > 0)
            userId = m_savedValues[c][0];
        else
            continue;
        RESULT_LINE& l = lines[c];
        l.userId = userId;
        l.roomValue = m_roomValue;
        l.chair = c;
        l.scoreBase = m_scoreBase;
        l.silverRate = m_silverRate;
        l.scoreBefore = RdInt(result, GR_SCORE_BEFORE + 4 * c);
        l.silverBefore = RdInt(result, GR_SILVER_BEFORE + 4 * c);
        l.minutes = minutes;
        l.seconds = seconds;
        l.one = 1;
        l.zero = 0;
        l.scoreChange = RdInt(result, GR_SCORE_CHANGE + 4 * c);
        // Exactly one of win, loss and draw is 1, so adding these fields over many rounds counts
        // each round once.
        l.win = l.scoreChange > 0;
        l.loss = l.scoreChange < 0;
        l.draw = l.scoreChange == 0;
        l.silverChange = RdInt(result, GR_SILVER_CHANGE + 4 * c);
        l.level = RdInt(result, GR_LEVEL + 4 * c);
        CopyGbkText(l.title, sizeof(l.title), static_cast<const char*>(result) + GR_TITLE + 16 * c, 16);
        l.fee = RdInt(result, GR_FEE + 4 * c);
    }
    return 1;
}

int CGameTable::AddTotals(const RESULT_LINE* lines) {
    if (!lines) return 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (m_players[c])
            m_players[c]->m_totalMinutes =
                ClampToInt32(static_cast<int64_t>(m_players[c]->m_totalMinutes) + lines[c].minutes);
    return 1;
}

// Keeps a copy, so the caller's buffer may go. Short records are padded with zeros to 796 bytes,
// which lets ApplyResultLines use every record offset without a size test.
void CGameTable::SetStoredResult(const void* result, int size) {
    if (!result || size <= 0) {
        m_storedResult.clear();
        return;
    }
    const auto* p = static_cast<const unsigned char*>(result);
    m_storedResult.assign(p, p + size);
    if (m_storedResult.size() < 796) m_storedResult.resize(796, 0);
}

// Puts amounts from outside into the stored record and settles the players by them. A record for
// another chair count changes nothing, yet the result is 1; 0 means there is no stored result or
// no record.
int CGameTable::ApplyResultLines(const RESULT_LINES* record, const CTitleMap* titles) {
    if (m_storedResult.empty() || !record) return 0;
    if (record->head.chairCount != m_chairCount) return 1;
    void* r = m_storedResult.data();
    for (int c = 0; c < m_chairCount; ++c) {
        const RESULT_LINE& l = record->lines[c];
        WrInt(r, GR_SCORE_BEFORE + 4 * c, l.scoreBefore);
        WrInt(r, GR_SILVER_BEFORE + 4 * c, l.silverBefore);
        WrInt(r, GR_SCORE_CHANGE + 4 * c, l.scoreChange);
        WrInt(r, GR_SILVER_CHANGE + 4 * c, l.silverChange);
        WrInt(r, GR_LEVEL + 4 * c, l.level);
        WrInt(r, GR_FEE + 4 * c, l.fee);
    }
    ApplyResult(r, m_storedValue1);
    WrInt(r, GR_FLAGS,
          RdInt(r, GR_FLAGS) | GetSeriesGoOn(r, m_storedValue1) | GetSeriesEnd(r, m_storedValue1));
    // Must follow ApplyResult, because the next rate depends on the players' new silver.
    FillNextRate(r, m_storedValue1, m_storedValue2);
    int before[TABLE_MAX_CHAIRS] = {}, change[TABLE_MAX_CHAIRS] = {}, levels[TABLE_MAX_CHAIRS] = {};
    RdInts(r, GR_SCORE_BEFORE, before, 8);
    RdInts(r, GR_SCORE_CHANGE, change, 8);
    // Works the levels out again from the scores just copied in, so the titles below go by this
    // table's own thresholds.
    LevelsAfter(before, change, levels);
    WrInts(r, GR_LEVEL, levels, 8);
    FillTitles(r, m_storedValue1, titles);
    return 1;
}

// ---- robots' result adjustment (switched off: HasRobotAdjust is 0) ----

int CGameTable::AdjustRobotLosses(int, int, int* changes) {
    std::fill(std::begin(m_robotAdjust), std::end(m_robotAdjust), 0);
    if (!changes) return 1;
    for (int c = 0; c < m_chairCount; ++c) {
        if (!m_players[c] || !m_players[c]->IsRobot() || changes[c] >= 0) continue;
        int old = changes[c];
        changes[c] = RobotLoss(old);
        m_robotAdjust[c] = changes[c] - old;
    }
    return 1;
}

// The odds are percentages that add up to 100, each paired with the part of the loss given back:
// 84 in 100 give back a tenth, 12 a half, and 4 the whole loss.
int CGameTable::GetRobotOdds(int* threshold, int* odds, int* cuts, int count) {
    static const int kOdds[4] = {84, 12, 4, 0};
    static const int kCuts[4] = {10, 50, 100, 0};
    if (threshold) *threshold = 55;
    for (int i = 0; i < std::min(count, 4); ++i) {
        if (odds) odds[i] = kOdds[i];
        if (cuts) cuts[i] = kCuts[i];
    }
    return 1;
}

int CGameTable::RobotLoss(int loss) {
    if (loss >= 0) return loss;
    int threshold = 0, odds[4] = {}, cuts[4] = {};
    GetRobotOdds(&threshold, odds, cuts, 4);
    // Draws of 0 to 55 go on, so 56 losses in 100 are softened and the rest stay as they are.
    if (RandomBelow(100) > threshold) return loss;
    int r = RandomBelow(100);
    int cut = cuts[3];
    int acc = 0;
    for (int i = 0; i < 4; ++i) {
        // Running totals 84, 96, 100 turn one draw into a choice: r = 90 is not below 84 but is
        // below 96, so the cut is 50 and a loss of 200 becomes 100.
        acc += odds[i];
        if (r < acc) {
            cut = cuts[i];
            break;
        }
    }
    // Gives back at least 1, so a small loss changes too: a tenth of 5 rounds to 0, and -5 becomes
    // -4.
    int64_t back = std::max<int64_t>(1, (-static_cast<int64_t>(loss) * cut) / 100);
    return ClampToInt32(loss + back);
}

// The entries are packed from index 0, without gaps for other chairs. The result says only whether
// there are any, not how many.
int CGameTable::ListRobotGains(int* ids, int* gains) {
    if (!HasRobotAdjust()) return 0;
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c) {
        if (m_robotAdjust[c] > 0 && m_players[c]) {
            if (ids) ids[n] = m_players[c]->m_userId;
            if (gains) gains[n] = m_robotAdjust[c];
            ++n;
        }
    }
    return n > 0;
}

// ---- titles ----

void CGameTable::CopyGbkText(char* dest, int destSize, const char* src, int srcSize) {
    if (!dest || destSize <= 0) return;
    int n = 0;
    if (src) {
        while (n < srcSize && src[n] != 0) {
            auto b = static_cast<unsigned char>(src[n]);
            int len = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
            if (len == 2 && (n + 1 >= srcSize || src[n + 1] == 0)) break; // a lone lead byte
            if (n + len > destSize - 1) break;
            n += len;
        }
        std::memcpy(dest, src, static_cast<size_t>(n));
    }
    std::memset(dest + n, 0, static_cast<size_t>(destSize - n));
}

int CGameTable::FindTitle(const CTitleMap* titles, int level, char* dest, int destSize) {
    return ::FindTitle(titles, level, dest, destSize);
}

// ---- robot seat records ----

namespace {
constexpr int NU_SIZE = 136;
constexpr int SEAT_HEAD = 64;
constexpr int ROBOT_LIST_HEAD = 60;
// The head of an incoming seat list holds one value per entry from its fourth int on: 13 places.
constexpr int SEAT_HEAD_VALUES = (SEAT_HEAD - 12) / 4;
const char* const kChairMarks[8] = {"【甲】", "【乙】", "【丙】", "【丁】",
                                    "【戊】", "【己】", "【庚】", "【辛】"};
} // namespace

// One row per viewing chair, one 32-byte entry per chair seen. The size depends on the chair
// count, and GetRobotInfo uses it to notice a change.
int CGameTable::GetRobotInfoSize() {
    return m_chairCount * m_chairCount * 32;
}

std::string CGameTable::GetChairPlayerName(int chair) {
    std::string name = "游戏玩家";
    name += (chair >= 0 && chair < 8) ? kChairMarks[chair] : "【-】";
    return name;
}

namespace {
// The robot name in the wire's code page (GBK): "游戏玩家" and the chair mark.
const char* const kGbkPlayer = "\xd3\xce\xcf\xb7\xcd\xe6\xbc\xd2";
const char* const kGbkMarks[9] = {
    "\xa1\xbe\xbc\xd7\xa1\xbf", "\xa1\xbe\xd2\xd2\xa1\xbf", "\xa1\xbe\xb1\xfb\xa1\xbf",
    "\xa1\xbe\xb6\xa1\xa1\xbf", "\xa1\xbe\xce\xec\xa1\xbf", "\xa1\xbe\xbc\xba\xa1\xbf",
    "\xa1\xbe\xb8\xfd\xa1\xbf", "\xa1\xbe\xd0\xc1\xa1\xbf", "\xa1\xbe\x2d\xa1\xbf"};

void WriteRobotName(unsigned char* entry, int index) {
    std::string name = kGbkPlayer;
    name += kGbkMarks[(index >= 0 && index < 8) ? index : 8];
    std::memset(entry + 36, 0, 32 + 16); // name and the empty second name
    // At most 31 of the field's 32 bytes are copied, so the zero from the memset ends the name.
    std::memcpy(entry + 36, name.data(), std::min<size_t>(name.size(), 31));
}
} // namespace

// Invents profiles for the other seats in a list and then stores them, so that FillRobotList can
// show this chair the same values later. The viewer's own entry and places whose head value is not
// positive are left as they came.
int CGameTable::FillRobotInfo(void* seatList, int count, int chair) {
    if (!seatList) return 0;
    auto* list = static_cast<unsigned char*>(seatList);
    // The list's own count comes from outside, so it is bounded by the caller's count, the 13
    // places in the head and the chair count. A negative count becomes 0.
    int entries = std::clamp(std::min(count, RdInt(list, 8)), 0, std::min(SEAT_HEAD_VALUES, m_chairCount));
    for (int i = 0; i < entries; ++i) {
        if (i == chair || RdInt(list, 12 + 4 * i) <= 0) continue;
        unsigned char* e = list + SEAT_HEAD + NU_SIZE * i;
        WrInt(e, 4, RandomBelow(100) >= 90 ? 1 : 0);
        int bit = RandomBelow(2);
        WrInt(e, 20, bit);
        WrInt(e, 24, RandomBelow(107));
        WrInt(e, 28, 10 + RandomBelow(91));
        int status = RandomBelow(186);
        // Status 0 is not left together with bit 1; that pair becomes status 1.
        if (status == 0 && bit == 1) status = 1;
        WrInt(e, 32, status);
        WriteRobotName(e, i);
        WrInt(e, 84, 1000);
        WrInt(e, 88, GetLevel(100, m_levelMultiplier));
        WrInt(e, 92, 100);
        for (int k = 0; k < 6; ++k)
            WrInt(e, 96 + 4 * k, 0);
    }
    GetRobotInfo(seatList, entries, chair);
    return 1;
}

// Stores rather than returns: it copies three fields of each entry into the row of the viewing
// chair. The memory is made on the first call and keeps its size; if the chair count no longer
// fits it, nothing is stored.
int CGameTable::GetRobotInfo(const void* seatList, int count, int chair) {
    if (count <= 0 || !seatList || !ValidChair(chair)) return 0;
    int size = GetRobotInfoSize();
    if (m_robotMemory.empty()) {
        m_robotMemory.assign(static_cast<size_t>(size), 0);
        m_robotMemorySize = size;
    }
    if (m_robotMemorySize != size) return 0; // the chair count changed since the memory was made
    // Rows and entries stay inside chairs x chairs places whatever the list claims.
    int n = std::min(count, m_chairCount);
    unsigned char* row = m_robotMemory.data() + static_cast<size_t>(chair) * m_chairCount * 32;
    // The whole row is cleared first, so seats missing from a shorter list don't keep values from
    // an earlier one.
    std::memset(row, 0, static_cast<size_t>(m_chairCount) * 32);
    const auto* list = static_cast<const unsigned char*>(seatList);
    for (int i = 0; i < n; ++i) {
        const unsigned char* e = list + SEAT_HEAD + NU_SIZE * i;
        WrInt(row + 32 * i, 0, RdInt(e, 20));
        WrInt(row + 32 * i, 4, RdInt(e, 24));
        WrInt(row + 32 * i, 8, RdInt(e, 32));
    }
    return 1;
}

// Builds the list of occupied seats as seen from one chair. It needs the memory made by
// GetRobotInfo and room for the head, the entries and the table record, or it returns 0 with the
// buffer untouched.
int CGameTable::FillRobotList(void* buffer, int size, int value1, int value2, int chair, int omitHand) {
    if (m_robotMemory.empty() || !buffer || !ValidChair(chair)) return 0;
    int n = CountPositive();
    int need = ROBOT_LIST_HEAD + NU_SIZE * n + GetTableInfoSize();
    if (size < need) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::memset(out, 0, static_cast<size_t>(size));
    WrInt(out, 0, value1);
    WrInt(out, 4, value2);
    WrInt(out, 8, n);
    WrInts(out, 12, m_chairStates, 8);
    const unsigned char* row = m_robotMemory.data() + static_cast<size_t>(chair) * m_chairCount * 32;
    // Entry j is the j-th occupied chair, so a gap in the chairs leaves nobody out.
    int j = 0;
    for (int i = 0; i < m_chairCount && j < n; ++i) {
        if (!m_players[i] || m_players[i]->m_userId <= 0) continue;
        unsigned char* e = out + ROBOT_LIST_HEAD + NU_SIZE * j;
        WrInt(e, 0, m_players[i]->m_userId);
        // This field and the one at 28 are drawn anew on every call. Those at 20, 24 and 32 come
        // from memory and stay the same between calls.
        WrInt(e, 4, RandomBelow(100) >= 90 ? 1 : 0);
        WrInt(e, 8, m_chairStates[i]);
        WrInt(e, 12, value2);
        WrInt(e, 16, i);
        // The memory is indexed by the chair i and the output by j. They differ once a chair is
        // empty: with chairs 0 and 2 taken, chair 2 is entry 1.
        WrInt(e, 20, RdInt(row + 32 * i, 0));
        WrInt(e, 24, RdInt(row + 32 * i, 4));
        WrInt(e, 28, 10 + RandomBelow(91));
        WrInt(e, 32, RdInt(row + 32 * i, 8));
        WriteRobotName(e, i);
        WrInt(e, 84, 1000);
        WrInt(e, 88, GetLevel(100, m_levelMultiplier));
        WrInt(e, 92, 100);
        ++j;
    }
    // The table record follows the last entry directly, so its place moves with the number of
    // occupied chairs; a reader finds it from the count at offset 8.
    FillTableInfo(out + ROBOT_LIST_HEAD + NU_SIZE * n, size - ROBOT_LIST_HEAD - NU_SIZE * n, chair, omitHand);
    return 1;
}

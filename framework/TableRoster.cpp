/*
 * Keeps one game table in memory and applies two kinds of input to it: the lobby's enter data,
 * which fills everything at once, and the server's later bodies, which change parts of it.
 * SetPosition has to run first, because loading the enter data and the table updates look for the
 * own user and chair by it. Raw records are copied out of the bytes, checked and turned into
 * TablePlayer values, with the GBK texts converted on the way. Seats are indexed by chair number,
 * and a userId of 0 marks a free one. Portraits live in a separate bounded cache whose indexes can
 * change hands on a load.
 */
#include "framework/TableRoster.h"

#include "framework/GameHelpers.h"
#include "framework/controls/ProgramIcons.h"
#include "platform/Painting.h"
#include "platform/SkinLibrary.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <QColor>

#include <algorithm>
#include <cstring>

namespace {

// Chair numbers come straight from records and bodies, so they are tested here before they index
// m_seats. The -1 that stands for no chair yet fails too.
bool ValidChair(int chair) {
    return chair >= 0 && chair < kMaxChairs;
}

// The width is passed along because the array has become a plain pointer here and its size is
// lost; callers give sizeof the field.
std::string Utf8Field(const char* field, size_t width) {
    return GbkToUtf8(FieldText(field, width));
}

// A UTF-8 text into a GBK field of width bytes, never splitting a character;
// the rest of the field is zero.
template <size_t N> void PutField(char (&field)[N], const std::string& utf8, size_t maxBytes = N) {
    // Only gbk.size() bytes are copied below, so without this the tail of a longer old text would
    // follow a shorter new one. ToNet writes into a record of its caller's, which may hold such
    // text.
    std::memset(field, 0, N);
    // Limiting the text to at most N bytes is what keeps the memcpy inside the field.
    const std::string gbk = Utf8ToGbk(utf8, std::min(maxBytes, N));
    std::memcpy(field, gbk.data(), gbk.size());
}

// Looks at the length alone, so callers test the body for null first. With 12 bytes needed, a body
// of 11 is logged and dropped, while 12 or more pass.
bool Need(int32_t length, int32_t size, const char* what) {
    if (length >= size) return true;
    LogPrintf("%s body of %d bytes is too short (%d needed)", what, length, size);
    return false;
}

// Copies the record out because its offset in the body need not be aligned for a NET_USER. There
// is no bounds check here: the caller must already have limited its count so that off plus the
// record size lies within the body.
NET_USER NetAt(const uint8_t* body, size_t off) {
    NET_USER n;
    std::memcpy(&n, body + off, sizeof n);
    return n;
}

} // namespace

// ---------------------------------------------------------------- players

std::string TablePlayer::FullName() const {
    return nickName.empty() ? userName : userName + "[" + nickName + "]";
}

// The level name is taken from the record itself, unlike in FromNet, which looks it up by level
// id. A field added here needs its counterpart in ToUserInfo, or it is lost on the way out.
TablePlayer TablePlayer::FromUserInfo(const USER_INFO& u) {
    TablePlayer p;
    p.userId = u.userId;
    p.flags = u.flags;
    p.userKind = u.userKind;
    p.carried68 = u.carried68;
    p.portrait = u.portrait;
    p.outfit = u.outfit;
    p.silver = u.silver;
    p.levelId = u.levelId;
    p.points = u.points;
    p.experience = u.experience;
    p.disconnects = u.disconnects;
    p.netSpeed = u.netSpeed;
    p.wins = u.wins;
    p.losses = u.losses;
    p.draws = u.draws;
    p.carried132 = u.carried132;
    p.expSeconds = u.expSeconds;
    p.tableNo = u.tableNo;
    p.chair = u.chair;
    p.lookOn = u.lookOn;
    p.isFriend = u.isFriend;
    p.unwelcome = u.unwelcome;
    p.known = u.known;
    p.userName = Utf8Field(u.userName, sizeof u.userName);
    p.nickName = Utf8Field(u.nickName, sizeof u.nickName);
    p.levelName = Utf8Field(u.levelName, sizeof u.levelName);
    p.watchedName = Utf8Field(u.watchedName, sizeof u.watchedName);
    return p;
}

USER_INFO TablePlayer::ToUserInfo() const {
    // Zeroed first, so anything not assigned below goes out as zero and not as leftover stack
    // bytes.
    USER_INFO u{};
    u.userId = userId;
    u.flags = flags;
    u.userKind = userKind;
    u.carried68 = carried68;
    u.portrait = portrait;
    u.outfit = outfit;
    u.silver = silver;
    u.levelId = levelId;
    u.points = points;
    u.experience = experience;
    u.disconnects = disconnects;
    u.netSpeed = netSpeed;
    u.wins = wins;
    u.losses = losses;
    u.draws = draws;
    u.carried132 = carried132;
    u.expSeconds = expSeconds;
    u.tableNo = tableNo;
    u.chair = chair;
    u.lookOn = lookOn;
    u.isFriend = isFriend;
    u.unwelcome = unwelcome;
    u.known = known;
    PutField(u.userName, userName);
    PutField(u.nickName, nickName);
    PutField(u.levelName, levelName);
    PutField(u.watchedName, watchedName);
    return u;
}

// Fills a record the caller owns without clearing it, so fields not named here keep what the
// caller put there. The experience and the level name are not written; FromNet derives both again.
void TablePlayer::ToNet(NET_USER& n) const {
    n.userId = userId;
    n.flags = flags;
    n.userKind = userKind;
    n.tableNo = tableNo;
    n.chair = chair;
    n.carried20 = carried68;
    n.portrait = portrait;
    n.netSpeed = netSpeed;
    n.outfit = outfit;
    PutField(n.userName, userName);
    PutField(n.nickName, nickName);
    n.silver = silver;
    n.levelId = levelId;
    n.points = points;
    n.disconnects = disconnects;
    n.wins = wins;
    n.losses = losses;
    n.draws = draws;
    n.carried112 = carried132;
    n.expSeconds = expSeconds;
}

// A NET_USER is not read for lookOn, isFriend, unwelcome, known or watchedName, so these stay 0 or
// empty in the result. Storing it in a seat therefore resets them.
TablePlayer CTableRoster::FromNet(const NET_USER& n) const {
    TablePlayer p;
    p.userId = n.userId;
    p.flags = n.flags;
    p.userKind = n.userKind;
    p.tableNo = n.tableNo;
    p.chair = n.chair;
    p.carried68 = n.carried20;
    p.portrait = n.portrait;
    p.netSpeed = n.netSpeed;
    p.outfit = n.outfit;
    // Names are cut to 31 and 15 bytes, as the record field holds them with its NUL.
    p.userName = GbkToUtf8(GbkCut(FieldText(n.userName, sizeof n.userName), 31));
    p.nickName = GbkToUtf8(GbkCut(FieldText(n.nickName, sizeof n.nickName), 15));
    p.silver = n.silver;
    p.levelId = n.levelId;
    p.points = n.points;
    p.disconnects = n.disconnects;
    p.wins = n.wins;
    p.losses = n.losses;
    p.draws = n.draws;
    p.carried132 = n.carried112;
    p.expSeconds = n.expSeconds;
    auto it = m_levelNames.find(n.levelId);
    // The name goes through GBK and back so that the limit of 15 counts GBK bytes, not UTF-8 ones.
    // A level this room has no name for leaves levelName empty.
    if (it != m_levelNames.end()) p.levelName = GbkToUtf8(Utf8ToGbk(it->second, 15));
    // Whole minutes, the rest dropped: 150 seconds give 2.
    p.experience = n.expSeconds / 60;
    return p;
}

// ---------------------------------------------------------------- position

void CTableRoster::SetPosition(int userId, int tableNo, int chair, int lookOn) {
    // Set this before SetEnterInfo, which spares the own chair when it hides players and compares
    // the own record with these values. With a user id of 0 that comparison can never succeed, as
    // Find answers null for 0.
    m_userId = userId;
    m_tableNo = tableNo;
    m_chair = chair;
    m_lookOn = lookOn;
}

// ---------------------------------------------------------------- the lobby's records

bool CTableRoster::SetEnterInfo(const uint8_t* data, size_t length) {
    if (!data || length < kEnterInfoUsers) {
        LogPrintf("enter data of %zu bytes refused", length);
        return false;
    }
    ROOM_INFO room;
    ENTER_TABLE table;
    std::memcpy(&room, data, sizeof room);
    std::memcpy(&table, data + sizeof room, sizeof table);
    // Widened to 64 bits before adding: two counts of 2000000000 make 4000000000, which a 32-bit
    // int cannot hold.
    const int64_t players = table.playerCount, lookers = table.lookOnCount, rooms = room.roomListCount;
    // A negative count would turn into a huge unsigned one in the size sum below. A negative room
    // count needs no refusal, as it is treated as no list.
    if (players < 0 || lookers < 0) {
        LogPrintf("enter data with negative counts refused");
        return false;
    }
    // The level block is counted even when the room has no level names, because its bytes are
    // skipped over in either case before the room list.
    uint64_t need =
        kEnterInfoUsers + sizeof(USER_INFO) * static_cast<uint64_t>(players + lookers) + kLevelBlockSize;
    if (rooms > 0) need += kRoomListHeadSize + sizeof(ROOM_ITEM) * static_cast<uint64_t>(rooms);
    if (need > length) {
        LogPrintf("enter data of %zu bytes is shorter than its counts need (%llu)", length,
                  static_cast<unsigned long long>(need));
        return false;
    }
    // Members change only from here on. Every refusal lies above and works on local copies, so
    // refused data leaves the roster as it was.
    m_roomName = Utf8Field(room.roomName, sizeof room.roomName);
    m_portal = Utf8Field(room.portal, sizeof room.portal);
    m_notifyHost = Utf8Field(room.notifyHost, sizeof room.notifyHost);
    m_location = Utf8Field(room.location, sizeof room.location);
    // The texts live on in UTF-8 only.
    std::memset(room.roomName, 0, sizeof room.roomName);
    std::memset(room.portal, 0, sizeof room.portal);
    std::memset(room.notifyHost, 0, sizeof room.notifyHost);
    std::memset(room.location, 0, sizeof room.location);
    m_room = room;
    m_table = table;
    // A new enter data (after a table change) replaces the table whole: the
    // user's old record in another chair must not answer for the new one.
    m_seats.fill(TablePlayer{});
    m_lookOns.fill(TablePlayer{});
    size_t off = kEnterInfoUsers;
    int stored = 0;
    // Needs bit 6 set and bit 1 clear: an option of 64 hides players of kind 12, while 66 does
    // not. The own chair is exempt, otherwise the final check could miss the own record.
    const bool hideKind12 = (m_room.roomOption & (1 << 6)) && !(m_room.roomOption & (1 << 1));
    for (int64_t i = 0; i < players; ++i, off += sizeof(USER_INFO)) {
        USER_INFO u;
        std::memcpy(&u, data + off, sizeof u);
        // A skipped record still moves off forward through the loop header, so the next one is
        // read from the right place; it is just not counted in stored.
        if (!ValidChair(u.chair)) continue;
        if (hideKind12 && u.chair != m_chair && u.userKind == 12) continue;
        // When two records name the same chair, the later one stays.
        m_seats[static_cast<size_t>(u.chair)] = TablePlayer::FromUserInfo(u);
        ++stored;
    }
    // Lookers-on beyond the slots are not stored, but off must still pass their records, or the
    // level block would be read from the middle of them.
    for (int64_t i = 0; i < lookers; ++i, off += sizeof(USER_INFO))
        if (i < kMaxLookOns) {
            USER_INFO u;
            std::memcpy(&u, data + off, sizeof u);
            m_lookOns[static_cast<size_t>(i)] = TablePlayer::FromUserInfo(u);
        }
    if (m_room.hasLevelNames) {
        char block[kLevelBlockSize + 1];
        std::memcpy(block, data + off, kLevelBlockSize);
        block[kLevelBlockSize] = 0; // bounded even without its own NUL
        char* names[60];
        char* rest = nullptr;
        // A name's position in the block is its level id, up to 60 of them. The first empty name
        // ends the list: if the fourth is empty, only ids 0 to 2 are stored.
        const int n = SplitBar(block, names, 60, &rest);
        for (int i = 0; i < n && names[i][0]; ++i)
            m_levelNames[i] = GbkToUtf8(names[i]);
    }
    // Done whether or not names were read, since the room list begins behind the block.
    off += kLevelBlockSize;
    // Records that name one chair twice are each counted: never more than the seats.
    m_table.playerCount = std::min(stored, kMaxChairs);
    if (rooms > 0) {
        // The list's head repeats the count at offset 8 and holds the mode at 12. The list is
        // taken only when both counts agree; otherwise the earlier list and mode stay. The size
        // check above used the room record's count, so that one also drives the loop.
        const int32_t headCount = ReadI32(data + off, 8), mode = ReadI32(data + off, 12);
        if (headCount == rooms) {
            ResetRoomList(mode);
            for (int64_t i = 0; i < rooms; ++i) {
                ROOM_ITEM item;
                std::memcpy(&item,
                            data + off + kRoomListHeadSize + sizeof(ROOM_ITEM) * static_cast<size_t>(i),
                            sizeof item);
                m_roomList.push_back(item);
            }
        }
    }
    // A false result here does not undo anything: the data is loaded, but the own record is absent
    // or has another chair or looker-on flag than the position says.
    const TablePlayer* me = Find(m_userId);
    return me && me->lookOn == m_lookOn && me->chair == m_chair;
}

bool CTableRoster::AddLookOn(const USER_INFO& user) {
    for (auto& l : m_lookOns)
        if (l.userId == 0) {
            l = TablePlayer::FromUserInfo(user);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- players

const TablePlayer* CTableRoster::Find(int userId) const {
    // The cast only shares the search; FindMutable itself writes nothing.
    return const_cast<CTableRoster*>(this)->FindMutable(userId);
}

TablePlayer* CTableRoster::FindMutable(int userId) {
    if (userId == 0) return nullptr; // 0 marks a free record
    // Seats are searched before lookers-on, so a user present in both is answered with the seat.
    for (auto& s : m_seats)
        if (s.userId == userId) return &s;
    for (auto& l : m_lookOns)
        if (l.userId == userId) return &l;
    return nullptr;
}

const TablePlayer* CTableRoster::Seat(int chair) const {
    // A free seat also gives a valid pointer, with userId 0, so callers must test the id as well
    // as null. The pointer refers to the array itself, and later updates change the record behind
    // it.
    return ValidChair(chair) ? &m_seats[static_cast<size_t>(chair)] : nullptr;
}

TablePlayer* CTableRoster::SeatMutable(int chair) {
    return ValidChair(chair) ? &m_seats[static_cast<size_t>(chair)] : nullptr;
}

const TablePlayer* CTableRoster::LookOn(int i) const {
    return i >= 0 && i < kMaxLookOns ? &m_lookOns[static_cast<size_t>(i)] : nullptr;
}

bool CTableRoster::IsLookOnUser(int id) const {
    // Free slots hold 0 and would match it. After that, a seat outranks a looker-on slot: a seated
    // user is not a looker-on even when listed as one.
    if (id == 0) return false;
    for (const auto& s : m_seats)
        if (s.userId == id) return false;
    for (const auto& l : m_lookOns)
        if (l.userId == id) return true;
    return false;
}

// ---------------------------------------------------------------- room

std::string CTableRoster::LevelName(int levelId) const {
    auto it = m_levelNames.find(levelId);
    return it == m_levelNames.end() ? std::string() : it->second;
}

void CTableRoster::ResetRoomList(int mode) {
    m_roomList.clear();
    m_roomListMode = mode;
}

bool CTableRoster::ListsRoom(int roomId) const {
    for (const ROOM_ITEM& r : m_roomList)
        if (r.roomId == roomId) return true;
    return false;
}

int CTableRoster::NeighbourRoom(int roomId, bool previous) const {
    int i = -1;
    for (size_t k = 0; k < m_roomList.size(); ++k)
        if (m_roomList[k].roomId == roomId) {
            i = static_cast<int>(k);
            break;
        }
    if (i < 0) return -1;
    int target;
    if (previous) {
        // The list does not wrap round: the first room has no previous one and the last no next.
        if (i == 0) return -1;
        target = i - 1;
    } else {
        target = i + 1;
        if (target >= static_cast<int>(m_roomList.size())) return -1;
    }
    const ROOM_ITEM& room = m_roomList[static_cast<size_t>(target)];
    // Taken from the own chair, not looked up by user id. Without a valid chair both amounts count
    // as 0.
    const TablePlayer* me = Seat(m_chair);
    const int silver = me ? me->silver : 0, points = me ? me->points : 0;
    // The lower bound is exclusive and the upper inclusive: with bounds of 100 and 500, 100 is
    // refused while 101 and 500 are admitted. A list mode other than 0 or 1 admits everyone. Only
    // the direct neighbour is tried; when it refuses, the search does not go on to the room behind
    // it.
    bool admitted = true;
    if (m_roomListMode == 0)
        admitted = points > room.pointsLow && points <= room.pointsHigh;
    else if (m_roomListMode == 1)
        admitted = silver > room.silverLow && silver <= room.silverHigh;
    return admitted ? room.roomId : -1;
}

// ---------------------------------------------------------------- portraits

void CTableRoster::LoadPortrait(const std::string& folder, int portraitId) {
    // A portrait already held is only marked as used; its file is not read again, even if another
    // folder is given.
    if (auto it = m_portraitIndex.find(portraitId); it != m_portraitIndex.end()) {
        m_portraitUsed[static_cast<size_t>(it->second)] = ++m_portraitClock;
        return;
    }
    // A portrait file comes from outside: read with the image reader's bounds.
    QImage image = SkinReadImage(folder + std::to_string(portraitId) + "_0.bmp");
    if (!image.isNull()) {
        // Portraits are drawn on teal (0x808000), the mask colour of their list.
        image = KeyColourOut(image, 0x808000);
    } else {
        // The program's own face stands in for a missing portrait.
        image = LoadProgramIcon(kDefaultFaceIcon);
        if (image.isNull()) {
            image = QImage(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    QImage big = image.size() == QSize(32, 32) ? image : image.scaled(32, 32);
    // Scaled from the source image and not from the 32 x 32 one, so it is not resampled twice.
    QImage small = image.scaled(16, 16);
    size_t index = m_portraits32.size();
    if (index >= kMaxPortraits) {
        // Each use gets a new clock value, so the smallest stamp belongs to the portrait left
        // unused longest: stamps 7, 3 and 9 give up index 1.
        index = static_cast<size_t>(std::min_element(m_portraitUsed.begin(), m_portraitUsed.end()) -
                                    m_portraitUsed.begin());
        // Must happen while m_portraitIds still names the old portrait. Otherwise the old id would
        // keep pointing at this index and show the new picture.
        m_portraitIndex.erase(m_portraitIds[index]);
        m_portraits32[index] = std::move(big);
        m_portraits16[index] = std::move(small);
        m_portraitIds[index] = portraitId;
    } else {
        m_portraits32.push_back(std::move(big));
        m_portraits16.push_back(std::move(small));
        m_portraitIds.push_back(portraitId);
        // A placeholder that keeps the four lists the same length; the real stamp follows below
        // for both branches.
        m_portraitUsed.push_back(0);
    }
    m_portraitUsed[index] = ++m_portraitClock;
    m_portraitIndex[portraitId] = static_cast<int>(index);
}

void CTableRoster::LoadTablePortraits(const std::string& folder) {
    for (const auto& s : m_seats)
        if (s.userId != 0) LoadPortrait(folder, s.portrait);
}

int CTableRoster::PortraitIndex(int portraitId) const {
    auto it = m_portraitIndex.find(portraitId);
    if (it == m_portraitIndex.end()) return -1;
    // Asking for an index counts as a use, which keeps portraits still being shown from being
    // replaced. This is why the stamps and the clock are mutable.
    m_portraitUsed[static_cast<size_t>(it->second)] = ++m_portraitClock;
    return it->second;
}

// ---------------------------------------------------------------- the server's updates

void CTableRoster::OnTableAssigned(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, kTableAssignedMin, "211028")) return;
    // The table number is at offset 4, the count at 8, the user ids from 12 and the player records
    // from 64.
    const int32_t count = ReadI32(body, 8);
    // The ids and records the body holds, and never more than the 8 seats.
    int64_t n = std::clamp<int64_t>(count, 0, kMaxChairs);
    // Together with the next line this cuts the count to what arrived: a count of 5 in a body with
    // room for only 2 records gives 2. A body of the bare 12 bytes gives 0 and leaves every seat
    // empty.
    n = std::min<int64_t>(n, (length - 12) / 4);
    n = std::min<int64_t>(n, length >= 64 ? (length - 64) / static_cast<int64_t>(sizeof(NET_USER)) : 0);
    for (int64_t i = 0; i < n; ++i)
        if (ReadI32(body, 12 + 4 * static_cast<size_t>(i)) == m_userId) m_chair = static_cast<int>(i);
    m_tableNo = ReadI32(body, 4);
    m_table.tableNo = m_tableNo;
    m_table.playerCount = static_cast<int32_t>(n);
    // All seats are emptied first, so nobody from the former table remains. Record i then goes to
    // seat i, matching the id order that gave the own chair above; the chair inside the record
    // does not decide.
    m_seats = {};
    for (int64_t i = 0; i < n; ++i)
        m_seats[static_cast<size_t>(i)] =
            FromNet(NetAt(body, 64 + sizeof(NET_USER) * static_cast<size_t>(i)));
}

void CTableRoster::OnTableChanged(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, kTableChangedMin, "211700")) return;
    // Checked before anything is stored, so a body with a bad chair leaves the old table fully in
    // place.
    const int32_t chair = ReadI32(body, 12);
    if (!ValidChair(chair)) {
        LogPrintf("211700 names chair %d: ignored", chair);
        return;
    }
    m_tableNo = ReadI32(body, 8);
    m_table.tableNo = m_tableNo;
    m_chair = chair;
    int64_t n = std::clamp<int64_t>(ReadI32(body, 16), 0, kMaxChairs);
    // A body of 20 to 67 bytes still moves us to the new table, with no players yet.
    n = std::min<int64_t>(n, length >= 68 ? (length - 68) / static_cast<int64_t>(sizeof(NET_USER)) : 0);
    m_table.playerCount = static_cast<int32_t>(n);
    m_seats = {};
    for (int64_t i = 0; i < n; ++i) {
        const NET_USER net = NetAt(body, 68 + sizeof(NET_USER) * static_cast<size_t>(i));
        // Here the record's own chair picks the seat, not its place in the body, so gaps between
        // players are kept.
        if (ValidChair(net.chair)) m_seats[static_cast<size_t>(net.chair)] = FromNet(net);
    }
}

void CTableRoster::OnTablePlayers(const uint8_t* body, int32_t length, uint8_t* tableImage) {
    if (!body || length <= 0) return;
    if (!Need(length, kTablePlayersMin, "200510")) return;
    // The count is at offset 8 and the records start at 60. Seats are not cleared first: those
    // beyond the records received keep their players.
    const int64_t count = std::max<int64_t>(ReadI32(body, 8), 0);
    const int64_t fit = length >= 60 ? (length - 60) / static_cast<int64_t>(sizeof(NET_USER)) : 0;
    const int64_t n = std::min({count, fit, static_cast<int64_t>(kMaxChairs)});
    for (int64_t i = 0; i < n; ++i) {
        const NET_USER net = NetAt(body, 60 + sizeof(NET_USER) * static_cast<size_t>(i));
        // The own record is left alone, since FromNet would reset the fields a server record does
        // not supply, such as lookOn.
        if (net.userId != m_userId) m_seats[static_cast<size_t>(i)] = FromNet(net);
    }
    // Uses the full count and not n, which stops at the seats. With 10 records in the body only 8
    // are looked at, yet the game data begins after the tenth.
    const int64_t usersEnd = 60 + static_cast<int64_t>(sizeof(NET_USER)) * std::min(count, fit);
    // A count larger than what fits means the body ends among the records, so the bytes there are
    // not game data.
    if (count <= fit && usersEnd < length) {
        // For a looker-on the flag becomes false, though the image is still copied. Data shorter
        // than kTableInfoSize leaves the rest of the caller's buffer untouched.
        m_hasGameData = !IsLookOn();
        if (tableImage)
            std::memcpy(tableImage, body + usersEnd,
                        std::min<size_t>(static_cast<size_t>(length - usersEnd), kTableInfoSize));
    }
}

void CTableRoster::OnUserNames(const uint8_t* body, int32_t length) {
    if (!body || length <= 0) return;
    // Each entry is a 4-byte id and a 48-byte name, and entry i belongs to seat i. A body of 110
    // bytes holds 2 entries; the last 6 bytes are ignored.
    const int entries = std::min<int>(kMaxChairs, length / 52);
    for (int i = 0; i < entries; ++i) {
        const int32_t id = ReadI32(body, 52 * static_cast<size_t>(i));
        TablePlayer& s = m_seats[static_cast<size_t>(i)];
        // The id must match the player sitting there, so a name sent for someone who has since
        // left is dropped. Requiring a positive id keeps a zeroed entry from naming a free seat.
        if (s.userId > 0 && s.userId == id) {
            const char* name = reinterpret_cast<const char*>(body + 52 * i + 4);
            // strnlen stops at the field's 48 bytes when the name has no NUL. The cut to 31 is the
            // same as in FromNet, so both ways give the same name.
            s.userName = GbkToUtf8(GbkCut(std::string_view(name, strnlen(name, 48)), 31));
        }
    }
}

namespace {

// Both amount bodies share these offsets and differ only in where the chair is. The user, the game
// and the 2 at offset 4 must all match. The value replaces the old amount, and types other than 0
// and 1 change nothing.
void ApplyAmount(TablePlayer* seat, const uint8_t* body, int gameId) {
    if (!seat || seat->userId != ReadI32(body, 0) || ReadI32(body, 4) != 2 || ReadI32(body, 12) != gameId)
        return;
    const int32_t type = ReadI32(body, 8), value = ReadI32(body, 24);
    if (type == 0)
        seat->silver = value;
    else if (type == 1)
        seat->points = value;
}

} // namespace

void CTableRoster::SetUserAmount(const uint8_t* body, int32_t length, int gameId) {
    if (!body || !Need(length, kUserAmountMin, "230000")) return;
    // The chair fills the last 4 bytes of the 116-byte minimum. One out of range gives a null
    // seat, which ApplyAmount ignores.
    ApplyAmount(SeatMutable(ReadI32(body, 112)), body, gameId);
}

void CTableRoster::SetUserAmount2(const uint8_t* body, int32_t length, int gameId) {
    if (!body || !Need(length, kUserAmount2Min, "230001")) return;
    ApplyAmount(SeatMutable(ReadI32(body, 152)), body, gameId);
}

void CTableRoster::AddUserPoints(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, kUserPointsMin, "230002")) return;
    TablePlayer* seat = SeatMutable(ReadI32(body, 8));
    // Here the value is added, not set: 100 points and -30 make 70. The sum is done unsigned
    // because signed overflow would be undefined.
    if (seat && seat->userId == ReadI32(body, 0))
        seat->points = static_cast<int32_t>(static_cast<uint32_t>(seat->points) +
                                            static_cast<uint32_t>(ReadI32(body, 12)));
}

bool CTableRoster::OnUserStatus(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, kUserStatusMin, "211430")) return false;
    TablePlayer* seat = SeatMutable(ReadI32(body, 4));
    const int32_t outfit = ReadI32(body, 8);
    // The seat is tested for null before its id is read. An unchanged outfit also returns false,
    // so a repeated message reports no change.
    if (!seat || seat->userId != ReadI32(body, 0) || outfit < 0 || seat->outfit == outfit) return false;
    seat->outfit = outfit;
    return true;
}

bool CTableRoster::OnUserFlag(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, kUserFlagMin, "211440")) return false;
    TablePlayer* seat = SeatMutable(ReadI32(body, 4));
    if (!seat || seat->userId != ReadI32(body, 0)) return false;
    // Only bit 0 is touched. Flags of 6 become 7 for a non-zero value and return true; for zero
    // they stay 6 and return false.
    const int32_t before = seat->flags;
    if (ReadI32(body, 8))
        seat->flags |= 1;
    else
        seat->flags &= ~1;
    return before != seat->flags;
}

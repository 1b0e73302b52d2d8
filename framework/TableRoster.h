#pragma once
// Who sits at the table and where we sit: the seats, the lookers-on, the room,
// the level names, the portraits, and the server's updates to them.
//
// Texts are UTF-8 from the moment a record is read. GBK lives only in the
// records themselves: the lobby's enter data and looker-on records coming in
// (USER_INFO), the server's bodies coming in (NET_USER and friends), and the
// NET_USER / USER_INFO bytes made from a player going out.

#include "framework/GameRecords.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One player as the program keeps it: the record's numbers, its texts in UTF-8.
struct TablePlayer {
    int32_t userId = 0; // 0: free slot
    int32_t flags = 0;  // bit 0 member
    int32_t userKind = 0;
    int32_t carried68 = 0;
    int32_t portrait = 0;
    int32_t outfit = 0;
    int32_t silver = 0;
    int32_t levelId = 0;
    int32_t points = 0;
    int32_t experience = 0; // minutes
    int32_t disconnects = 0;
    int32_t netSpeed = 0;
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t draws = 0;
    int32_t carried132 = 0;
    int32_t expSeconds = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;
    int32_t lookOn = 0;
    int32_t isFriend = 0;
    int32_t unwelcome = 0;
    int32_t known = 0;
    std::string userName, nickName, levelName, watchedName; // UTF-8

    bool IsMember() const { return (flags & 1) != 0; }
    // "name[nick]", or the name alone without a nick name.
    std::string FullName() const;

    // The lobby's record in; the record out with GBK texts, each cut to its
    // field without splitting a character.
    static TablePlayer FromUserInfo(const USER_INFO& user);
    USER_INFO ToUserInfo() const;
    // The record the server takes, as the enter request carries it.
    void ToNet(NET_USER& net) const;
};

// Smallest bodies of the server's updates the roster applies; shorter ones are
// dropped. A body may be longer.
constexpr int32_t kTableAssignedMin = 12; // 211028
constexpr int32_t kTableChangedMin = 20;  // 211700
constexpr int32_t kTablePlayersMin = 12;  // 200510 (a reply)
constexpr int32_t kUserNamesMin = 0;      // 211910: as many 52-byte entries as it holds
constexpr int32_t kUserAmountMin = 116;   // 230000
constexpr int32_t kUserAmount2Min = 156;  // 230001
constexpr int32_t kUserPointsMin = 16;    // 230002
constexpr int32_t kUserStatusMin = 12;    // 211430
constexpr int32_t kUserFlagMin = 12;      // 211440

class CTableRoster {
  public:
    // ---- where we sit (from the command line, then moved by table events)
    void SetPosition(int userId, int tableNo, int chair, int lookOn);
    int UserId() const { return m_userId; }
    int TableNo() const { return m_tableNo; }
    int Chair() const { return m_chair; }
    bool IsLookOn() const { return m_lookOn != 0; }
    int LookOnFlag() const { return m_lookOn; }
    void SetLookOn(int lookOn) { m_lookOn = lookOn; }

    // ---- the lobby's records
    // The enter data: room, table, players, lookers-on, level names, room list.
    // Refused as a whole (nothing changes) when shorter than its counts need;
    // true when it holds the own record as the position says it.
    bool SetEnterInfo(const uint8_t* data, size_t length);
    // Adds a looker-on to the first free slot; false when full.
    bool AddLookOn(const USER_INFO& user);

    // ---- players
    const TablePlayer* Find(int userId) const;
    TablePlayer* FindMutable(int userId);
    const TablePlayer* Seat(int chair) const;
    TablePlayer* SeatMutable(int chair);
    const TablePlayer* LookOn(int index) const;
    const std::array<TablePlayer, kMaxChairs>& Seats() const { return m_seats; }
    const std::array<TablePlayer, kMaxLookOns>& LookOns() const { return m_lookOns; }
    bool IsLookOnUser(int userId) const;
    // A server record as a player, with the level name this room gives its level.
    TablePlayer FromNet(const NET_USER& net) const;

    // ---- room
    // The room record's numbers; its texts are kept in UTF-8 below, and are
    // empty in this record.
    const ROOM_INFO& Room() const { return m_room; }
    const ENTER_TABLE& Table() const { return m_table; }
    // The command line's room bits, until the enter data brings the room's own.
    void SetRoomType(int bits) { m_room.roomType = bits; }
    void SetRoomOption(int bits) { m_room.roomOption = bits; }
    void SetRoomField14(int value) { m_room.field14 = value; }
    const std::string& RoomName() const { return m_roomName; }
    const std::string& Portal() const { return m_portal; }
    const std::string& NotifyHost() const { return m_notifyHost; }
    const std::string& Location() const { return m_location; }
    std::string LevelName(int levelId) const;
    const std::vector<ROOM_ITEM>& RoomList() const { return m_roomList; }
    int RoomListMode() const { return m_roomListMode; }
    void ResetRoomList(int mode);
    // The room before or after roomId in the list when the own silver or
    // points (by the list's mode) lie within its bounds; -1 otherwise.
    int NeighbourRoom(int roomId, bool previous) const;
    bool ListsRoom(int roomId) const;
    bool HasGameData() const { return m_hasGameData; }
    void SetHasGameData(bool flag) { m_hasGameData = flag; }

    // ---- portraits: 32 x 32 images in index order (the 16 x 16 list shares it)
    // At most this many are kept: a full table's 8 seats and 64 looker-ons
    // with room to spare for the players looked up in the lobby. Past it the
    // portrait used least recently gives up its index to the new one, so an
    // index is good only until the next load.
    static constexpr size_t kMaxPortraits = 128;
    void LoadPortrait(const std::string& folder, int portraitId);
    void LoadTablePortraits(const std::string& folder);
    int PortraitIndex(int portraitId) const;
    const std::vector<QImage>& Portraits32() const { return m_portraits32; }

    // ---- the server's updates; each checks its body against its length and
    // every chair and count in it against its range.
    void OnTableAssigned(const uint8_t* body, int32_t length);
    void OnTableChanged(const uint8_t* body, int32_t length);
    // tableImage (kTableInfoSize bytes, may be null) takes the game data that
    // follows the players.
    void OnTablePlayers(const uint8_t* body, int32_t length, uint8_t* tableImage);
    void OnUserNames(const uint8_t* body, int32_t length);
    // Applied only when the body names this game.
    void SetUserAmount(const uint8_t* body, int32_t length, int gameId);
    void SetUserAmount2(const uint8_t* body, int32_t length, int gameId);
    void AddUserPoints(const uint8_t* body, int32_t length);
    // true when the record changed.
    bool OnUserStatus(const uint8_t* body, int32_t length);
    bool OnUserFlag(const uint8_t* body, int32_t length);

  private:
    int m_userId = 0;
    int m_tableNo = -1;
    int m_chair = -1;
    int m_lookOn = 0;
    bool m_hasGameData = false;
    ROOM_INFO m_room{};
    std::string m_roomName, m_portal, m_notifyHost, m_location;
    ENTER_TABLE m_table{};
    std::array<TablePlayer, kMaxChairs> m_seats{};
    std::array<TablePlayer, kMaxLookOns> m_lookOns{};
    std::map<int, std::string> m_levelNames; // UTF-8
    std::map<int, int> m_portraitIndex;
    // By index: the portrait id held there and when it was last used.
    std::vector<int> m_portraitIds;
    mutable std::vector<uint64_t> m_portraitUsed;
    mutable uint64_t m_portraitClock = 0;
    std::vector<QImage> m_portraits32, m_portraits16;
    std::vector<ROOM_ITEM> m_roomList;
    int m_roomListMode = 0;
};

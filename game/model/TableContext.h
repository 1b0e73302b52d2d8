#pragma once
// What the table's model objects and requests know of the client around them:
// the own chair, whether the user only looks on, the room's type bits, whether
// the screen is small, and the ids a request's head names (own user, room,
// table, game, and the user in each chair), the room's option bits, whether
// the table came with a round under way or the program was relaunched, and
// the users' names. The application answers from its roster; tests hand in
// plain values. My chair is drawn at seat 3 (bottom), the next chair at seat 0
// (left), then seat 1 (top) and seat 2 (right). UI thread only.

#include <map>
#include <set>
#include <string>

class ITableContext {
  public:
    virtual ~ITableContext() = default;
    virtual int OwnChair() const = 0;
    virtual bool IsLookOn() const = 0;
    virtual int RoomType() const = 0;
    virtual bool IsSmallScreen() const = 0;
    virtual int UserId() const = 0;
    virtual int RoomId() const = 0;
    virtual int TableNo() const = 0;
    virtual int GameId() const = 0;
    // 0 for an empty chair or one outside the table.
    virtual int ChairUserId(int chair) const = 0;
    virtual int RoomOptions() const = 0;
    // The table came with a round under way (its image) when entered.
    virtual bool HasGameData() const = 0;
    virtual bool IsRelaunched() const = 0;
    // Empty for an empty chair or an unknown user.
    virtual std::string ChairUserName(int chair) const = 0;
    virtual std::string ChairUserFullName(int chair) const = 0;
    virtual std::string UserName(int userId) const = 0;
    virtual bool IsUnwelcome(int userId) const = 0;

    bool HasRoomOption(int bit) const { return bit >= 0 && bit < 32 && (RoomOptions() & (1 << bit)) != 0; }

    // -1 for a chair (seat) outside 0..3, or while the own chair is outside the table.
    int ChairToSeat(int chair) const;
    int SeatToChair(int seat) const;
};

// A context of plain values.
class CTableContext : public ITableContext {
  public:
    int OwnChair() const override { return ownChair; }
    bool IsLookOn() const override { return lookOn; }
    int RoomType() const override { return roomType; }
    bool IsSmallScreen() const override { return smallScreen; }
    int UserId() const override { return userId; }
    int RoomId() const override { return roomId; }
    int TableNo() const override { return tableNo; }
    int GameId() const override { return gameId; }
    int ChairUserId(int chair) const override { return chair >= 0 && chair < 4 ? chairUsers[chair] : 0; }
    int RoomOptions() const override { return roomOptions; }
    bool HasGameData() const override { return hasGameData; }
    bool IsRelaunched() const override { return relaunched; }
    std::string ChairUserName(int chair) const override { return chair >= 0 && chair < 4 ? chairNames[chair] : ""; }
    std::string ChairUserFullName(int chair) const override { return ChairUserName(chair); }
    std::string UserName(int userId) const override {
        const auto it = userNames.find(userId);
        return it != userNames.end() ? it->second : std::string();
    }
    bool IsUnwelcome(int userId) const override { return unwelcome.count(userId) != 0; }

    int ownChair = 0;
    bool lookOn = false;
    int roomType = 0;
    bool smallScreen = false;
    int userId = 0, roomId = 0, tableNo = 0, gameId = 0;
    int chairUsers[4] = {};
    int roomOptions = 0;
    bool hasGameData = false;
    bool relaunched = false;
    std::string chairNames[4];
    std::map<int, std::string> userNames;
    std::set<int> unwelcome;
};

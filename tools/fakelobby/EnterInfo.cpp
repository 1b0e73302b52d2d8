/*
 * Lays out the enter data as one run of bytes: room record, table record, players, lookers-on, a
 * fixed-size level block and, if there are rooms, a list head with its items. The counts come from
 * the fixture's vectors unless it forces others. MakeUser and UserInfoOfNet produce user records,
 * and PadTo16 lengthens a finished buffer to whole blocks.
 */
#include "tools/fakelobby/EnterInfo.h"

#include "protocol/Body.h"

#include <algorithm>
#include <cstring>

USER_INFO MakeUser(int32_t userId, int32_t chair, const std::string& gbkName, int32_t lookOn) {
    USER_INFO u{};
    u.userId = userId;
    u.chair = chair;
    u.lookOn = lookOn;
    u.portrait = 7;
    u.silver = 1000;
    // At most 31 bytes are copied into the zeroed record; a longer name is cut by bytes, which can
    // split a two-byte GBK character.
    memcpy(u.userName, gbkName.data(), std::min<size_t>(gbkName.size(), 31));
    return u;
}

std::vector<uint8_t> BuildEnterInfo(const EnterFixture& f) {
    // Copies, so the counts set below do not alter the fixture.
    ROOM_INFO room = f.room;
    ENTER_TABLE table = f.table;
    room.roomListCount = static_cast<int32_t>(f.rooms.size());
    if (!f.levelNames.empty()) room.hasLevelNames = 1;
    // Forcing changes only this field: with 5 forced and two players, the table says 5 but two
    // records follow.
    table.playerCount = f.forcePlayerCount >= 0 ? f.forcePlayerCount : static_cast<int32_t>(f.players.size());
    table.lookOnCount = f.forceLookOnCount >= 0 ? f.forceLookOnCount : static_cast<int32_t>(f.lookOns.size());
    std::vector<uint8_t> out(sizeof room + sizeof table);
    memcpy(out.data(), &room, sizeof room);
    memcpy(out.data() + sizeof room, &table, sizeof table);
    auto append = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (const auto& u : f.players)
        append(&u, sizeof u);
    for (const auto& u : f.lookOns)
        append(&u, sizeof u);
    proto::BodyWriter levels(kLevelBlockSize);
    // The block is appended even without names, and the text is cut to leave at least its last
    // byte unused.
    levels.PutBytes(0, f.levelNames.data(), std::min<size_t>(f.levelNames.size(), kLevelBlockSize - 1));
    append(levels.Data().data(), levels.Size());
    // Without rooms the head is left out too, so roomListHeadCount and roomListMode then have no
    // effect.
    if (!f.rooms.empty()) {
        proto::BodyWriter head(kRoomListHeadSize);
        head.PutI32(8, f.roomListHeadCount >= 0 ? f.roomListHeadCount : static_cast<int32_t>(f.rooms.size()));
        head.PutI32(12, f.roomListMode);
        append(head.Data().data(), head.Size());
        for (const auto& r : f.rooms)
            append(&r, sizeof r);
    }
    return out;
}

void PadTo16(std::vector<uint8_t>& bytes) {
    // Rounds up: 17 bytes become 32, while 16 stay 16 and an empty buffer stays empty.
    bytes.resize((bytes.size() + 15) / 16 * 16, 0);
}

USER_INFO UserInfoOfNet(const NET_USER& n) {
    // Fields not assigned below, such as lookOn, stay zero.
    USER_INFO u{};
    u.userId = n.userId;
    u.flags = n.flags;
    u.userKind = n.userKind;
    std::memcpy(u.userName, n.userName, sizeof u.userName);
    std::memcpy(u.nickName, n.nickName, sizeof u.nickName);
    u.carried68 = n.carried20;
    u.portrait = n.portrait;
    u.outfit = n.outfit;
    u.silver = n.silver;
    u.levelId = n.levelId;
    u.points = n.points;
    u.disconnects = n.disconnects;
    u.netSpeed = n.netSpeed;
    u.wins = n.wins;
    u.losses = n.losses;
    u.draws = n.draws;
    u.carried132 = n.carried112;
    u.expSeconds = n.expSeconds;
    u.tableNo = n.tableNo;
    u.chair = n.chair;
    return u;
}

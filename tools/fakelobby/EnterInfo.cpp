#include "tools/fakelobby/EnterInfo.h"

#include "protocol/Body.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cstring>

USER_INFO MakeUser(int32_t userId, int32_t chair, const std::string& gbkName, int32_t lookOn) {
    USER_INFO u{};
    u.userId = userId;
    u.chair = chair;
    u.lookOn = lookOn;
    u.portrait = 7;
    u.silver = 1000;
    memcpy(u.userName, gbkName.data(), std::min<size_t>(gbkName.size(), 31));
    return u;
}

std::vector<uint8_t> BuildEnterInfo(const EnterFixture& f) {
    ROOM_INFO room = f.room;
    ENTER_TABLE table = f.table;
    room.roomListCount = static_cast<int32_t>(f.rooms.size());
    if (!f.levelNames.empty()) room.hasLevelNames = 1;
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
    levels.PutBytes(0, f.levelNames.data(), std::min<size_t>(f.levelNames.size(), kLevelBlockSize - 1));
    append(levels.Data().data(), levels.Size());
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
    bytes.resize((bytes.size() + 15) / 16 * 16, 0);
}

std::optional<USER_INFO> TableServerRecord(int32_t table, int32_t userId) {
    constexpr int32_t kRobotIds = 2000000000;
    if (userId <= 0) return std::nullopt;
    if (userId < kRobotIds) {
        USER_INFO u = MakeUser(userId, -1, Utf8ToGbk("玩家" + std::to_string(userId)));
        u.tableNo = table;
        return u;
    }
    const int64_t slot = static_cast<int64_t>(userId) - kRobotIds;
    if (slot / 4 != table || slot % 4 == 0) return std::nullopt;
    const int chair = static_cast<int>(slot % 4);
    USER_INFO u = MakeUser(userId, chair, Utf8ToGbk("机器人" + std::to_string(chair)));
    u.tableNo = table;
    u.portrait = chair + 1;
    u.levelId = 1;
    return u;
}

#include "tools/tableserver/SeatRecords.h"

#include "support/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A name field: the text as GBK of at most size - 1 bytes, whole characters, the rest 0.
void CopyName(char* field, size_t size, const std::string& utf8) {
    const std::string gbk = Utf8ToGbk(utf8, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, gbk.data(), gbk.size());
}

int RobotCount(const TableSettings& s) {
    return std::clamp(s.robots, 0, 4);
}

} // namespace

NET_USER RobotSeatRecord(const TableSettings& settings, int tableNo, int chair) {
    NET_USER n{};
    n.userId = kRobotUserIdBase + (tableNo - settings.firstTableNo) * 4 + chair;
    n.tableNo = tableNo;
    n.chair = chair;
    n.portrait = chair + 1;
    // Numbered 1.. over the robot chairs, whichever chairs the settings give them.
    const int number = chair - (4 - RobotCount(settings)) + 1;
    CopyName(n.userName, sizeof n.userName, "机器人" + std::to_string(std::max(1, number)));
    n.silver = settings.silver;
    n.levelId = 1;
    return n;
}

NET_USER PersonSeatRecord(const TableSettings& settings, int tableNo, int userId, int chair,
                          const NET_USER* seat) {
    NET_USER n{};
    if (seat) {
        n = *seat;
    } else {
        // An enter without the seat record names nobody: the server makes a record as a lobby would.
        CopyName(n.userName, sizeof n.userName, "玩家" + std::to_string(userId));
        n.silver = settings.silver;
    }
    n.userId = userId;
    n.tableNo = tableNo;
    n.chair = chair;
    return n;
}

std::optional<NET_USER> ServerSeatRecord(const TableSettings& settings, int tableNo, int32_t userId) {
    if (userId <= 0) return std::nullopt;
    if (userId < kRobotUserIdBase) return PersonSeatRecord(settings, tableNo, userId, -1, nullptr);
    const int64_t slot = static_cast<int64_t>(userId) - kRobotUserIdBase;
    const int64_t index = tableNo - settings.firstTableNo;
    if (slot / 4 != index) return std::nullopt;
    const int chair = static_cast<int>(slot % 4);
    if (chair < 4 - RobotCount(settings)) return std::nullopt;
    return RobotSeatRecord(settings, tableNo, chair);
}

// The records the server seats on its own, as the fake lobby answers a
// player's details with them: robots numbered over the robot chairs, ids per
// table, people without a record named after their id.
#include "support/TextCodec.h"
#include "tools/tableserver/SeatRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Name(const NET_USER& n) {
    return GbkToUtf8(std::string(n.userName, strnlen(n.userName, sizeof n.userName)));
}

TEST(SeatRecordsTest, WhichIdNamesWhomAtATable) {
    TableSettings s;
    s.firstTableNo = 5;
    struct Case {
        int robots;
        int tableNo;
        int32_t id;
        const char* name; // nullptr: nobody
        int chair;
    } cases[] = {
        {3, 6, kRobotUserIdBase + 4 + 1, "机器人1", 1},
        {3, 6, kRobotUserIdBase + 4 + 3, "机器人3", 3},
        {3, 6, kRobotUserIdBase + 4 + 0, nullptr, 0},  // chair 0 holds no robot of three
        {4, 6, kRobotUserIdBase + 4 + 0, "机器人1", 0}, // of four it does, numbered first
        {1, 6, kRobotUserIdBase + 4 + 3, "机器人1", 3},
        {3, 5, kRobotUserIdBase + 4 + 1, nullptr, 0},  // another table's robot
        {3, 6, 1002, "玩家1002", -1},
        {3, 6, 0, nullptr, 0},
        {3, 6, -7, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.robots << " " << c.tableNo << " " << c.id);
        s.robots = c.robots;
        const auto net = ServerSeatRecord(s, c.tableNo, c.id);
        ASSERT_EQ(net.has_value(), c.name != nullptr);
        if (!net) continue;
        EXPECT_EQ(Name(*net), c.name);
        EXPECT_EQ(net->userId, c.id);
        EXPECT_EQ(net->chair, c.chair);
        EXPECT_EQ(net->tableNo, c.tableNo);
        EXPECT_EQ(net->silver, s.silver);
    }
}

} // namespace

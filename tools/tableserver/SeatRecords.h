#pragma once
// The records the table server makes for the players it seats on its own: its
// robots, and people whose enter carries no record of their own. The fake
// lobby answers a player's details with the same records, so both agree on
// every name and number.

#include "protocol/Records.h"
#include "tools/tableserver/TableSettings.h"

#include <cstdint>
#include <optional>

// Robots' user ids lie from here up (tables x 4 of them), above every person's: a
// person's enter with an id there is refused, so a robot's id never names a person.
constexpr int32_t kRobotUserIdBase = 2000000000;

// The robot in chair of table tableNo: ids from kRobotUserIdBase, four a
// table; named 机器人<n>, n counting the robot chairs from 1.
NET_USER RobotSeatRecord(const TableSettings& settings, int tableNo, int chair);
// A person in chair: the record of his enter when it has one, else 玩家<id>
// with the settings' silver.
NET_USER PersonSeatRecord(const TableSettings& settings, int tableNo, int userId, int chair,
                          const NET_USER* seat);
// The record the server would seat for userId at table tableNo without an
// enter record: its robot of that id, or a person (no chair: -1); nullopt for
// an id that names neither (not positive, or another table's robot, or a
// chair without a robot).
std::optional<NET_USER> ServerSeatRecord(const TableSettings& settings, int tableNo, int32_t userId);

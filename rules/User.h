#pragma once

#include <string>

// One person (or robot) known to a table: a player in a chair or a looker-on. The server creates these; the
// table base deletes them through the virtual destructor when it removes them.
class CUser {
  public:
    CUser() = default;
    CUser(int userId, int looker) : m_userId(userId), m_looker(looker) {}
    virtual ~CUser() = default;

    // Asked by CountReady; the server marks a player ready when its start request arrives.
    virtual int IsReady() { return m_ready; }

    static constexpr int ROBOT = 0x1; // bit of m_flags

    int IsRobot() const { return (m_flags & ROBOT) != 0; }

    int m_userId = 0;
    int m_flags = 0;  // bit 1: robot
    int m_extra = 0;  // kept with the saved chair values, not read by the rules
    int m_looker = 0; // non-zero for a looker-on
    int m_score = 0;
    int m_silver = 0;
    int m_level = 0; // title index
    int m_totalMinutes = 0;
    int m_rounds = 0;      // rounds counted against the per-player limit
    int m_status = 0;      // status word (GetUserValue)
    int m_noDesignate = 0; // keeps the user from becoming the designated user
    int m_ready = 0;
    std::string m_name; // UTF-8
};

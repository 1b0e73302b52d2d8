#pragma once
// The state lines of end-to-end runs: each line goes to the log and, when
// VUSK_STATE_FILE names a file, is appended to it. Any thread.

#include <string>

void StateLine(const std::string& line);

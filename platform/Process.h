#pragma once
// Starting a program with an argument list, never through a shell. Tests
// replace the starter to record what would be started.

#include <functional>
#include <string>
#include <vector>

// argv[0] is the program path; true when the program was started.
using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;

bool StartProgram(const std::vector<std::string>& argv);
// A null starter restores posix_spawn.
void SetProgramStarterForTest(ProgramStarter starter);

// Full path of the running program (/proc/self/exe), empty when unknown.
std::string GetSelfExePath();

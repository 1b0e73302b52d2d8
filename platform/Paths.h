#pragma once
// Where files live. The program folder is the folder of the executable
// ($VUSK_PROGRAM_DIR names another for tests and local play). The
// platform's own files (its ini, kept in the system folder on Windows) live in
// the platform folder: $VUSK_PLATFORM_DIR when set, else
// $XDG_CONFIG_HOME/ravozizo/ (default ~/.config/ravozizo/), created for the
// user alone when missing. Paths end in '/'.

#include <string>

std::string GetProgramFolder();
std::string GetPlatformSystemFolder();

// A Windows relative path ("skins\skin1\skin.ini") with '/' separators.
std::string ToLocalPath(const std::string& windowsPath);

// true when name (already '/'-separated) may be used inside a folder: not
// empty, not absolute, no "..", no NUL.
bool IsSafeRelativePath(const std::string& name);

// folder + name when IsSafeRelativePath(name), else empty.
std::string JoinInside(const std::string& folder, const std::string& name);

// Creates the folder and its parents (mode 0700 for new ones); true when it
// exists afterwards.
bool MakeFolders(const std::string& folder);

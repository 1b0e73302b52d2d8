#pragma once
// Where files live. The program folder is the folder of the executable
// ($VUSK_PROGRAM_DIR names another for tests and local play). The
// platform's own files (its ini, kept in the system folder on Windows) live in
// the platform folder: $VUSK_PLATFORM_DIR when set, else
// $XDG_CONFIG_HOME/ravozizo/ (default ~/.config/ravozizo/), else, with neither
// HOME nor XDG_CONFIG_HOME set, <tmp>/ravozizo-<uid>/ ($TMPDIR, default /tmp).
// Folders are created for the user alone when missing. Paths end in '/'.

#include <string>

#include "support/QelUtil.h"

std::string GetProgramFolder();
// The platform folder, or empty (with a log line) when it is not ours: owned by
// another user, or open to others for writing. The fallback in the shared
// temporary folder must be a real folder that others cannot open at all, as the
// lobby link's folder. An ini or an ExePath read from a folder someone else
// controls would run their program as us.
std::string GetPlatformSystemFolder();

// A Windows relative path ("skins\skin1\skin.ini") with '/' separators.
std::string ToLocalPath(const std::string& windowsPath);

// true when name (already '/'-separated) may be used inside a folder: not
// empty, not absolute, no "..", no NUL.
bool IsSafeRelativePath(const std::string& name);

// folder + name when IsSafeRelativePath(name), else empty.
std::string JoinInside(const std::string& folder, const std::string& name);

// MakeFolders, which the folders here are made with, is the support layer's.

// true when path is ours alone: a folder (wantFolder) or a regular file owned
// by the effective user, with none of the mode bits of othersMask set (077:
// others may not open it; 022: others may not change it). A symbolic link is
// refused unless followLink; a path in a folder that others can write must not
// follow one, since the link's owner may point it elsewhere at any time.
bool IsOursAlone(const std::string& path, bool wantFolder, unsigned othersMask, bool followLink);

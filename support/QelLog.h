#pragma once
// The daily log: one file per day, "<name>YYYYMMDD.log", each entry prefixed
// with its date and time. Entries may come from any thread. A new file is
// created mode 0600; a symbolic link at the file's name is never written
// through (its entries are lost). The day's file stays open between entries
// (LogInit, LogClose and a failed write close it); each entry is one write,
// and an entry after a short write starts on a new line.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Each entry ends with CR LF.
constexpr uint32_t QEL_LOG_CRLF = 0x8;
// Entries go to the daily file; without this bit they are formatted and dropped.
constexpr uint32_t QEL_LOG_FILE = 0x80000;

// Longest text of one entry (before the date and time prefix); longer output is cut.
constexpr size_t QEL_LOG_MAX_TEXT = 3999;

// Sets the log name (when name is not null; at most 259 characters are kept)
// and the flags (when not 0), and opens the log for entries. The log starts as
// "QELLog" with flags 0x80008 and open, so entries before LogInit still work.
void LogInit(const char* name, uint32_t flags);

// Marks the log closed: later entries are dropped. Safe while other threads
// are logging; the lock itself lives for the whole process. LogInit opens it
// again.
void LogClose();

// printf-style entry, at most QEL_LOG_MAX_TEXT characters of text.
void LogPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The folder the log files go to, ending in '/': the program folder
// (GetProgramDir) when it can be written, else $XDG_STATE_HOME/vusk/ (default ~/.local/state/vusk/),
// created when missing. Chosen once, at the first entry that needs it.
std::string LogGetFolder();

// The user's state folder for the log, $XDG_STATE_HOME/vusk/ (default
// ~/.local/state/vusk/), created with mode 0700 when missing; empty when it
// cannot be made.
std::string LogStateFolder();

// Test hooks. An empty folder restores the default choice; a null clock
// restores the system clock.
void LogSetFolderForTest(const std::string& folder);
void LogSetClockForTest(std::function<std::time_t()> now);

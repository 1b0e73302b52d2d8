#pragma once
// Ini profiles with the Windows profile-string rules: sections and keys match
// without regard to ASCII case, the first of duplicate sections or keys wins,
// blanks around keys and values are dropped and one pair of enclosing quotes
// is removed, a missing file or key gives the default, and a write changes only
// its own line and keeps the rest of the file. Our files are UTF-8. A path that
// is not a full path names no file (Windows would look in its own folder, not
// the current one).
//
// Each file is read once and kept; a later call only checks that the file in
// place is still the one read (a write of another process is seen at once),
// and a write keeps what it wrote. A file larger than 1 MiB is no settings
// file: it is left as it is, logged once, reads as empty (the defaults) and is
// not written.

#include <string>

// The value of [section] key, or def (its trailing blanks dropped) when the
// file, the section or the key is missing. At most maxChars characters are
// returned (bytes; a UTF-8 character is never cut), like a buffer of
// maxChars + 1.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path, size_t maxChars = 4095);

// The integer of [section] key by the Windows rules: a missing key or an empty
// value gives def; otherwise leading blanks, an optional sign, an optional
// prefix 0x (hex), 0o (octal) or 0b (binary), then digits up to the first
// character that is not one; no digits give 0. Wraps at 32 bits.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path);

// Sets [section] key = value, creating the file (mode 0600) and section when
// missing. A null key removes the section, a null value removes the key. The
// file is replaced atomically through a temporary beside it ("<path>.tmp.<pid>")
// and keeps its mode. Writers of one file, in any process or thread, take
// turns on an advisory lock on "<path>.lock" (made beside it, mode 0600), held
// from the read to the rename, so no write loses another's keys; a temporary
// left by a writer that was killed is removed by the next write.
// false, the file left as it was, when it cannot be written, when it exists but
// cannot be read (only a file that is truly missing is created), when the path
// is a symbolic link (refused, never written through), or when a section, key
// or value holds CR or LF, a section holds ']', or a key holds '=' or starts
// with '[', ';' or '#' (they would not read back as written).
bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& path);

// The integer rule on a ready text (exposed for tests and callers that hold a
// value already).
int ProfileTextToInt(const std::string& text, int def);

// Test hook: how many times a file's bytes were read so far.
long IniFileReadsForTest();

// Test hook: called by a write after its temporary is complete, just before
// the rename (null: none).
void SetIniBeforeRenameHookForTest(void (*hook)());

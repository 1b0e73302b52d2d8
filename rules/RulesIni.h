#pragma once
// A small read-only ini reader with the profile-string rules the rules engine relies on: sections and keys
// without regard to case, the first occurrence wins, defaults when a file, section or key is missing, and
// integers read as far as they are digits (with a sign), 0 when there are none.

#include <string>
#include <unordered_map>

class CRulesIni {
  public:
    CRulesIni() = default;
    // Reads the file; false (and an empty profile) when it cannot be opened.
    bool Load(const std::string& path);
    // Reads the file behind front, whose keys win over the file's (front alone when the file cannot be
    // opened, which gives false).
    bool Load(const std::string& path, const std::string& front);
    // Parses text as the file's contents.
    void LoadText(const std::string& text);
    bool IsLoaded() const { return m_loaded; }

    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;

  private:
    static std::string Lower(const std::string& s);
    bool m_loaded = false;
    std::unordered_map<std::string, std::string> m_values; // "section\nkey" (lower case) -> value
};

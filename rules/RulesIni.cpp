/*
 * Reads INI text into a map and answers lookups by section and key, ignoring the case of both.
 * Both Load overloads end in LoadText, which drops the earlier values, so loads do not add up.
 * GetString and GetInt only read the map and return the caller's default for a missing key.
 */
#include "rules/RulesIni.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::string CRulesIni::Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        c = (char)std::tolower((unsigned char)c);
    return r;
}

// When the file can't be opened, the values stay empty and m_loaded stays false.
bool CRulesIni::Load(const std::string& path) {
    m_values.clear();
    m_loaded = false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    LoadText(ss.str());
    return true;
}

// The first occurrence of a key wins, so entries in front override the file's. A missing file
// still loads front and only shows in the return value. Keys at the top of the file, before any
// header, fall under front's last section.
bool CRulesIni::Load(const std::string& path, const std::string& front) {
    std::string text;
    std::ifstream f(path, std::ios::binary);
    if (f) {
        std::stringstream ss;
        ss << f.rdbuf();
        text = ss.str();
        // The file's byte-order mark is no longer at the start of the text.
        if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
            (unsigned char)text[2] == 0xBF)
            text.erase(0, 3);
    }
    LoadText(front + "\n" + text);
    return static_cast<bool>(f);
}

// Keys before the first header are stored under an empty section name. Only a line that starts
// with ';' is a comment; later in a line it is part of the value.
void CRulesIni::LoadText(const std::string& text) {
    m_values.clear();
    m_loaded = true;
    std::string section;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.size() >= 3 && (unsigned char)line[0] == 0xEF && (unsigned char)line[1] == 0xBB &&
            (unsigned char)line[2] == 0xBF)
            line = line.substr(3);
        first = false;
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            // Text after the bracket is ignored: "[Deal] x" has its ']' at 5, so 4 characters are
            // taken. Without a ']' the rest of the line is the name.
            section = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Lower(Trim(t.substr(0, eq)));
        std::string value = Trim(t.substr(eq + 1));
        // Quotes go only as a matching pair, after trimming, so they protect outer spaces. The
        // size test leaves a lone quote as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // Neither part can hold a line break, so the joined key is unambiguous.
        m_values.emplace(section + "\n" + key, value); // the first occurrence wins
    }
}

std::string CRulesIni::GetString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    auto it = m_values.find(Lower(section) + "\n" + Lower(key));
    return it == m_values.end() ? def : it->second;
}

// Reads a sign and the leading digits: "12abc" gives 12, while a present value without digits
// gives 0, not def.
int CRulesIni::GetInt(const std::string& section, const std::string& key, int def) const {
    auto it = m_values.find(Lower(section) + "\n" + Lower(key));
    if (it == m_values.end()) return def;
    const std::string& v = it->second;
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    long long n = 0;
    while (i < v.size() && std::isdigit((unsigned char)v[i])) {
        n = n * 10 + (v[i++] - '0');
        // Capping one above INT_MAX stops overflow on long input yet still lets a negative reach
        // INT_MIN: "-9999999999" ends at -2147483648, the positive form at 2147483647.
        if (n > INT_MAX) n = (long long)INT_MAX + 1;
    }
    if (neg) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return (int)n;
}

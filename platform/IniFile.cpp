#include "platform/IniFile.h"

#include "support/TextCodec.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

struct Line {
    std::string text; // without its line ending
    enum Kind { Other, Section, Key } kind = Other;
    std::string name; // section or key name, trimmed
    std::string value;
};

struct Profile {
    std::vector<Line> lines;
    std::string eol = "\n";
    bool endsWithEol = true;
};

Line ParseLine(const std::string& raw) {
    Line line;
    line.text = raw;
    const std::string t = Trim(raw);
    if (t.empty() || t[0] == ';' || t[0] == '#') return line;
    if (t[0] == '[') {
        line.kind = Line::Section;
        const size_t close = t.find(']');
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    line.kind = Line::Key;
    const size_t eq = t.find('=');
    line.name = Trim(t.substr(0, eq));
    if (eq != std::string::npos) line.value = Trim(t.substr(eq + 1));
    return line;
}

bool Load(const std::string& path, Profile& p) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    if (data.find("\r\n") != std::string::npos) p.eol = "\r\n";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string raw = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        p.lines.push_back(ParseLine(raw));
        if (nl == std::string::npos) {
            p.endsWithEol = false;
            break;
        }
        pos = nl + 1;
    }
    return true;
}

// Index of the first section line of that name, or -1.
long FindSection(const Profile& p, const std::string& section) {
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && EqualNoCase(p.lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

// End (exclusive) of the section that starts at index s.
size_t SectionEnd(const Profile& p, size_t s) {
    size_t i = s + 1;
    while (i < p.lines.size() && p.lines[i].kind != Line::Section)
        ++i;
    return i;
}

long FindKey(const Profile& p, size_t s, const std::string& key) {
    const size_t e = SectionEnd(p, s);
    for (size_t i = s + 1; i < e; ++i)
        if (p.lines[i].kind == Line::Key && EqualNoCase(p.lines[i].name, key)) return static_cast<long>(i);
    return -1;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

bool Save(const std::string& path, const Profile& p) {
    std::string out;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        out += p.lines[i].text;
        if (i + 1 < p.lines.size() || p.endsWithEol) out += p.eol;
    }
    mode_t mode = 0644;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path, size_t maxChars) {
    Profile p;
    std::string result;
    bool found = false;
    if (Load(path, p)) {
        const long s = FindSection(p, section);
        if (s >= 0) {
            const long k = FindKey(p, static_cast<size_t>(s), key);
            if (k >= 0) {
                result = Unquote(p.lines[static_cast<size_t>(k)].value);
                found = true;
            }
        }
    }
    if (!found) {
        result = def;
        while (!result.empty() && IsBlank(result.back()))
            result.pop_back();
    }
    return std::string(Utf8Cut(result, maxChars));
}

int ProfileTextToInt(const std::string& text, int def) {
    if (text.empty()) return def;
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char p = text[i + 1];
        if (p == 'x' || p == 'X')
            base = 16;
        else if (p == 'o' || p == 'O')
            base = 8;
        else if (p == 'b' || p == 'B')
            base = 2;
        if (base != 10) i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (d >= base) break;
        value = value * base + d;
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path) {
    const std::string text = GetPrivateProfileString(section, key, "", path);
    return ProfileTextToInt(text, def);
}

bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& path) {
    Profile p;
    const bool existed = Load(path, p);
    const long s = FindSection(p, section);
    if (!key) {
        if (s < 0) return existed;
        const size_t e = SectionEnd(p, static_cast<size_t>(s));
        p.lines.erase(p.lines.begin() + s, p.lines.begin() + static_cast<long>(e));
        return Save(path, p);
    }
    if (s < 0) {
        if (!value) return true;
        if (!p.lines.empty() && !p.endsWithEol) p.endsWithEol = true;
        p.lines.push_back(ParseLine("[" + section + "]"));
        p.lines.push_back(ParseLine(std::string(key) + "=" + value));
        p.endsWithEol = true;
        return Save(path, p);
    }
    const long k = FindKey(p, static_cast<size_t>(s), key);
    if (k >= 0) {
        if (!value) {
            p.lines.erase(p.lines.begin() + k);
        } else {
            p.lines[static_cast<size_t>(k)] = ParseLine(p.lines[static_cast<size_t>(k)].name + "=" + value);
        }
        return Save(path, p);
    }
    if (!value) return true;
    // After the section's last non-empty line, so a blank separator stays last.
    size_t at = SectionEnd(p, static_cast<size_t>(s));
    while (at > static_cast<size_t>(s) + 1 && p.lines[at - 1].kind == Line::Other &&
           Trim(p.lines[at - 1].text).empty())
        --at;
    if (at == p.lines.size()) p.endsWithEol = true;
    p.lines.insert(p.lines.begin() + static_cast<long>(at), ParseLine(std::string(key) + "=" + value));
    return Save(path, p);
}

#include "support/TextCodec.h"

#include <cerrno>

#include <iconv.h>

namespace {

// Code page 936 as glibc names it (GBK with the euro sign at 0x80).
constexpr const char* kGbkName = "CP936";

class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

// Length of the well-formed UTF-8 character at s[i], or 0 when the bytes there
// are not one (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8CharLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const size_t left = s.size() - i;
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    const auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0; // overlong
        if (c == 0xED && b(i + 1) > 0x9F) return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0; // overlong
        if (c == 0xF4 && b(i + 1) > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

// Length of the GBK character at s[i]: two bytes for a lead byte 0x81..0xFE
// with a trail byte after it, else one.
size_t GbkCharLength(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) return 2;
    return 1;
}

} // namespace

std::string Utf8ToGbk(std::string_view utf8, size_t maxBytes) {
    std::string out;
    if (maxBytes == 0 || utf8.empty()) return out;
    Converter conv(kGbkName, "UTF-8");
    if (!conv.ok()) return out;
    // GBK never takes more bytes than UTF-8 for one character, nor does '?'.
    const size_t limit = std::min(maxBytes, utf8.size());
    out.resize(limit);
    size_t used = 0;

    size_t i = 0;
    while (i < utf8.size()) {
        // A run of well-formed characters goes through iconv in one call.
        size_t j = i;
        while (j < utf8.size()) {
            size_t len = Utf8CharLength(utf8, j);
            if (len == 0) break;
            j += len;
        }
        size_t pos = i;
        while (pos < j) {
            char* in = const_cast<char*>(utf8.data() + pos);
            size_t inLeft = j - pos;
            char* dst = out.data() + used;
            size_t dstLeft = limit - used;
            size_t r = ::iconv(conv.get(), &in, &inLeft, &dst, &dstLeft);
            used = static_cast<size_t>(dst - out.data());
            pos = static_cast<size_t>(in - utf8.data());
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) { // iconv writes whole characters only: the cut is clean
                out.resize(used);
                return out;
            }
            // EILSEQ: a character GBK has no code for.
            if (used >= limit) {
                out.resize(used);
                return out;
            }
            out[used++] = '?';
            pos += Utf8CharLength(utf8, pos);
        }
        if (j < utf8.size()) { // one malformed byte
            if (used >= limit) break;
            out[used++] = '?';
            ++j;
        }
        i = j;
    }
    out.resize(used);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    if (gbk.empty()) return out;
    Converter conv("UTF-8", kGbkName);
    if (!conv.ok()) return out;
    // At most three UTF-8 bytes per GBK byte (a replacement for each bad byte).
    out.resize(gbk.size() * 3);
    size_t used = 0;
    size_t pos = 0;
    while (pos < gbk.size()) {
        char* in = const_cast<char*>(gbk.data() + pos);
        size_t inLeft = gbk.size() - pos;
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t r = ::iconv(conv.get(), &in, &inLeft, &dst, &dstLeft);
        used = static_cast<size_t>(dst - out.data());
        pos = static_cast<size_t>(in - gbk.data());
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) { // cannot happen with the size above; grow anyway
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ (not GBK) or EINVAL (a lead byte cut off at the end): replace one byte.
        if (out.size() - used < 3) out.resize(out.size() + 16);
        out.replace(used, 3, kReplacement, 3);
        used += 3;
        ++pos;
        ::iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

std::string_view GbkCut(std::string_view gbk, size_t maxBytes) {
    size_t i = 0;
    while (i < gbk.size()) {
        const unsigned char c = static_cast<unsigned char>(gbk[i]);
        // A lead byte without its trail byte at the very end is half a character.
        if (c >= 0x81 && c <= 0xFE && i + 1 >= gbk.size()) break;
        size_t len = GbkCharLength(gbk, i);
        if (i + len > maxBytes) break;
        i += len;
    }
    return gbk.substr(0, i);
}

std::string_view Utf8Cut(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end);
}

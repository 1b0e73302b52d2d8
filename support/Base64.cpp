/*
 * Turns bytes into Base64 text and back. Both Encode overloads run through EncodeTo and differ in
 * line breaks and output container, while Decode classifies characters through the lookup table
 * that the constructor fills. Results replace what the output held before.
 */
#include "support/Base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie above 63, the largest value a character can stand for, so one byte per entry
// holds either a value or a marker.
constexpr uint8_t kInvalid = 255;
constexpr uint8_t kSkipped = 254;
constexpr size_t kLineLength = 72;
} // namespace

CBase64::CBase64() {
    InitDecodeTable();
}

void CBase64::InitDecodeTable() {
    // Everything starts as invalid; the two loops below then overwrite the entries that are
    // accepted.
    for (auto& v : decode_)
        v = kInvalid;
    for (char c : {'\t', '\n', '\r', ' '})
        decode_[static_cast<uint8_t>(c)] = kSkipped;
    for (uint8_t i = 0; i < 64; ++i)
        decode_[static_cast<uint8_t>(kAlphabet[i])] = i;
}

void CBase64::EncodeTo(std::string_view bytes, std::string& out, bool lineBreaks) {
    out.clear();
    size_t column = 0;
    auto put = [&](char c) {
        // The break goes in just before the 73rd character, so 54 bytes, which give exactly 72
        // characters, end without one.
        if (lineBreaks && column == kLineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    size_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, whose top six
        // bits are 19, giving 'T'.
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (rest == 2) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put('=');
    }
}

int CBase64::Encode(std::string_view bytes, std::string& text) {
    EncodeTo(bytes, text, true);
    return 1;
}

int CBase64::Encode(std::string_view bytes, std::vector<uint8_t>& byteArray) {
    std::string text;
    EncodeTo(bytes, text, false);
    byteArray.assign(text.begin(), text.end());
    return 1;
}

int CBase64::Decode(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') {
            // Padding: what the group holds so far ends the data.
            if (count == 2) {
                // Two characters carry 12 bits, the low 4 being filler: "TQ==" gives 19 * 64 + 16
                // = 1232, and 1232 >> 4 is 77, 'M'.
                bytes.push_back(static_cast<uint8_t>(group >> 4));
            } else if (count == 3) {
                // Three characters carry 18 bits, the low 2 being filler; the casts keep the
                // lowest eight bits of each shifted value.
                bytes.push_back(static_cast<uint8_t>(group >> 10));
                bytes.push_back(static_cast<uint8_t>(group >> 2));
            } else if (count != 0) {
                bytes.clear();
                return 0;
            }
            return 1;
        }
        uint8_t v = decode_[static_cast<uint8_t>(c)];
        if (v == kSkipped) continue;
        if (v == kInvalid) {
            bytes.clear();
            return 0;
        }
        group = (group << 6) | v;
        if (++count == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (count != 0) bytes.clear(); // a group cut off by the end
    return 0;
}

int CBase64::Decode(const std::vector<uint8_t>& byteArray, std::vector<uint8_t>& bytes) {
    return Decode(std::string_view(reinterpret_cast<const char*>(byteArray.data()), byteArray.size()), bytes);
}

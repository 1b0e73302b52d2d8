/*
 * Parses chat markup, in which a tag such as "<s=240,c=255,e=b>" formats the text behind it.
 * SplitChatMarkup cuts the text before each '<', ParseChatPiece parts a piece into tag and text,
 * and ParseChatTag reads the keys through FindKey. A tag rules its own piece only, since the next
 * one starts again from the base format. FindChatUrls is a separate scan for addresses in plain
 * text. The pieces are views into the caller's text, which must outlive them.
 */
#include "framework/controls/ChatMarkup.h"

#include <algorithm>
#include <cctype>

const char* const kChatDefaultFace = "\xe5\xae\x8b\xe4\xbd\x93"; // 宋体

namespace {

bool IsKeyBoundary(char c) {
    return c == '<' || c == ',' || c == ' ';
}

// The key's value; false when the key counts as absent: only the
// first occurrence is looked at, and it counts only behind '<', ',' or a blank.
bool FindKey(std::string_view tag, std::string_view key, size_t& valueStart, std::string_view& value) {
    const size_t at = tag.find(key);
    // In "<us=9,s=200>" the first "s=" stands behind 'u', so the size counts as absent although a
    // proper key follows.
    if (at == std::string_view::npos || at == 0 || !IsKeyBoundary(tag[at - 1])) return false;
    valueStart = at + key.size();
    // A comma ends the value before '>' is tried, so a value cannot contain one. For "s=" in
    // "<s=240,c=255>" the value starts at 3, ends at 6 and is "240".
    size_t end = tag.find(',', valueStart);
    if (end == std::string_view::npos) end = tag.find('>', valueStart);
    if (end == std::string_view::npos) end = tag.size();
    value = tag.substr(valueStart, end - valueStart);
    return true;
}

// Leading decimal digits (after blanks), saturating at limit.
uint32_t LeadingNumber(std::string_view text, uint32_t limit) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so n is below the limit before the next multiplication and
        // cannot overflow 64 bits. Text without digits gives 0.
        if (n >= limit) return limit;
    }
    return static_cast<uint32_t>(n);
}

} // namespace

std::string CutUtf8(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            // Stops at the first byte of the character too many, so the cut never falls inside a
            // character.
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

std::string ChatSafeName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Keeps a name from opening a tag. Comparing bytes is enough, because '<' does not occur
        // inside a multi-byte UTF-8 character.
        if (c == '<')
            out += "\xEF\xBC\x9C"; // U+FF1C FULLWIDTH LESS-THAN SIGN
        else
            out += c;
    }
    return out;
}

std::vector<std::string_view> SplitChatMarkup(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = text.find('<');
    // The first piece is the text before any tag and may be empty; without a '<' it is the whole
    // text. "a<b>c<d" gives "a", "<b>c" and "<d".
    pieces.push_back(text.substr(0, start));
    while (start != std::string_view::npos) {
        const size_t next = text.find('<', start + 1);
        pieces.push_back(text.substr(start, next == std::string_view::npos ? next : next - start));
        start = next;
    }
    return pieces;
}

int ParseChatTag(std::string_view tag, ChatFormat& format, int sizeCap, bool linksEnabled) {
    size_t at = 0;
    std::string_view value;

    // Each property is set to its default before its key is looked for, so a tag replaces the base
    // format even where it names no key.
    format.size = kChatDefaultSize;
    // The limit is the largest int, so the cast cannot turn a huge number negative.
    if (FindKey(tag, "s=", at, value)) format.size = static_cast<int>(LeadingNumber(value, 0x7FFFFFFF));
    if (format.size > sizeCap) format.size = sizeCap;
    if (format.size < 0) format.size = 0; // a negative cap

    format.color = 0;
    // Only the low 24 bits count: 16777471 gives 255.
    if (FindKey(tag, "c=", at, value)) format.color = LeadingNumber(value, 0xFFFFFFFF) & 0xFFFFFF;

    format.face = kChatDefaultFace;
    if (FindKey(tag, "f=", at, value)) format.face = CutUtf8(value, kChatFaceNameMax);

    format.link.clear();
    if (FindKey(tag, "l=", at, value)) format.link = CutUtf8(value, kChatLinkMax);

    format.effects = 0;
    format.extra = 0;
    if (FindKey(tag, "e=", at, value)) {
        // Letters combine, as in "ub", and unknown ones are ignored. With links disabled 'l' has
        // no effect and the text stays ordinary.
        for (char c : value) {
            if (c == 'u') format.effects |= CFE_UNDERLINE;
            if (c == 'b') format.effects |= CFE_BOLD;
            if (c == 'i') format.effects |= CFE_ITALIC;
            if (c == 'l' && linksEnabled) format.effects |= CFE_LINK;
            if (c == 'p') format.extra = 1;
        }
    }

    // The id is read from the three characters behind "z=" (within the tag).
    if (!FindKey(tag, "z=", at, value)) return -1;
    // "z=12345" gives 123 and "z=7>" gives 7. A value that starts with no digit gives 0, not -1,
    // so it still names a face.
    return static_cast<int>(LeadingNumber(tag.substr(at, 3), 1000));
}

bool ParseChatPiece(std::string_view piece, const ChatMarkupOptions& options, ChatSegment& out) {
    if (piece.empty()) return false;
    // Clears what the last piece left behind; ParseChatMarkup passes the same object again after
    // moving from it.
    out = ChatSegment{};
    out.format = options.base;
    // A piece without a complete tag keeps the base's face, size and colour, but none of these
    // four effects.
    out.format.effects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK);
    const size_t close = piece.find('>');
    if (piece.front() == '<' && close != std::string_view::npos) {
        out.face =
            ParseChatTag(piece.substr(0, close + 1), out.format, options.sizeCap, options.linksEnabled);
        out.text = std::string(piece.substr(close + 1));
    } else {
        out.text = std::string(piece); // a '<' without '>' stays visible
    }
    return true;
}

std::vector<ChatSegment> ParseChatMarkup(std::string_view text, const ChatMarkupOptions& options) {
    std::vector<ChatSegment> segments;
    ChatSegment segment;
    for (std::string_view piece : SplitChatMarkup(text))
        if (ParseChatPiece(piece, options, segment)) segments.push_back(std::move(segment));
    return segments;
}

std::vector<std::pair<size_t, size_t>> FindChatUrls(std::string_view text) {
    auto startsAt = [&](size_t i, std::string_view prefix) {
        // i must lie within the text, or the subtraction would wrap. Only the text is lowered for
        // the comparison, so prefix has to be lower case.
        if (text.size() - i < prefix.size()) return false;
        for (size_t k = 0; k < prefix.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(text[i + k])) != prefix[k]) return false;
        return true;
    };
    auto ends = [](unsigned char c) {
        // Bytes from 0x7F up end an address too, so Chinese text may follow or precede one without
        // a blank.
        return c <= ' ' || c >= 0x7F || c == '<' || c == '>' || c == '"' || c == '\'';
    };
    std::vector<std::pair<size_t, size_t>> urls;
    size_t i = 0;
    while (i < text.size()) {
        const bool atWord = i == 0 || ends(static_cast<unsigned char>(text[i - 1]));
        size_t prefix = 0;
        if (atWord) {
            if (startsAt(i, "http://"))
                prefix = 7;
            else if (startsAt(i, "https://"))
                prefix = 8;
            else if (startsAt(i, "www."))
                prefix = 4;
        }
        if (prefix == 0) {
            ++i;
            continue;
        }
        size_t end = i + prefix;
        while (end < text.size() && !ends(static_cast<unsigned char>(text[end])))
            ++end;
        // A prefix with nothing behind it is no address, but the scan still moves past it.
        if (end > i + prefix) urls.emplace_back(i, end - i);
        // Going on from the end keeps the results in order and apart, which InsertText in the chat
        // view relies on when it copies the text between them.
        i = end;
    }
    return urls;
}

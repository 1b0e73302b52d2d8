#pragma once
// The chat markup: a chat text is cut before every '<'; a piece that starts
// with "<...>" carries a tag that sets the size, colour, face, effects and link
// target of the text behind it, or inserts an emoticon picture. Pure text
// work, no widgets, so it can be fuzzed. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using COLORREF = uint32_t; // 0x00BBGGRR

// Character effects, with the rich-edit bit values the markup was made for.
constexpr uint32_t CFE_BOLD = 0x1;
constexpr uint32_t CFE_ITALIC = 0x2;
constexpr uint32_t CFE_UNDERLINE = 0x4;
constexpr uint32_t CFE_LINK = 0x20;

constexpr int kChatDefaultSize = 180; // twips
constexpr int kChatDefaultSizeCap = 2000;
constexpr size_t kChatFaceNameMax = 31; // characters
constexpr size_t kChatLinkMax = 255;    // characters
// "宋体", the face of the chat and of every tag without an "f=" key.
extern const char* const kChatDefaultFace;

// The format of one markup segment.
struct ChatFormat {
    int size = kChatDefaultSize; // twips, 0 .. the size cap
    COLORREF color = 0;
    std::string face = kChatDefaultFace;
    uint32_t effects = 0;
    std::string link; // target of "l=", empty without one
    int extra = 0;    // 1 when "e=" holds 'p': the link is opened signed

    bool operator==(const ChatFormat&) const = default;
};

// One inserted piece: a picture (face >= 0) first, then the text.
struct ChatSegment {
    int face = -1;
    std::string text;
    ChatFormat format;
};

struct ChatMarkupOptions {
    int sizeCap = kChatDefaultSizeCap;
    bool linksEnabled = true;
    ChatFormat base; // the format of text without a tag
};

// The pieces of a text: the text before the first '<' (may be empty), then
// each '<' up to the next '<' or the end.
std::vector<std::string_view> SplitChatMarkup(std::string_view text);

// Fills format from a tag ("<" ... first ">", both included). Keys absent
// from the tag take the tag defaults. Returns the emoticon id of a "z=" key
// (0 .. 999), or -1.
int ParseChatTag(std::string_view tag, ChatFormat& format, int sizeCap, bool linksEnabled);

// One piece: its tag (if any) parsed; an empty piece gives nothing.
bool ParseChatPiece(std::string_view piece, const ChatMarkupOptions& options, ChatSegment& out);

// The whole text, as the chat inserts it.
std::vector<ChatSegment> ParseChatMarkup(std::string_view text, const ChatMarkupOptions& options);

// Web addresses in plain text ("http://", "https://", "www." up to a blank,
// a quote, an angle bracket or a non-ASCII byte): (offset, length) pairs.
std::vector<std::pair<size_t, size_t>> FindChatUrls(std::string_view text);

// The first max characters of a UTF-8 text, never cutting a character.
std::string CutUtf8(std::string_view text, size_t maxChars);

// A text that must show as it stands inside a chat line, such as a user name
// or full name: every '<' becomes the full-width '＜', so that the text can
// never open a tag. Every name goes through it before it is formatted into
// markup; players' chat texts do not (their faces are tags).
std::string ChatSafeName(std::string_view text);

/*
 * Checks the chat markup functions on plain strings, with no control or document. The parser turns
 * a text into segments of emoticon number, text and format, and a table of inputs with their
 * expected segments covers it. The splitter that cuts a text before its angles and the finder of
 * web addresses are checked on their own. Expected formats come from one helper whose defaults are
 * those of a tag that sets nothing, so a row names only what differs.
 */
#include "framework/controls/ChatMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kSong = kChatDefaultFace;

// The defaults stand for a tagged piece without usable keys: 180 twips, black, no effects, no
// link, the default face. Untagged text is expected with the test's base format instead, which
// differs in size, colour and face so that a mix-up shows.
ChatFormat Fmt(int size = 180, COLORREF color = 0, uint32_t effects = 0, std::string link = {}, int extra = 0,
               std::string face = kChatDefaultFace) {
    ChatFormat f;
    f.size = size;
    f.color = color;
    f.effects = effects;
    f.link = std::move(link);
    f.extra = extra;
    f.face = std::move(face);
    return f;
}

// One case: the text, the size cap in twips, whether links are enabled, and the segments expected
// in order. A segment's face of -1 means no emoticon.
struct Row {
    std::string markup;
    int cap;
    bool links;
    std::vector<ChatSegment> expected;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(ChatMarkup, SegmentsOfMarkupTexts) {
    // Untagged text takes this base: another face, 240 twips, blue.
    ChatFormat base = Fmt(240, 0xFF0000, 0, {}, 0, "Base");
    // The address has an equals sign of its own, which must stay part of the link target and not
    // start another key.
    const std::string url = "http://example.com/x?a=1";
    // Limits the rows pin down: a negative size becomes 0 and one above the cap becomes the cap;
    // colour 16777216 is 2^24, one past the largest 24-bit value, and becomes 0. A face name of 40
    // letters is cut to 31, a link of 300 to 255, and emoticon 1234 is read as 123. An empty
    // untagged piece gives no segment, but a tag with no text after it gives one with empty text,
    // since it may carry an emoticon.
    const std::vector<Row> rows = {
        {"hello", 2000, true, {{-1, "hello", base}}},
        {"", 2000, true, {}},
        {"<c=255>red", 2000, true, {{-1, "red", Fmt(180, 255)}}},
        // Each piece starts again from the defaults, "<>" included.
        {"a<s=300,c=255,e=bui>b<>c",
         2000,
         true,
         {{-1, "a", base},
          {-1, "b", Fmt(300, 255, CFE_BOLD | CFE_UNDERLINE | CFE_ITALIC)},
          {-1, "c", Fmt()}}},
        // A key behind a letter counts as absent, and no later one is sought.
        {"<bs=300>x", 2000, true, {{-1, "x", Fmt()}}},
        {"<bs=300,s=400>x", 2000, true, {{-1, "x", Fmt()}}},
        {"<c=255 s=300>x", 2000, true, {{-1, "x", Fmt(300, 255)}}},
        // The size cap, also for numbers past 32 bits.
        {"<c=255,s=9999>x", 300, true, {{-1, "x", Fmt(300, 255)}}},
        {"<s=99999999999999999999999>x", 3000, true, {{-1, "x", Fmt(3000)}}},
        {"<s=-5,c=-1>x", 300, true, {{-1, "x", Fmt(0, 0)}}},
        {"<c=16777216>x", 300, true, {{-1, "x", Fmt(180, 0)}}},
        {"<f=Arial,e=z>x", 2000, true, {{-1, "x", Fmt(180, 0, 0, {}, 0, "Arial")}}},
        {"<f=" + Repeat("x", 40) + ">x", 2000, true, {{-1, "x", Fmt(180, 0, 0, {}, 0, Repeat("x", 31))}}},
        {"<f=" + Repeat(kSong, 20) + ">x",
         2000,
         true,
         {{-1, "x", Fmt(180, 0, 0, {}, 0, Repeat(kSong, 15) + "\xe5\xae\x8b")}}},
        // Links: the target is kept either way; the effect only while links are enabled.
        {"<e=lu,l=" + url + ">go", 2000, true, {{-1, "go", Fmt(180, 0, CFE_LINK | CFE_UNDERLINE, url)}}},
        {"<e=lu,l=" + url + ">go", 2000, false, {{-1, "go", Fmt(180, 0, CFE_UNDERLINE, url)}}},
        {"<l=" + Repeat("a", 300) + ",e=pl>go",
         2000,
         true,
         {{-1, "go", Fmt(180, 0, CFE_LINK, Repeat("a", 255), 1)}}},
        // Emoticons: three characters read; letters read as 0; never a path.
        {"<><z=12>", 2000, true, {{-1, "", Fmt()}, {12, "", Fmt()}}},
        {"<z=1234>t", 2000, true, {{123, "t", Fmt()}}},
        {"<z=kv\xe7\xb3\xbb\xe7\xbb\x9f> x", 2000, true, {{0, " x", Fmt()}}},
        {"<z=../../etc/passwd>", 2000, true, {{0, "", Fmt()}}},
        {"<z=7,c=255>t", 2000, true, {{7, "t", Fmt(180, 255)}}},
        // A '<' without '>' in its piece is text, in the base format.
        {"a<b", 2000, true, {{-1, "a", base}, {-1, "<b", base}}},
        {"<c=255", 2000, true, {{-1, "<c=255", base}}},
        {"<<c=255>x", 2000, true, {{-1, "<", base}, {-1, "x", Fmt(180, 255)}}},
        {"x<c=255>", 2000, true, {{-1, "x", base}, {-1, "", Fmt(180, 255)}}},
        {"<c=255>a>b", 2000, true, {{-1, "a>b", Fmt(180, 255)}}},
    };
    for (const Row& row : rows) {
        // Names the failing row by its markup, as all rows share the same checks.
        SCOPED_TRACE(row.markup);
        ChatMarkupOptions options;
        options.sizeCap = row.cap;
        options.linksEnabled = row.links;
        options.base = base;
        const std::vector<ChatSegment> got = ParseChatMarkup(row.markup, options);
        // Must stop the test when the counts differ, because the loop below indexes both lists by
        // the same number.
        ASSERT_EQ(got.size(), row.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].face, row.expected[i].face);
            EXPECT_EQ(got[i].text, row.expected[i].text);
            EXPECT_EQ(got[i].format.size, row.expected[i].format.size);
            EXPECT_EQ(got[i].format.color, row.expected[i].format.color);
            EXPECT_EQ(got[i].format.face, row.expected[i].format.face);
            EXPECT_EQ(got[i].format.effects, row.expected[i].format.effects);
            EXPECT_EQ(got[i].format.link, row.expected[i].format.link);
            EXPECT_EQ(got[i].format.extra, row.expected[i].format.extra);
        }
    }
}

// The angle stays with the piece it opens, so nothing is lost: the pieces joined give the input
// again. Three angles make four pieces, and a text that starts with an angle has an empty first
// piece, which keeps the first place for untagged text.
TEST(ChatMarkup, PiecesAreCutBeforeEveryAngle) {
    const std::vector<std::string_view> a = SplitChatMarkup("ab<c<<d");
    EXPECT_EQ(a, (std::vector<std::string_view>{"ab", "<c", "<", "<d"}));
    EXPECT_EQ(SplitChatMarkup("<x>"), (std::vector<std::string_view>{"", "<x>"}));
    EXPECT_EQ(SplitChatMarkup(""), (std::vector<std::string_view>{""}));
}

// Each span is an offset and a length in bytes, not in characters.
TEST(ChatMarkup, WebAddressesInPlainText) {
    using Spans = std::vector<std::pair<size_t, size_t>>;
    // The address starts after the four bytes of "see " and stops before the space, 13 bytes on.
    EXPECT_EQ(FindChatUrls("see http://a.cn/x ok"), (Spans{{4, 13}}));
    // The scheme may be in capitals. The three-byte character at 12 to 14 ends the first address,
    // and the second may follow it directly at 15.
    EXPECT_EQ(FindChatUrls("HTTPS://a.cn\xe4\xbd\xa0www.b.cn"), (Spans{{0, 12}, {15, 8}}));
    // None of these counts: a letter stands right before the first, and the other two have nothing
    // after their prefix.
    EXPECT_EQ(FindChatUrls("xhttp://a.cn http:// www."), Spans{});
}

} // namespace

#include "support/TextCodec.h"

#include <gtest/gtest.h>

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

const std::string kStartLobby = "该程序必须从游戏大厅中启动,是否启动游戏大厅？";
// Python's cp936 codec, an independent oracle.
const std::string kStartLobbyGbk =
    FromHex("b8c3b3ccd0f2b1d8d0ebb4d3d3cecfb7b4f3ccfcd6d0c6f4b6af2ccac7b7f1c6f4b6af"
            "d3cecfb7b4f3ccfca3bf");

TEST(TextCodec, RoundTripOfChineseText) {
    EXPECT_EQ(Utf8ToGbk(kStartLobby), kStartLobbyGbk);
    EXPECT_EQ(GbkToUtf8(kStartLobbyGbk), kStartLobby);
    const std::string mixed = "Player 玩家 <c=255>红色</c> 100 €";
    EXPECT_EQ(GbkToUtf8(Utf8ToGbk(mixed)), mixed);
    EXPECT_EQ(Utf8ToGbk("€"), "\x80"); // code page 936 has the euro sign
    EXPECT_EQ(Utf8ToGbk(""), "");
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbk(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextCodec, ByteLimitCutsAtCharacterBoundaries) {
    // Every limit gives a prefix of the whole conversion that decodes to a prefix
    // of the text, losing at most the one byte of a character that did not fit.
    const std::string text = kStartLobby + "ab中c";
    const std::string whole = Utf8ToGbk(text);
    for (size_t limit = 0; limit <= whole.size() + 2; ++limit) {
        std::string cut = Utf8ToGbk(text, limit);
        ASSERT_LE(cut.size(), limit);
        ASSERT_EQ(whole.compare(0, cut.size(), cut), 0) << limit;
        ASSERT_GE(cut.size() + 1, std::min(limit, whole.size())) << limit;
        std::string back = GbkToUtf8(cut);
        ASSERT_EQ(text.compare(0, back.size(), back), 0) << limit;
        ASSERT_EQ(GbkCut(whole, limit), cut) << limit;
    }
    EXPECT_EQ(Utf8ToGbk("a该b", 2), "a");
    EXPECT_EQ(Utf8ToGbk("a该b", 3), "a\xb8\xc3");
}

TEST(TextCodec, BadUtf8BecomesQuestionMarks) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xff", "?"},
        {"a\xe8\xaf", "a??"},      // a character cut off at the end
        {"\xed\xa0\x80z", "???z"}, // a surrogate
        {"\xc0\xaf", "??"},        // overlong '/'
        {"x😀y", "x?y"},            // no code in GBK: one mark for the character
        {"\x80\xb8\xc3", "???"},   // GBK bytes given as UTF-8
        {"该\xff程", "\xb8\xc3?\xb3\xcc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToGbk(c.in), c.out) << c.in;
    EXPECT_EQ(Utf8ToGbk("x😀y", 2), "x?");
    EXPECT_EQ(Utf8ToGbk("x😀y", 1), "x");
}

TEST(TextCodec, BadGbkBecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xff", r},
        {"a\x81", "a" + r},      // lead byte cut off at the end
        {"\x81\x20z", r + " z"}, // lead byte with a trail outside the range
        {"\xb8\xc3\xff\xb3\xcc", "该" + r + "程"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkToUtf8(c.in), c.out);
}

TEST(TextCodec, GbkCutScansFromTheStart) {
    struct {
        std::string in;
        size_t limit;
        std::string out;
    } cases[] = {
        {"a\xb8\xc3"
         "b",
         0, ""},
        {"a\xb8\xc3"
         "b",
         1, "a"},
        {"a\xb8\xc3"
         "b",
         2, "a"},
        {"a\xb8\xc3"
         "b",
         3, "a\xb8\xc3"},
        {"a\xb8\xc3"
         "b",
         9,
         "a\xb8\xc3"
         "b"},
        {"\x81\x81\x81\x81", 3, "\x81\x81"}, // trail bytes look like lead bytes
        {"\x81\x81\x81", 9, "\x81\x81"},     // a lone lead byte at the end is dropped
        {"\x80\xff"
         "a",
         2, "\x80\xff"}, // single-byte codes
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkCut(c.in, c.limit), c.out) << c.limit;
}

TEST(TextCodec, Utf8CutKeepsWholeCharacters) {
    EXPECT_EQ(Utf8Cut("该程", 6), "该程");
    EXPECT_EQ(Utf8Cut("该程", 5), "该");
    EXPECT_EQ(Utf8Cut("该程", 3), "该");
    EXPECT_EQ(Utf8Cut("该程", 2), "");
    EXPECT_EQ(Utf8Cut("ab", 1), "a");
}

} // namespace

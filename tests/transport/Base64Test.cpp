// Base64 for the HTTP proxy's Basic credentials.

#include <gtest/gtest.h>

#include "support/Base64.h"

namespace {

TEST(Base64Test, EncodesWithPaddingAndLineBreaks) {
    struct Row {
        std::string in, out;
    } rows[] = {{"", ""},
                {"a", "YQ=="},
                {"ab", "YWI="},
                {"abc", "YWJj"},
                {"user:pass", "dXNlcjpwYXNz"},
                {std::string("\0\xff\x10", 3), "AP8Q"}};
    CBase64 b64;
    for (const Row& row : rows) {
        std::string text;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(b64.Encode(row.in, text), 1);
        EXPECT_EQ(text, row.out);
        EXPECT_EQ(b64.Encode(row.in, bytes), 1);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.out);
    }
    // 63 bytes of credentials are 84 characters: the text form breaks after 72,
    // the byte-array form (used in header lines) never does.
    std::string in(63, 'x'), text;
    std::vector<uint8_t> bytes;
    b64.Encode(in, text);
    b64.Encode(in, bytes);
    ASSERT_EQ(text.size(), 86u);
    EXPECT_EQ(text.substr(72, 2), "\r\n");
    EXPECT_EQ(text.substr(0, 72) + text.substr(74), std::string(bytes.begin(), bytes.end()));
}

TEST(Base64Test, DecodeRules) {
    struct Row {
        std::string in;
        int result;
        std::string out;
    } rows[] = {
        {"YWJj", 0, "abc"},                          // complete, unpadded: the bytes, but 0
        {"YWI=", 1, "ab"},                           // padded
        {"YQ==", 1, "a"},   {"YW\r\n I =", 1, "ab"}, // whitespace skipped
        {"YWJ", 0, ""},                              // a group cut off by the end
        {"YW*j", 0, ""},                             // an invalid character
        {"Y===", 0, ""},                             // padding after one character
        {"", 0, ""},
    };
    CBase64 b64;
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes{9, 9};
        EXPECT_EQ(b64.Decode(row.in, bytes), row.result) << row.in;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.out) << row.in;
        std::vector<uint8_t> array(row.in.begin(), row.in.end());
        EXPECT_EQ(b64.Decode(array, bytes), row.result) << row.in;
    }
}

} // namespace

// Formatting into a string: long results come back whole.
#include "support/Fmt.h"

#include <gtest/gtest.h>

namespace {

TEST(FmtTest, ResultsOfAnyLengthComeBackWhole) {
    EXPECT_EQ(Fmt("uid=%d&sign=%s", 42, "ab"), "uid=42&sign=ab");
    EXPECT_EQ(Fmt("%s", ""), "");
    // Longer than either fixed buffer the program used to format into.
    const std::string room(3000, 'r');
    const std::string text = Fmt("断线了！【%s_%d】", room.c_str(), 7);
    EXPECT_EQ(text, "断线了！【" + room + "_7】");
    // A multi-byte character at the very end is kept whole.
    EXPECT_EQ(Fmt("%s%s", std::string(1023, 'x').c_str(), "两").size(), 1023u + 3u);
}

} // namespace

// The bounds-checked writer and reader: nothing is written or read past a
// body's end, and GBK text fields end on a whole character.
#include "protocol/Body.h"
#include "support/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using proto::BodyReader;
using proto::BodyWriter;
using proto::Bytes;

// Bytes 4 to 7 are never written and stay 0. The refusals miss by one byte where they can: an int
// at 7 would end at 11 in a body of 10.
TEST(BodyWriter, WritesLittleEndianAndRefusesEveryFieldThatPassesTheEnd) {
    BodyWriter w(10);
    EXPECT_TRUE(w.PutI32(0, 0x11223344));
    EXPECT_TRUE(w.PutU16(8, 0xA1B2));
    EXPECT_EQ(w.Data(), (Bytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xB2, 0xA1}));
    const Bytes before = w.Data();
    // With a 64-bit size_t, huge + 4 wraps to 2, which a plain "offset + n <= size" test would let
    // through.
    const size_t huge = std::numeric_limits<size_t>::max() - 1; // offset + n would wrap
    EXPECT_FALSE(w.PutI32(7, -1));
    EXPECT_FALSE(w.PutI32(huge, -1));
    EXPECT_FALSE(w.PutU16(9, 1));
    EXPECT_FALSE(w.PutBytes(4, "abcdefg", 7));
    // The field's width counts, not the text's: 6 + 5 passes the end although "ab" would fit. A
    // width of 0 has no room for the terminator.
    EXPECT_FALSE(w.PutText(6, 5, "ab"));
    EXPECT_FALSE(w.PutText(0, 0, ""));
    uint64_t eight = ~0ull;
    EXPECT_FALSE(w.PutRecord(3, eight));
    EXPECT_EQ(w.Data(), before) << "a refused write leaves the body as it was";
    EXPECT_TRUE(w.PutRecord(2, eight));
    EXPECT_EQ(w.Size(), 10u);
}

TEST(BodyReader, AShortBodyReadsZeroFalseAndNothingPastItsEnd) {
    const Bytes b{1, 0, 0, 0, 2, 0, 0};
    const BodyReader r(b);
    EXPECT_EQ(r.I32(0), 1);
    EXPECT_EQ(r.I32(4), 0) << "three bytes are not an int";
    // This offset + 4 wraps to 1, which would look like a place inside the 7 bytes.
    EXPECT_EQ(r.I32(std::numeric_limits<size_t>::max() - 2), 0);
    int32_t out = 77;
    EXPECT_FALSE(r.GetI32(4, out));
    EXPECT_EQ(out, 77);
    EXPECT_EQ(r.U16(4), 2);
    EXPECT_EQ(r.U16(6), 0);
    struct Two {
        int32_t a, b;
    } two{5, 6};
    // The record needs 8 bytes and the body has 7. The int alone needs 4, so the next read
    // succeeds.
    EXPECT_FALSE(r.Record(two));
    EXPECT_EQ(two.a, 5) << "a record that is not all there is not copied";
    EXPECT_TRUE(r.Record(two.a));
    EXPECT_EQ(two.a, 1);
    // Zero bytes may be asked for at the very end, offset 7, but not beyond it.
    EXPECT_FALSE(r.Has(8, 0));
    EXPECT_TRUE(r.Has(7, 0));
    // A null pointer makes the body empty whatever length is claimed.
    const BodyReader none(nullptr, 40);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.I32(0), 0);
    EXPECT_EQ(none.Text(0, 16), "");
}

TEST(BodyText, GbkFieldsKeepTheirTerminatorAndWholeCharacters) {
    struct Case {
        const char* what;
        // The width includes the terminator. In 6 bytes, "a" and two characters take 5 and the
        // terminator the last; a third character would need 7.
        size_t width;
        std::string utf8;
        std::string gbk; // the field's bytes before its zeros
    } cases[] = {
        {"fits", 8, "机器人1", Utf8ToGbk("机器人1")},
        {"a character that would take the terminator's place", 7, "机器人1", Utf8ToGbk("机器人")},
        {"cut inside a character", 6, "a机器人", Utf8ToGbk("a机器")},
        {"one byte only", 1, "abc", ""},
        {"a character not in GBK", 4, "\xF0\x9F\x98\x80", "?"},
    };
    for (const Case& c : cases) {
        BodyWriter w(2 + c.width + 2);
        // The int marks the two bytes before the field and also its first two, so leftover 0xFF
        // would show where the field should hold zeros.
        w.PutI32(0, -1); // neighbours stay
        const Bytes marks = w.Data();
        ASSERT_TRUE(w.PutText(2, c.width, c.utf8)) << c.what;
        Bytes want = marks;
        for (size_t i = 0; i < c.width; ++i)
            want[2 + i] = i < c.gbk.size() ? static_cast<uint8_t>(c.gbk[i]) : 0;
        EXPECT_EQ(w.Data(), want) << c.what;
        EXPECT_EQ(BodyReader(w.Data()).Text(2, c.width), GbkToUtf8(c.gbk)) << c.what;
    }
    // GBK given as it is loses a lead byte whose trail would not fit.
    BodyWriter w(4);
    // Two letters and a two-byte character fill all 4 bytes. The terminator needs the last, so the
    // whole character goes and two zeros remain.
    ASSERT_TRUE(w.PutGbk(0, 4, std::string("ab") + Utf8ToGbk("机")));
    EXPECT_EQ(w.Data(), (Bytes{'a', 'b', 0, 0}));
    // A text field the body cuts short reads what is there, without a terminator.
    const Bytes cut{'a', 'b', 'c'};
    EXPECT_EQ(BodyReader(cut).Text(1, 16), "bc");
    EXPECT_EQ(BodyReader(cut).Text(3, 16), "");
}

TEST(BodyOf, RecordsAndIntListsAreTheirBytes) {
    struct Pair {
        int32_t a, b;
    };
    EXPECT_EQ(proto::BodyOf(Pair{1, -2}), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    // The second argument is a least size: 8 bytes of ints are padded with zeros to 10, while 2 is
    // too small to cut them.
    EXPECT_EQ(proto::IntsBody({7, 8}, 10), (Bytes{7, 0, 0, 0, 8, 0, 0, 0, 0, 0}));
    EXPECT_EQ(proto::IntsBody({7, 8}, 2).size(), 8u) << "the ints always fit";
}

} // namespace

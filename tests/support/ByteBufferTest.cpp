/*
 * Exercises a growable byte queue and the message record that is serialised into it. In the buffer
 * tests bytes enter at either end and leave from the front, while capacity moves in steps of 1024
 * and stays when the bytes are gone. The record tests give a record its own heap block, copy and
 * free it, then write it as a 28-byte head plus data and read it back. Data that a record receives
 * stays allocated until FreeMessageData is called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/ByteBuffer.h"
#include "support/MessageRecord.h"

namespace {

// Steps of 7 modulo 256 repeat only after 256 bytes, so a shifted or lost byte shows up. Seed 1
// gives 1, 8, 15.
std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// Copies without consuming. GetAt is called only when bytes are held, as an empty buffer may have
// no block.
std::vector<uint8_t> Held(const CByteBuffer& b) {
    return b.GetSize() ? std::vector<uint8_t>(b.GetAt(0), b.GetAt(0) + b.GetSize()) : std::vector<uint8_t>{};
}

} // namespace

TEST(ByteBuffer, CapacityGrowsInGranulesAndNeverShrinks) {
    CByteBuffer b;
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
    // Clear gives a buffer without a block its first granule and returns the new capacity. With a
    // block already there it returns 0, as at the end of this test.
    EXPECT_EQ(b.Clear(), 1024u);
    EXPECT_EQ(b.GetCapacity(), 1024u);

    CByteBuffer c;
    auto one = Bytes(1, 1), more = Bytes(1024, 2);
    EXPECT_EQ(c.Append(one.data(), 1), 1u);
    EXPECT_EQ(c.GetCapacity(), 1024u);
    // One byte more than a granule is held now, 1 + 1024 = 1025, so the capacity becomes 2048.
    EXPECT_EQ(c.Append(more.data(), 1024), 1024u);
    EXPECT_EQ(c.GetCapacity(), 2048u);
    std::vector<uint8_t> out(1025);
    EXPECT_EQ(c.Read(out.data(), 1025), 1025u);
    EXPECT_EQ(c.GetSize(), 0u);
    EXPECT_EQ(c.GetCapacity(), 2048u);
    EXPECT_EQ(out[0], one[0]);
    EXPECT_EQ(0, std::memcmp(out.data() + 1, more.data(), 1024));
    // Clear keeps the larger block.
    EXPECT_EQ(c.Clear(), 0u);
    EXPECT_EQ(c.GetCapacity(), 2048u);
}

TEST(ByteBuffer, ReadRefusesMoreThanCapacityButTakesWhatIsHeld) {
    CByteBuffer b;
    const uint8_t four[4] = {1, 2, 3, 4};
    b.Append(four, 4);
    uint8_t dst[5000] = {};
    // 5000 is above the capacity of 1024, so nothing is read or consumed. A request for 10 is
    // within it and yields the 4 bytes held.
    EXPECT_EQ(b.Read(dst, 5000), 0u);
    EXPECT_EQ(b.GetSize(), 4u);
    EXPECT_EQ(b.Read(dst, 10), 4u);
    EXPECT_EQ(0, std::memcmp(dst, four, 4));
    EXPECT_EQ(b.GetSize(), 0u);
    // Reading an empty buffer, and reading from one that never had a block.
    EXPECT_EQ(b.Read(dst, 10), 0u);
    CByteBuffer none;
    EXPECT_EQ(none.Read(dst, 1), 0u);
    EXPECT_EQ(none.Consume(1), 0u);
}

TEST(ByteBuffer, PrependAppendConsumeKeepOrder) {
    CByteBuffer b;
    auto tail = Bytes(20, 100), head = Bytes(16, 200);
    b.Append(tail.data(), 20);
    EXPECT_EQ(b.Prepend(head.data(), 16), 16u);
    std::vector<uint8_t> want(head);
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(Held(b), want);

    EXPECT_EQ(b.Consume(6), 6u);
    want.erase(want.begin(), want.begin() + 6);
    EXPECT_EQ(Held(b), want);
    // 36 bytes less the 6 already taken leaves 30; the return value is what was removed, not what
    // was asked for.
    EXPECT_EQ(b.Consume(100), 30u);
    EXPECT_EQ(b.GetSize(), 0u);

    // Prepend into a buffer without a block, and one that must grow past a granule.
    CByteBuffer c;
    auto big = Bytes(1500, 3);
    EXPECT_EQ(c.Prepend(big.data(), 1500), 1500u);
    EXPECT_EQ(c.GetCapacity(), 2048u);
    EXPECT_EQ(c.Prepend(head.data(), 16), 16u);
    // The bytes that were at the front must now start at offset 16, behind the new head.
    EXPECT_EQ(0, std::memcmp(c.GetAt(16), big.data(), 1500));
}

TEST(ByteBuffer, GrowAndReserveRules) {
    CByteBuffer b;
    // Returns the new capacity when the block changed and 0 otherwise, so 0 covers both "large
    // enough" and "refused".
    EXPECT_EQ(b.Grow(1), 1024u);
    EXPECT_EQ(b.Grow(1024), 0u); // already large enough
    EXPECT_EQ(b.Grow(1025), 2048u);
    auto data = Bytes(100, 9);
    b.Append(data.data(), 100);
    EXPECT_EQ(b.Reserve(50), 0u);   // more than 50 bytes held
    EXPECT_EQ(b.Reserve(2000), 0u); // capacity 2048 already covers it
    // One byte over 2048 needs a third granule: 3 * 1024 = 3072.
    EXPECT_EQ(b.Reserve(2049), 3072u);
    EXPECT_EQ(Held(b), data); // held bytes survive every move
    // A size that cannot be rounded to a granule is refused, nothing changes.
    EXPECT_EQ(b.Grow(UINT32_MAX), 0u);
    // In 32 bits the new size would wrap: 100 + (UINT32_MAX - 10) gives 89, which seems to fit.
    // The refusal must also come before any copying, since data has only 100 bytes.
    EXPECT_EQ(b.Append(data.data(), UINT32_MAX - 10), 0u);
    EXPECT_EQ(Held(b), data);
}

TEST(ByteBuffer, MoveTransfersTheBlock) {
    CByteBuffer a;
    auto data = Bytes(10, 1);
    a.Append(data.data(), 10);
    CByteBuffer b(std::move(a));
    EXPECT_EQ(Held(b), data);
    EXPECT_EQ(a.GetCapacity(), 0u); // NOLINT(bugprone-use-after-move): moved-from is empty
    a = std::move(b);
    EXPECT_EQ(Held(a), data);
}

TEST(MessageRecord, CopyGivesTheCopyItsOwnData) {
    MSG_RECORD src{};
    src.code = 201001;
    src.reserved2[3] = 9;
    MSG_RECORD dst{};
    EXPECT_EQ(CopyMessage(&dst, &src), 0);
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_EQ(dst.code, 201001);
    EXPECT_EQ(dst.reserved2[3], 9);

    const char text[] = "hello";
    ASSERT_TRUE(SetMessageData(&src, text, 5));
    // Freeing the target's block before copying would destroy the source here.
    EXPECT_EQ(CopyMessage(&src, &src), 5); // onto itself: keeps its own block
    EXPECT_EQ(0, std::memcmp(src.data, text, 5));
    EXPECT_EQ(CopyMessage(&dst, &src), 5);
    ASSERT_NE(dst.data, nullptr);
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(0, std::memcmp(dst.data, text, 5));
    FreeMessageData(&dst);
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_EQ(0, std::memcmp(src.data, text, 5)); // the source keeps its bytes
    FreeMessageData(&src);
    // The first call set the pointer to null, which makes a second one harmless.
    FreeMessageData(&src); // twice is harmless
    FreeMessageData(nullptr);
    EXPECT_FALSE(SetMessageData(&src, text, -1));
    EXPECT_EQ(src.length, 0);
}

TEST(MessageRecord, WireBodyRoundTrip) {
    MSG_RECORD r{};
    r.reserved = 0x01020304;
    r.code = 60031;
    r.reserved2[0] = -1;
    r.reserved2[2] = 77;
    auto data = Bytes(33, 5);
    ASSERT_TRUE(SetMessageData(&r, data.data(), 33));
    CByteBuffer body;
    // The head is seven 4-byte fields: reserved, code, the four of reserved2, and the length at
    // offset 24.
    ASSERT_EQ(WriteMessageBody(r, body), 28u + 33u);
    // Spelled out as bytes to pin the little-endian order: 60031 is 0xEA7F and goes out as 7f ea
    // 00 00.
    const uint8_t want[] = {0x04, 0x03, 0x02, 0x01, 0x7f, 0xea, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0};
    EXPECT_EQ(0, std::memcmp(body.GetAt(0), want, sizeof want));
    uint32_t n;
    std::memcpy(&n, body.GetAt(24), 4);
    EXPECT_EQ(n, 33u);

    MSG_RECORD back{};
    ASSERT_TRUE(ReadMessageBody(body.GetAt(0), body.GetSize(), back));
    EXPECT_EQ(back.reserved, r.reserved);
    EXPECT_EQ(back.code, 60031);
    EXPECT_EQ(back.reserved2[0], -1);
    EXPECT_EQ(back.reserved2[2], 77);
    ASSERT_EQ(back.length, 33);
    EXPECT_EQ(0, std::memcmp(back.data, data.data(), 33));
    FreeMessageData(&back);
    FreeMessageData(&r);
}

TEST(MessageRecord, ReadBodyRefusesLengthsBeyondTheBytes) {
    // In "one past", 40 bytes leave 40 - 28 = 12 for data while the field claims 13. In "huge",
    // head plus length no longer fits a signed 32-bit sum.
    struct Case {
        const char* name;
        uint32_t bodyLen; // bytes present
        int32_t length;   // the body's length field
    } cases[] = {
        {"short head", 27, 0},    {"negative", 28, -1},        {"one past", 40, 13},
        {"huge", 28, 0x7FFFFFFF}, {"min int", 100, INT32_MIN},
    };
    for (const auto& c : cases) {
        std::unique_ptr<uint8_t[]> body(new uint8_t[c.bodyLen]);
        std::memset(body.get(), 0xAB, c.bodyLen);
        if (c.bodyLen >= 28) std::memcpy(body.get() + 24, &c.length, 4);
        MSG_RECORD r;
        // The fill stands for an uninitialised record, so the null pointer and zero length below
        // must come from ReadMessageBody, even though it fails.
        std::memset(&r, 0x55, sizeof r);
        EXPECT_FALSE(ReadMessageBody(body.get(), c.bodyLen, r)) << c.name;
        EXPECT_EQ(r.data, nullptr) << c.name;
        EXPECT_EQ(r.length, 0) << c.name;
    }
    // Bytes after the data are ignored; an exact fit is taken.
    uint8_t body[30] = {};
    int32_t two = 2;
    std::memcpy(body + 24, &two, 4);
    MSG_RECORD r{};
    EXPECT_TRUE(ReadMessageBody(body, 30, r));
    EXPECT_EQ(r.length, 2);
    FreeMessageData(&r);
}

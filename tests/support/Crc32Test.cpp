/*
 * Checks the CRC-32 code against two references: zlib, and the byte-wise table, which the first
 * tests tie to the known check value and to zlib's own table. Random blocks from fixed seeds, so
 * that a failure repeats, then go through the faster paths whole and in pieces. The last test
 * switches methods with CrcUseLevel, and the calls that take no table are expected to give the
 * same result under each level.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/Crc32.h"

TEST(Crc32, CheckValueAndEmptyBlock) {
    const char digits[] = "123456789";
    uint32_t table[256];
    BuildCrcTable(table);
    EXPECT_EQ(ComputeCrc(table, digits, 9), 0xCBF43926u);
    EXPECT_EQ(ComputeCrc(digits, 9), 0xCBF43926u);
    // UpdateCrc works on the raw register: the caller starts it at all ones and inverts it at the
    // end, which ComputeCrc does itself.
    uint32_t reg = 0xFFFFFFFFu;
    UpdateCrc(table, digits, 9, &reg);
    EXPECT_EQ(~reg, 0xCBF43926u);
    EXPECT_EQ(ComputeCrc(table, digits, 0), 0u);
    // A null block gives 0 even when the length is not 0.
    EXPECT_EQ(ComputeCrc(table, nullptr, 5), 0u);
}

TEST(Crc32, TableIsZlibsTable) {
    uint32_t table[256];
    BuildCrcTable(table);
    const auto* z = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], uint32_t(z[i])) << i;
}

TEST(Crc32, ReflectBits) {
    EXPECT_EQ(ReflectBits(0x01, 8), 0x80u);
    EXPECT_EQ(ReflectBits(0x04C11DB7u, 32), 0xEDB88320u);
    EXPECT_EQ(ReflectBits(0xF0F1, 4), 0x8u); // only the low n bits
    EXPECT_EQ(ReflectBits(0x3, 0), 0u);
}

// The fast paths (8-byte slices, carry-less multiplication from 64 bytes on) must agree
// with zlib at every length and alignment, and when continued piece by piece.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(70000);
    for (auto& b : data)
        b = uint8_t(rng());
    for (size_t off = 0; off < 9; ++off)
        for (size_t len = 1; len < 300; ++len)
            ASSERT_EQ(ComputeCrc(data.data() + off, len), uint32_t(crc32(0, data.data() + off, uInt(len))))
                << off << " " << len;
    for (size_t len : {4096u, 4099u, 65536u, 69999u})
        ASSERT_EQ(ComputeCrc(data.data() + 1, len), uint32_t(crc32(0, data.data() + 1, uInt(len)))) << len;
    uint32_t c = 0;
    // 70000 is a multiple of 1000, so the last piece ends exactly at the end of the data.
    for (size_t off = 0; off < data.size(); off += 1000)
        c = Crc32Update(c, data.data() + off, 1000);
    EXPECT_EQ(c, uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

// Every method this processor offers (and the portable slices) against the byte-wise
// table: all short lengths, both sides of the wide code's 256-byte step, odd starts, and
// continued over pieces of every short size.
TEST(Crc32, EveryMethodMatchesTheTable) {
    uint32_t table[256];
    BuildCrcTable(table);
    // Takes and returns a finished CRC, as Crc32Update does, so the inversion is undone first:
    // start 0 becomes a register of all ones.
    auto byTable = [&](const uint8_t* p, size_t n, uint32_t start = 0) {
        uint32_t reg = ~start;
        UpdateCrc(table, p, n, &reg);
        return ~reg;
    };
    std::mt19937 rng(11);
    // The spare 64 bytes leave room for the shifted starts, such as 4096 bytes from offset 1.
    std::vector<uint8_t> data(4096 + 64);
    for (auto& b : data)
        b = uint8_t(rng());
    for (CrcLevel level : {CrcLevel::Wide, CrcLevel::Clmul, CrcLevel::Portable}) {
        // Relies on the levels being declared in rising order of what they demand.
        if (level > CrcLevelSupported()) continue;
        SCOPED_TRACE(static_cast<int>(level));
        CrcUseLevel(level);
        ASSERT_EQ(CrcLevelInUse(), level);
        for (size_t off : {0u, 3u})
            for (size_t len = 0; len <= 130; ++len) {
                const uint8_t* p = data.data() + off;
                ASSERT_EQ(ComputeCrc(p, len), len ? byTable(p, len) : 0u) << off << " " << len;
                ASSERT_EQ(Crc32Update(0x12345678u, p, len), byTable(p, len, 0x12345678u)) << off << " " << len;
            }
        for (size_t len : {255u, 256u, 257u, 271u, 319u, 320u, 511u, 512u, 527u, 4095u, 4096u})
            ASSERT_EQ(ComputeCrc(data.data() + 1, len), byTable(data.data() + 1, len)) << len;
        for (size_t piece = 1; piece <= 130; ++piece) {
            uint32_t c = 0;
            // The last piece is shortened to fit: with 130, 31 pieces cover 4030 bytes and the
            // last has 66.
            for (size_t off = 0; off < 4096; off += piece)
                c = Crc32Update(c, data.data() + off, std::min(piece, 4096 - off));
            ASSERT_EQ(c, byTable(data.data(), 4096)) << piece;
        }
    }
    CrcUseLevel(CrcLevel::Wide);
}

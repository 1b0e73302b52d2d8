#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/Aes.h"
#include "support/PacketCodec.h"

namespace {

std::vector<uint8_t> Hex(const std::string& s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

// Each test runs on the AES instructions (where present) and on the portable tables.
class AesPaths : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { CAes::UseHardware(GetParam()); }
    void TearDown() override { CAes::UseHardware(true); }
};

std::string PathName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Hardware" : "Portable";
}

} // namespace

// FIPS-197 appendix C: one plaintext under a 128-, 192- and 256-bit key.
TEST_P(AesPaths, KnownAnswersBothDirections) {
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    struct Vector {
        int bits;
        const char* key;
        const char* cipher;
    } vectors[] = {
        {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& v : vectors) {
        CAes aes;
        ASSERT_TRUE(aes.SetKey(Hex(v.key).data(), v.bits));
        uint8_t out[16], back[16];
        aes.EncryptBlock(plain.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(v.cipher)) << v.bits;
        aes.DecryptBlock(out, back);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain) << v.bits;
    }
    // FIPS-197 appendix B through the ECB entry.
    CAes aes;
    ASSERT_TRUE(aes.SetKey(Hex("2b7e151628aed2a6abf7158809cf4f3c").data(), 128));
    auto in = Hex("3243f6a8885a308d313198a2e0370734");
    uint8_t out[16];
    uint32_t outLen = 0;
    ASSERT_TRUE(aes.EncryptEcb(in.data(), 16, out, &outLen));
    EXPECT_EQ(outLen, 32u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex("3925841d02dc09fbdc118597196a0b32"));
}

// Many blocks (the eight-block loop plus a tail), every key size, in place and not.
TEST_P(AesPaths, PathsAgreeOnManyBlocks) {
    std::mt19937 rng(11);
    for (int bits : {128, 192, 256}) {
        uint8_t key[32];
        for (auto& b : key)
            b = uint8_t(rng());
        std::vector<uint8_t> data(16 * 37);
        for (auto& b : data)
            b = uint8_t(rng());
        CAes aes;
        ASSERT_TRUE(aes.SetKey(key, bits));
        std::vector<uint8_t> mine(data.size()), reference(data.size());
        uint32_t n;
        aes.EncryptEcb(data.data(), uint32_t(data.size()), mine.data(), &n);
        // Reference: block by block on the portable path.
        CAes::UseHardware(false);
        for (size_t i = 0; i < data.size(); i += 16)
            aes.EncryptBlock(&data[i], &reference[i]);
        CAes::UseHardware(GetParam());
        EXPECT_EQ(mine, reference) << bits;
        std::vector<uint8_t> inPlace = mine;
        aes.DecryptEcb(inPlace.data(), uint32_t(inPlace.size()), inPlace.data(), &n);
        EXPECT_EQ(inPlace, data) << bits;
    }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesPaths, ::testing::Values(true, false), PathName);

TEST(Aes, EcbOutputLengthAndPadding) {
    CAes aes;
    ASSERT_TRUE(aes.SetKey(Hex("000102030405060708090a0b0c0d0e0f").data(), 128));
    std::vector<uint8_t> in(40);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i + 1);
    for (uint32_t len : {0u, 1u, 15u, 16u, 17u, 32u, 33u}) {
        uint32_t outLen = 0;
        ASSERT_TRUE(aes.EncryptEcb(in.data(), len, nullptr, &outLen));
        ASSERT_EQ(outLen, len / 16 * 16 + 16) << len;
        std::vector<uint8_t> out(outLen, 0xEE);
        ASSERT_TRUE(aes.EncryptEcb(in.data(), len, out.data(), &outLen));
        uint32_t whole = len / 16 * 16;
        for (uint32_t b = 0; b < whole; b += 16) {
            uint8_t one[16];
            aes.EncryptBlock(&in[b], one);
            EXPECT_EQ(0, std::memcmp(one, &out[b], 16)) << len;
        }
        uint8_t last[16] = {};
        if (len % 16) {
            std::memcpy(last, &in[whole], len % 16); // zero-padded partial block
            uint8_t one[16];
            aes.EncryptBlock(last, one);
            EXPECT_EQ(0, std::memcmp(one, &out[whole], 16)) << len;
        } else {
            // A multiple of 16: the last reported block is left as the caller had it.
            for (uint32_t i = whole; i < outLen; ++i)
                EXPECT_EQ(out[i], 0xEE) << len;
        }
    }
}

TEST(Aes, DecryptWritesOnlyWholeBlocksAndRefusesBadKeys) {
    CAes aes;
    uint8_t key[16] = {};
    uint8_t buf[32] = {};
    uint32_t outLen = 0;
    EXPECT_FALSE(aes.EncryptEcb(buf, 16, buf, &outLen)); // no key yet
    for (int bits : {0, 64, 127, 160, 512})
        EXPECT_FALSE(aes.SetKey(key, bits)) << bits;
    EXPECT_FALSE(aes.SetKey(nullptr, 128));
    ASSERT_TRUE(aes.SetKey(key, 128));
    // 20 bytes of cipher text: the partial block is neither read nor written for.
    std::unique_ptr<uint8_t[]> in(new uint8_t[20]());
    std::vector<uint8_t> out(32, 0xEE);
    ASSERT_TRUE(aes.DecryptEcb(in.get(), 20, out.data(), &outLen));
    EXPECT_EQ(outLen, 32u);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(out[i], 0xEE);
}

// The lobby link enciphers records whose size is a multiple of 16 into buffers of
// exactly that size: the cipher must write nothing past them (ASan checks the block).
TEST(PacketCipher, TransformLengthRuleAndExactBuffers) {
    const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    for (uint32_t len : {16u, 48u, 448u}) {
        std::unique_ptr<uint8_t[]> rec(new uint8_t[len]);
        for (uint32_t i = 0; i < len; ++i)
            rec[i] = uint8_t(i * 3);
        uint32_t outLen = 0;
        ASSERT_TRUE(CPacketCipher::Transform(key.data(), 128, rec.get(), len, nullptr, &outLen, 0x101));
        EXPECT_EQ(outLen, len + 16);
        std::unique_ptr<uint8_t[]> enc(new uint8_t[len]), dec(new uint8_t[len]);
        ASSERT_TRUE(CPacketCipher::Transform(key.data(), 128, rec.get(), len, enc.get(), &outLen, 0x101));
        ASSERT_TRUE(CPacketCipher::Transform(key.data(), 128, enc.get(), len, dec.get(), &outLen, 0x102));
        EXPECT_EQ(0, std::memcmp(dec.get(), rec.get(), len));
    }
    uint8_t buf[32] = {};
    uint32_t outLen = 0;
    EXPECT_FALSE(CPacketCipher::Transform(key.data(), 128, buf, 16, buf, &outLen, 0x001)); // no AES bit
    EXPECT_FALSE(CPacketCipher::Transform(key.data(), 128, buf, 16, buf, &outLen, 0x100)); // no direction
    EXPECT_FALSE(CPacketCipher::Transform(key.data(), 100, buf, 16, buf, &outLen, 0x101)); // key size
    ASSERT_TRUE(CPacketCipher::Transform(key.data(), 128, buf, 5, nullptr, &outLen, 0x102));
    EXPECT_EQ(outLen, 16u);
}

#pragma once
// AES block cipher (FIPS-197) for 128-, 192- and 256-bit keys, used in ECB
// mode by the packet cipher stage and the lobby link. The lookup tables are
// computed at compile time from the field arithmetic; blocks use the AES
// instructions when the processor has them and portable tables otherwise.

#include <cstdint>

class CAes {
  public:
    CAes() = default;
    ~CAes();
    CAes(const CAes&) = default;
    CAes& operator=(const CAes&) = default;

    // Builds the encryption schedule and the inverse-mixed decryption schedule.
    // bits is 128, 192 or 256; any other value is refused (false) and the key is unset.
    bool SetKey(const uint8_t* key, int bits);
    bool HasKey() const { return rounds_ != 0; }

    // One 16-byte block; in and out may be the same. Without a key nothing is written.
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

    // Output length is always (len rounded down to 16) + 16. Whole blocks are enciphered
    // in order; a partial last block is completed with zero bytes. When len is a multiple
    // of 16 (0 included) only the len bytes are written and the last reported block is
    // left as the caller's buffer had it (the lobby link uses exactly-sized buffers).
    // With out null only *outLen is set. Returns false only without a key.
    bool EncryptEcb(const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen) const;
    // Same length rule; deciphers the whole blocks only. A partial last block (never
    // produced by a correct sender) is not read and nothing is written for it.
    bool DecryptEcb(const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen) const;

    // True when the AES instructions are used (for tests and the benchmark).
    static bool HardwareAvailable();
    // Tests force the portable path with false; true returns to detection.
    static void UseHardware(bool allowed);

    static constexpr uint32_t EcbOutputLength(uint32_t len) { return (len & ~15u) + 16u; }

  private:
    void EncryptBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) const;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) const;

    // Round keys as bytes in the order of FIPS-197 (16 per round).
    alignas(16) uint8_t enc_[15 * 16] = {};
    // Equivalent inverse cipher schedule: enc_ reversed, inner rounds InvMixColumns'ed.
    alignas(16) uint8_t dec_[15 * 16] = {};
    int rounds_ = 0;
};

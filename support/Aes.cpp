/*
 * AES for 128, 192 and 256-bit keys, with ECB calls on top. SetKey expands the key into two
 * byte-wise schedules, enc_ and dec_, and sets rounds_, which stays 0 while no key is usable.
 * Block calls then take one of two routes: the processor's AES instructions when UseNi permits, or
 * portable code driven by compile-time tables. Both routes read the same schedules and give the
 * same bytes, so the choice may change between calls. The destructor overwrites both schedules.
 */
#include "support/Aes.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VUSK_AES_X86 1
#endif

namespace {

// ---- Tables from the field arithmetic of GF(2^8): reduction 0x11B, generator 3,
// ---- affine constant 0x63. Built by the compiler; nothing is computed at run time.

constexpr uint8_t XTime(uint8_t a) {
    // The left shift is a multiplication by 2; a bit pushed out of the byte is folded back with
    // 0x1B. So 0x80 becomes 0x1B.
    return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication where adding is XOR. For Mul(0x80, 3), r takes 0x80, a becomes
// 0x1B, and r ends as 0x9B.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
    return uint8_t((x << n) | (x >> (8 - n)));
}

struct ByteTables {
    std::array<uint8_t, 256> sbox{};
    std::array<uint8_t, 256> inv{};
};

// Inverses come from logarithms: 3 generates every nonzero element, so the inverse of 3^k is
// 3^(255-k).
constexpr ByteTables MakeByteTables() {
    std::array<uint8_t, 256> exp{}, log{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = x;
        log[x] = uint8_t(i);
        x = Mul(x, 3);
    }
    ByteTables t{};
    for (int i = 0; i < 256; ++i) {
        // Zero has no logarithm and maps to itself. The modulo matters for i = 1, whose log is 0:
        // exp[255] is never filled, so the index must wrap to exp[0].
        uint8_t b = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        uint8_t s = uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
        t.sbox[i] = s;
        t.inv[s] = uint8_t(i);
    }
    return t;
}

constexpr ByteTables kBytes = MakeByteTables();
// Spot checks that stop the build if the table arithmetic is changed wrongly.
static_assert(kBytes.sbox[0x00] == 0x63 && kBytes.sbox[0x53] == 0xED && kBytes.inv[0x63] == 0x00);

// n must be 1 to 31, since a shift by 32 is undefined.
constexpr uint32_t Ror(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Round tables on big-endian column words (first state byte in the top bits).
using Table = std::array<std::array<uint32_t, 256>, 4>;

// Each entry joins the S-box with one column of MixColumns (2, 1, 1, 3), so a round needs just
// lookups and XORs. For i = 0 the S-box gives 0x63 and the word is 0xC66363A5.
constexpr Table MakeEncTable() {
    Table t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t s = kBytes.sbox[i];
        uint32_t w = uint32_t(Mul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | Mul(s, 3);
        // Table k is table 0 rotated by k bytes, for the state byte in row k; k = 0 is kept away
        // from Ror because of its shift limit.
        for (int k = 0; k < 4; ++k)
            t[k][i] = k == 0 ? w : Ror(w, 8 * k);
    }
    return t;
}

// The same layout for decryption, with the inverse S-box and the InvMixColumns factors 14, 9, 13
// and 11.
constexpr Table MakeDecTable() {
    Table t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t s = kBytes.inv[i];
        uint32_t w =
            uint32_t(Mul(s, 14)) << 24 | uint32_t(Mul(s, 9)) << 16 | uint32_t(Mul(s, 13)) << 8 | Mul(s, 11);
        for (int k = 0; k < 4; ++k)
            t[k][i] = k == 0 ? w : Ror(w, 8 * k);
    }
    return t;
}

constexpr Table kTe = MakeEncTable();
constexpr Table kTd = MakeDecTable();

// Entry 0 is unused because the key expansion starts at i / nk = 1. The last two entries show the
// reduction: 0x80 is followed by 0x1B and 0x36.
constexpr std::array<uint8_t, 11> MakeRcon() {
    std::array<uint8_t, 11> r{};
    uint8_t x = 1;
    for (int i = 1; i < 11; ++i) {
        r[i] = x;
        x = XTime(x);
    }
    return r;
}
constexpr std::array<uint8_t, 11> kRcon = MakeRcon();

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
inline uint32_t LoadBe(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void StoreBe(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w) {
    return uint32_t(kBytes.sbox[w >> 24]) << 24 | uint32_t(kBytes.sbox[(w >> 16) & 0xFF]) << 16 |
           uint32_t(kBytes.sbox[(w >> 8) & 0xFF]) << 8 | kBytes.sbox[w & 0xFF];
}

inline uint32_t InvMixColumn(uint32_t w) {
    // kTd applies InvSubBytes first; undo it with the S-box.
    return kTd[0][kBytes.sbox[w >> 24]] ^ kTd[1][kBytes.sbox[(w >> 16) & 0xFF]] ^
           kTd[2][kBytes.sbox[(w >> 8) & 0xFF]] ^ kTd[3][kBytes.sbox[w & 0xFF]];
}

// The whole input block is loaded before anything is stored, so in and out may be the same buffer.
void EncryptSoft(const uint8_t* rk, int nr, const uint8_t* in, uint8_t* out) {
    uint32_t s0 = LoadBe(in) ^ LoadBe(rk), s1 = LoadBe(in + 4) ^ LoadBe(rk + 4);
    uint32_t s2 = LoadBe(in + 8) ^ LoadBe(rk + 8), s3 = LoadBe(in + 12) ^ LoadBe(rk + 12);
    for (int r = 1; r < nr; ++r) {
        const uint8_t* k = rk + 16 * r;
        // Taking successive bytes from s0, s1, s2 and s3 performs ShiftRows. The results wait in
        // t0 to t3 because all four columns need the old state.
        uint32_t t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 0xFF] ^ kTe[2][(s2 >> 8) & 0xFF] ^
                      kTe[3][s3 & 0xFF] ^ LoadBe(k);
        uint32_t t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 0xFF] ^ kTe[2][(s3 >> 8) & 0xFF] ^
                      kTe[3][s0 & 0xFF] ^ LoadBe(k + 4);
        uint32_t t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 0xFF] ^ kTe[2][(s0 >> 8) & 0xFF] ^
                      kTe[3][s1 & 0xFF] ^ LoadBe(k + 8);
        uint32_t t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 0xFF] ^ kTe[2][(s1 >> 8) & 0xFF] ^
                      kTe[3][s2 & 0xFF] ^ LoadBe(k + 12);
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const uint8_t* k = rk + 16 * nr;
    const auto& S = kBytes.sbox;
    // The last round has no MixColumns, so it uses the plain S-box instead of the round tables.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* kk) {
        return (uint32_t(S[a >> 24]) << 24 | uint32_t(S[(b >> 16) & 0xFF]) << 16 |
                uint32_t(S[(c >> 8) & 0xFF]) << 8 | S[d & 0xFF]) ^
               LoadBe(kk);
    };
    StoreBe(out, last(s0, s1, s2, s3, k));
    StoreBe(out + 4, last(s1, s2, s3, s0, k + 4));
    StoreBe(out + 8, last(s2, s3, s0, s1, k + 8));
    StoreBe(out + 12, last(s3, s0, s1, s2, k + 12));
}

// Mirrors EncryptSoft, but picks columns in the opposite direction (s0, s3, s2, s1) to undo
// ShiftRows. dk must be the dec_ schedule, not the encryption keys reversed.
void DecryptSoft(const uint8_t* dk, int nr, const uint8_t* in, uint8_t* out) {
    uint32_t s0 = LoadBe(in) ^ LoadBe(dk), s1 = LoadBe(in + 4) ^ LoadBe(dk + 4);
    uint32_t s2 = LoadBe(in + 8) ^ LoadBe(dk + 8), s3 = LoadBe(in + 12) ^ LoadBe(dk + 12);
    for (int r = 1; r < nr; ++r) {
        const uint8_t* k = dk + 16 * r;
        uint32_t t0 = kTd[0][s0 >> 24] ^ kTd[1][(s3 >> 16) & 0xFF] ^ kTd[2][(s2 >> 8) & 0xFF] ^
                      kTd[3][s1 & 0xFF] ^ LoadBe(k);
        uint32_t t1 = kTd[0][s1 >> 24] ^ kTd[1][(s0 >> 16) & 0xFF] ^ kTd[2][(s3 >> 8) & 0xFF] ^
                      kTd[3][s2 & 0xFF] ^ LoadBe(k + 4);
        uint32_t t2 = kTd[0][s2 >> 24] ^ kTd[1][(s1 >> 16) & 0xFF] ^ kTd[2][(s0 >> 8) & 0xFF] ^
                      kTd[3][s3 & 0xFF] ^ LoadBe(k + 8);
        uint32_t t3 = kTd[0][s3 >> 24] ^ kTd[1][(s2 >> 16) & 0xFF] ^ kTd[2][(s1 >> 8) & 0xFF] ^
                      kTd[3][s0 & 0xFF] ^ LoadBe(k + 12);
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const uint8_t* k = dk + 16 * nr;
    const auto& I = kBytes.inv;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* kk) {
        return (uint32_t(I[a >> 24]) << 24 | uint32_t(I[(b >> 16) & 0xFF]) << 16 |
                uint32_t(I[(c >> 8) & 0xFF]) << 8 | I[d & 0xFF]) ^
               LoadBe(kk);
    };
    StoreBe(out, last(s0, s3, s2, s1, k));
    StoreBe(out + 4, last(s1, s0, s3, s2, k + 4));
    StoreBe(out + 8, last(s2, s1, s0, s3, k + 8));
    StoreBe(out + 12, last(s3, s2, s1, s0, k + 12));
}

#ifdef VUSK_AES_X86
// Eight blocks in flight hide the latency of the round instruction; the last few
// blocks of a run go through together too (a message's pieces end in short runs). The
// round and last-round instructions are template arguments so that encryption and
// decryption share one loop.
using NiRound = __m128i (*)(__m128i, __m128i);

// All N blocks are loaded before the first store, so working in place is fine. Loads and stores
// are the unaligned kind, as the keys and data are plain byte pointers.
template <NiRound Round, NiRound Last, int N>
__attribute__((target("aes,sse4.1"), always_inline)) inline void
BatchNi(const __m128i* K, int nr, const uint8_t* in, uint8_t* out) {
    __m128i b[N];
    __m128i k0 = _mm_loadu_si128(K);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
        b[j] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * j)), k0);
    for (int r = 1; r < nr; ++r) {
        __m128i k = _mm_loadu_si128(K + r);
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
            b[j] = Round(b[j], k);
    }
    __m128i kl = _mm_loadu_si128(K + nr);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), Last(b[j], kl));
}

template <NiRound Round, NiRound Last>
__attribute__((target("aes,sse4.1"), always_inline)) inline void
RunNi(const uint8_t* keys, int nr, const uint8_t* in, uint8_t* out, uint32_t blocks) {
    const __m128i* K = reinterpret_cast<const __m128i*>(keys);
    while (blocks >= 8) {
        BatchNi<Round, Last, 8>(K, nr, in, out);
        in += 128;
        out += 128;
        blocks -= 8;
    }
    // The batch size is a template argument and must be a constant, hence a case for each
    // remainder. 21 blocks run as 8, 8 and 5.
    switch (blocks) {
    case 7: return BatchNi<Round, Last, 7>(K, nr, in, out);
    case 6: return BatchNi<Round, Last, 6>(K, nr, in, out);
    case 5: return BatchNi<Round, Last, 5>(K, nr, in, out);
    case 4: return BatchNi<Round, Last, 4>(K, nr, in, out);
    case 3: return BatchNi<Round, Last, 3>(K, nr, in, out);
    case 2: return BatchNi<Round, Last, 2>(K, nr, in, out);
    case 1: return BatchNi<Round, Last, 1>(K, nr, in, out);
    default: return;
    }
}

__attribute__((target("aes,sse4.1"))) __m128i EncRound(__m128i b, __m128i k) {
    return _mm_aesenc_si128(b, k);
}
__attribute__((target("aes,sse4.1"))) __m128i EncLast(__m128i b, __m128i k) {
    return _mm_aesenclast_si128(b, k);
}
// The instruction applies InvMixColumns before XORing the key, so it needs inner round keys
// already transformed that way; dec_ holds them for both routes.
__attribute__((target("aes,sse4.1"))) __m128i DecRound(__m128i b, __m128i k) {
    return _mm_aesdec_si128(b, k);
}
__attribute__((target("aes,sse4.1"))) __m128i DecLast(__m128i b, __m128i k) {
    return _mm_aesdeclast_si128(b, k);
}

__attribute__((target("aes,sse4.1"))) void EncryptNi(const uint8_t* rk, int nr, const uint8_t* in,
                                                     uint8_t* out, uint32_t blocks) {
    RunNi<EncRound, EncLast>(rk, nr, in, out, blocks);
}

__attribute__((target("aes,sse4.1"))) void DecryptNi(const uint8_t* dk, int nr, const uint8_t* in,
                                                     uint8_t* out, uint32_t blocks) {
    RunNi<DecRound, DecLast>(dk, nr, in, out, blocks);
}

// Both features are tested because the functions above are compiled for both; running them on a
// processor without either could fault.
bool DetectHardware() {
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}
#else
bool DetectHardware() {
    return false;
}
#endif

// One switch for the whole process, shared by all CAes objects. Relaxed reads suffice because it
// guards no other data.
std::atomic<bool> g_allowHardware{true};

inline bool UseNi() {
    static const bool have = DetectHardware();
    return have && g_allowHardware.load(std::memory_order_relaxed);
}

// Writing through a volatile pointer keeps the compiler from dropping the clearing as a dead
// store.
void Wipe(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

} // namespace

CAes::~CAes() {
    Wipe(enc_, sizeof enc_);
    Wipe(dec_, sizeof dec_);
}

// Also false when UseHardware(false) has turned the instructions off, whatever the processor
// supports.
bool CAes::HardwareAvailable() {
    return UseNi();
}

void CAes::UseHardware(bool allowed) {
    g_allowHardware.store(allowed);
}

// rounds_ is cleared first and set last, so a refused key leaves the object without a key instead
// of with the previous one.
bool CAes::SetKey(const uint8_t* key, int bits) {
    rounds_ = 0;
    if (!key || (bits != 128 && bits != 192 && bits != 256)) return false;
    // A 128-bit key gives nk 4, nr 10 and 44 words; a 256-bit key gives 8, 14 and 60, which is the
    // size of w.
    const int nk = bits / 32, nr = nk + 6, total = 4 * (nr + 1);
    uint32_t w[60];
    for (int i = 0; i < nk; ++i)
        w[i] = LoadBe(key + 4 * i);
    // Every nk-th word is rotated, substituted and mixed with a round constant; 256-bit keys also
    // substitute the word halfway between.
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0)
            t = SubWord((t << 8) | (t >> 24)) ^ (uint32_t(kRcon[i / nk]) << 24);
        else if (nk > 6 && i % nk == 4)
            t = SubWord(t);
        w[i] = w[i - nk] ^ t;
    }
    for (int i = 0; i < total; ++i)
        StoreBe(enc_ + 4 * i, w[i]);
    // Equivalent inverse cipher: rounds in reverse order, inner ones through InvMixColumns.
    for (int r = 0; r <= nr; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t v = w[4 * (nr - r) + c];
            // The first and last keys stay as they are, since InvMixColumns runs in the inner
            // rounds only. With nr = 10, r = 0 copies w[40] to w[43] unchanged.
            if (r != 0 && r != nr) v = InvMixColumn(v);
            StoreBe(dec_ + 16 * r + 4 * c, v);
        }
    Wipe(w, sizeof w);
    rounds_ = nr;
    return true;
}

// Does not test rounds_: a key must have been set. The single-block and ECB calls make that test
// themselves.
void CAes::EncryptBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) const {
#ifdef VUSK_AES_X86
    if (UseNi()) return EncryptNi(enc_, rounds_, in, out, blocks);
#endif
    for (uint32_t i = 0; i < blocks; ++i)
        EncryptSoft(enc_, rounds_, in + 16 * i, out + 16 * i);
}

void CAes::DecryptBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) const {
#ifdef VUSK_AES_X86
    if (UseNi()) return DecryptNi(dec_, rounds_, in, out, blocks);
#endif
    for (uint32_t i = 0; i < blocks; ++i)
        DecryptSoft(dec_, rounds_, in + 16 * i, out + 16 * i);
}

// Without a key, out is left untouched.
void CAes::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    if (rounds_) EncryptBlocks(in, out, 1);
}

void CAes::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    if (rounds_) DecryptBlocks(in, out, 1);
}

bool CAes::EncryptEcb(const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen) const {
    if (!rounds_) return false;
    if (outLen) *outLen = EcbOutputLength(len);
    // A null out asks for the length only, and the input is not read.
    if (!out) return true;
    uint32_t whole = len / 16;
    if (whole) EncryptBlocks(in, out, whole);
    // A short tail is padded with zeros to a full block: 20 bytes fill two blocks, the second with
    // 4 data bytes and 12 zeros, so out needs 32 bytes. The true length is not stored.
    if (uint32_t rest = len % 16) {
        uint8_t last[16] = {};
        std::memcpy(last, in + 16 * whole, rest);
        EncryptBlocks(last, out + 16 * whole, 1);
    }
    return true;
}

// Padding zeros come back as data; the caller must know the original length to cut them off.
bool CAes::DecryptEcb(const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen) const {
    if (!rounds_) return false;
    if (outLen) *outLen = EcbOutputLength(len);
    if (!out) return true;
    if (uint32_t whole = len / 16) DecryptBlocks(in, out, whole);
    return true;
}

#include "support/Crc32.h"

#include <array>
#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VUSK_CRC_X86 1
#endif

namespace {

constexpr uint32_t Reflect(uint32_t value, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; ++i) {
        r = (r << 1) | (value & 1);
        value >>= 1;
    }
    return r;
}

// The table as the byte-wise definition builds it: reflect the byte, shift it to the
// top, eight steps of the normal polynomial, reflect the 32-bit result.
constexpr uint32_t TableEntry(uint32_t i) {
    uint32_t c = Reflect(i, 8) << 24;
    for (int k = 0; k < 8; ++k)
        c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    return Reflect(c, 32);
}

// Slicing-by-8: table[k][i] is the CRC of byte i followed by k zero bytes.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr SliceTables MakeSliceTables() {
    SliceTables t{};
    for (uint32_t i = 0; i < 256; ++i)
        t[0][i] = TableEntry(i);
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr SliceTables kSlice = MakeSliceTables();
static_assert(kSlice[0][1] == 0x77073096u && kSlice[0][255] == 0x2D02EF8Du);

// Register update, no complement.
__attribute__((always_inline)) inline uint32_t SliceBody(uint32_t crc, const uint8_t* p, size_t len) {
    while (len && (reinterpret_cast<uintptr_t>(p) & 7)) {
        crc = (crc >> 8) ^ kSlice[0][(crc ^ *p++) & 0xFF];
        --len;
    }
    while (len >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc;
        crc = kSlice[7][lo & 0xFF] ^ kSlice[6][(lo >> 8) & 0xFF] ^ kSlice[5][(lo >> 16) & 0xFF] ^
              kSlice[4][lo >> 24] ^ kSlice[3][hi & 0xFF] ^ kSlice[2][(hi >> 8) & 0xFF] ^
              kSlice[1][(hi >> 16) & 0xFF] ^ kSlice[0][hi >> 24];
        p += 8;
        len -= 8;
    }
    while (len--)
        crc = (crc >> 8) ^ kSlice[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t UpdateSliced(uint32_t crc, const uint8_t* p, size_t len) {
    return SliceBody(crc, p, len);
}

#ifdef VUSK_CRC_X86
// Carry-less multiplication folding (Intel's "Fast CRC Computation Using PCLMULQDQ") for
// the bit-reflected polynomial. A 128-bit lane moves forward over d bytes through two
// products, with x^(8d+32) and x^(8d-32) mod P (reflected, shifted left by one).
constexpr uint64_t FoldConstant(int e) {
    uint64_t r = 1; // x^e mod P, P = x^32 + 0x04C11DB7
    for (int i = 0; i < e; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7ull;
    }
    return uint64_t(Reflect(uint32_t(r), 32)) << 1;
}
struct alignas(16) FoldPair {
    uint64_t low, high;
};
// kFold[d]: forward over d lanes of 16 bytes.
constexpr std::array<FoldPair, 8> MakeFold() {
    std::array<FoldPair, 8> t{};
    for (int d = 1; d < 8; ++d)
        t[d] = {FoldConstant(128 * d + 32), FoldConstant(128 * d - 32)};
    return t;
}
alignas(16) constexpr std::array<FoldPair, 8> kFold = MakeFold();
alignas(16) constexpr FoldPair kFold64 = {FoldConstant(544), FoldConstant(480)};
static_assert(kFold[1].low == 0x01751997d0 && kFold[1].high == 0x00ccaa009e);
static_assert(kFold64.low == 0x0154442bd4 && kFold64.high == 0x01c6e41596 && kFold[4].low == kFold64.low);

#define VUSK_CLMUL __attribute__((target("pclmul,sse4.1"), always_inline)) inline

VUSK_CLMUL __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VUSK_CLMUL __m128i Fold(__m128i x, const FoldPair& k) {
    const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(&k));
    return _mm_xor_si128(_mm_clmulepi64_si128(x, kk, 0x00), _mm_clmulepi64_si128(x, kk, 0x11));
}

// One 128-bit lane to the 32-bit register value: its first half moved onto the second
// (x^96 mod P), then a Barrett reduction with the quotient x^95 div P (both reflected):
// three dependent products.
alignas(16) constexpr uint64_t kBarrett[] = {0xb4e5b025f7011641, 0x01db710641};
VUSK_CLMUL uint32_t Reduce(__m128i x) {
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(&kFold[1]));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x10), _mm_srli_si128(x, 8));
    __m128i q = _mm_clmulepi64_si128(x, b, 0x00);
    q = _mm_clmulepi64_si128(q, b, 0x10);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, q), 2));
}

// N whole lanes from p (the first, x, already holds the register) moved to the last lane
// in one step: every product is independent of the others.
template <int N>
VUSK_CLMUL __m128i Lanes(__m128i x, const uint8_t* p) {
    __m128i acc = _mm_xor_si128(Load(p + 16 * (N - 1)), Fold(x, kFold[N - 1]));
#pragma GCC unroll 8
    for (int i = 1; i < N - 1; ++i)
        acc = _mm_xor_si128(acc, Fold(Load(p + 16 * i), kFold[N - 1 - i]));
    return acc;
}

// The register update with carry-less multiplication. Under 16 bytes the slices. Under
// 128 (frame headers, short frames) every whole 16-byte lane is moved to the last one in
// one step, all products independent; longer input goes four lanes 64 bytes at a time,
// the four then joined the same way. The last len % 16 bytes go through the slices.
VUSK_CLMUL uint32_t ClmulBody(uint32_t crc, const uint8_t* p, size_t len) {
    if (len < 16) return SliceBody(crc, p, len);
    __m128i x = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
    if (len < 128) {
        switch (len / 16) {
        case 7: return SliceBody(Reduce(Lanes<7>(x, p)), p + 112, len % 16);
        case 6: return SliceBody(Reduce(Lanes<6>(x, p)), p + 96, len % 16);
        case 5: return SliceBody(Reduce(Lanes<5>(x, p)), p + 80, len % 16);
        case 4: return SliceBody(Reduce(Lanes<4>(x, p)), p + 64, len % 16);
        case 3: return SliceBody(Reduce(Lanes<3>(x, p)), p + 48, len % 16);
        case 2: return SliceBody(Reduce(Lanes<2>(x, p)), p + 32, len % 16);
        default: return SliceBody(Reduce(x), p + 16, len % 16);
        }
    }
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    len -= 64;
    while (len >= 64) {
        x = _mm_xor_si128(Fold(x, kFold64), Load(p));
        x2 = _mm_xor_si128(Fold(x2, kFold64), Load(p + 16));
        x3 = _mm_xor_si128(Fold(x3, kFold64), Load(p + 32));
        x4 = _mm_xor_si128(Fold(x4, kFold64), Load(p + 48));
        p += 64;
        len -= 64;
    }
    x = _mm_xor_si128(_mm_xor_si128(Fold(x, kFold[3]), Fold(x2, kFold[2])), _mm_xor_si128(Fold(x3, kFold[1]), x4));
    while (len >= 16) {
        x = _mm_xor_si128(Fold(x, kFold[1]), Load(p));
        p += 16;
        len -= 16;
    }
    return SliceBody(Reduce(x), p, len);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateClmul(uint32_t crc, const uint8_t* p, size_t len) {
    return ClmulBody(crc, p, len);
}

// Wide folding for processors with 512-bit carry-less multiplication: four registers of
// four lanes each move forward over 256 bytes per step, then join into one register and
// its four lanes into one. Inputs under 256 bytes take the 128-bit code.
// GCC 12's 512-bit intrinsics start from an "undefined" register that its own
// uninitialised-use check then reports; nothing here reads one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
constexpr FoldPair Over(int bytes) {
    return {FoldConstant(8 * bytes + 32), FoldConstant(8 * bytes - 32)};
}
alignas(16) constexpr FoldPair kOver256 = Over(256), kOver192 = Over(192), kOver128 = Over(128);

#define VUSK_WIDE __attribute__((target("pclmul,avx512f,avx512vl,vpclmulqdq")))

VUSK_WIDE __attribute__((always_inline)) inline __m512i WideFold(__m512i x, __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}
VUSK_WIDE __attribute__((always_inline)) inline __m512i Spread(const FoldPair& k) {
    return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(&k)));
}
VUSK_WIDE __attribute__((always_inline)) inline __m512i Xor3(__m512i a, __m512i b, __m512i c) {
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

VUSK_WIDE uint32_t UpdateWide(uint32_t crc, const uint8_t* p, size_t len) {
    if (len < 256) return ClmulBody(crc, p, len);
    const __m512i k256 = Spread(kOver256);
    __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i a1 = _mm512_loadu_si512(p + 64), a2 = _mm512_loadu_si512(p + 128), a3 = _mm512_loadu_si512(p + 192);
    p += 256;
    len -= 256;
    while (len >= 256) {
        a0 = Xor3(_mm512_clmulepi64_epi128(a0, k256, 0x00), _mm512_clmulepi64_epi128(a0, k256, 0x11),
                  _mm512_loadu_si512(p));
        a1 = Xor3(_mm512_clmulepi64_epi128(a1, k256, 0x00), _mm512_clmulepi64_epi128(a1, k256, 0x11),
                  _mm512_loadu_si512(p + 64));
        a2 = Xor3(_mm512_clmulepi64_epi128(a2, k256, 0x00), _mm512_clmulepi64_epi128(a2, k256, 0x11),
                  _mm512_loadu_si512(p + 128));
        a3 = Xor3(_mm512_clmulepi64_epi128(a3, k256, 0x00), _mm512_clmulepi64_epi128(a3, k256, 0x11),
                  _mm512_loadu_si512(p + 192));
        p += 256;
        len -= 256;
    }
    const __m512i k64 = Spread(kFold64);
    __m512i a = Xor3(WideFold(a0, Spread(kOver192)), WideFold(a1, Spread(kOver128)), _mm512_xor_si512(WideFold(a2, k64), a3));
    while (len >= 64) {
        a = _mm512_xor_si512(WideFold(a, k64), _mm512_loadu_si512(p));
        p += 64;
        len -= 64;
    }
    __m128i x = _mm_xor_si128(_mm_xor_si128(Fold(_mm512_extracti32x4_epi32(a, 0), kFold[3]),
                                            Fold(_mm512_extracti32x4_epi32(a, 1), kFold[2])),
                              _mm_xor_si128(Fold(_mm512_extracti32x4_epi32(a, 2), kFold[1]),
                                            _mm512_extracti32x4_epi32(a, 3)));
    while (len >= 16) {
        x = _mm_xor_si128(Fold(x, kFold[1]), Load(p));
        p += 16;
        len -= 16;
    }
    return SliceBody(Reduce(x), p, len);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HaveWide() {
    return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl");
}

bool HaveClmul() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif

// The processor's methods, chosen on the first call and kept: every later call is one
// indirect call, with no test of the processor on the way. Inputs under 128 bytes (frame
// headers, short frames) have their own entry, so that they never pass through the set-up
// of the wide code.
constexpr size_t kShortInput = 128;
using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);
uint32_t Resolve(uint32_t crc, const uint8_t* p, size_t len);
std::atomic<UpdateFn> g_short{Resolve};
std::atomic<UpdateFn> g_long{Resolve};
std::atomic<CrcLevel> g_highest{CrcLevel::Wide};

struct Methods {
    UpdateFn shortInput, longInput;
};

CrcLevel Supported() {
#ifdef VUSK_CRC_X86
    if (HaveClmul()) return HaveWide() ? CrcLevel::Wide : CrcLevel::Clmul;
#endif
    return CrcLevel::Portable;
}

Methods Pick() {
    const CrcLevel level = std::min(Supported(), g_highest.load(std::memory_order_relaxed));
#ifdef VUSK_CRC_X86
    if (level == CrcLevel::Wide) return {UpdateClmul, UpdateWide};
    if (level == CrcLevel::Clmul) return {UpdateClmul, UpdateClmul};
#endif
    (void)level;
    return {UpdateSliced, UpdateSliced};
}

void Install() {
    const Methods m = Pick();
    g_short.store(m.shortInput, std::memory_order_relaxed);
    g_long.store(m.longInput, std::memory_order_relaxed);
}

uint32_t Resolve(uint32_t crc, const uint8_t* p, size_t len) {
    Install();
    return (len < kShortInput ? g_short : g_long).load(std::memory_order_relaxed)(crc, p, len);
}

inline uint32_t UpdateFast(uint32_t crc, const uint8_t* p, size_t len) {
    return (len < kShortInput ? g_short : g_long).load(std::memory_order_relaxed)(crc, p, len);
}

} // namespace

uint32_t ReflectBits(uint32_t value, int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    return Reflect(value, n);
}

void BuildCrcTable(uint32_t* table) {
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = TableEntry(i);
}

void UpdateCrc(const uint32_t* table, const void* data, size_t len, uint32_t* crc) {
    auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = *crc;
    for (size_t i = 0; i < len; ++i)
        c = (c >> 8) ^ table[(c ^ p[i]) & 0xFF];
    *crc = c;
}

uint32_t ComputeCrc(const uint32_t* /*table*/, const void* data, size_t len) {
    return ComputeCrc(data, len);
}

uint32_t ComputeCrc(const void* data, size_t len) {
    if (!data || len == 0) return 0;
    return ~UpdateFast(0xFFFFFFFFu, static_cast<const uint8_t*>(data), len);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t len) {
    if (!data || len == 0) return crc;
    return ~UpdateFast(~crc, static_cast<const uint8_t*>(data), len);
}

CrcLevel CrcLevelSupported() {
    return Supported();
}

CrcLevel CrcLevelInUse() {
    UpdateFn in = g_long.load();
    if (in == Resolve) {
        Install();
        in = g_long.load();
    }
#ifdef VUSK_CRC_X86
    if (in == UpdateWide) return CrcLevel::Wide;
    if (in == UpdateClmul) return CrcLevel::Clmul;
#endif
    return CrcLevel::Portable;
}

void CrcUseLevel(CrcLevel highest) {
    g_highest.store(highest);
    Install();
}

#include "rules/ExchangeSort.h"

#include <algorithm>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

void ExchangeSortWordsPlain(uint16_t* word, int count) {
    for (int i = 0; i < count; ++i) {
        uint16_t low = word[i];
        for (int j = i + 1; j < count; ++j) {
            uint16_t w = word[j];
            bool below = static_cast<int16_t>(w & 0xff00) < static_cast<int16_t>(low & 0xff00);
            word[j] = below ? low : w;
            low = below ? w : low;
        }
        word[i] = low;
    }
}

#if defined(__x86_64__)
namespace {
// Eight passes at once, one to a 16-bit lane. The places stream through the lanes: the word of place j is at
// lane r at step j - i - 1 + r, so pass r meets it after passes 0..r-1 did, as when they run one after
// another. Pass r takes place i + r as its running minimum when that word reaches it (step 2r - 1); until
// then its minimum is the lowest word, which nothing goes below, and the words pass it untouched. Past the
// last place the stream carries the highest word, which goes below nothing. (The plain loop branches on every
// comparison, whose outcome is as good as random: measured in self-play, it is a fifth slower.)
void ExchangeSortLanes(uint16_t* word, int count) {
    const __m128i keyMask = _mm_set1_epi16(static_cast<short>(0xff00));
    alignas(16) static const uint16_t kLane[8][8] = {{0xffff},
                                                     {0, 0xffff},
                                                     {0, 0, 0xffff},
                                                     {0, 0, 0, 0xffff},
                                                     {0, 0, 0, 0, 0xffff},
                                                     {0, 0, 0, 0, 0, 0xffff},
                                                     {0, 0, 0, 0, 0, 0, 0xffff},
                                                     {0, 0, 0, 0, 0, 0, 0, 0xffff}};
    for (int i = 0; i < count; i += 8) {
        int passes = std::min(8, count - i);
        __m128i low = _mm_insert_epi16(_mm_set1_epi16(static_cast<short>(0x8000)), word[i], 0);
        __m128i w = _mm_set1_epi16(0x7fff);
        int steps = count - i - 1 + 8;
        for (int s = 0; s < steps; ++s) {
            int leaving = i + s - 7; // the place whose word left lane 7 at the last step
            if (leaving >= i + passes) word[leaving] = static_cast<uint16_t>(_mm_extract_epi16(w, 7));
            int entering = i + 1 + s;
            __m128i in = _mm_cvtsi32_si128(entering < count ? word[entering] : 0x7fff);
            w = _mm_or_si128(_mm_slli_si128(w, 2), in);
            __m128i below = _mm_cmplt_epi16(w, _mm_and_si128(low, keyMask));
            __m128i newLow = _mm_or_si128(_mm_and_si128(below, w), _mm_andnot_si128(below, low));
            w = _mm_or_si128(_mm_and_si128(below, low), _mm_andnot_si128(below, w));
            low = newLow;
            if ((s & 1) && (s + 1) / 2 < passes) {
                __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(kLane[(s + 1) / 2]));
                low = _mm_or_si128(_mm_and_si128(lane, w), _mm_andnot_si128(lane, low));
            }
        }
        alignas(16) uint16_t lows[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        for (int r = 0; r < passes; ++r)
            word[i + r] = lows[r];
    }
}
} // namespace
#endif

void ExchangeSortWords(uint16_t* word, int count) {
#if defined(__x86_64__)
    ExchangeSortLanes(word, count);
#else
    ExchangeSortWordsPlain(word, count);
#endif
}

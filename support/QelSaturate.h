#pragma once
// int32 arithmetic held within the type's bounds: numbers a peer sends may be
// anything, and a total of them must neither wrap nor be undefined.

#include <algorithm>
#include <cstdint>

// v held within INT32_MIN..INT32_MAX.
constexpr int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a + b, INT32_MAX or INT32_MIN where the true sum lies beyond them.
constexpr int32_t SaturatingAdd32(int32_t a, int32_t b) {
    return ClampToInt32(int64_t{a} + b);
}

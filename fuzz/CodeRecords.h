#pragma once
// A fuzz input read as pushes, one record after another: a selector byte, a
// 16-bit length (low byte first), a 32-bit code when the selector is 0x80 or
// above, then the body, cut at the input's end. A selector below 0x80 picks
// codes[selector % count].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct CodeRecord {
    int32_t code = 0;
    // An exact copy, so that a read past the body is a read past the heap block.
    std::vector<uint8_t> body;
    const uint8_t* Data() const { return body.empty() ? nullptr : body.data(); }
    int32_t Size() const { return static_cast<int32_t>(body.size()); }
};

// The record at `at`, which moves past it; false at the input's end.
inline bool NextCodeRecord(const uint8_t* data, size_t size, size_t& at, const int32_t* codes, size_t count,
                           CodeRecord& out) {
    if (at + 3 > size) return false;
    const uint8_t selector = data[at];
    const size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (selector < 0x80) {
        out.code = codes[selector % count];
    } else {
        if (at + 4 > size) return false;
        std::memcpy(&out.code, data + at, 4);
        at += 4;
    }
    const size_t n = std::min(length, size - at);
    out.body.assign(data + at, data + at + n);
    at += n;
    return true;
}

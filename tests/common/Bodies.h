#pragma once
// The tests' one byte writer: protocol's bounds-checked writer and reader on a
// body a test holds. A field past the body's end is not written, so a body a
// test cuts short stays short; reads past the end give 0.

#include "protocol/Body.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testbody {

using proto::Bytes;

using proto::PutI32;

// v after the body's last byte.
inline void AppendI32(Bytes& b, int32_t v) {
    const Bytes one = proto::IntsBody({v});
    b.insert(b.end(), one.begin(), one.end());
}

inline int32_t GetI32(const Bytes& b, size_t offset) {
    return proto::BodyReader(b).I32(offset);
}

// The text's GBK bytes at offset, as many as the body holds from there, with no
// NUL of their own (a test may fill a field to the body's end).
inline void PutGbkBytes(Bytes& b, size_t offset, const std::string& utf8) {
    if (offset > b.size()) return;
    const std::string gbk = Utf8ToGbk(utf8);
    proto::PutBytes(b, offset, gbk.data(), std::min(gbk.size(), b.size() - offset));
}

} // namespace testbody

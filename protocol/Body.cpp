/*
 * Turns integers and text into little-endian byte bodies and back, testing a field's whole range
 * before touching a byte of it. The members of BodyWriter and BodyReader do the work; the free
 * functions lend an existing body to a temporary writer. Text passes through the GBK codec on its
 * way in and out.
 */
#include "protocol/Body.h"

#include "support/TextCodec.h"

#include <algorithm>

namespace proto {

bool BodyWriter::PutI32(size_t offset, int32_t v) {
    if (!Fits(offset, 4)) return false;
    // Shifting is done unsigned, so negative values are well defined: -2 is stored as FE FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i)
        m_body[offset + i] = static_cast<uint8_t>(u >> (8 * i));
    return true;
}

bool BodyWriter::PutU16(size_t offset, uint16_t v) {
    if (!Fits(offset, 2)) return false;
    m_body[offset] = static_cast<uint8_t>(v);
    m_body[offset + 1] = static_cast<uint8_t>(v >> 8);
    return true;
}

bool BodyWriter::PutBytes(size_t offset, const void* data, size_t n) {
    if (!Fits(offset, n)) return false;
    // An empty run may come with a null pointer, which memcpy must not be given.
    if (n > 0) std::memcpy(m_body.data() + offset, data, n);
    return true;
}

bool BodyWriter::PutGbk(size_t offset, size_t width, std::string_view gbk) {
    // Width 0 is refused first, as width - 1 would wrap round to a huge limit.
    if (width == 0 || !Fits(offset, width)) return false;
    const std::string_view cut = GbkCut(gbk, width - 1);
    // The whole field is cleared before the copy, so a shorter text leaves no tail of a longer one
    // and a terminating NUL remains.
    std::fill(m_body.begin() + static_cast<std::ptrdiff_t>(offset),
              m_body.begin() + static_cast<std::ptrdiff_t>(offset + width), 0);
    if (!cut.empty()) std::memcpy(m_body.data() + offset, cut.data(), cut.size());
    return true;
}

bool BodyWriter::PutText(size_t offset, size_t width, std::string_view utf8) {
    if (width == 0 || !Fits(offset, width)) return false;
    return PutGbk(offset, width, Utf8ToGbk(utf8, width - 1));
}

int32_t BodyReader::I32(size_t offset) const {
    int32_t v = 0;
    // The result can be ignored: a refused read leaves v at 0.
    GetI32(offset, v);
    return v;
}

uint16_t BodyReader::U16(size_t offset) const {
    if (!Has(offset, 2)) return 0;
    return static_cast<uint16_t>(m_data[offset] | (m_data[offset + 1] << 8));
}

bool BodyReader::GetI32(size_t offset, int32_t& out) const {
    if (!Has(offset, 4)) return false;
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(m_data[offset + i]) << (8 * i);
    out = static_cast<int32_t>(u);
    return true;
}

std::string BodyReader::Gbk(size_t offset, size_t width) const {
    if (offset >= m_size) return {};
    // Clipped to what the body holds: width 62 at offset 48 of a 50-byte body gives 2 bytes. A
    // field without a NUL is returned at that full length.
    const size_t n = std::min(width, m_size - offset);
    const char* p = reinterpret_cast<const char*>(m_data + offset);
    return std::string(p, strnlen(p, n));
}

std::string BodyReader::Text(size_t offset, size_t width) const {
    return GbkToUtf8(Gbk(offset, width));
}

namespace {
// The writer takes the body over for one write and hands it back.
template <typename Write> bool InPlace(Bytes& body, Write write) {
    // The buffer is moved out and back, not copied, so body is empty while write runs and write
    // must go through w. It is handed back after a refused write too.
    BodyWriter w(std::move(body));
    const bool ok = write(w);
    body = w.Take();
    return ok;
}
} // namespace

bool PutI32(Bytes& body, size_t offset, int32_t v) {
    return InPlace(body, [&](BodyWriter& w) { return w.PutI32(offset, v); });
}

bool PutBytes(Bytes& body, size_t offset, const void* data, size_t n) {
    return InPlace(body, [&](BodyWriter& w) { return w.PutBytes(offset, data, n); });
}

bool PutGbk(Bytes& body, size_t offset, size_t width, std::string_view gbk) {
    return InPlace(body, [&](BodyWriter& w) { return w.PutGbk(offset, width, gbk); });
}

Bytes IntsBody(std::initializer_list<int32_t> ints, size_t size) {
    // Takes the larger size so that no int is refused: one int with size 32 gives 4 bytes of value
    // and 28 of zeros.
    BodyWriter w(std::max(size, ints.size() * 4));
    size_t offset = 0;
    for (int32_t v : ints) {
        w.PutI32(offset, v);
        offset += 4;
    }
    return w.Take();
}

} // namespace proto

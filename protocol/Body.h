#pragma once
// Bounds-checked little-endian bodies. A writer owns a zeroed body of a fixed
// size and writes 32-bit ints, 16-bit lengths, byte runs, GBK text fields and
// whole records at offsets; a write that does not fit is refused (false) and
// leaves the body as it was. A reader looks at bytes it does not own and reads
// 0 (or false, or an empty text) wherever a field would pass the body's end, so
// a short body from outside never reads out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace proto {

using Bytes = std::vector<uint8_t>;

class BodyWriter {
  public:
    explicit BodyWriter(size_t size) : m_body(size, 0) {}
    // Starts from bytes already there (a body that is passed on with fields changed).
    explicit BodyWriter(Bytes body) : m_body(std::move(body)) {}

    size_t Size() const { return m_body.size(); }
    bool Fits(size_t offset, size_t n) const {
        return offset <= m_body.size() && n <= m_body.size() - offset;
    }

    bool PutI32(size_t offset, int32_t v);
    bool PutU16(size_t offset, uint16_t v);
    bool PutBytes(size_t offset, const void* data, size_t n);
    // The text as GBK in a field of width bytes: at most width - 1 bytes, cut
    // before a character that would not fit whole, the rest of the field 0.
    bool PutText(size_t offset, size_t width, std::string_view utf8);
    // GBK bytes as they are, cut the same way (for a text already in GBK).
    bool PutGbk(size_t offset, size_t width, std::string_view gbk);
    template <typename T> bool PutRecord(size_t offset, const T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        return PutBytes(offset, &record, sizeof(T));
    }

    const Bytes& Data() const { return m_body; }
    Bytes Take() { return std::move(m_body); }

  private:
    Bytes m_body;
};

class BodyReader {
  public:
    BodyReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    explicit BodyReader(const Bytes& body) : m_data(body.data()), m_size(body.size()) {}

    size_t Size() const { return m_size; }
    bool Has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }

    // 0 when the field passes the end.
    int32_t I32(size_t offset) const;
    uint16_t U16(size_t offset) const;
    // false (out untouched) when the field passes the end.
    bool GetI32(size_t offset, int32_t& out) const;
    // The GBK text of a field of width bytes (up to its first NUL, only what the
    // body holds of it), as UTF-8.
    std::string Text(size_t offset, size_t width) const;
    // The same bytes without conversion.
    std::string Gbk(size_t offset, size_t width) const;
    // Copies sizeof(T) bytes from offset; false (out untouched) when they are not all there.
    template <typename T> bool Record(T& out, size_t offset = 0) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Has(offset, sizeof(T))) return false;
        std::memcpy(&out, m_data + offset, sizeof(T));
        return true;
    }
    const uint8_t* Data() const { return m_data; }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

// Writes into a body another piece of code holds, with the writer's checks: a
// field that does not fit is not written (false).
bool PutI32(Bytes& body, size_t offset, int32_t v);
bool PutBytes(Bytes& body, size_t offset, const void* data, size_t n);
bool PutGbk(Bytes& body, size_t offset, size_t width, std::string_view gbk);

// The record's bytes as a body.
template <typename T> Bytes BodyOf(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

// The ints one after the other, then zeros up to size (when larger).
Bytes IntsBody(std::initializer_list<int32_t> ints, size_t size = 0);

} // namespace proto

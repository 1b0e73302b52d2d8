#pragma once
// Growable byte queue used by the socket (receive buffer, fragment reassembly)
// and by the message pipeline (stage building). The block grows in 1024-byte
// granules and never shrinks before destruction, so a connection's buffers
// settle at a few granules and are then reused.

#include <cstdint>

class CByteBuffer {
  public:
    static constexpr uint32_t kGranule = 1024;

    CByteBuffer() = default;
    virtual ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;

    // Empties the buffer; the capacity becomes at least 1024. Returns what Reserve(1024) returns.
    uint32_t Clear();
    uint32_t GetSize() const { return size_; }
    uint32_t GetCapacity() const { return capacity_; }
    // Pointer to the byte at offset from the front. No check: callers stay inside the held bytes.
    uint8_t* GetAt(uint32_t offset) { return begin_ + offset; }
    const uint8_t* GetAt(uint32_t offset) const { return begin_ + offset; }

    // Copies n bytes behind the held bytes. Returns n, or 0 when the block cannot grow
    // (size + n beyond 4 GiB or out of memory); then nothing changes.
    uint32_t Append(const void* src, uint32_t n);
    // Copies n bytes in front of the held bytes. Returns n, or 0 as Append.
    uint32_t Prepend(const void* src, uint32_t n);
    // n above the capacity: takes nothing, returns 0. Otherwise takes min(n, size) bytes
    // from the front into dst and returns that count.
    uint32_t Read(void* dst, uint32_t n);
    // As Read without the copy.
    uint32_t Consume(uint32_t n);
    // Makes room for n more bytes behind the held bytes and counts them as held; returns
    // where they start, for the caller to write (their contents are undefined until then).
    // nullptr, and nothing changes, when the block cannot grow as Append.
    uint8_t* Extend(uint32_t n);
    // Keeps the first n held bytes (nothing when fewer are held); the capacity stays.
    void Truncate(uint32_t n);
    // When the capacity is below n: a block of n rounded up to 1024, the held bytes kept;
    // returns the new capacity. Otherwise (or when the block cannot be had) 0.
    uint32_t Grow(uint32_t n);
    // Acts only when fewer than n bytes are held and the capacity is below n rounded up to
    // 1024; then as Grow.
    uint32_t Reserve(uint32_t n);

  private:
    uint8_t* begin_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

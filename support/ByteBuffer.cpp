/*
 * Keeps a byte queue in one malloc'ed block that the object owns. Held bytes start at the front of
 * the block, so taking from the front moves the remainder down. Appending, extending and
 * prepending get their room from Grow, and size changes are passed on to Poison to keep the
 * sanitizer's marks in step.
 */
#include "support/ByteBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define VUSK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VUSK_ASAN 1
#endif
#endif
#ifdef VUSK_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// n rounded up to the granule, or 0 when that does not fit in 32 bits.
uint32_t RoundUp(uint32_t n) {
    // The sum is done in 64 bits so it cannot wrap: 1025 gives 2048, while anything above
    // 4294966272 would round to 2^32 and gives 0.
    uint64_t r = (uint64_t(n) + CByteBuffer::kGranule - 1) / CByteBuffer::kGranule * CByteBuffer::kGranule;
    return r > UINT32_MAX ? 0 : uint32_t(r);
}

// Under AddressSanitizer the spare capacity behind the held bytes is poisoned, so a read
// past the held bytes is reported even though it stays inside the block.
void Poison(uint8_t* begin, uint32_t size, uint32_t capacity) {
#ifdef VUSK_ASAN
    if (!begin) return;
    ASAN_UNPOISON_MEMORY_REGION(begin, size);
    ASAN_POISON_MEMORY_REGION(begin + size, capacity - size);
#else
    (void)begin, (void)size, (void)capacity;
#endif
}

void Unpoison(uint8_t* begin, uint32_t capacity) {
#ifdef VUSK_ASAN
    if (begin) ASAN_UNPOISON_MEMORY_REGION(begin, capacity);
#else
    (void)begin, (void)capacity;
#endif
}

} // namespace

CByteBuffer::~CByteBuffer() {
    // The marks are lifted first so that the allocator gets the block back without poisoned bytes.
    Unpoison(begin_, capacity_);
    std::free(begin_);
}

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : begin_(std::exchange(other.begin_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
    // Without this test a self-move would free the block and lose the held bytes.
    if (this != &other) {
        Unpoison(begin_, capacity_);
        std::free(begin_);
        begin_ = std::exchange(other.begin_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

uint32_t CByteBuffer::Clear() {
    size_ = 0;
    Poison(begin_, size_, capacity_);
    return Reserve(kGranule);
}

uint32_t CByteBuffer::Grow(uint32_t n) {
    if (capacity_ >= n) return 0;
    uint32_t cap = RoundUp(n);
    if (cap == 0) return 0;
    auto* block = static_cast<uint8_t*>(std::malloc(cap));
    // On failure the old block is still owned and unchanged. On success it is freed below, so
    // pointers from GetAt or Extend do not survive growth.
    if (!block) return 0;
    if (size_) std::memcpy(block, begin_, size_);
    Unpoison(begin_, capacity_);
    std::free(begin_);
    begin_ = block;
    capacity_ = cap;
    Poison(begin_, size_, capacity_);
    return cap;
}

uint32_t CByteBuffer::Reserve(uint32_t n) {
    // n is a total, not an addition to the held bytes.
    if (size_ >= n) return 0;
    if (capacity_ >= RoundUp(n) && RoundUp(n) != 0) return 0;
    return Grow(n);
}

uint32_t CByteBuffer::Append(const void* src, uint32_t n) {
    if (n == 0) return 0;
    if (uint64_t(size_) + n > UINT32_MAX) return 0;
    Grow(size_ + n);
    // Grow returns 0 both when there was already room and when it failed, so the capacity is what
    // tells success.
    if (capacity_ < size_ + n) return 0;
    // The new bytes must be unpoisoned before the copy writes to them.
    Poison(begin_, size_ + n, capacity_);
    std::memcpy(begin_ + size_, src, n);
    size_ += n;
    return n;
}

uint8_t* CByteBuffer::Extend(uint32_t n) {
    if (uint64_t(size_) + n > UINT32_MAX) return nullptr;
    Grow(size_ + n);
    // The null test covers Extend(0) on a buffer that has no block yet.
    if (capacity_ < size_ + n || !begin_) return nullptr;
    Poison(begin_, size_ + n, capacity_);
    uint8_t* at = begin_ + size_;
    size_ += n;
    return at;
}

void CByteBuffer::Truncate(uint32_t n) {
    if (n >= size_) return;
    size_ = n;
    Poison(begin_, size_, capacity_);
}

uint32_t CByteBuffer::Prepend(const void* src, uint32_t n) {
    if (n == 0) return 0;
    if (uint64_t(size_) + n > UINT32_MAX) return 0;
    Grow(size_ + n);
    if (capacity_ < size_ + n) return 0;
    Poison(begin_, size_ + n, capacity_);
    // The held bytes move before the front is overwritten; memmove is needed because the ranges
    // can overlap.
    if (size_) std::memmove(begin_ + n, begin_, size_);
    std::memcpy(begin_, src, n);
    size_ += n;
    return n;
}

uint32_t CByteBuffer::Read(void* dst, uint32_t n) {
    // The limit is the capacity, not the size: with 10 bytes held in 1024, asking for 20 takes 10,
    // but asking for 2000 takes none.
    if (n > capacity_) return 0;
    uint32_t count = n < size_ ? n : size_;
    if (count == 0) return 0;
    std::memcpy(dst, begin_, count);
    size_ -= count;
    if (size_) std::memmove(begin_, begin_ + count, size_);
    Poison(begin_, size_, capacity_);
    return count;
}

uint32_t CByteBuffer::Consume(uint32_t n) {
    if (n > capacity_) return 0;
    uint32_t count = n < size_ ? n : size_;
    if (count == 0) return 0;
    size_ -= count;
    // With 10 held and 4 taken, bytes 4 to 9 move to 0 to 5. Poison comes afterwards, since the
    // move still reads up to the old end.
    if (size_) std::memmove(begin_, begin_ + count, size_);
    Poison(begin_, size_, capacity_);
    return count;
}

#pragma once
// CRC-32 of ISO 3309 / ITU-T V.42 as zlib computes it (reflected polynomial
// 0xEDB88320, initial value 0xFFFFFFFF, final complement); the frame checksum.

#include <cstddef>
#include <cstdint>

// Reverses the low n bits of value (the rest is dropped).
uint32_t ReflectBits(uint32_t value, int n);

// Fills the 256-entry byte table: each byte value reflected, shifted to the top,
// eight steps of 0x04C11DB7, the result reflected.
void BuildCrcTable(uint32_t* table);

// Byte-wise register update with the given table, no complement:
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
void UpdateCrc(const uint32_t* table, const void* data, size_t len, uint32_t* crc);

// CRC-32 of a block; null data or len 0 gives 0. The table argument is kept for the
// callers that build one; the value is that of the standard table, computed with the
// fastest method of this processor.
uint32_t ComputeCrc(const uint32_t* table, const void* data, size_t len);
// The same without a table.
uint32_t ComputeCrc(const void* data, size_t len);

// Continues a CRC-32 (zlib's crc32() convention: pass 0 to start, the result of the
// previous call to continue).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t len);

// The methods, from the slowest: portable slices, 128-bit carry-less
// multiplication, 512-bit carry-less multiplication (inputs under 128 bytes take
// the 128-bit method there).
enum class CrcLevel { Portable = 0, Clmul = 1, Wide = 2 };
// The best method this processor has.
CrcLevel CrcLevelSupported();
// The method in use for long inputs (for tests and the benchmark).
CrcLevel CrcLevelInUse();
// Uses the best method up to highest that the processor has; Wide returns to
// the best there is. For tests, which run every method the processor supports.
void CrcUseLevel(CrcLevel highest);

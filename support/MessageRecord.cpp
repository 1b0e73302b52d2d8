/*
 * Manages the data block a message record owns and converts records to and from their wire body.
 * SetMessageData is the one place that allocates a block, with malloc to match the free in
 * FreeMessageData; copying and reading both go through it. Reading checks the prefix first and
 * allocates afterwards.
 */
#include "support/MessageRecord.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "support/ByteBuffer.h"

static_assert(std::endian::native == std::endian::little, "wire records are little-endian");

void FreeMessageData(MSG_RECORD* record) {
    if (!record || !record->data) return;
    std::free(record->data);
    record->data = nullptr;
}

int32_t CopyMessage(MSG_RECORD* dst, const MSG_RECORD* src) {
    if (dst == src) return src->length;
    *dst = *src;
    // The struct copy made dst point at src's block; unless this is cleared, SetMessageData would
    // free that block before copying from it.
    dst->data = nullptr;
    if (src->length <= 0 || !src->data) {
        dst->length = 0;
        return 0;
    }
    if (!SetMessageData(dst, src->data, src->length)) return -1;
    return dst->length;
}

bool SetMessageData(MSG_RECORD* record, const void* src, int32_t n) {
    // The old block goes first, so src must not point into it.
    FreeMessageData(record);
    record->length = 0;
    if (n < 0) return false;
    if (n == 0) return true;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (!block) return false;
    std::memcpy(block, src, size_t(n));
    record->data = block;
    record->length = n;
    return true;
}

uint32_t WriteMessageBody(const MSG_RECORD& record, CByteBuffer& out) {
    if (record.length < 0 || (record.length > 0 && !record.data)) return 0;
    uint8_t prefix[kMsgBodyPrefixSize];
    std::memcpy(prefix, &record, kMsgRecordHeadSize);
    uint32_t n = uint32_t(record.length);
    std::memcpy(prefix + kMsgRecordHeadSize, &n, 4);
    // Checked in 64 bits and grown in one step before anything is appended, so a failure leaves no
    // partial body in out.
    uint64_t need = uint64_t(out.GetSize()) + kMsgBodyPrefixSize + n;
    if (need > UINT32_MAX) return 0;
    out.Grow(uint32_t(need));
    if (out.GetCapacity() < need) return 0;
    out.Append(prefix, kMsgBodyPrefixSize);
    if (n) out.Append(record.data, n);
    return kMsgBodyPrefixSize + n;
}

bool ReadMessageBodyHead(const uint8_t* prefix, uint32_t len, MSG_RECORD& head, uint32_t& dataLength) {
    // Also keeps the subtraction below from wrapping: a body of 40 bytes allows at most 12 data
    // bytes.
    if (len < kMsgBodyPrefixSize) return false;
    MSG_RECORD r{};
    std::memcpy(&r, prefix, kMsgRecordHeadSize);
    int32_t n;
    std::memcpy(&n, prefix + kMsgRecordHeadSize, 4);
    // A wire length is outside input: only data that is really there is taken.
    if (n < 0 || uint32_t(n) > len - kMsgBodyPrefixSize) return false;
    r.length = 0;
    r.data = nullptr;
    head = r;
    dataLength = uint32_t(n);
    return true;
}

bool ReadMessageBody(const uint8_t* body, uint32_t len, MSG_RECORD& record) {
    // Old data is not freed here, so the record must not own a block on entry.
    std::memset(&record, 0, sizeof record);
    MSG_RECORD r{};
    uint32_t n = 0;
    if (!ReadMessageBodyHead(body, len, r, n)) return false;
    if (!SetMessageData(&r, body + kMsgBodyPrefixSize, int32_t(n))) return false;
    // Hands over the new block; after a failure the record stays all zero.
    record = r;
    return true;
}

// The receiving path of the message pipeline over arbitrary bytes: the whole
// decode of a reassembled message, and the same decode of a chunk list without
// the delivery head in front (so the input's first bytes are already chunk
// lengths and stage headers).

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/PacketCodec.h"
#include "support/QelLog.h"

namespace {
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LogInit(nullptr, QEL_LOG_CRLF); // format the decoder's entries, write no file
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const uint32_t len = uint32_t(size);
    // An exactly-sized copy, so any read past the input is caught.
    std::vector<uint8_t> exact(data, data + size);
    const uint8_t* p = exact.empty() ? nullptr : exact.data();

    MSG_HEAD head;
    MSG_RECORD rec;
    if (DecodeMessage(p, len, head, rec, kKey, 128, QEL_TRANSFORM_AES, 0, kMaxFragment)) {
        if (rec.length < 0 || (rec.length > 0 && !rec.data)) __builtin_trap();
        FreeMessageData(&rec);
    } else if (rec.data || rec.length) {
        __builtin_trap(); // a refused message carries no data
    }

    CPacketCodec codec(kKey, 128, QEL_TRANSFORM_AES, 0);
    if (codec.DecodeRecord(p, len, rec, kMaxFragment)) {
        if (rec.length < 0 || (rec.length > 0 && !rec.data)) __builtin_trap();
        FreeMessageData(&rec);
    } else if (rec.data || rec.length) {
        __builtin_trap();
    }
    return 0;
}

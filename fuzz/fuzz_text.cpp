// Server and lobby texts cross into the program through the GBK helpers: any
// bytes must convert without a crash, and every cut must stay inside the input
// and end on a character boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t limit = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string utf8 = GbkToUtf8(bytes);
    std::string gbk = Utf8ToGbk(utf8, limit);
    if (gbk.size() > limit) std::abort();
    if (GbkCut(gbk, gbk.size()).size() != gbk.size()) std::abort(); // a cut output is whole

    std::string_view cut = GbkCut(bytes, limit);
    if (cut.size() > limit || cut.data() != bytes.data()) std::abort();
    std::string_view ucut = Utf8Cut(bytes, limit);
    if (ucut.size() > limit) std::abort();
    Utf8ToGbk(bytes);
    return 0;
}

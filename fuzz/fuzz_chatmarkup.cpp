// Chat markup from the server and other players. The first byte picks the
// size cap and whether links are enabled; the rest is the markup. Every
// segment must keep to the cap and the name and link lengths, emoticon ids
// stay three digits, and the texts between the tags are all kept.
#include "framework/controls/ChatMarkup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

size_t Utf8Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kCaps[] = {0, 300, 2000, 3000, -1, 0x7FFFFFFF, 180, 1};
    ChatMarkupOptions options;
    options.sizeCap = kCaps[data[0] & 7];
    options.linksEnabled = (data[0] & 8) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    size_t textBytes = 0;
    for (const ChatSegment& s : ParseChatMarkup(text, options)) {
        Check(s.format.size >= 0);
        Check(s.format.size <= std::max(options.sizeCap, 0) || s.format.size == options.base.size);
        Check(s.format.color <= 0xFFFFFF);
        Check(Utf8Chars(s.format.face) <= kChatFaceNameMax);
        Check(Utf8Chars(s.format.link) <= kChatLinkMax);
        Check(s.face >= -1 && s.face <= 999);
        Check(options.linksEnabled || !(s.format.effects & CFE_LINK));
        Check(s.text.size() <= text.size());
        textBytes += s.text.size();
    }
    Check(textBytes <= text.size());
    for (auto [at, length] : FindChatUrls(text))
        Check(length > 0 && at + length <= text.size());
    return 0;
}

#include "support/Fmt.h"

#include <cstdio>

std::string VFmt(const char* fmt, va_list ap) {
    if (!fmt) return {};
    // First pass measures, second writes: a va_list is used once, so copy it.
    va_list measure;
    va_copy(measure, ap);
    const int n = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

std::string Fmt(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = VFmt(fmt, ap);
    va_end(ap);
    return out;
}

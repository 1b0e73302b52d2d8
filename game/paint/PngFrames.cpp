/*
 * Decodes a PNG file into a 32-bit image with alpha, or returns a null image on failure. The file
 * is read whole into memory, libpng parses its header, the dimensions are checked, and only then
 * are the pixels decoded straight into the QImage's buffer.
 */
#include "game/paint/PngFrames.h"

#include "support/QelLog.h"

#include <QSysInfo>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr long kMaxFileBytes = 16L << 20;
constexpr png_uint_32 kMaxSide = 4096;

bool ReadFile(const std::string& path, std::vector<unsigned char>& data) {
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f) return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? ftell(f) : -1;
    // The size limit is checked before the buffer is allocated; a failed ftell gives -1 and is
    // refused here too.
    ok = ok && size > 0 && size <= kMaxFileBytes && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(static_cast<size_t>(size));
        ok = fread(data.data(), 1, data.size(), f) == data.size();
    }
    fclose(f);
    return ok;
}

} // namespace

// libpng's simplified reader keeps its error jumps inside the library: no
// longjmp ever crosses our frames, and a fault is a zero return.
QImage ReadPngFrame(const std::string& path) {
    std::vector<unsigned char> data;
    if (!ReadFile(path, data)) {
        LogPrintf("png '%s': missing, empty or over %ld bytes", path.c_str(), kMaxFileBytes);
        return {};
    }
    png_image image;
    // libpng expects the structure zeroed, with its version set, before reading begins.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        LogPrintf("png '%s': %s", path.c_str(), image.message);
        return {};
    }
    // Only the header has been read so far, so this bounds the pixel buffer to 4096 * 4096 * 4
    // bytes, 64 MiB, before it is allocated.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        LogPrintf("png '%s': %ux%u refused", path.c_str(), image.width, image.height);
        png_image_free(&image);
        return {};
    }
    // Format_ARGB32 holds 0xAARRGGBB words: B, G, R, A in memory on a
    // little-endian machine.
    image.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_ARGB32);
    if (out.isNull()) {
        png_image_free(&image);
        return {};
    }
    // The row stride counts components, which are single bytes in this format, so bytesPerLine
    // fits directly.
    if (!png_image_finish_read(&image, nullptr, out.bits(), static_cast<png_int_32>(out.bytesPerLine()), nullptr)) {
        LogPrintf("png '%s': %s", path.c_str(), image.message);
        png_image_free(&image);
        return {};
    }
    png_image_free(&image);
    return out;
}

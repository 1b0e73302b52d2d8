#include "game/paint/QrCode.h"

#include <qrencode.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kTextOffset = 32; // the record's header before the text
constexpr int kModulePixels = 8;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::string QrTextFromRecord(const uint8_t* record, int32_t length) {
    if (!record || length <= kTextOffset) return std::string();
    const auto* text = reinterpret_cast<const char*>(record + kTextOffset);
    const size_t room = static_cast<size_t>(length - kTextOffset);
    // The server's NUL may be missing: never read past the record.
    const void* nul = std::memchr(text, '\0', room);
    const size_t size = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room;
    return std::string(text, size);
}

QImage MakeQrImage(const std::string& text) {
    // The library takes a C string: a text is encoded up to its first NUL,
    // which a record's text never holds.
    if (text.empty() || text.front() == '\0') return QImage();
    std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code || code->width <= 0 || !code->data) return QImage();
    const int w = code->width;
    QImage image(w * kModulePixels, w * kModulePixels, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    image.fill(0xFFFFFFFFu);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* modules = code->data + static_cast<size_t>(y / kModulePixels) * w;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int mx = 0; mx < w; ++mx) {
            if (modules[mx] & 1) std::fill_n(line + mx * kModulePixels, kModulePixels, black);
        }
    }
    return image;
}

#include "game/paint/QrCode.h"

#include <qrencode.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace {

constexpr int32_t kTextOffset = 32; // the record's header before the text
constexpr int kModulePixels = 8;

// The encoder, opened at the first code drawn (few clients ever draw one)
// and kept for the process; null when it cannot be opened.
struct QrLibrary {
    decltype(&QRcode_encodeString) encodeString = nullptr;
    decltype(&QRcode_free) free = nullptr;
};

const QrLibrary* Qr() {
    static const QrLibrary* const qr = []() -> const QrLibrary* {
        void* handle = ::dlopen("libqrencode.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static QrLibrary lib;
        lib.encodeString = reinterpret_cast<decltype(lib.encodeString)>(::dlsym(handle, "QRcode_encodeString"));
        lib.free = reinterpret_cast<decltype(lib.free)>(::dlsym(handle, "QRcode_free"));
        return lib.encodeString && lib.free ? &lib : nullptr;
    }();
    return qr;
}

struct QrFree {
    void operator()(QRcode* code) const { Qr()->free(code); }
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
    const QrLibrary* qr = Qr();
    if (!qr) return QImage();
    std::unique_ptr<QRcode, QrFree> code(qr->encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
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

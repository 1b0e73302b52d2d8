/*
 * Lets a window draw straight into the picture behind a paint device, and moves pixels between
 * pictures. PaintableStore decides whether that picture can be used; ViewOf then lays an RGB32
 * window over part of it, sharing its memory. After drawing, MakeOpaque repairs the alpha bytes if
 * NeedsOpaqueAlpha says the format uses them. MappedPicture supplies a separate picture and
 * CopyRegion copies between two, both at four bytes per pixel.
 */
#include "platform/StorePainting.h"

#include <QPaintDevice>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

QImage* PaintableStore(QPaintDevice* device, const QRect& rect) {
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return nullptr;
    if (image->devicePixelRatio() != 1.0) return nullptr;
    if (rect.isEmpty() || !image->rect().contains(rect)) return nullptr;
    return image;
}

bool NeedsOpaqueAlpha(const QImage& image) {
    return image.format() != QImage::Format_RGB32;
}

void MakeOpaque(QImage& view, const QRegion& region) {
    if (view.isNull()) return;
    uchar* bits = view.bits();
    const qsizetype line = view.bytesPerLine();
    for (const QRect& area : region) {
        // Without overlap this is a null QRect, top 0 and bottom -1, so the row loop does not run.
        const QRect r = area & view.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + y * line) + r.x();
            for (int x = 0; x < r.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    }
}

QImage ViewOf(QImage& image, const QRect& rect) {
    const qsizetype bpl = image.bytesPerLine();
    // Rect is not checked here and must lie inside image. With 400 bytes per line, x 10 and y 2
    // start at byte 840.
    uchar* first = image.bits() + rect.y() * bpl + rect.x() * 4;
    // The line length stays that of the whole image, so each row of the view skips the pixels
    // outside rect.
    return QImage(first, rect.width(), rect.height(), bpl, QImage::Format_RGB32);
}

namespace {

struct Mapping {
    void* address;
    size_t length;
};

void Unmap(void* info) {
    auto* m = static_cast<Mapping*>(info);
    munmap(m->address, m->length);
    delete m;
}

} // namespace

QImage MappedPicture(const QSize& size) {
    if (size.isEmpty()) return QImage();
    // Widened before multiplying, so a large width cannot overflow int.
    const qsizetype bpl = static_cast<qsizetype>(size.width()) * 4;
    const size_t length = static_cast<size_t>(bpl) * static_cast<size_t>(size.height());
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return QImage(size, QImage::Format_RGB32);
    // QImage calls Unmap with the Mapping once the last copy sharing these pixels is gone.
    return QImage(static_cast<uchar*>(address), size.width(), size.height(), bpl, QImage::Format_RGB32, Unmap,
                  new Mapping{address, length});
}

void CopyRegion(QImage& dst, const QImage& src, const QRegion& region) {
    const QRect both = dst.rect() & src.rect();
    // Leaves before bits(), which would detach a shared dst and copy all its pixels for nothing.
    if (region.isEmpty() || both.isEmpty()) return;
    uchar* to = dst.bits();
    const uchar* from = src.constBits();
    const qsizetype toLine = dst.bytesPerLine(), fromLine = src.bytesPerLine();
    for (const QRect& area : region) {
        const QRect r = area & both;
        if (r.isEmpty()) continue;
        const size_t bytes = static_cast<size_t>(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(to + y * toLine + r.x() * 4, from + y * fromLine + r.x() * 4, bytes);
    }
}

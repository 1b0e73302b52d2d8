/*
 * Stores the table's pictures by resource id and works out which parts of a card stay visible
 * beside its neighbour. Load and SetPictures both store through SetPicture, which picks one of
 * three containers by id; lookups follow the same split. UncoveredPart remembers its answers per
 * mask and offset, and SetPicture drops them when a mask is replaced. The pointers handed out lead
 * into the containers, so they show whatever is stored there later.
 */
#include "game/paint/CardPictures.h"

#include "game/paint/PictureIds.h"
#include "platform/CardLibrary.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

#include <vector>

namespace {

// The program's bitmaps, 24-bit BMP files made by res/make_bitmaps.py.
constexpr int kProgramBitmaps[] = {kBmpClockDigits, kBmpFiveTaken, kBmpFiveLost, kBmpBottomMark,
                                   kBmpTrustee,     kBmpBannerDigits, kBmpBanner, kBmpOffline};

} // namespace

QImage ReadProgramBitmap(int id, const std::string& programFolder) {
    const std::string folder = programFolder.empty() ? GetProgramFolder() : programFolder;
    QImage image = SkinReadImage(folder + "bitmaps/" + std::to_string(id) + ".bmp");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Each suit takes 39 consecutive ids, three runs of 13, and the copies share one face. Id 39 has
// suit 1 and r0 0, giving 25, the suit's last face; id 40 gives 13, its first. From 156 up, even
// ids give 52 and odd ids 53.
int CCardPictures::PictureIndex(int id) {
    if (id < 0 || id > 161) return -1;
    if (id > 155) return 52 + id % 2;
    const int r0 = id % 13;
    const int suit = id / 39;
    return r0 == 0 ? suit * 13 + 12 : suit * 13 + r0 - 1;
}

void CCardPictures::Load(const std::string& programFolder) {
    const CCardLibrary& library = CCardLibrary::Shared();
    for (int id : CCardLibrary::ResourceIds()) SetPicture(id, library.LoadBitmap(id));
    for (int id : kProgramBitmaps) SetPicture(id, ReadProgramBitmap(id, programFolder));
}

void CCardPictures::SetPictures(std::vector<QImage> faces54, QImage mask71) {
    // Images past kFaceCount are ignored; a shorter vector leaves the remaining faces as they
    // were.
    for (size_t i = 0; i < faces54.size() && i < kFaceCount; ++i)
        SetPicture(kFaceBase + static_cast<int>(i), std::move(faces54[i]));
    SetPicture(kMask71x96, std::move(mask71));
}

const QImage* CCardPictures::FacePicture(int id) const {
    const int index = PictureIndex(id);
    return index < 0 ? nullptr : Picture(kFaceBase + index);
}

const QImage* CCardPictures::MaskFor(const QImage& picture) const {
    const int width = picture.width(), height = picture.height();
    if (width == 71 && height == 96) return Picture(kMask71x96);
    if (width == 68 && height == 50) return Picture(kMask68x50);
    if (width == 50 && height == 68) return Picture(kMask50x68);
    return nullptr;
}

CCardPictures::Parts CCardPictures::UncoveredPart(const QImage* mask, int dx, int dy) const {
    int index = -1;
    // The mask is recognised by its address, not its content, and the loop relies on the three
    // mask ids being consecutive.
    for (int i = 0; i < 3; ++i)
        if (mask && mask == Picture(kMask71x96 + i)) index = i;
    if (index < 0) return mask ? Parts{{mask->rect(), QRect()}, 1} : Parts{};
    const auto key = std::make_tuple(index, dx, dy);
    if (const auto it = m_uncovered.find(key); it != m_uncovered.end()) return it->second;
    // Opaque as the blits read a mask: black (0 in the colour bits) takes the source.
    const int w = mask->width(), h = mask->height();
    // Points outside the mask count as not opaque, so a neighbour covers nothing beyond its own
    // edges. With dx 15, column 10 maps to the neighbour's column -5 and stays uncovered.
    auto opaque = [&](int x, int y) {
        return x >= 0 && x < w && y >= 0 && y < h && (mask->pixel(x, y) & 0xFFFFFF) == 0;
    };
    // The uncovered pixels' boxes by row and by column; the two rectangles are
    // the halves of the cut (between two rows or two columns) with the least
    // area, or the one bounding box unless a cut saves at least half of it: a
    // second blit costs more than the few pixels (a rounded corner) a smaller
    // saving spares.
    std::vector<QRect> rows(static_cast<size_t>(h)), columns(static_cast<size_t>(w));
    QRect box;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y) && !opaque(x - dx, y - dy)) {
                const QRect pixel(x, y, 1, 1);
                rows[static_cast<size_t>(y)] |= pixel;
                columns[static_cast<size_t>(x)] |= pixel;
                box |= pixel;
            }
    auto area = [](const QRect& r) { return r.isNull() ? 0 : static_cast<long>(r.width()) * r.height(); };
    Parts parts;
    if (!box.isNull()) parts = {{box, QRect()}, 1};
    // The extra 1 lets the strict comparison accept a cut costing exactly half. For a solid 71 x
    // 96 mask the box is 6816, so best starts at 3409. A neighbour at (15, -20) leaves an L:
    // cutting above row 76 costs 15 * 76 + 71 * 20 = 2560 and is taken; the column cut costs the
    // same and, tried later, does not replace it.
    long best = area(box) / 2 + 1;
    for (const std::vector<QRect>* lines : {&rows, &columns}) {
        const size_t n = lines->size();
        // after[i] is the box of lines i to the end, built backwards so that each cut below needs
        // only one more union.
        std::vector<QRect> after(n + 1);
        for (size_t i = n; i-- > 0;)
            after[i] = after[i + 1] | (*lines)[i];
        QRect before;
        for (size_t i = 1; i < n; ++i) {
            before |= (*lines)[i - 1];
            // With one side empty, the cut would merely give the single bounding box again.
            if (before.isNull() || after[i].isNull()) continue;
            const long cost = area(before) + area(after[i]);
            if (cost < best) {
                best = cost;
                parts = {{before, after[i]}, 2};
            }
        }
    }
    m_uncovered.emplace(key, parts);
    return parts;
}

void CCardPictures::SetPicture(int resourceId, QImage picture) {
    // The size must be read before the picture is moved away below. The extent never shrinks, even
    // when a larger face is replaced by a smaller one.
    if (resourceId >= kFaceBase && resourceId < kFaceBase + kFaceCount)
        m_faceExtent = m_faceExtent.expandedTo(picture.size());
    // The keys hold only the mask's index and the offset, so entries computed from the old mask's
    // pixels would otherwise still be found.
    if (resourceId >= kMask71x96 && resourceId <= kMask50x68) m_uncovered.clear();
    const int library = resourceId - kLibraryFirst;
    if (library >= 0 && library < kLibrarySpan) {
        m_library[static_cast<size_t>(library)] = std::move(picture);
    } else if (resourceId >= 0 && resourceId < kProgramSpan) {
        m_program[static_cast<size_t>(resourceId)] = std::move(picture);
    } else {
        m_others[resourceId] = std::move(picture);
    }
}

const QImage* CCardPictures::OtherPicture(int resourceId) const {
    const auto it = m_others.find(resourceId);
    return it == m_others.end() || it->second.isNull() ? nullptr : &it->second;
}

#pragma once
// The table's pictures by resource id (paint/PictureIds.h): the card
// library's 54 faces, 5 backs and 3 masks, and the program's bitmaps. Loaded
// once; a picture that cannot be loaded stays empty and every lookup of it
// gives null, so it is drawn as nothing. UI thread only.

#include "game/paint/PictureIds.h"

#include <QImage>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// One of the program's bitmaps (bitmaps/<id>.bmp, 24-bit, made by
// res/make_bitmaps.py) in programFolder (empty: the program's folder), 32-bit;
// null when it cannot be read.
QImage ReadProgramBitmap(int id, const std::string& programFolder = {});

class CCardPictures {
  public:
    // The face of a card id: each suit's '3' first and its '2' last, the small
    // joker 52 and the big joker 53; -1 outside 0..161.
    static int PictureIndex(int id);

    // The card library's faces, backs and masks, and the program's bitmaps
    // (bitmaps/<id>.bmp in programFolder, ending in '/'; empty: the program's folder).
    void Load(const std::string& programFolder = {});

    // null for an id not loaded. Here, as every blit asks it.
    const QImage* Picture(int resourceId) const {
        const int library = resourceId - kLibraryFirst;
        if (library >= 0 && library < kLibrarySpan) {
            const auto i = static_cast<size_t>(library);
            return m_library[i].isNull() ? nullptr : &m_library[i];
        }
        if (resourceId >= 0 && resourceId < kProgramSpan) {
            const auto i = static_cast<size_t>(resourceId);
            return m_program[i].isNull() ? nullptr : &m_program[i];
        }
        return OtherPicture(resourceId);
    }
    // null for an id outside 0..161 or before the faces are loaded.
    const QImage* FacePicture(int id) const;
    // The library's mask of a picture's size (71 x 96, 68 x 50, 50 x 68), null for another size.
    const QImage* MaskFor(const QImage& picture) const;
    // What of a picture drawn through one of the three masks still shows once
    // another picture is drawn through the same mask (dx, dy) further on: the
    // mask's opaque pixels that the other's opaque pixels leave uncovered,
    // within at most two rectangles in the picture's coordinates (none when
    // nothing is left uncovered). Around a raised or lowered neighbour that
    // part is an L, whose bounding box would be the whole card. Blitting only
    // those rectangles gives the same pixels as blitting the whole picture
    // before the other. The whole picture for any other mask.
    struct Parts {
        QRect rect[2];
        int count = 0;
    };
    Parts UncoveredPart(const QImage* mask, int dx, int dy) const;
    const QImage* MaskPicture() const { return Picture(kMask71x96); }
    // As wide and as high as the widest and the highest face ever set.
    QSize FaceExtent() const { return m_faceExtent; }

    void SetPicture(int resourceId, QImage picture);
    // Tests: the 54 faces by index and the 71 x 96 mask.
    void SetPictures(std::vector<QImage> faces54, QImage mask71);

  private:
    const QImage* OtherPicture(int resourceId) const;
    // Every lookup of a blit goes through these: the card library's ids and
    // the program's bitmaps by index (the pictures are shared, not copied);
    // other ids are looked up in the map.
    static constexpr int kLibraryFirst = kMask71x96, kLibrarySpan = kBackSmall - kMask71x96 + 1;
    static constexpr int kProgramSpan = 512;
    std::array<QImage, kLibrarySpan> m_library;
    std::array<QImage, kProgramSpan> m_program;
    std::map<int, QImage> m_others;
    // UncoveredPart's rectangles by mask (0..2) and offset, found once each.
    mutable std::map<std::tuple<int, int, int>, Parts> m_uncovered;
    QSize m_faceExtent{0, 0};
};

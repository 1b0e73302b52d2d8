#pragma once
// The table's pictures by resource id (paint/PictureIds.h): the card
// library's 54 faces, 5 backs and 3 masks, and the program's bitmaps. Loaded
// once; a picture that cannot be loaded stays empty and every lookup of it
// gives null, so it is drawn as nothing. UI thread only.

#include "game/paint/PictureIds.h"

#include <QImage>

#include <map>
#include <string>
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

    // null for an id not loaded.
    const QImage* Picture(int resourceId) const;
    // null for an id outside 0..161 or before the faces are loaded.
    const QImage* FacePicture(int id) const;
    // The library's mask of a picture's size (71 x 96, 68 x 50, 50 x 68), null for another size.
    const QImage* MaskFor(const QImage& picture) const;
    const QImage* MaskPicture() const { return Picture(kMask71x96); }

    void SetPicture(int resourceId, QImage picture);
    // Tests: the 54 faces by index and the 71 x 96 mask.
    void SetPictures(std::vector<QImage> faces54, QImage mask71);

  private:
    std::map<int, QImage> m_byId;
};

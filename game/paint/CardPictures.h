#pragma once
// The card pictures of the table: the 54 faces (by PictureIndex), the 71 x 96
// mask made from them, and any other picture by its resource id. Loaded by
// the painting code; empty until then (every lookup then gives null).

#include <QImage>

#include <map>
#include <vector>

class CCardPictures {
  public:
    // The face of a card id: the three of each suit first, the two last, the
    // two jokers at 52 and 53.
    static int PictureIndex(int id);
    void SetPictures(std::vector<QImage> faces54, QImage mask71);
    // null for an id outside 0..161 or before the pictures are loaded.
    const QImage* FacePicture(int id) const;
    const QImage* MaskPicture() const { return m_mask71.isNull() ? nullptr : &m_mask71; }

    // Pictures by resource id; null for an id not loaded.
    void SetPicture(int resourceId, QImage picture);
    const QImage* Picture(int resourceId) const;

  private:
    std::vector<QImage> m_faces;
    QImage m_mask71;
    std::map<int, QImage> m_byId;
};

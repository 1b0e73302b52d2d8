#include "game/paint/CardPictures.h"

#include "rules/CardRule.h"

int CCardPictures::PictureIndex(int id) {
    if (id > 155) return 52 + id % 2;
    const int r0 = id % 13;
    const int suit = id / 39;
    return r0 == 0 ? suit * 13 + 12 : suit * 13 + r0 - 1;
}

void CCardPictures::SetPictures(std::vector<QImage> faces54, QImage mask71) {
    m_faces = std::move(faces54);
    m_mask71 = std::move(mask71);
}

const QImage* CCardPictures::FacePicture(int id) const {
    if (!IsCardId(id)) return nullptr;
    const size_t index = static_cast<size_t>(PictureIndex(id));
    if (index >= m_faces.size() || m_faces[index].isNull()) return nullptr;
    return &m_faces[index];
}

void CCardPictures::SetPicture(int resourceId, QImage picture) {
    m_byId[resourceId] = std::move(picture);
}

const QImage* CCardPictures::Picture(int resourceId) const {
    const auto it = m_byId.find(resourceId);
    return it == m_byId.end() || it->second.isNull() ? nullptr : &it->second;
}

#include "game/paint/CardPictures.h"

#include "game/paint/PictureIds.h"
#include "platform/CardLibrary.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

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
    for (size_t i = 0; i < faces54.size() && i < kFaceCount; ++i)
        SetPicture(kFaceBase + static_cast<int>(i), std::move(faces54[i]));
    SetPicture(kMask71x96, std::move(mask71));
}

const QImage* CCardPictures::FacePicture(int id) const {
    const int index = PictureIndex(id);
    return index < 0 ? nullptr : Picture(kFaceBase + index);
}

const QImage* CCardPictures::MaskFor(const QImage& picture) const {
    if (picture.size() == QSize(71, 96)) return Picture(kMask71x96);
    if (picture.size() == QSize(68, 50)) return Picture(kMask68x50);
    if (picture.size() == QSize(50, 68)) return Picture(kMask50x68);
    return nullptr;
}

void CCardPictures::SetPicture(int resourceId, QImage picture) {
    m_byId[resourceId] = std::move(picture);
}

const QImage* CCardPictures::Picture(int resourceId) const {
    const auto it = m_byId.find(resourceId);
    return it == m_byId.end() || it->second.isNull() ? nullptr : &it->second;
}

#include "platform/CardLibrary.h"

#include "support/QelLog.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <malloc.h>
#include <memory>

namespace {

// The nicu-white deck keeps large rank and suit marks in the card's top-left
// corner (they read in the 15 px a card shows in an overlapped hand) and has a
// red and a black joker.
const char kDefaultDeck[] = "/usr/share/carddecks/svg-nicu-white/white.svgz";

// A deck is a system file of a few MiB; anything far larger is not one.
constexpr qint64 kMaxDeckBytes = 64 << 20;

const QSize kLarge(71, 96), kWide(68, 50), kTall(50, 68);

// The deck's element of face i (see kCardFaceBase).
QString FaceElement(int index) {
    if (index == 52) return QStringLiteral("black_joker");
    if (index == 53) return QStringLiteral("red_joker");
    static const char* const suits[] = {"diamond", "club", "heart", "spade"};
    static const char* const ranks[] = {"3", "4", "5", "6", "7", "8", "9", "10", "jack", "queen", "king", "1", "2"};
    return QStringLiteral("%1_%2").arg(QLatin1String(ranks[index % 13]), QLatin1String(suits[index / 13]));
}

// The element rendered upright and turned by `turn` degrees (0, 90, 180, 270,
// clockwise) so that it fills a picture of `size`, with its own alpha. Null
// when the deck has no such element.
QImage Render(QSvgRenderer& svg, const QString& element, QSize size, int turn) {
    if (!svg.elementExists(element)) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF upright = turn % 180 ? QSizeF(size.height(), size.width()) : QSizeF(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.rotate(turn);
    p.translate(-upright.width() / 2.0, -upright.height() / 2.0);
    svg.render(&p, element, QRectF(QPointF(0, 0), upright));
    return image;
}

// The picture without alpha: drawn over black, so the parts a mask leaves out
// are black as a masked blit expects.
QImage Opaque(const QImage& rendered) {
    QImage out(rendered.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, rendered);
    return out;
}

// White where any of the pictures is less than half covered, black where all
// of them are: one mask serves every picture of its size, and no picture's
// uncovered (black) pixel is ever shown.
QImage MaskOf(const std::vector<const QImage*>& rendered, QSize size) {
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (const QImage* picture : rendered)
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (qAlpha(picture->pixel(x, y)) < 128) mask.setPixel(x, y, 0xFFFFFFFFu);
    return mask;
}

} // namespace

std::string CardLibraryDeckPath() {
    if (const char* env = getenv("VUSK_CARD_DECK"); env && *env) return env;
    return kDefaultDeck;
}

CCardLibrary::CCardLibrary(const std::string& deckPath) {
    const QString file = QString::fromStdString(deckPath);
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxDeckBytes) {
        LogPrintf("card library: no deck at %s", deckPath.c_str());
        return;
    }
    QSvgRenderer svg(file);
    if (!svg.isValid()) {
        LogPrintf("card library: deck %s cannot be read", deckPath.c_str());
        return;
    }

    std::vector<QImage> large; // every 71 x 96 render, for the mask
    for (int i = 0; i < kCardFaceCount; ++i) {
        QImage face = Render(svg, FaceElement(i), kLarge, 0);
        if (face.isNull()) {
            LogPrintf("card library: deck %s has no %s", deckPath.c_str(), FaceElement(i).toUtf8().constData());
            continue;
        }
        m_bitmaps[kCardFaceBase + i] = Opaque(face);
        large.push_back(std::move(face));
    }
    const QString back = QStringLiteral("back");
    const QImage backs[] = {Render(svg, back, kLarge, 0), Render(svg, back, kWide, 90), Render(svg, back, kTall, 180),
                            Render(svg, back, kWide, 270), Render(svg, back, kTall, 0)};
    const int backIds[] = {kCardBackLarge, kCardBackLeft, kCardBackTop, kCardBackRight, kCardBackSmall};
    for (int i = 0; i < 5; ++i)
        if (!backs[i].isNull()) m_bitmaps[backIds[i]] = Opaque(backs[i]);
    if (!backs[0].isNull()) large.push_back(backs[0]);

    std::vector<const QImage*> ofLarge, ofWide, ofTall;
    for (const QImage& picture : large) ofLarge.push_back(&picture);
    for (int i : {1, 3})
        if (!backs[i].isNull()) ofWide.push_back(&backs[i]);
    for (int i : {2, 4})
        if (!backs[i].isNull()) ofTall.push_back(&backs[i]);
    if (!ofLarge.empty()) m_bitmaps[kCardMask71x96] = MaskOf(ofLarge, kLarge);
    if (!ofWide.empty()) m_bitmaps[kCardMask68x50] = MaskOf(ofWide, kWide);
    if (!ofTall.empty()) m_bitmaps[kCardMask50x68] = MaskOf(ofTall, kTall);
    m_loaded = !m_bitmaps.empty();
    // The deck's parsed document is several MiB of small blocks, all freed
    // now; without a trim the heap keeps them resident for the process.
    svg.load(QByteArray());
    large.clear();
    malloc_trim(0);
}

const CCardLibrary& CCardLibrary::Shared() {
    static std::map<std::string, std::unique_ptr<CCardLibrary>> libraries;
    const std::string path = CardLibraryDeckPath();
    auto& library = libraries[path];
    if (!library) library = std::make_unique<CCardLibrary>(path);
    return *library;
}

const std::vector<int>& CCardLibrary::ResourceIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int i = 0; i < kCardFaceCount; ++i) v.push_back(kCardFaceBase + i);
        for (int id : {kCardBackLarge, kCardBackLeft, kCardBackTop, kCardBackRight, kCardBackSmall, kCardMask71x96,
                       kCardMask68x50, kCardMask50x68})
            v.push_back(id);
        return v;
    }();
    return ids;
}

QImage CCardLibrary::LoadBitmap(int resourceId) const {
    const auto it = m_bitmaps.find(resourceId);
    return it == m_bitmaps.end() ? QImage() : it->second;
}

#include "platform/CardLibrary.h"

#include "support/QelLog.h"
#include "support/QelUtil.h"

#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
QImage RenderElement(QSvgRenderer& svg, const QString& element, QSize size, int turn) {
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

// ---- the compact index
//
// Overlapped cards show only a strip at their left edge: 14 px in the hand,
// the played blocks and the face-up bottom, and on the score board a strip of
// its column step, as high as its row step. The deck's corner index is wider
// than that for the 10 ("10" reads "1(") and taller than the score board's
// row. So the deck's top-left index is taken off and one of our own drawn in
// its place, 25 px high: the rank over the suit, each scaled to its box.

const QRect kRankBox(2, 3, 11, 12); // x 2..12, y 3..14
const QRect kSuitBox(2, 16, 11, 9); // x 2..12, y 16..24

bool IsInk(QRgb p) {
    if (qAlpha(p) < 128) return false;
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi - lo > 80 || hi < 150;
}

// Takes off the deck's top-left index: every blob of ink that reaches into
// the corner and stays within it (a court card's picture reaches further and
// is kept), painted over with the card's paper.
void EraseCornerIndex(QImage& face) {
    const QRect corner(0, 0, 26, 42), seed(2, 2, 11, 34);
    const QRgb paper = 0xFFFFFFFFu; // the deck's cards are white
    std::vector<uint8_t> seen(static_cast<size_t>(corner.width() * corner.height()), 0);
    auto at = [&](int x, int y) -> uint8_t& { return seen[static_cast<size_t>(y * corner.width() + x)]; };
    for (int sy = seed.top(); sy <= seed.bottom(); ++sy)
        for (int sx = seed.left(); sx <= seed.right(); ++sx) {
            if (at(sx, sy) || !IsInk(face.pixel(sx, sy))) continue;
            std::vector<QPoint> blob{QPoint(sx, sy)}, todo{QPoint(sx, sy)};
            at(sx, sy) = 1;
            bool inside = true;
            while (!todo.empty()) {
                const QPoint q = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = q.x() + dx, y = q.y() + dy;
                        if (x < 2 || y < 2 || x >= kLarge.width() - 2 || y >= kLarge.height() - 2) continue;
                        if (!IsInk(face.pixel(x, y))) continue;
                        if (!corner.contains(x, y)) {
                            inside = false;
                            continue;
                        }
                        if (at(x, y)) continue;
                        at(x, y) = 1;
                        blob.push_back(QPoint(x, y));
                        todo.push_back(QPoint(x, y));
                    }
            }
            if (!inside) continue;
            // the blob and its antialiased rim
            for (const QPoint& q : blob)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (corner.contains(q.x() + dx, q.y() + dy) && q.x() + dx >= 2 && q.y() + dy >= 2 &&
                            qAlpha(face.pixel(q.x() + dx, q.y() + dy)) >= 128)
                            face.setPixel(q.x() + dx, q.y() + dy, paper);
        }
}

// text filled into box: scaled to the box's height, narrowed to its width
// when wider, centred across it.
void DrawFitted(QPainter& p, const QString& text, const QFont& font, const QRectF& box, const QColor& colour) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty()) return;
    const double sy = box.height() / ink.height();
    const double sx = std::min(sy, box.width() / ink.width());
    QTransform t;
    t.translate(box.left() + (box.width() - ink.width() * sx) / 2, box.top());
    t.scale(sx, sy);
    t.translate(-ink.left(), -ink.top());
    p.fillPath(t.map(path), colour);
}

void DrawCompactIndex(QImage& face, int index) {
    static const char* const ranks[] = {"3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2"};
    // diamonds, clubs, hearts, spades
    static const char16_t suits[] = {u'\u2666', u'\u2663', u'\u2665', u'\u2660'};
    const int suit = index / 13;
    const QColor colour = suit % 2 == 0 ? QColor(210, 0, 0) : QColor(0, 0, 0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    font.setBold(true);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFitted(p, QString::fromLatin1(ranks[index % 13]), font, kRankBox, colour);
    font.setBold(false);
    DrawFitted(p, QString(QChar(suits[suit])), font, kSuitBox, colour);
}

// A side or top seat's hand is a stack of backs 2 px apart, so only the
// backs' edges show: with the deck's white margin the stack reads as a blank
// card. These backs are the back's pattern without the margin (the pattern's
// coloured part scaled to fill the picture), with a thin dark edge and the
// card's rounded corners.
QImage RenderBackWithoutMargin(QSvgRenderer& svg, const QString& element, QSize size, int turn) {
    if (!svg.elementExists(element)) return {};
    const QSize upright = turn % 180 ? QSize(size.height(), size.width()) : size;
    constexpr int kProbe = 4;
    QImage probe(upright * kProbe, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        svg.render(&p, element, QRectF(QPointF(0, 0), QSizeF(probe.size())));
    }
    QRect pattern;
    for (int y = 0; y < probe.height(); ++y)
        for (int x = 0; x < probe.width(); ++x)
            if (const QRgb c = probe.pixel(x, y); qAlpha(c) > 128 && std::max({qRed(c), qGreen(c), qBlue(c)}) -
                                                                        std::min({qRed(c), qGreen(c), qBlue(c)}) >
                                                                    80)
                pattern |= QRect(x, y, 1, 1); // the pattern's colour, not the grey edge
    if (pattern.width() < probe.width() / 2 || pattern.height() < probe.height() / 2)
        return RenderElement(svg, element, size, turn); // no margin to take off
    const double sx = double(upright.width()) / pattern.width(), sy = double(upright.height()) / pattern.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 3, 3);
    p.setClipPath(card);
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.rotate(turn);
    p.translate(-upright.width() / 2.0, -upright.height() / 2.0);
    svg.render(&p, element,
               QRectF(-pattern.x() * sx, -pattern.y() * sy, probe.width() * sx, probe.height() * sy));
    p.resetTransform();
    p.setClipping(false);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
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

// ---- the rendered pictures kept on disk
//
// Rendering the deck is most of the client's start (the parse of a few MiB of
// SVG, then 62 renders), and its result only changes with the deck file. So
// the pictures are kept in a cache file in the program folder (or
// $XDG_CACHE_HOME/vusk/ where that cannot be written): a header naming the
// render version, the deck by path, size and change time, then the number of
// pictures (at least one) and each picture's id and pixels. A file that does
// not match in every respect is rendered anew.

constexpr char kCacheMagic[8] = {'V', 'U', 'S', 'K', 'C', 'R', 'D', '1'};
// Raised whenever the pictures of the same deck file would come out otherwise
// (their sizes, the turns of the backs, the mask rule): a cache of an older
// render is then not taken. (5: the stamp padded, the pixels aligned.)
constexpr uint32_t kRenderVersion = 5;
constexpr size_t kMaxCacheBytes = 8 << 20; // 62 pictures of at most 71 x 96 x 4

QSize SizeOfPicture(int id) {
    if (id >= kCardFaceBase && id < kCardFaceBase + kCardFaceCount) return kLarge;
    switch (id) {
    case kCardBackLarge:
    case kCardMask71x96: return kLarge;
    case kCardBackLeft:
    case kCardBackRight:
    case kCardMask68x50: return kWide;
    case kCardBackTop:
    case kCardBackSmall:
    case kCardMask50x68: return kTall;
    default: return {};
    }
}

std::string CacheFolder() {
    return WritableProgramOr("XDG_CACHE_HOME", ".cache");
}

// The deck as the cache names it: path, size and change time.
std::string DeckStamp(const std::string& deckPath) {
    struct stat st {};
    if (::stat(deckPath.c_str(), &st) != 0) return {};
    return deckPath + '\n' + std::to_string(st.st_size) + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec);
}

void PutU32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

bool GetU32(std::string_view in, size_t& at, uint32_t& v) {
    if (in.size() - at < 4) return false;
    std::memcpy(&v, in.data() + at, 4);
    at += 4;
    return true;
}

// The cache file mapped read-only, shared by the pictures that lie in it: the
// pages of a picture become resident only when it is drawn, and they are the
// file's own (clean, shared with the page cache) rather than copies. Unmapped
// when the last picture taken from it goes. The file is only ever replaced by
// a rename, never written in place, so the mapping stays whole.
struct MappedCache {
    const uchar* data = nullptr;
    size_t size = 0;
    std::atomic<size_t> users{1};

    void Release() {
        if (users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        ::munmap(const_cast<uchar*>(data), size);
        delete this;
    }
};

void ReleasePicture(void* info) {
    static_cast<MappedCache*>(info)->Release();
}

// The file mapped, and its bytes read into `bytes` through the same open
// file: the header and the ids are parsed from the copy, so that no page of
// the mapping is touched (and none faulted in around it) before a picture is
// drawn.
MappedCache* MapWhole(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* at = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= kMaxCacheBytes) {
        at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        // Without it a drawn picture's fault maps the pictures around it too.
        if (at != MAP_FAILED) ::madvise(at, static_cast<size_t>(st.st_size), MADV_RANDOM);
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (at != MAP_FAILED && done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::munmap(at, static_cast<size_t>(st.st_size));
                at = MAP_FAILED;
            } else {
                done += static_cast<size_t>(n);
            }
        }
    }
    ::close(fd);
    if (at == MAP_FAILED) return nullptr;
    auto* map = new MappedCache;
    map->data = static_cast<const uchar*>(at);
    map->size = static_cast<size_t>(st.st_size);
    return map;
}

// The picture stored at offset of the mapping, its pixels where they lie: the
// stamp's padding keeps every picture aligned as a picture's rows must be.
QImage PictureAt(MappedCache& map, size_t offset, QSize size) {
    map.users.fetch_add(1, std::memory_order_relaxed);
    return QImage(map.data + offset, size.width(), size.height(), static_cast<qsizetype>(size.width()) * 4,
                  QImage::Format_RGB32, &ReleasePicture, &map);
}

// The stamp is followed by zero bytes up to a multiple of 4, so that every
// picture's pixels lie aligned in the file.
size_t StampPadding(size_t stampSize) {
    return (4 - stampSize % 4) % 4;
}

// The pictures of the cache file, or false (and nothing) when the file is not
// a whole, well-formed cache of this very deck.
bool LoadCache(const std::string& file, const std::string& stamp, std::map<int, QImage>& pictures) {
    std::string bytes;
    MappedCache* map = MapWhole(file, bytes);
    if (!map) return false;
    struct Drop {
        MappedCache* m;
        ~Drop() { m->Release(); } // the pictures taken hold their own references
    } drop{map};
    const std::string_view in(bytes);
    if (in.size() < sizeof kCacheMagic || std::memcmp(in.data(), kCacheMagic, sizeof kCacheMagic) != 0)
        return false;
    size_t at = sizeof kCacheMagic;
    uint32_t version = 0, stampSize = 0, count = 0;
    if (!GetU32(in, at, version) || version != kRenderVersion || !GetU32(in, at, stampSize) ||
        in.size() - at < stampSize || in.compare(at, stampSize, stamp) != 0 || stamp.size() != stampSize)
        return false;
    at += stampSize;
    if (in.size() - at < StampPadding(stampSize)) return false;
    at += StampPadding(stampSize);
    // An empty set would leave the library without pictures for good.
    if (!GetU32(in, at, count) || count == 0 || count > CCardLibrary::ResourceIds().size()) return false;
    std::map<int, QImage> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!GetU32(in, at, id)) return false;
        const QSize size = SizeOfPicture(static_cast<int>(id));
        const size_t bytes = static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4;
        if (size.isEmpty() || loaded.count(static_cast<int>(id)) || in.size() - at < bytes) return false;
        loaded[static_cast<int>(id)] = PictureAt(*map, at, size);
        at += bytes;
    }
    if (at != in.size()) return false;
    pictures = std::move(loaded);
    return true;
}

// Written whole beside the target, then renamed over it: a reader sees the old
// file, the new one or none. Losing the cache costs the next start a render.
void SaveCache(const std::string& file, const std::string& stamp, const std::map<int, QImage>& pictures) {
    std::string out(kCacheMagic, sizeof kCacheMagic);
    PutU32(out, kRenderVersion);
    PutU32(out, static_cast<uint32_t>(stamp.size()));
    out += stamp;
    out.append(StampPadding(stamp.size()), '\0');
    PutU32(out, static_cast<uint32_t>(pictures.size()));
    for (const auto& [id, picture] : pictures) {
        PutU32(out, static_cast<uint32_t>(id));
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        const size_t row = static_cast<size_t>(rgb.width()) * 4;
        for (int y = 0; y < rgb.height(); ++y)
            out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), row);
    }
    const std::string tmp = file + ".tmp." + std::to_string(getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = true;
    for (size_t done = 0; ok && done < out.size();) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        LogPrintf("card library: cannot keep the pictures in %s", file.c_str());
    }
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
    const std::string stamp = DeckStamp(deckPath);
    const std::string folder = CacheFolder();
    const std::string cache = folder.empty() ? std::string() : folder + "cards.cache";
    if (!cache.empty() && !stamp.empty() && LoadCache(cache, stamp, m_bitmaps)) return;
    Render(deckPath, file);
    if (IsLoaded() && !cache.empty() && !stamp.empty()) SaveCache(cache, stamp, m_bitmaps);
}

void CCardLibrary::Render(const std::string& deckPath, const QString& file) {
    QSvgRenderer svg(file);
    if (!svg.isValid()) {
        LogPrintf("card library: deck %s cannot be read", deckPath.c_str());
        return;
    }

    std::vector<QImage> large; // every 71 x 96 render, for the mask
    for (int i = 0; i < kCardFaceCount; ++i) {
        QImage face = RenderElement(svg, FaceElement(i), kLarge, 0);
        if (face.isNull()) {
            LogPrintf("card library: deck %s has no %s", deckPath.c_str(), FaceElement(i).toUtf8().constData());
            continue;
        }
        if (i < 52) {
            EraseCornerIndex(face);
            DrawCompactIndex(face, i);
        }
        m_bitmaps[kCardFaceBase + i] = Opaque(face);
        large.push_back(std::move(face));
    }
    const QString back = QStringLiteral("back");
    const QImage backs[] = {RenderElement(svg, back, kLarge, 0), RenderBackWithoutMargin(svg, back, kWide, 90),
                            RenderBackWithoutMargin(svg, back, kTall, 180),
                            RenderBackWithoutMargin(svg, back, kWide, 270),
                            RenderElement(svg, back, kTall, 0)};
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
    // The deck's parsed document is several MiB of small blocks, all freed
    // now; without a trim the heap keeps them resident for the process.
    svg.load(QByteArray());
    large.clear();
    malloc_trim(0);
}

const CCardLibrary& CCardLibrary::Shared() {
    // The deck is drawn on a thread at the start while the UI thread may ask
    // for it too: the first caller renders it under the lock, the others wait
    // for that render, and a library once made is never moved or destroyed.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<CCardLibrary>> libraries;
    const std::string path = CardLibraryDeckPath();
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CCardLibrary>& library = libraries[path];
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

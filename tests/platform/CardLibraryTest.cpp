// The card-picture library: every picture at its size from the deck, masks
// that a masked blit can use, faces in the library's order, and nothing but
// null pictures from a deck that is missing or broken.
#include "platform/CardLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

QSize SizeOf(int id) {
    if (id >= kCardFaceBase && id < kCardFaceBase + kCardFaceCount) return {71, 96};
    switch (id) {
    case kCardBackLarge:
    case kCardMask71x96: return {71, 96};
    case kCardBackLeft:
    case kCardBackRight:
    case kCardMask68x50: return {68, 50};
    default: return {50, 68}; // the top and small backs, their mask
    }
}

// Red and dark pixels of the strip an overlapped hand shows (the leftmost 14
// columns, where the rank and suit sit), counted where the mask is opaque.
struct Ink {
    int red = 0, dark = 0;
};
Ink CornerInk(const QImage& face, const QImage& mask) {
    Ink ink;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 14; ++x) {
            if ((mask.pixel(x, y) & 0xFFFFFF) != 0) continue;
            const QRgb p = face.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110) ++ink.red;
            if (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90) ++ink.dark;
        }
    return ink;
}

// The ink of a face's top-left index: the blobs of coloured or dark pixels
// (inside the card's 2 px border) that reach into the corner where the rank
// and suit sit and stay small; a court card's picture reaches further and is
// no part of the index. Their bounding box, empty when there is none.
bool IsInk(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi - lo > 80 || hi < 150;
}
QRect IndexInk(const QImage& face) {
    const int w = face.width(), h = face.height();
    std::vector<char> seen(static_cast<size_t>(w * h), 0);
    QRect box;
    for (int sy = 2; sy < 36; ++sy)
        for (int sx = 2; sx < 13; ++sx) {
            if (seen[static_cast<size_t>(sy * w + sx)] || !IsInk(face.pixel(sx, sy))) continue;
            std::vector<QPoint> todo{QPoint(sx, sy)};
            seen[static_cast<size_t>(sy * w + sx)] = 1;
            QRect blob(sx, sy, 1, 1);
            while (!todo.empty()) {
                const QPoint q = todo.back();
                todo.pop_back();
                blob |= QRect(q, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = q.x() + dx, y = q.y() + dy;
                        if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) continue;
                        char& s = seen[static_cast<size_t>(y * w + x)];
                        if (s || !IsInk(face.pixel(x, y))) continue;
                        s = 1;
                        todo.push_back(QPoint(x, y));
                    }
            }
            if (blob.right() < 30 && blob.bottom() < 45) box |= blob;
        }
    return box;
}

// Face i's rank: 0 the '3' .. 7 the '10' .. 10 the 'K', 11 'A', 12 '2'.
bool IsPointCard(int i) {
    const int rank = i % 13;
    return i < 52 && (rank == 2 || rank == 7 || rank == 10);
}

TEST(CardLibrary, EveryPictureAtItsSizeAndMasksThatFitThem) {
    const CCardLibrary& library = CCardLibrary::Shared();
    ASSERT_TRUE(library.IsLoaded()) << "deck " << CardLibraryDeckPath();
    ASSERT_EQ(CCardLibrary::ResourceIds().size(), 62u);
    for (int id : CCardLibrary::ResourceIds()) {
        const QImage picture = library.LoadBitmap(id);
        ASSERT_FALSE(picture.isNull()) << id;
        EXPECT_EQ(picture.size(), SizeOf(id)) << id;
        EXPECT_EQ(picture.format(), QImage::Format_RGB32) << id;
    }
    EXPECT_TRUE(library.LoadBitmap(28596).isNull());
    EXPECT_TRUE(library.LoadBitmap(kCardFaceBase + kCardFaceCount).isNull());

    for (int id : {kCardMask71x96, kCardMask68x50, kCardMask50x68}) {
        const QImage mask = library.LoadBitmap(id);
        int white = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb p = mask.pixel(x, y) & 0xFFFFFF;
                ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << id << " at " << x << "," << y;
                white += p != 0;
            }
        const int w = mask.width(), h = mask.height();
        // rounded corners cut away, the card itself kept
        for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            EXPECT_EQ(mask.pixel(corner) & 0xFFFFFF, 0xFFFFFFu) << id;
        EXPECT_EQ(mask.pixel(w / 2, h / 2) & 0xFFFFFF, 0u) << id;
        EXPECT_EQ(mask.pixel(w / 2, 1) & 0xFFFFFF, 0u) << id;
        EXPECT_LT(white, w * h / 20) << id;
    }

    // Every face is its own picture.
    for (int i = 0; i < kCardFaceCount; ++i)
        for (int j = i + 1; j < kCardFaceCount; ++j)
            ASSERT_NE(library.LoadBitmap(kCardFaceBase + i), library.LoadBitmap(kCardFaceBase + j)) << i << " " << j;
    // The turned backs are the back's picture, not a blank.
    const QImage left = library.LoadBitmap(kCardBackLeft), right = library.LoadBitmap(kCardBackRight);
    EXPECT_NE(left, right); // turned the other way
    EXPECT_NE(library.LoadBitmap(kCardBackTop), library.LoadBitmap(kCardBackSmall));
}

TEST(CardLibrary, FacesRunDiamondsClubsHeartsSpadesAndTheJokersTellApart) {
    const CCardLibrary& library = CCardLibrary::Shared();
    ASSERT_TRUE(library.IsLoaded());
    const QImage mask = library.LoadBitmap(kCardMask71x96);
    for (int i = 0; i < kCardFaceCount; ++i) {
        const Ink ink = CornerInk(library.LoadBitmap(kCardFaceBase + i), mask);
        // diamonds and hearts red, clubs and spades black; 52 the small
        // (black) joker, 53 the big (red) one
        const bool red = i == 53 || (i < 52 && (i / 13) % 2 == 0);
        if (red) {
            EXPECT_GT(ink.red, 20) << i;
            EXPECT_GT(ink.red, 4 * ink.dark) << i;
        } else {
            EXPECT_GT(ink.dark, 20) << i;
            EXPECT_GT(ink.dark, 4 * ink.red) << i;
        }
    }
}

TEST(CardLibrary, MissingOrBrokenDeckGivesNullPictures) {
    QTemporaryDir dir;
    const std::string broken = dir.filePath("broken.svgz").toStdString();
    std::ofstream(broken) << "\x1f\x8b not really a deck";
    const std::string partial = dir.filePath("partial.svg").toStdString();
    std::ofstream(partial) << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                              "<rect id='back' x='0' y='0' width='71' height='96' fill='#2040a0'/></svg>";

    for (const std::string& path : {dir.filePath("none.svgz").toStdString(), broken, std::string()}) {
        const CCardLibrary library(path);
        EXPECT_FALSE(library.IsLoaded()) << path;
        for (int id : CCardLibrary::ResourceIds()) EXPECT_TRUE(library.LoadBitmap(id).isNull()) << path << " " << id;
    }
    // A deck with only a back: the backs and their masks, no faces.
    const CCardLibrary library(partial);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_TRUE(library.LoadBitmap(kCardFaceBase).isNull());
    EXPECT_EQ(library.LoadBitmap(kCardBackLeft).size(), QSize(68, 50));
    EXPECT_EQ(library.LoadBitmap(kCardMask71x96).pixel(35, 48) & 0xFFFFFF, 0u);
}

// The rendered pictures are kept on disk for the next start: a second library
// of the same deck file takes them from there, and a cache that does not fit
// (cut short, no pictures, another render's, the deck changed) is rendered anew.
TEST(CardLibrary, KeepsItsPicturesForTheNextStartWhileTheDeckStaysTheSame) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const char* before = getenv("VUSK_PROGRAM_DIR");
    const std::string saved = before ? before : "";
    setenv("VUSK_PROGRAM_DIR", folder.c_str(), 1);
    const std::string deck = folder + "deck.svgz";
    std::filesystem::copy_file(CardLibraryDeckPath(), deck);

    const QImage rendered = CCardLibrary(deck).LoadBitmap(kCardFaceBase);
    ASSERT_FALSE(rendered.isNull());
    const std::string cache = folder + "cards.cache";
    ASSERT_TRUE(std::filesystem::exists(cache));

    // The header: magic (8), render version, stamp size, stamp (padded with
    // zeros to a multiple of 4), picture count.
    std::ifstream kept(cache, std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
    kept.close();
    uint32_t stampSize = 0;
    std::memcpy(&stampSize, good.data() + 12, 4);
    const size_t countAt = 8 + 4 + 4 + (stampSize + 3) / 4 * 4;
    const auto write = [&](const std::string& bytes) {
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    };

    // A mark put into the kept first face shows: the picture came from the
    // cache. The pictures follow the header in the order of their ids: the
    // three masks (28597..28599), then the first face.
    const size_t at = countAt + 4 + (4 + 71 * 96 * 4) + (4 + 68 * 50 * 4) + (4 + 50 * 68 * 4) + 4;
    ASSERT_EQ(good.compare(at, 71 * 4, reinterpret_cast<const char*>(rendered.constScanLine(0)), 71 * 4), 0);
    std::string marked = good;
    marked.replace(at, 4, std::string("\x01\x02\x03\xff", 4));
    write(marked);
    EXPECT_EQ(CCardLibrary(deck).LoadBitmap(kCardFaceBase).pixel(0, 0), 0xff030201u);
    // A picture taken from the cache outlives its library, and the file
    // replaced as the library replaces it (a rename) leaves it as it was.
    const QImage kept0 = CCardLibrary(deck).LoadBitmap(kCardFaceBase);
    const std::string replacement = cache + ".new";
    std::ofstream(replacement, std::ios::binary) << good;
    std::filesystem::rename(replacement, cache);
    EXPECT_EQ(kept0.pixel(0, 0), 0xff030201u);
    EXPECT_EQ(kept0.pixel(1, 0), rendered.pixel(1, 0));
    write(marked);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string otherRender = marked;
    otherRender[8] = static_cast<char>(otherRender[8] + 1);
    const Case cases[] = {
        {"cut short", marked.substr(0, marked.size() - 1)},
        {"no pictures", marked.substr(0, countAt) + std::string(4, '\0')},
        {"another render's", otherRender},
    };
    for (const Case& c : cases) {
        write(c.bytes);
        const CCardLibrary library(deck);
        EXPECT_TRUE(library.IsLoaded()) << c.what;
        EXPECT_EQ(library.LoadBitmap(kCardFaceBase), rendered) << c.what;
        for (int id : CCardLibrary::ResourceIds())
            EXPECT_FALSE(library.LoadBitmap(id).isNull()) << c.what << " " << id;
    }

    // The deck changed since: rendered anew.
    write(marked);
    std::filesystem::last_write_time(deck, std::filesystem::last_write_time(deck) + std::chrono::seconds(5));
    EXPECT_EQ(CCardLibrary(deck).LoadBitmap(kCardFaceBase), rendered);

    if (before)
        setenv("VUSK_PROGRAM_DIR", saved.c_str(), 1);
    else
        unsetenv("VUSK_PROGRAM_DIR");
}

// The narrowest strips the table leaves an overlapped card: 14 px at the left
// of every card in the hand on a small screen, the played blocks and the
// face-up bottom; on the score board (point cards only) 16 px across (its
// column step in the narrowest pane) and its row step, at least 25 px, down.
TEST(CardLibrary, EveryIndexIsWholeInsideTheNarrowestStripTheTableLeaves) {
    const CCardLibrary& library = CCardLibrary::Shared();
    ASSERT_TRUE(library.IsLoaded());
    const QRect handStrip(0, 0, 14, 96), boardStrip(0, 0, 16, 25);
    for (int i = 0; i < kCardFaceCount; ++i) {
        const QRect ink = IndexInk(library.LoadBitmap(kCardFaceBase + i));
        ASSERT_FALSE(ink.isEmpty()) << i;
        EXPECT_TRUE(handStrip.contains(ink)) << "face " << i << " index ink " << ink.x() << "," << ink.y() << " "
                                             << ink.width() << "x" << ink.height();
        if (IsPointCard(i)) {
            EXPECT_TRUE(boardStrip.contains(ink)) << "face " << i << " index ink bottom " << ink.bottom();
        }
    }
}

// The status box shows the left 16 x 30 px of the called card: in every suit
// it holds the rank's ink above and the suit's below, in the suit's colour.
TEST(CardLibrary, TheStatusStripOfACalledCardHoldsItsRankAndItsSuit) {
    const CCardLibrary& library = CCardLibrary::Shared();
    ASSERT_TRUE(library.IsLoaded());
    for (int i = 0; i < 52; ++i) {
        const QImage strip = library.LoadBitmap(kCardFaceBase + i).copy(0, 0, 16, 30);
        const bool red = (i / 13) % 2 == 0;
        int rank = 0, suit = 0;
        for (int y = 2; y < 30; ++y)
            for (int x = 2; x < 16; ++x) {
                const QRgb p = strip.pixel(x, y);
                const bool ink = red ? qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110
                                     : qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
                if (ink) ++(y < 15 ? rank : suit);
            }
        EXPECT_GT(rank, 12) << "face " << i;
        EXPECT_GT(suit, 12) << "face " << i;
        // the rank and the suit are apart: an ink-free row between them
        bool gap = false;
        for (int y = 8; y < 24 && !gap; ++y) {
            bool any = false;
            for (int x = 2; x < 16; ++x) any = any || IsInk(strip.pixel(x, y));
            gap = !any;
        }
        EXPECT_TRUE(gap) << "face " << i;
    }
}

} // namespace


namespace {

// A seat's hidden hand is a stack of its backs 2 px apart: the strip each back
// leaves at its leading edge must show the back's colour, not a white margin.
TEST(CardLibrary, SideAndTopBacksShowTheirPatternAtTheEdgeAStackLeaves) {
    const CCardLibrary& library = CCardLibrary::Shared();
    ASSERT_TRUE(library.IsLoaded());
    auto coloured = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 80; };
    // the left and right backs stack downwards, the top back leftwards
    for (int id : {kCardBackLeft, kCardBackRight}) {
        const QImage back = library.LoadBitmap(id);
        int n = 0;
        for (int x = 4; x < back.width() - 4; ++x) n += coloured(back.pixel(x, 1)) || coloured(back.pixel(x, 2));
        EXPECT_GT(n, (back.width() - 8) * 3 / 4) << id;
    }
    const QImage top = library.LoadBitmap(kCardBackTop);
    int n = 0;
    for (int y = 4; y < top.height() - 4; ++y) n += coloured(top.pixel(1, y)) || coloured(top.pixel(2, y));
    EXPECT_GT(n, (top.height() - 8) * 3 / 4);
}

} // namespace

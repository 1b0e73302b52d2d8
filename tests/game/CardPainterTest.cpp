// Where the card set's blocks lie in the table view and how they are drawn:
// the areas on a normal and a small screen, each slot's picture at its area
// plus the slot's place, which picture lies on top where slots overlap, the
// bottom mark, and the masks' transparent corners. The pictures are solid
// colours (one per face) so a pixel tells which picture lies there; the small
// back changes colour row by row so that stacked backs tell their order.
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/TableContext.h"
#include "game/paint/CardPainter.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr QRgb kCloth = 0xFF005A00;
constexpr QRgb kLargeBack = 0xFFDC0000;
constexpr QRgb kSeatBack[3] = {0xFFE60A0A, 0xFFE71414, 0xFFE81E1E};
constexpr QRgb kMark = 0xFFFFFF00;

QRgb FaceColour(int index) {
    return qRgb(40 + 3 * index, 250 - 4 * index, 100 + index);
}
QRgb CardColour(int id) {
    return FaceColour(CCardPictures::PictureIndex(id));
}
QRgb SmallBackRow(int row) {
    return qRgb(10, 3 * row, 240);
}

QImage Solid(QSize size, QRgb c) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
// Opaque (black) but for a transparent (white) top-left pixel.
QImage Mask(QSize size) {
    QImage m = Solid(size, qRgb(0, 0, 0));
    m.setPixel(0, 0, qRgb(255, 255, 255));
    return m;
}

const CCardPictures& Pictures() {
    static const CCardPictures pictures = [] {
        CCardPictures p;
        std::vector<QImage> faces;
        for (int i = 0; i < 54; ++i)
            faces.push_back(Solid({71, 96}, FaceColour(i)));
        p.SetPictures(faces, Mask({71, 96}));
        p.SetPicture(kMask68x50, Mask({68, 50}));
        p.SetPicture(kMask50x68, Mask({50, 68}));
        p.SetPicture(kBackLarge, Solid({71, 96}, kLargeBack));
        p.SetPicture(kBackLeft, Solid({68, 50}, kSeatBack[0]));
        p.SetPicture(kBackTop, Solid({50, 68}, kSeatBack[1]));
        p.SetPicture(kBackRight, Solid({68, 50}, kSeatBack[2]));
        QImage small(50, 68, QImage::Format_RGB32);
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 50; ++x)
                small.setPixel(x, y, SmallBackRow(y));
        p.SetPicture(kBackSmall, small);
        QImage mark = Solid({10, 10}, kMark);
        mark.setPixel(0, 0, qRgb(0, 0, 0)); // the key colour: left out
        p.SetPicture(kBmpBottomMark, mark);
        return p;
    }();
    return pictures;
}

CTableContext MakeContext(bool small, int roomType) {
    CTableContext c;
    c.smallScreen = small;
    c.roomType = roomType;
    return c;
}

// A card set in a state of its own, slots laid out, me in chair 0.
struct Table {
    Table(bool small, int roomType = 0, int status = STATUS_PLAYING | STATUS_TRICKS)
        : context(MakeContext(small, roomType)) {
        state.Info().fullHandSize = 48;
        state.Info().bottomSize = 10;
        state.Info().status = status;
        cards.LayoutHandSlots();
        cards.LayoutPlayedSlots();
    }
    CTableContext context;
    CGameState state{context};
    CCardSet cards{state, context};
};

struct Screen {
    QSize view;
    bool small;
};
constexpr Screen kScreens[] = {{{1920, 1080}, false}, {{1024, 600}, true}};

QImage Canvas(QSize view) {
    return Solid(view, kCloth);
}

// Card ids with distinct faces: suit s, rank r (0..12) of the first deck copy.
int Distinct(int k) {
    return (k / 13) * 39 + k % 13;
}
std::vector<int> List48(int n, int from = 0) {
    std::vector<int> l(48, -1);
    for (int i = 0; i < n; ++i)
        l[i] = Distinct(from + i);
    return l;
}

constexpr int kBidding = STATUS_PLAYING | STATUS_BIDDING;
constexpr int kCalling = STATUS_PLAYING | STATUS_CALLING;
constexpr int kBurying = STATUS_PLAYING | STATUS_BURYING;
constexpr int kTricks = STATUS_PLAYING | STATUS_TRICKS;

TEST(CardPainterTest, TheAreasOnBothScreens) {
    struct Row {
        Screen screen;
        QRect hand[4], played[4], bottom, pile;
    };
    const Row rows[] = {
        {kScreens[0],
         {QRect(24, 432, 68, 144), QRect(888, 24, 144, 68), QRect(1828, 432, 68, 144),
          QRect(572, 946, 776, 110)},
         {QRect(102, 456, 729, 96), QRect(596, 102, 729, 96), QRect(1089, 456, 729, 96),
          QRect(596, 838, 729, 96)},
         QRect(862, 456, 197, 96),
         QRect(906, 430, 108, 148)},
        {kScreens[1],
         {QRect(24, 192, 68, 144), QRect(440, 24, 144, 68), QRect(932, 192, 68, 144),
          QRect(148, 466, 729, 110)},
         {QRect(102, 216, 729, 96), QRect(148, 102, 729, 96), QRect(193, 216, 729, 96),
          QRect(148, 358, 729, 96)},
         QRect(414, 216, 197, 96),
         QRect(458, 190, 108, 148)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.screen.view.width());
        Table t(r.screen.small);
        EXPECT_EQ(t.cards.GetMyHandWidth(), r.screen.small ? 729 : 776);
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_EQ(GetHandRect(t.cards, seat, r.screen.view), r.hand[seat]) << seat;
            EXPECT_EQ(GetPlayedOrigin(seat, r.screen.view), r.played[seat]) << seat;
        }
        EXPECT_EQ(GetBottomRect(t.cards, r.screen.view), r.bottom);
        EXPECT_EQ(GetPileRect(r.screen.view), r.pile);
        for (int bad : {-1, 4}) {
            EXPECT_TRUE(GetHandRect(t.cards, bad, r.screen.view).isNull());
            EXPECT_TRUE(GetPlayedOrigin(bad, r.screen.view).isNull());
            EXPECT_TRUE(GetPlayedRect(t.cards, bad, r.screen.view).isNull());
            QRect rect(1, 1, 1, 1);
            EXPECT_FALSE(GetHandCardsRect(t.cards, bad, r.screen.view, rect));
        }
    }
}

// The bottom sits 130 px higher in rooms that show it during the auction.
TEST(CardPainterTest, TheBottomAreaIsHighOnlyWhileARevealingRoomBidsOrCalls) {
    struct Row {
        int roomType, status;
        bool high;
    };
    const Row rows[] = {
        {0x20, kBidding, true}, {0x20, kCalling, true}, {0x21, kBidding, true},  {0x20, kBurying, false},
        {0x20, kTricks, false}, {0x20, 0, false},       {0x00, kBidding, false}, {0x10, kCalling, false},
    };
    for (const Screen& s : kScreens)
        for (const Row& r : rows) {
            Table t(s.small, r.roomType, r.status);
            const int H = s.view.height();
            EXPECT_EQ(GetBottomRect(t.cards, s.view).top(), r.high ? H / 2 - 214 : H / 2 - 84)
                << r.roomType << " " << r.status;
            EXPECT_EQ(GetBottomRect(t.cards, s.view).size(), QSize(197, 96));
        }
}

TEST(CardPainterTest, MyCardsLieAtAreaPlusSlotWithTheLaterSlotOnTop) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.view.width());
        Table t(s.small);
        const std::vector<int> list = List48(20);
        t.cards.SetHand(3, 20, list.data()); // slots 14..33
        t.cards.SetCardUp(3, 16, 1);
        QImage dc = Canvas(s.view);
        DrawHand(dc, t.cards, Pictures(), 3, s.view);
        const QPoint o = GetHandRect(t.cards, 3, s.view).topLeft();
        auto at = [&](int slot, int dx, int dy) {
            const CardSlot& c = t.cards.HandSlot(3, slot);
            return dc.pixel(o + QPoint(c.x + dx, c.y + dy));
        };
        for (int slot = 14; slot <= 33; ++slot)
            EXPECT_EQ(at(slot, 1, 1), CardColour(t.cards.HandSlot(3, slot).card)) << slot;
        // The last card shows whole; the raised one stands 14 px higher.
        EXPECT_EQ(at(33, 70, 95), CardColour(list[19]));
        EXPECT_EQ(t.cards.HandSlot(3, 16).y, 0);
        // The masks' transparent corner shows what lies below: the cloth under
        // the first and the raised card, the card before elsewhere.
        EXPECT_EQ(at(14, 0, 0), kCloth);
        EXPECT_EQ(at(16, 0, 0), kCloth);
        EXPECT_EQ(at(20, 0, 0), CardColour(list[5]));
        EXPECT_EQ(at(14, -1, 1), kCloth);
        QRect rect;
        ASSERT_TRUE(GetHandCardsRect(t.cards, 3, s.view, rect));
        const int x14 = t.cards.HandSlot(3, 14).x, x33 = t.cards.HandSlot(3, 33).x;
        EXPECT_EQ(rect, QRect(o.x() + x14, o.y(), x33 - x14 + 71, 110));
    }
}

TEST(CardPainterTest, PlayedCardsLieAtTheirOriginWithTheRightmostOnTop) {
    // Three cards: the right seat's row runs leftwards from slot 0, the others
    // rightwards (seats 1 and 3 centred on the 48 slots).
    struct Row {
        int seat, first, rightmost;
    };
    const Row rows[] = {{0, 0, 2}, {1, 22, 24}, {2, 0, 0}, {3, 22, 24}};
    for (const Screen& s : kScreens)
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << r.seat);
            Table t(s.small);
            const std::vector<int> list = List48(3, 10 * r.seat);
            t.cards.SetPlayed(r.seat, 3, list.data());
            QImage dc = Canvas(s.view);
            DrawPlayed(dc, t.cards, Pictures(), r.seat, s.view);
            const QPoint o = GetPlayedOrigin(r.seat, s.view).topLeft();
            int minX = 1000;
            for (int slot = r.first; slot < r.first + 3; ++slot) {
                const CardSlot& c = t.cards.PlayedSlot(r.seat, slot);
                minX = std::min(minX, c.x);
                EXPECT_EQ(dc.pixel(o + QPoint(c.x + 1, 1)), CardColour(c.card)) << slot;
            }
            // Where all three overlap the rightmost lies on top.
            EXPECT_EQ(dc.pixel(o + QPoint(minX + 29, 50)),
                      CardColour(t.cards.PlayedSlot(r.seat, r.rightmost).card));
            EXPECT_EQ(dc.pixel(o + QPoint(minX, 0)), kCloth); // the leftmost card's corner
            EXPECT_EQ(dc.pixel(o + QPoint(minX - 1, 50)), kCloth);
            EXPECT_EQ(GetPlayedRect(t.cards, r.seat, s.view), QRect(o.x() + minX, o.y(), 28 + 71, 96));

            // The last trick drawn from its own block at the same origin looks the same.
            t.cards.CopyPlayedToLastTrick();
            t.cards.ClearPlayed(r.seat);
            EXPECT_TRUE(GetPlayedRect(t.cards, r.seat, s.view).isNull());
            QImage last = Canvas(s.view);
            DrawPlayed(last, t.cards, Pictures(), r.seat, s.view);
            EXPECT_EQ(last, Canvas(s.view));
            DrawPlayedSlots(last, &t.cards.LastTrickSlot(r.seat, 0), Pictures(), r.seat, s.view);
            EXPECT_EQ(last, dc);
        }
}

TEST(CardPainterTest, OtherSeatsShowOnlyTheirFaceDownCardsAsTheirBacks) {
    const QSize view = kScreens[0].view;
    for (int seat = 0; seat < 4; ++seat) {
        SCOPED_TRACE(seat);
        Table t(false);
        const std::vector<int> list = List48(10);
        t.cards.SetHand(seat, 10, list.data()); // slots 19..28
        t.cards.SetFaceDown(seat, 1);
        QImage dc = Canvas(view);
        DrawHand(dc, t.cards, Pictures(), seat, view);
        const QPoint o = GetHandRect(t.cards, seat, view).topLeft();
        const QRgb back = seat == 3 ? kLargeBack : kSeatBack[seat];
        for (int slot = 19; slot <= 28; ++slot) {
            const CardSlot& c = t.cards.HandSlot(seat, slot);
            EXPECT_EQ(dc.pixel(o + QPoint(c.x + 1, c.y + 1)), back) << slot;
        }
        // The top-left card's corner is left to the cloth.
        int topLeft = 19;
        for (int slot = 19; slot <= 28; ++slot) {
            const CardSlot& c = t.cards.HandSlot(seat, slot);
            const CardSlot& best = t.cards.HandSlot(seat, topLeft);
            if (c.x + c.y < best.x + best.y) topLeft = slot;
        }
        const CardSlot& corner = t.cards.HandSlot(seat, topLeft);
        EXPECT_EQ(dc.pixel(o + QPoint(corner.x, corner.y)), kCloth);
        EXPECT_EQ(dc.pixel(o + QPoint(corner.x - 1, corner.y + 1)), kCloth);

        // Face up: the other seats draw nothing, my hand its faces.
        t.cards.SetFaceDown(seat, 0);
        QImage up = Canvas(view);
        DrawHand(up, t.cards, Pictures(), seat, view);
        if (seat != 3)
            EXPECT_EQ(up, Canvas(view));
        else
            EXPECT_EQ(up.pixel(o + QPoint(corner.x + 1, corner.y + 1)), CardColour(list[0]));
    }
}

TEST(CardPainterTest, ThePileLiesWithSlotZeroOnTop) {
    // Slots i and i + 81 stack in two columns 58 px apart, three a row, 2 px a step down from y 14.
    struct Row {
        int presentFrom;
        QPoint point; // in the pile area
        int row;      // of the small back on top there; -1 the cloth
    };
    const Row rows[] = {
        {0, {1, 24}, 10},   // slot 0 (y 14) on top of the 80 below it
        {0, {59, 24}, 10},  // slot 81 on top of the second column
        {0, {1, 133}, 67},  // the bottom of the first column: slots 78..80 (y 66)
        {0, {0, 14}, -1},   // the top card's transparent corner over nothing
        {152, {59, 65}, 5}, // the last ten: slot 152 (y 60) on top
        {152, {1, 24}, -1}, // the first column gone
        {162, {59, 70}, -1},
    };
    for (const Screen& s : kScreens)
        for (const Row& r : rows) {
            Table t(s.small);
            t.cards.LayoutPile(r.presentFrom);
            QImage dc = Canvas(s.view);
            DrawPile(dc, t.cards, Pictures(), s.view);
            const QPoint p = GetPileRect(s.view).topLeft() + r.point;
            EXPECT_EQ(dc.pixel(p), r.row < 0 ? kCloth : SmallBackRow(r.row))
                << r.presentFrom << " " << r.point.x() << "," << r.point.y();
        }
}

TEST(CardPainterTest, TheBottomMarkOnlyWhileBuryingOrWhileARevealingRoomBidsOrCalls) {
    struct Row {
        int roomType, status, bottomSize;
        bool mark;
    };
    // The hand's last card is the bottom's fourth.
    const Row rows[] = {
        {0x00, kBurying, 10, true},  {0x20, kBurying, 10, true},  {0x20, kBidding, 10, true},
        {0x20, kCalling, 6, true},   {0x00, kBidding, 10, false}, {0x00, kCalling, 10, false},
        {0x20, kTricks, 10, false},  {0x00, kTricks, 10, false},  {0x00, 0, 10, false},
        {0x00, kBurying, 3, false}, // outside the bottom's size
        {0x00, kBurying, 99, true}, // a wild size is held to the 10 places
        {0x00, kBurying, -5, false},
    };
    for (const Screen& s : kScreens)
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " room " << r.roomType << " status "
                                            << r.status << " size " << r.bottomSize);
            Table t(s.small, r.roomType, r.status);
            const std::vector<int> hand = List48(5);
            for (int i = 0; i < 10; ++i)
                t.state.Info().bottom[i] = Distinct(30 + i);
            t.state.Info().bottom[3] = hand[4];
            t.state.Info().bottomSize = r.bottomSize;
            t.cards.SetHand(3, 5, hand.data()); // slots 21..25
            QImage dc = Canvas(s.view);
            DrawHand(dc, t.cards, Pictures(), 3, s.view);
            const QPoint o = GetHandRect(t.cards, 3, s.view).topLeft();
            for (int slot = 21; slot <= 25; ++slot) {
                const CardSlot& c = t.cards.HandSlot(3, slot);
                const QPoint m = o + QPoint(c.x + 2, c.y + 84);
                const bool marked = r.mark && slot == 25;
                EXPECT_EQ(dc.pixel(m + QPoint(5, 5)), marked ? kMark : CardColour(c.card)) << slot;
                EXPECT_EQ(dc.pixel(m + QPoint(9, 9)), marked ? kMark : CardColour(c.card)) << slot;
                EXPECT_EQ(dc.pixel(m), CardColour(c.card)) << slot; // the mark's key pixel
            }
        }
}

TEST(CardPainterTest, TheBottomFaceUpLargeOrFaceDownSmall) {
    struct Row {
        int roomType, status, size, faceUp;
    };
    const Row rows[] = {
        {0x00, kTricks, 10, 0}, {0x00, kTricks, 6, 0},   {0x20, kBidding, 10, 1},
        {0x20, kCalling, 6, 1}, {0x00, kBidding, 10, 1},
    };
    for (const Screen& s : kScreens)
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " room " << r.roomType << " size " << r.size
                                            << " up " << r.faceUp);
            Table t(s.small, r.roomType, r.status);
            t.state.Info().bottomSize = r.size;
            const std::vector<int> ids = List48(10, 20);
            t.cards.SetBottomCards(ids.data());
            t.cards.LayoutBottom(r.faceUp);
            t.cards.ShowBottomSlots(1);
            QImage dc = Canvas(s.view);
            DrawBottom(dc, t.cards, Pictures(), s.view);
            const QPoint o = GetBottomRect(t.cards, s.view).topLeft();
            const int n = r.size;
            // Face up: 14 px a card from the area's left; face down: 6 px a small back, centred, 14 px down.
            const int x0 = r.faceUp ? 0 : (153 - 6 * n) / 2;
            const int step = r.faceUp ? 14 : 6;
            const int y = r.faceUp ? 0 : 14;
            for (int i = 0; i < n; ++i) {
                const CardSlot& c = t.cards.BottomSlot(i);
                ASSERT_EQ(QPoint(c.x, c.y), QPoint(x0 + step * i, y));
                EXPECT_EQ(dc.pixel(o + QPoint(c.x + 1, c.y + 1)),
                          r.faceUp ? CardColour(c.card) : SmallBackRow(1))
                    << i;
            }
            const int right = x0 + step * (n - 1) + (r.faceUp ? 71 : 50);
            EXPECT_NE(dc.pixel(o + QPoint(right - 1, y + 30)), kCloth);
            EXPECT_EQ(dc.pixel(o + QPoint(right, y + 30)), kCloth);
            EXPECT_EQ(dc.pixel(o + QPoint(x0 - 1, y + 30)), kCloth);
            EXPECT_EQ(dc.pixel(o + QPoint(x0, y)), kCloth);
        }
}

// A face-up slot without a card (a watched hand shorter than its slots, a
// played or bottom slot left empty) never reaches the face lookup.
TEST(CardPainterTest, AFaceUpSlotWithoutACard) {
    const QSize view = kScreens[0].view;
    Table t(false);
    const std::vector<int> hand = List48(5), watched = List48(3, 40);
    t.cards.SetHand(3, 5, hand.data()); // slots 21..25
    t.cards.SetWatchedHand(3, watched.data());
    ASSERT_EQ(t.cards.HandSlot(3, 24).card, -1);
    ASSERT_TRUE(t.cards.HandSlot(3, 24).faceUp);
    QImage dc = Canvas(view);
    DrawHand(dc, t.cards, Pictures(), 3, view);
    const QPoint o = GetHandRect(t.cards, 3, view).topLeft();
    const QRgb expect[] = {CardColour(watched[0]), CardColour(watched[1]), CardColour(watched[2]), kLargeBack,
                           kLargeBack};
    for (int slot = 21; slot <= 25; ++slot) {
        const CardSlot& c = t.cards.HandSlot(3, slot);
        EXPECT_EQ(dc.pixel(o + QPoint(c.x + 1, c.y + 1)), expect[slot - 21]) << slot;
    }

    for (int seat = 0; seat < 4; ++seat) {
        t.cards.PlayedBlock()[seat][7].present = 1;
        t.cards.PlayedBlock()[seat][7].card = -1;
    }
    t.state.Info().bottomSize = 4;
    const int none[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    t.cards.SetBottomCards(none);
    t.cards.LayoutBottom(1);
    t.cards.ShowBottomSlots(1);
    QImage empty = Canvas(view);
    for (int seat = -1; seat <= 4; ++seat)
        DrawPlayed(empty, t.cards, Pictures(), seat, view);
    DrawBottom(empty, t.cards, Pictures(), view);
    DrawHand(empty, t.cards, Pictures(), -1, view);
    DrawHand(empty, t.cards, Pictures(), 4, view);
    DrawPlayedSlots(empty, nullptr, Pictures(), 0, view);
    EXPECT_EQ(empty, Canvas(view));
    EXPECT_FALSE(GetPlayedRect(t.cards, 0, view).isNull()); // present, though nothing shows
}

// Pictures that tell every pixel apart, through masks with round corners and a
// clear margin as the card library makes them: a hand drawn in strips must
// give exactly the pixels of every card blitted whole in turn.
QImage Pattern(QSize size, int seed) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((seed * 37 + x * 3) & 0xFF, (y * 5 + seed) & 0xFF, (x * y + seed * 11) & 0xFF));
    return img;
}
QImage RoundMask(QSize size) {
    QImage m(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height(), r = 6;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
            const bool margin = y == h - 1 || x == w - 1; // a row and a column left clear
            const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            m.setPixel(x, y, inside && !margin ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    return m;
}

TEST(CardPainterTest, OverlappingHandsDrawnInStripsGiveTheWholeCardsPixels) {
    CCardPictures p;
    std::vector<QImage> faces;
    for (int i = 0; i < 54; ++i)
        faces.push_back(Pattern({71, 96}, i));
    p.SetPictures(faces, RoundMask({71, 96}));
    p.SetPicture(kMask68x50, RoundMask({68, 50}));
    p.SetPicture(kMask50x68, RoundMask({50, 68}));
    p.SetPicture(kBackLarge, Pattern({71, 96}, 60));
    p.SetPicture(kBackLeft, Pattern({68, 50}, 61));
    p.SetPicture(kBackTop, Pattern({50, 68}, 62));
    p.SetPicture(kBackRight, Pattern({68, 50}, 63));
    // Every card of the seat blitted whole, in the painter's order.
    auto reference = [&](QImage& dc, const CCardSet& cards, int seat, QSize view) {
        const QPoint o = GetHandRect(cards, seat, view).topLeft();
        static constexpr int kBacks[4] = {kBackLeft, kBackTop, kBackRight, kBackLarge};
        for (int i = 0; i < kHandSlots; ++i) {
            const CardSlot& s = cards.HandSlot(seat, i);
            if (!s.present || (seat != 3 && s.faceUp)) continue;
            const QImage* pic = seat == 3 && s.faceUp ? p.FacePicture(s.card) : p.Picture(kBacks[seat]);
            ClippedMaskedBitmap(dc, o.x() + s.x, o.y() + s.y, pic->width(), pic->height(), *pic, *p.MaskFor(*pic),
                                0, 0);
        }
    };
    struct Case {
        const char* what;
        int cards;
        std::vector<int> raised; // of my hand's cards, by place
        bool faceDown;           // my hand shown as backs
    };
    const Case cases[] = {
        {"a full hand", 38, {}, false},
        {"raised cards among lowered ones", 25, {0, 3, 4, 5, 12, 24}, false},
        {"every card raised", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"a single card", 1, {}, false},
        {"my hand face down", 20, {7}, true},
    };
    for (const Screen& screen : kScreens)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (screen.small ? ", small screen" : ""));
            Table t(screen.small);
            for (int seat = 0; seat < 4; ++seat) {
                const std::vector<int> list = List48(c.cards, seat * 3);
                t.cards.SetHand(seat, c.cards, list.data());
                t.cards.SetFaceDown(seat, seat != 3 || c.faceDown ? 1 : 0);
            }
            const int first = t.cards.FirstCardSlot(3);
            for (int k : c.raised)
                t.cards.SetCardUp(3, first + k, 1);
            const QRect hand = GetHandRect(t.cards, 3, screen.view);
            // Unclipped, and clips that cut the cards through their strips and corners.
            const QRect clips[] = {QRect(), QRect(hand.x() + 20, hand.y() + 5, 37, 90),
                                   QRect(hand.x() + hand.width() / 2 - 3, hand.y(), 9, 110),
                                   QRect(0, 0, screen.view.width(), hand.y() + 17),
                                   QRect(30, 440, 40, 7)};
            for (const QRect& clip : clips)
                for (int seat = 0; seat < 4; ++seat) {
                    QImage strips = Canvas(screen.view), whole = Canvas(screen.view);
                    {
                        std::optional<CPaintClip> cut;
                        if (!clip.isNull()) cut.emplace(clip);
                        DrawHand(strips, t.cards, p, seat, screen.view);
                        reference(whole, t.cards, seat, screen.view);
                    }
                    ASSERT_EQ(strips, whole) << "seat " << seat << " clip " << clip.x() << "," << clip.y() << " "
                                             << clip.width() << "x" << clip.height();
                }
        }
}

} // namespace

// The seat panels: their values from the game state and the ready notices, and
// their drawing at a normal and a small screen: rectangles, fill and frame,
// names (turned on the side seats), points, five marks, the clock, the banner,
// the offline and trusteeship pictures, all cut to the view.
#include "game/model/GameState.h"
#include "game/model/SeatPanel.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PictureIds.h"
#include "game/paint/SeatPainter.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// Checks a seat panel's values and the pixels drawn from them. Each drawing test fills a surface
// with one sentinel colour, sets values on the shared CSeatPanel, draws through DrawPanel,
// DrawClock or DrawBanner, then counts or samples pixels. The pictures are synthetic, one flat
// colour per mark or digit, so a pixel's colour tells which source cell it came from. Panel values
// outlive a redraw, so loops that reuse the panel overwrite or reset what they set. The last tests
// leave drawing aside and check how CSeatPanel maps chairs to seats and takes its values from
// CGameState.
struct Screen {
    QSize view;
    bool small;
};
// The small screen's panel length is 200, the normal one's 220.
const Screen kScreens[] = {{QSize(1920, 1080), false}, {QSize(900, 560), true}};

// Differs from black and from every picture and fill colour below, so even a black frame pixel
// counts as drawn.
constexpr QRgb kSentinel = 0x010203;      // what the surface holds before a draw
// A COLORREF keeps red in its low byte and a QRgb keeps it in bits 16 to 23, so 0x0000C0 here must
// equal kBanker's 0xC00000. Green is the middle byte in both, which is why the two table constants
// look alike.
constexpr COLORREF kBankerRef = 0x0000C0; // red 0xC0
constexpr COLORREF kTableRef = 0x004000;
constexpr QRgb kBanker = 0xC00000;
constexpr QRgb kTable = 0x004000;
constexpr QRgb kTakenRgb = 0xFF0000;
constexpr QRgb kLostRgb = 0x0000FF;
constexpr QRgb kTrusteeRgb = 0xC800C8;
constexpr QRgb kBannerRgb = 0xFF8000;
constexpr QRgb kOfflineRgb = 0x00C8C8;

// Red encodes the digit: 0 gives 20, 7 gives 160. The alpha byte is masked off because At() masks
// it too; without that no comparison would match.
QRgb ClockDigitRgb(int d) {
    return qRgb(20 + 20 * d, 0, 200) & 0xFFFFFF;
}
// Same idea with green as the carrier, and another blue than the clock's, so a banner digit can't
// pass for a clock digit.
QRgb BannerDigitRgb(int d) {
    return qRgb(0, 20 + 20 * d, 100) & 0xFFFFFF;
}

// Pictures of the Parts' sizes, each in one colour, with their key colour
// where a faulty blit would show it.
CCardPictures SyntheticPictures() {
    CCardPictures p;
    // Eleven cells of 13 px make 143. In each cell columns 0 to 11 carry the digit's colour and
    // column 12 is the green key colour, so digit 7 starts at x = 91.
    QImage clock(143, 23, QImage::Format_RGB32);
    for (int x = 0; x < 143; ++x)
        for (int y = 0; y < 23; ++y)
            clock.setPixel(x, y, x % 13 == 12 ? qRgb(0, 255, 0) : ClockDigitRgb(x / 13));
    p.SetPicture(kBmpClockDigits, clock);
    // The marks' top-left corner is their key colour, white.
    for (auto [id, rgb] : {std::pair{kBmpFiveTaken, kTakenRgb}, std::pair{kBmpFiveLost, kLostRgb}}) {
        QImage mark(28, 28, QImage::Format_RGB32);
        mark.fill(rgb);
        // One key pixel is enough: if it were copied, a white dot would show, while the bounding
        // box of the mark's own colour stays whole.
        mark.setPixel(0, 0, qRgb(255, 255, 255));
        p.SetPicture(id, mark);
    }
    QImage trustee(108, 30, QImage::Format_RGB32);
    trustee.fill(kTrusteeRgb);
    // The black corner is the key colour, so a right draw shows 108 * 30 - 1 = 3239 pixels.
    trustee.setPixel(0, 0, 0);
    p.SetPicture(kBmpTrustee, trustee);
    QImage digits(200, 35, QImage::Format_RGB32);
    // Ten cells of 20 px, digit d from x = 20 * d. With the top row keyed out, a drawn digit
    // covers 20 * 34 pixels and the banner shows through above it.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 35; ++y)
            digits.setPixel(x, y, y == 0 ? 0 : BannerDigitRgb(x / 20)); // the top row black
    p.SetPicture(kBmpBannerDigits, digits);
    QImage banner(285, 35, QImage::Format_RGB32);
    banner.fill(kBannerRgb);
    p.SetPicture(kBmpBanner, banner);
    // A black ring around the offline picture: 77 x 40 of it shows.
    QImage offline(79, 42, QImage::Format_RGB32);
    // Black is the key here as well, so the ring must vanish and the visible part begins one pixel
    // in from the picture's corner.
    offline.fill(0);
    for (int x = 1; x < 78; ++x)
        for (int y = 1; y < 41; ++y)
            offline.setPixel(x, y, kOfflineRgb);
    p.SetPicture(kBmpOffline, offline);
    return p;
}

// Drops the alpha byte, so the colours can be written as plain 0xRRGGBB constants.
QRgb At(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}
QRgb At(const QImage& img, QPoint p) {
    return At(img, p.x(), p.y());
}
// A null area stands for the whole image. The area is cut to the image before the loops, so no
// pixel is read out of range, and an area wholly outside counts 0.
int Count(const QImage& img, const std::function<bool(QRgb)>& pred, QRect area = QRect()) {
    if (area.isNull()) area = img.rect();
    area &= img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += pred(At(img, x, y)) ? 1 : 0;
    return n;
}
// The bounds leave room for smoothed glyph edges, yet a pixel can't be both yellowish and whitish:
// blue is at most 80 here and at least 200 there.
bool Yellowish(QRgb c) {
    return qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) <= 80;
}
bool Whitish(QRgb c) {
    return qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) >= 200;
}

class SeatPainterTest : public testing::Test {
  protected:
    // Gives a fresh sentinel surface and the screen's size flag. It leaves the panel's values
    // alone, so a test that loops over rows must set or clear those itself.
    void Use(const Screen& s) {
        context.smallScreen = s.small;
        view = s.view;
        dc = QImage(view, QImage::Format_RGB32);
        dc.fill(kSentinel);
    }
    // The fixture knows two views only, so the width decides the panel's length.
    QRect Panel(int seat) const { return GetPanelRect(seat, view, view.width() == 1920 ? 220 : 200); }
    void Draw(int seat) { DrawPanel(dc, panel, seat, pictures, fonts, view, look); }
    // Pixels inside the panel's frame that are not its fill: the text's ink.
    QRect InkBox(int seat, QRgb fill, int* ink = nullptr) const {
        const QRect inner = Panel(seat).adjusted(1, 1, -1, -1);
        QRect box;
        int n = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                if (At(dc, x, y) != fill) {
                    box |= QRect(x, y, 1, 1);
                    ++n;
                }
        if (ink) *ink = n;
        return box;
    }

    // Must stay declared before the panel: members are initialised in declaration order, and the
    // panel is built on this context.
    CTableContext context; // me in chair 0: chairs 1, 2, 3 at seats 0, 1, 2
    CSeatPanel panel{context};
    CCardPictures pictures = SyntheticPictures();
    SeatFonts fonts = MakeSeatFonts();
    SeatLook look{kBankerRef, kTableRef, false, 0};
    QSize view;
    QImage dc;
};

TEST_F(SeatPainterTest, PanelClockAndOfflinePlacesOnBothScreens) {
    // The side panels centre 36 px above the view's middle, as the hands beside them do: 1080 / 2
    // - 36 - 110 = 394. The panels of seats 1 and 3 centre on the width: (1920 - 220) / 2 = 850.
    // The clock sits just before the panel's start, 24 px above or 30 px to the left.
    struct Row {
        int length, seat;
        QRect panel, clock;
        QPoint offline;
    } rows[] = {
        {220, 0, {0, 394, 24, 220}, {0, 370, 30, 24}, {149, 410}},
        {220, 1, {850, 0, 220, 24}, {820, 0, 30, 24}, {805, 37}},
        {220, 2, {1896, 394, 24, 220}, {1890, 370, 30, 24}, {1691, 410}},
        {220, 3, {850, 1056, 220, 24}, {820, 1056, 30, 24}, {921, 928}},
        {200, 0, {0, 144, 24, 200}, {0, 120, 30, 24}, {149, 150}},
        {200, 1, {350, 0, 200, 24}, {320, 0, 30, 24}, {295, 37}},
        {200, 2, {876, 144, 24, 200}, {870, 120, 30, 24}, {671, 150}},
        {200, 3, {350, 536, 200, 24}, {320, 536, 30, 24}, {411, 408}},
    };
    for (const Row& r : rows) {
        const QSize v = r.length == 220 ? QSize(1920, 1080) : QSize(900, 560);
        SCOPED_TRACE(testing::Message() << "length " << r.length << " seat " << r.seat);
        // Checks the literal places first; the overlap checks further down then tell whether those
        // places make sense.
        EXPECT_EQ(GetPanelRect(r.seat, v, r.length), r.panel);
        EXPECT_EQ(GetClockRect(r.seat, v, r.length), r.clock);
        EXPECT_EQ(GetOfflinePos(r.seat, v, r.length), r.offline);
        if (r.seat == 3) continue; // never drawn for my seat
        // beside the seat's played area and hand, over neither
        const int W = v.width(), H = v.height(), E = 24;
        // For seat 0 at 1920x1080 the played area spans x 102 to 831 and y 456 to 552. The offline
        // picture at (149, 410) is 42 px high and ends at y = 451, just above it.
        const QRect played[] = {QRect(QPoint(E + 78, H / 2 - 84), QPoint(E + 807, H / 2 + 12)),
                                QRect(QPoint(W / 2 - 364, E + 78), QPoint(W / 2 + 365, E + 174)),
                                QRect(QPoint(W - E - 807, H / 2 - 84), QPoint(W - E - 78, H / 2 + 12))};
        // The hand of seat 0 ends at x = 92, left of the picture's 149. Both corner points are
        // inclusive, as QRect's two-point constructor takes them.
        const QRect hand[] = {QRect(QPoint(E, H / 2 - 108), QPoint(E + 68, H / 2 + 36)),
                              QRect(QPoint(W / 2 - 72, E), QPoint(W / 2 + 72, E + 68)),
                              QRect(QPoint(W - E - 68, H / 2 - 108), QPoint(W - E, H / 2 + 36))};
        const QRect offline(r.offline, QSize(79, 42));
        EXPECT_FALSE(offline.intersects(played[r.seat]));
        EXPECT_FALSE(offline.intersects(hand[r.seat]));
        EXPECT_FALSE(offline.intersects(r.panel));
        EXPECT_TRUE(QRect(QPoint(0, 0), v).contains(offline));
    }
    // Seats outside 0 to 3 must give an empty rectangle, not one for some neighbouring seat.
    for (int seat : {-1, 4}) {
        EXPECT_TRUE(GetPanelRect(seat, QSize(1920, 1080), 220).isEmpty());
        EXPECT_TRUE(GetClockRect(seat, QSize(1920, 1080), 220).isEmpty());
    }
}

TEST_F(SeatPainterTest, AnEmptySeatIsItsFillInABlackFrame) {
    panel.OnBankerSettled(1, 30); // the banker at seat 1
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << seat);
            Use(s);
            Draw(seat);
            const QRect r = Panel(seat);
            const QRgb fill = seat == 1 ? kBanker : kTable;
            // Set by InkBox through its pointer. A null box and a zero count are checked together,
            // so both of the helper's results are seen to agree on an empty panel.
            int ink = 0;
            EXPECT_TRUE(InkBox(seat, fill, &ink).isNull()) << "no name, no points: nothing but the fill";
            EXPECT_EQ(ink, 0);
            // The four corners and the middle of each edge stand for the whole frame. Black is
            // compared as 0 because At() drops the alpha.
            for (QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(),
                             QPoint(r.center().x(), r.top()), QPoint(r.left(), r.center().y()),
                             QPoint(r.right(), r.center().y()), QPoint(r.center().x(), r.bottom())})
                EXPECT_EQ(At(dc, p), 0u) << p.x() << "," << p.y();
            // The pixel diagonally inside the corner is fill already, so the frame is exactly one
            // pixel thick there.
            EXPECT_EQ(At(dc, r.left() + 1, r.top() + 1), fill);
            // Nothing around the panel (the clock and the pictures are not drawn here).
            EXPECT_EQ(Count(dc, [](QRgb c) { return c != kSentinel; }), r.width() * r.height());
        }
}

TEST_F(SeatPainterTest, TheClockDrawsTwoDigitsFromTheStripWithGreenLeftOut) {
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << seat);
            Use(s);
            // One clock serves all seats, so starting it at the next seat moves it. The 7 is a
            // single digit on purpose: it must be drawn as 07.
            panel.StartClock(seat, 7);
            DrawClock(dc, panel, pictures, view);
            // Seat 0's panel stands upright, so its height is the panel length that GetClockRect
            // needs for every seat.
            const QRect r = GetClockRect(seat, view, Panel(0).height());
            for (int y = 0; y < 23; ++y) {
                for (int x = 0; x < 12; ++x) {
                    ASSERT_EQ(At(dc, r.left() + x, r.top() + y), ClockDigitRgb(0));      // strip x 0
                    // The digits are placed 14 px apart although the strip's cells are 13 px wide,
                    // so column 13 between them stays untouched too.
                    ASSERT_EQ(At(dc, r.left() + 14 + x, r.top() + y), ClockDigitRgb(7)); // strip x 91
                }
                ASSERT_EQ(At(dc, r.left() + 12, r.top() + y), kSentinel); // the green column
            }
            // Two digits of 12 x 23 make 552 pixels, so neither a green column nor anything around
            // the clock was drawn.
            EXPECT_EQ(Count(dc, [](QRgb c) { return c != kSentinel; }), 2 * 12 * 23);
        }
    Use(kScreens[0]);
    panel.StartClock(1, 42);
    // Each of the two conditions must hide the clock by itself: first it is stopped at a valid
    // seat, then running at seat -1. Both draws go to one surface, so the single count covers them
    // both.
    panel.SetClockRunning(false);
    DrawClock(dc, panel, pictures, view);
    panel.SetClockRunning(true);
    panel.SetClockSeat(-1);
    DrawClock(dc, panel, pictures, view);
    EXPECT_EQ(Count(dc, [](QRgb c) { return c != kSentinel; }), 0) << "hidden, or at no seat";
}

// The marks run along the panel from its end, taken first, each 22 px square
// 1 px inside the panel's 24 px thickness, on every seat.
TEST_F(SeatPainterTest, FiveMarksTakenThenLostAlongThePanel) {
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << seat);
            Use(s);
            const int chair = (seat + 1) % 4; // me in chair 0 at seat 3
            panel.SetRedFivesTaken(chair, 3);
            panel.SetRedFivesLost(chair, 1);
            Draw(seat);
            const QRect r = Panel(seat);
            // Bounding boxes collected over the whole surface, not just the panel, so a stray mark
            // anywhere would stretch a box and fail the checks.
            QRect taken, lost;
            for (int y = 0; y < dc.height(); ++y)
                for (int x = 0; x < dc.width(); ++x) {
                    if (At(dc, x, y) == kTakenRgb) taken |= QRect(x, y, 1, 1);
                    if (At(dc, x, y) == kLostRgb) lost |= QRect(x, y, 1, 1);
                }
            EXPECT_TRUE(r.adjusted(1, 1, -1, -1).contains(taken));
            EXPECT_TRUE(r.adjusted(1, 1, -1, -1).contains(lost));
            const bool across = seat == 1 || seat == 3; // the panel runs across the view
            EXPECT_EQ(across ? taken.height() : taken.width(), 22);
            // Marks follow each other every 28 px but show only 22, so three of them span 2 * 28 +
            // 22 = 78.
            EXPECT_EQ(across ? taken.width() : taken.height(), 2 * 28 + 22);
            EXPECT_EQ(across ? lost.width() : lost.height(), 22);
            // the lost mark after the three taken ones
            if (across) {
                // On these seats the marks run from the right end leftwards. For seat 1 on the
                // normal screen the taken ones start at 1043, 1015 and 987, and the lost one at
                // 850 + 220 - 112 + 1 = 959.
                EXPECT_EQ(lost.left(), r.left() + r.width() - 4 * 28 + 1);
            } else {
                // On the side seats they run down from the top: for seat 0 on the normal screen
                // 394 + 84 + 1 = 479.
                EXPECT_EQ(lost.top(), r.top() + 3 * 28 + 1);
            }
            // The panel lives on through the loop, so this chair's marks would show up again on
            // the next screen if they were left set.
            panel.SetRedFivesTaken(chair, 0);
            panel.SetRedFivesLost(chair, 0);
        }
}

TEST_F(SeatPainterTest, AtMostThirtyTwoMarksAndNothingOutsideTheView) {
    // A surface larger than the view: what lies beyond the view must stay untouched.
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.view.width());
        Use(s);
        // The margin of 100 and 140 px makes drawing past the right or bottom edge visible; on a
        // surface of the view's size it would be clipped unseen.
        dc = QImage(view + QSize(100, 140), QImage::Format_RGB32);
        dc.fill(kSentinel);
        for (int chair = 0; chair < 4; ++chair) {
            // The largest counts check that the limit is applied before any position is worked out
            // from them. Together with the long points and name they make every part of a panel as
            // large as it can get.
            panel.SetRedFivesTaken(chair, INT_MAX);
            panel.SetRedFivesLost(chair, INT_MAX);
            panel.SetPoints(chair, -123456789);
            panel.SetOffline(chair, true);
        }
        for (int seat = 0; seat < 4; ++seat) {
            panel.SetName(seat, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
            panel.SetActive(seat, true);
        }
        // The trusteeship picture, the clock and the banner are switched on as well, so each thing
        // the painter can draw gets its chance to leave the view.
        panel.SetTrustee(true);
        panel.StartClock(2, 99);
        panel.SetRemainCount(99);
        for (int seat = 0; seat < 4; ++seat)
            Draw(seat);
        DrawClock(dc, panel, pictures, view);
        DrawBanner(dc, panel, pictures, view);
        int outside = 0;
        for (int y = 0; y < dc.height(); ++y)
            for (int x = 0; x < dc.width(); ++x)
                if ((x >= view.width() || y >= view.height()) && At(dc, x, y) != kSentinel) ++outside;
        EXPECT_EQ(outside, 0);
        // Taken marks come first and lost ones follow in the same row, so 32 taken marks leave the
        // lost ones no place.
        EXPECT_EQ(Count(dc, [](QRgb c) { return c == kLostRgb; }), 0) << "the taken marks fill all 32";
    }
    // On the normal screen my panel's 32nd mark is in the view, a 33rd would be too.
    Use(kScreens[0]);
    // With no taken marks the lost ones may use all 32 places, which shows that the limit holds
    // for the sum and not just for the taken ones.
    panel.SetRedFivesTaken(0, 0);
    panel.SetRedFivesLost(0, 1000);
    Draw(3);
    const QRect r = Panel(3);
    const int right = r.left() + r.width();
    // The right end is 850 + 220 = 1070, so the 32nd mark starts at 1070 - 896 + 1 = 175. The
    // extra 11 px aim at its middle, clear of the keyed corner.
    EXPECT_EQ(At(dc, right - 28 * 32 + 1 + 11, r.top() + 11), kLostRgb);
    // A 33rd mark would have its middle at x = 158, still inside the view, so an untouched pixel
    // here proves the limit and not the clipping.
    EXPECT_EQ(At(dc, right - 28 * 33 + 1 + 11, r.top() + 11), kSentinel);
}

TEST_F(SeatPainterTest, TheBannerShowsTheRemainingCountOverMyPanel) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.view.width());
        const QRect r = GetPanelRect(3, s.view, s.small ? 200 : 220);
        // The banner is placed from the middle and the lower edge of my panel: c = 960 and y = 855
        // on the normal screen, c = 450 and y = 335 on the small one.
        const int c = r.left() + r.width() - r.width() / 2, y = r.top() + r.height() - 225;
        // Two digits take offsets 70 to 109 and a single one 80 to 99, so either way the number is
        // centred on offset 90. The row for 10 makes sure a trailing zero is drawn.
        struct Row {
            int count;
            std::vector<std::pair<int, int>> digits; // (x offset from c, digit)
        } rows[] = {{12, {{70, 1}, {90, 2}}}, {5, {{80, 5}}}, {10, {{70, 1}, {90, 0}}}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.count);
            Use(s);
            panel.SetRemainCount(row.count);
            DrawBanner(dc, panel, pictures, view);
            EXPECT_EQ(At(dc, c - 142, y), kBannerRgb);
            // The opposite corner of the 285 x 35 picture. With the sentinel just left of its
            // first column this fixes both place and size.
            EXPECT_EQ(At(dc, c - 142 + 284, y + 34), kBannerRgb);
            EXPECT_EQ(At(dc, c - 143, y), kSentinel);
            int digitPixels = 0;
            for (auto [dx, d] : row.digits) {
                // Sampled from the second row, since the digit's top row is keyed out; the second
                // sample takes the digit's last column and last row.
                EXPECT_EQ(At(dc, c + dx, y + 1), BannerDigitRgb(d));
                EXPECT_EQ(At(dc, c + dx + 19, y + 34), BannerDigitRgb(d));
                EXPECT_EQ(At(dc, c + dx, y), kBannerRgb) << "the digit's black row left out";
                digitPixels += 20 * 34;
            }
            // The digits must land on the banner and add no pixel outside it, so the total stays
            // at the banner's own 9975.
            EXPECT_EQ(Count(dc, [](QRgb v) { return v != kSentinel; }), 285 * 35);
            EXPECT_EQ(Count(dc, [](QRgb v) { return v != kSentinel && v != kBannerRgb; }), digitPixels);
        }
    }
    // A count of 0 draws neither digits nor banner.
    Use(kScreens[0]);
    panel.SetRemainCount(0);
    DrawBanner(dc, panel, pictures, view);
    EXPECT_EQ(Count(dc, [](QRgb c) { return c != kSentinel; }), 0);
}

// The trusteeship picture over my panel, clear of the bottom (buried or face
// up) and of my played cards, at the table panes of 1920x1080, 1366x768 and
// 1024x600 screens.
TEST_F(SeatPainterTest, TheTrusteePictureStaysClearOfTheBottomAndMyPlayedCards) {
    for (QSize v : {QSize(1426, 1078), QSize(1026, 766), QSize(794, 598)}) {
        SCOPED_TRACE(v.width());
        // The pane widths are not the fixture's two, so the panel length is chosen here: 200 below
        // 1000 px, otherwise 220.
        const int L = v.width() < 1000 ? 200 : 220, W = v.width(), H = v.height(), E = 24;
        const QRect trustee(GetTrusteePos(v, L), QSize(108, 30));
        // At 794x598 the bottom covers rows 215 to 311 and my played cards rows 356 to 452, which
        // leaves 44 rows for a picture 30 px high. The rise of 280 px used on the large view would
        // put it at rows 294 to 323, across the bottom.
        const QRect bottom(QPoint(W / 2 - 98, H / 2 - 84), QPoint(W / 2 + 99, H / 2 + 12));
        const QRect myPlayed(QPoint(W / 2 - 364, H - E - 218), QPoint(W / 2 + 365, H - E - 122));
        EXPECT_FALSE(trustee.intersects(bottom));
        EXPECT_FALSE(trustee.intersects(myPlayed));
        EXPECT_FALSE(trustee.intersects(GetPanelRect(3, v, L)));
    }
    EXPECT_EQ(GetTrusteePos(QSize(1920, 1080), 220), QPoint(901, 1056 - 280)); // where room allows, as before
}

TEST_F(SeatPainterTest, OfflinePictureOnlyForTheOtherSeats) {
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << seat);
            Use(s);
            // Set by seat, unlike the points and the marks, which go by chair. Seat 3 gets the
            // flag too, to show that its panel ignores it.
            panel.SetOffline(seat, true);
            Draw(seat);
            const QPoint at = GetOfflinePos(seat, view, Panel(0).height());
            const int shown = Count(dc, [](QRgb c) { return c == kOfflineRgb; });
            if (seat == 3) {
                EXPECT_EQ(shown, 0);
            } else {
                // The ring is left out, so 77 * 40 = 3080 pixels show. The two samples below are
                // the first and the last of them.
                EXPECT_EQ(shown, 77 * 40);
                EXPECT_EQ(At(dc, at + QPoint(1, 1)), kOfflineRgb);
                EXPECT_EQ(At(dc, at + QPoint(77, 40)), kOfflineRgb);
            }
            panel.SetOffline(seat, false);
            // A new surface is needed: drawing without the flag wouldn't erase the picture drawn
            // before.
            Use(s);
            Draw(seat);
            EXPECT_EQ(Count(dc, [](QRgb c) { return c == kOfflineRgb; }), 0) << "back online";
        }
}

TEST_F(SeatPainterTest, TrusteeshipPictureOverMyPanelUnlessLookingOn) {
    // The last row has trusteeship on but draws seat 1's panel: the picture belongs to my panel
    // alone and must not come with another seat's.
    struct Row {
        bool trustee, lookOn;
        int seat;
        bool shown;
    } rows[] = {
        {true, false, 3, true}, {true, true, 3, false}, {false, false, 3, false}, {true, false, 1, false}};
    for (const Screen& s : kScreens)
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << row.seat << " trustee "
                                            << row.trustee << " look-on " << row.lookOn);
            Use(s);
            panel.SetTrustee(row.trustee);
            // Set anew for each row, because the look is kept in the fixture and the second row's
            // value would otherwise hide the picture on the next screen.
            look.lookOn = row.lookOn;
            Draw(row.seat);
            const int n = Count(dc, [](QRgb c) { return c == kTrusteeRgb; });
            EXPECT_EQ(n, row.shown ? 108 * 30 - 1 : 0);
            if (row.shown) {
                // My panel runs across the view, so here its width is the length, where the side
                // panels use their height.
                const QPoint at = GetTrusteePos(view, Panel(3).width());
                EXPECT_EQ(At(dc, at), kSentinel); // the black corner
                EXPECT_EQ(At(dc, at + QPoint(1, 0)), kTrusteeRgb);
                EXPECT_EQ(At(dc, at + QPoint(107, 29)), kTrusteeRgb);
            }
        }
}

TEST_F(SeatPainterTest, NamesLitWhenActiveAndTurnedOnTheSideSeats) {
    // Heavy letters first, light ones last: the ink shows which way the text runs.
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat)
            for (bool active : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << s.view.width() << " seat " << seat << " active " << active);
                Use(s);
                // Both W's lie in one half of the run and only dots in the other, so comparing the
                // ink of the halves shows the reading direction without recognising any glyph.
                panel.SetName(seat, "WW......");
                panel.SetActive(seat, active);
                Draw(seat);
                const QRect r = Panel(seat);
                const QRect inner = r.adjusted(1, 1, -1, -1);
                const QRect box = InkBox(seat, kTable);
                ASSERT_FALSE(box.isNull());
                EXPECT_TRUE(inner.contains(box)) << "the name stays inside its strip";
                const int yellow = Count(dc, Yellowish, r), white = Count(dc, Whitish, r);
                // Only a few pixels are asked for, since thin strokes may reach full colour in few
                // places. The other colour must be missing entirely.
                EXPECT_GT(active ? yellow : white, 10);
                EXPECT_EQ(active ? white : yellow, 0);
                const bool side = seat == 0 || seat == 2;
                // Turned text is taller than wide on seats 0 and 2, and only there.
                EXPECT_EQ(box.height() > box.width(), side);
                // Centred along the panel, to within a glyph's side bearing.
                if (side)
                    EXPECT_NEAR(box.center().y(), r.center().y(), 5);
                else
                    EXPECT_NEAR(box.center().x(), view.width() / 2, 5);
                // Ink in the first and the second half of the run, as the text is read.
                const bool split = !side;
                // The middle of the ink, not of the panel, splits the run, so a small shift of the
                // text can't tip the comparison.
                const int mid = split ? box.center().x() : box.center().y();
                int before = 0, after = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        if (At(dc, x, y) == kTable) continue;
                        const int along = split ? x : y;
                        (along < mid ? before : after) += 1;
                    }
                const bool headFirst = seat != 2; // seat 2's text runs upward
                // The W half needs more than twice the ink of the dots. On seat 2 the text starts
                // at the bottom, so the heavy half is the one with the larger y.
                EXPECT_GT(headFirst ? before : after, 2 * (headFirst ? after : before));
            }
}

TEST_F(SeatPainterTest, PointsAtThePanelsEndAndTheBankersLine) {
    for (const Screen& s : kScreens)
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE(testing::Message() << s.view.width() << " seat " << seat);
            Use(s);
            // Points are stored by chair, while names and drawing go by seat, hence the
            // conversion.
            panel.SetPoints(context.SeatToChair(seat), 35);
            Draw(seat);
            const QRect r = Panel(seat);
            const QRect box = InkBox(seat, kTable);
            ASSERT_FALSE(box.isNull());
            EXPECT_TRUE(r.adjusted(1, 1, -1, -1).contains(box));
            EXPECT_GT(Count(dc, Yellowish, r), 10);
            if (seat == 0 || seat == 2) {
                EXPECT_GT(box.height(), box.width());
                // The marks start from the opposite end, at the top here and at the right on the
                // seats that run across, so points and marks grow towards each other.
                EXPECT_GT(box.top(), r.center().y()) << "at the panel's lower end";
                EXPECT_GE(r.bottom() - box.bottom(), 2);
            } else {
                EXPECT_GT(box.width(), box.height());
                EXPECT_LT(box.right(), r.center().x()) << "at the panel's left end";
                EXPECT_GE(box.left() - r.left(), 4);
            }
        }
    // The banker's line in the status box only with a winning bid.
    const QRect line(2, 84, 160, 24);
    // Both panels drawn below lie well away from this rectangle on the normal screen, so ink found
    // in it can only be the banker's line.
    for (int bid : {0, 120}) {
        Use(kScreens[0]);
        panel.OnBankerSettled(1, 30);
        panel.SetPoints(context.SeatToChair(1), 35);
        // A bid of 0 means there is none yet: the banker is known and has points, but his line
        // must stay away.
        look.winningBid = bid;
        Draw(0); // not the banker: never the line
        EXPECT_EQ(Count(dc, Yellowish, line), 0);
        Draw(1);
        if (bid)
            EXPECT_GT(Count(dc, Yellowish, line), 20);
        else
            EXPECT_EQ(Count(
                          dc, [](QRgb c) { return c != kSentinel; }, line),
                      0);
    }
}

// ---- the values

class SeatPanelTest : public testing::Test {
  protected:
    // Runs after the members are built, so the panel already exists when the own chair changes.
    // The tests below rely on it reading the chair from the shared context at each call and not
    // keeping a seat order from its construction.
    void SetUp() override { context.ownChair = 2; } // chairs 3, 0, 1 at seats 0, 1, 2
    CTableContext context;
    CSeatPanel panel{context};
    CGameState state{context};
};

TEST_F(SeatPanelTest, RefreshTakesTheStateAndMarksTheBankerAfterTheBidding) {
    // In the bidding row the round is already playing while the banker isn't settled: he must not
    // be marked and the clock stays hidden, though a banker's chair is in the table data.
    struct Row {
        int32_t status;
        bool banker, shown, ticking;
    } rows[] = {
        {0, false, false, false},
        {STATUS_PLAYING | STATUS_BIDDING, false, false, false},
        {STATUS_PLAYING | STATUS_CALLING, true, true, true},
        {STATUS_PLAYING | STATUS_BURYING, true, true, true},
        {STATUS_PLAYING | STATUS_TRICKS, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // A new panel for each row, so no row inherits a banker or a clock. The offline flag is
        // set beforehand to show that the refresh clears it.
        CSeatPanel p{context};
        p.SetOffline(0, true);
        GAME_TABLE_INFO& t = state.Info();
        t.status = row.status;
        t.banker = 0;       // seat 1
        t.currentChair = 1; // seat 2
        for (int chair = 0; chair < 4; ++chair) {
            // Each chair gets another value, so a mix-up of chair and seat would show: seat 0 must
            // read chair 3's 30 points.
            t.trickPoints[chair] = 10 * chair;
            t.redFivesTaken[chair] = chair;
            t.redFivesLost[chair] = chair == 3 ? -5 : 1; // a hostile count reads 0
        }
        // Asks for 150 seconds; the clock must hold kMaxSeconds instead.
        p.RefreshFromGameState(state, 150);
        for (int seat = 0; seat < 4; ++seat) {
            const SeatRecord& s = p.Seat(seat);
            const int chair = context.SeatToChair(seat);
            EXPECT_TRUE(s.active);
            EXPECT_EQ(s.banker, row.banker && seat == 1) << seat;
            EXPECT_EQ(s.points, 10 * chair);
            EXPECT_EQ(s.fivesTaken, chair);
            EXPECT_EQ(s.fivesLost, chair == 3 ? 0 : 1);
            EXPECT_FALSE(s.offline);
        }
        const ClockState& c = p.Clock();
        EXPECT_EQ(c.shown, row.shown);
        EXPECT_EQ(c.ticking, row.ticking);
        // Without a round only the two flags are checked. In the bidding row the seat and the
        // seconds are set already, although the clock is hidden.
        if (row.status) {
            EXPECT_EQ(c.seat, 2);
            EXPECT_EQ(c.seconds, CSeatPanel::kMaxSeconds);
            EXPECT_TRUE(c.sound);
        }
    }
}

TEST_F(SeatPanelTest, ReadyLightsTheSeatAndFlagsItOnlyWithoutTheWaitAnimation) {
    // Returns the seat of the chair: with my chair 2, chair 3 is seat 0.
    EXPECT_EQ(panel.SetReady(3, false), 0);
    EXPECT_TRUE(panel.Seat(0).active);
    EXPECT_TRUE(panel.IsReady(0));
    // My own chair is seat 3. With the wait animation the seat lights up, yet IsReady stays false.
    EXPECT_EQ(panel.SetReady(2, true), 3);
    EXPECT_TRUE(panel.Seat(3).active);
    EXPECT_FALSE(panel.IsReady(3));
    // A chair outside the table changes nothing, nor do the other by-chair values.
    for (int chair : {-1, 4}) {
        EXPECT_EQ(panel.SetReady(chair, false), -1);
        panel.SetPoints(chair, 5);
        panel.SetRedFivesTaken(chair, 5);
        panel.SetNotice(chair, true);
        // Reading an outside chair gives 0, so callers get a usable number without checking the
        // chair first.
        EXPECT_EQ(panel.GetRedFivesTaken(chair), 0);
    }
    // Seats 1 and 2 were never named, so any change here would come from a bad chair written into
    // a neighbour's place.
    for (int seat : {1, 2}) {
        EXPECT_FALSE(panel.Seat(seat).active);
        EXPECT_FALSE(panel.IsReady(seat));
        EXPECT_EQ(panel.Seat(seat).points, 0);
        EXPECT_FALSE(panel.Seat(seat).offline);
    }
    // The start of a game lights every seat and drops the ready flags, including the one seat 0
    // got above.
    panel.ResetForGameStart();
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_TRUE(panel.Seat(seat).active);
        EXPECT_FALSE(panel.IsReady(seat));
    }
}

TEST_F(SeatPanelTest, ANewTablesSeatsKeepNothingOfTheLast) {
    // The callback is asked by chair and the names are read back by seat: chair 2 is mine and
    // lands at seat 3, chair 3 at seat 0.
    panel.LoadPlayers([](int chair) { return std::string(1, 'p').append(std::to_string(chair)); });
    EXPECT_EQ(panel.GetDisplayName(3), "p2");
    EXPECT_EQ(panel.GetDisplayName(0), "p3");
    // Chair 2 is seat 3, so points, marks, name and ready flag are all set on one seat before the
    // clearing.
    panel.SetPoints(2, 80);
    panel.SetRedFivesTaken(2, 2);
    panel.SetNotice(3, true);
    panel.SetReady(2, false);
    panel.ClearSeats();
    for (int seat = 0; seat < 4; ++seat) {
        const SeatRecord& s = panel.Seat(seat);
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.points, 0);
        EXPECT_EQ(s.fivesTaken, 0);
        EXPECT_FALSE(s.active || s.offline || panel.IsReady(seat));
    }
}

} // namespace

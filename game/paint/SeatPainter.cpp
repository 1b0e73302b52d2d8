#include "game/paint/SeatPainter.h"

#include "game/model/SeatPanel.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "game/paint/TextDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGreen = 0x00FF00;

int Right(const QRect& r) {
    return r.x() + r.width();
}
int Bottom(const QRect& r) {
    return r.y() + r.height();
}
QRect ViewRect(QSize view) {
    return QRect(QPoint(0, 0), view);
}
int PanelLength(const CSeatPanel& panel) {
    return CTableObject::GetPanelWidth(panel.Context());
}

// A key-colour blit of w x h from (sx, sy) of the picture, cut to the view: the
// painters may draw into a surface larger than the view, which they must not
// touch outside it. A missing picture draws nothing.
void Blit(QImage& dc, QSize view, int x, int y, int w, int h, const QImage* picture, int sx, int sy,
          COLORREF key) {
    if (!picture) return;
    const QRect dest = QRect(x, y, w, h) & ViewRect(view);
    if (dest.isEmpty()) return;
    ClippedTransparentBitmap(dc, dest.x(), dest.y(), dest.width(), dest.height(), *picture, sx + dest.x() - x,
                          sy + dest.y() - y, key);
}

struct Extent {
    int cx = 0;     // along the text's run
    int cy = 0;     // across it
    int ascent = 0; // of the font
};
// The panels' few texts (names, points, "分") in their fonts, measured once:
// laying a text out is the dear part of a panel, and every partial paint that
// meets a panel's edge would measure them all again. Entries are matched by
// text and font (copies of a font share their data, so that test is quick).
Extent Measure(const QFont& font, const QString& text) {
    struct Entry {
        QFont font;
        QString text;
        Extent extent;
    };
    static std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.text == text && e.font == font) return e.extent;
    // Names come and go with the players: a full cache starts again.
    if (cache.size() >= 64) cache.clear();
    const QFontMetrics m(font);
    cache.push_back({font, text, {m.horizontalAdvance(text), m.height(), m.ascent()}});
    return cache.back().extent;
}

// Text placed by the top-left corner of its cell before turning, turned by
// angle degrees counter-clockwise about that corner. Text whose cell (with a
// margin of a cell's height for the glyphs' overhang) lies outside the clip is
// not laid out at all: it would draw nothing.
void TextAt(QPainter& p, const QFont& font, int angle, int x, int y, const QString& text, COLORREF color) {
    if (text.isEmpty()) return;
    const Extent e = Measure(font, text);
    const int m = e.cy;
    const QRect cell = angle == 0     ? QRect(x, y, e.cx, e.cy)
                       : angle == 90  ? QRect(x, y - e.cx, e.cy, e.cx)
                       : angle == 270 ? QRect(x - e.cy, y, e.cy, e.cx)
                                      : QRect(x - e.cx - e.cy, y - e.cx - e.cy, 2 * (e.cx + e.cy), 2 * (e.cx + e.cy));
    if (!CPaintClip::Touches(cell.adjusted(-m, -m, m, m))) return;
    p.save();
    p.setFont(font);
    p.setPen(ColorFromRef(color));
    p.translate(x, y);
    p.rotate(-angle); // Qt turns clockwise on the screen
    p.drawText(0, e.ascent, text);
    p.restore();
}

// The band as thick as the edge offset along the seat's edge of the view.
QRect EdgeStrip(int seat, QSize view) {
    const int W = view.width(), H = view.height(), E = CTableObject::GetEdgeOffset();
    switch (seat) {
    case 0:
        return QRect(0, 0, E, H);
    case 1:
        return QRect(0, 0, W, E);
    case 2:
        return QRect(W - E, 0, E, H);
    default:
        return QRect(0, H - E, W, E);
    }
}

// The five-of-hearts marks are drawn 1 px inside the panel's thickness: the
// 28 px pictures on a 24 px panel would stick out of it, and at the right
// seat out of the view.
int MarkSize() {
    return CTableObject::GetEdgeOffset() - 2;
}

// Where the k-th five-of-hearts mark of a seat lies.
QPoint MarkPos(int seat, const QRect& r, int k) {
    const int T = CTableObject::GetEdgeOffset(), S = CTableObject::GetStepOffset();
    switch (seat) {
    case 0:
        return {r.x() + 1, r.y() + S * k + 1};
    case 1:
        return {Right(r) - S * (k + 1) + 1, r.y() + 1};
    case 2:
        return {Right(r) - T + 1, r.y() + S * k + 1};
    default:
        return {Right(r) - S * (k + 1) + 1, r.y() + 1};
    }
}

} // namespace

SeatFonts MakeSeatFonts() {
    SeatFonts fonts;
    for (size_t seat = 0; seat < 4; ++seat) {
        fonts.normal[seat] = GuiFont(16, QFont::Normal);
        fonts.bold[seat] = GuiFont(20, QFont::Bold);
    }
    return fonts;
}

QRect GetPanelRect(int seat, QSize view, int panelLength) {
    const int W = view.width(), H = view.height(), E = CTableObject::GetEdgeOffset(), L = panelLength;
    const int side = H / 2 - L / 2 - 36; // the side panels sit a little above the middle
    switch (seat) {
    case 0:
        return QRect(0, side, E, L);
    case 1:
        return QRect(W / 2 - L / 2, 0, L, E);
    case 2:
        return QRect(W - E, side, E, L);
    case 3:
        return QRect(W / 2 - L / 2, H - E, L, E);
    default:
        return QRect();
    }
}

QRect GetClockRect(int seat, QSize view, int panelLength) {
    const QRect r = GetPanelRect(seat, view, panelLength);
    switch (seat) {
    case 0:
        return QRect(r.x(), r.y() - 24, 30, 24);
    case 1:
    case 3:
        return QRect(r.x() - 30, r.y(), 30, 24);
    case 2:
        return QRect(Right(r) - 30, r.y() - 24, 30, 24);
    default:
        return QRect();
    }
}

// Beside the seat's played cards, never over them: the side seats' picture
// stands just above their played block (whose top is 84 px above the middle),
// the top seat's to the left of its hand (which is 144 px wide and 68 high).
QPoint GetOfflinePos(int seat, QSize view, int panelLength) {
    const QRect r = GetPanelRect(seat, view, panelLength);
    const int E = CTableObject::GetEdgeOffset();
    const int aboveSidePlayed = view.height() / 2 - 84 - 4 - 42;
    switch (seat) {
    case 0:
        return {149, aboveSidePlayed};
    case 1:
        return {view.width() / 2 - 72 - 4 - 79, E + (68 - 42) / 2};
    case 2:
        return {Right(r) - 229, aboveSidePlayed};
    case 3:
        return {Right(r) - r.width() / 2 - 39, Bottom(r) - 152};
    default:
        return {};
    }
}

// 280 px above my panel; on a short view that would cover the bottom's lower
// edge (the bottom area ends 12 px below the middle), so it stays 2 px below it.
QPoint GetTrusteePos(QSize view, int panelLength) {
    const QRect r = GetPanelRect(3, view, panelLength);
    return {r.x() + r.width() / 2 - 59, std::max(r.y() - 280, view.height() / 2 + 12 + 2)};
}

QRect GetMarkRect(int seat, QSize view, int panelLength, int k) {
    if (seat < 0 || seat > 3) return QRect();
    return QRect(MarkPos(seat, GetPanelRect(seat, view, panelLength), k), QSize(MarkSize(), MarkSize()));
}

QRect GetBannerRect(QSize view, int panelLength) {
    const QRect r = GetPanelRect(3, view, panelLength);
    return QRect(Right(r) - r.width() / 2 - 142, Bottom(r) - 225, 285, 35);
}

void DrawPanel(QImage& dc, const CSeatPanel& panel, int seat, const CCardPictures& pictures,
               const SeatFonts& fonts, QSize view, const SeatLook& look) {
    if (dc.isNull() || seat < 0 || seat > 3) return;
    const size_t si = static_cast<size_t>(seat);
    const int T = CTableObject::GetEdgeOffset(), L = PanelLength(panel);
    const int W = view.width(), H = view.height();
    const QRect r = GetPanelRect(seat, view, L);
    const int rb = Bottom(r);
    const SeatRecord& s = panel.Seat(seat);
    const QFont& normal = fonts.normal[si];
    const QFont& bold = fonts.bold[si];
    const int angle = fonts.angle[seat];
    // The fill, the frame and the texts run along the seat's edge of the view;
    // the banker's line sits in the status box. Laid out only where they show.
    const bool bankerLine = s.banker && look.winningBid != 0;
    if (CPaintClip::Touches(EdgeStrip(seat, view)) || (bankerLine && CPaintClip::Touches(QRect(0, 80, W, 28)))) {
        QPainter p(&dc);
        p.setClipRect(ViewRect(view));
        ClipPainter(p);
        p.setBackgroundMode(Qt::TransparentMode);
        p.fillRect(r, ColorFromRef(s.banker ? look.bankerColor : look.tableColor));
        const QColor black = ColorFromRef(kBlack);
        p.fillRect(QRect(r.x(), r.y(), r.width(), 1), black);
        p.fillRect(QRect(r.x(), rb - 1, r.width(), 1), black);
        p.fillRect(QRect(r.x(), r.y(), 1, r.height()), black);
        p.fillRect(QRect(Right(r) - 1, r.y(), 1, r.height()), black);

        const QString name = QString::fromStdString(panel.GetDisplayName(seat));
        const Extent nm = Measure(normal, name);
        if (bankerLine)
            TextAt(p, fonts.normal[3], fonts.angle[3], 2, 84,
                   QString::fromUtf8("庄家抓分:%1分").arg(s.points), kYellow);
        const QString number = QString::number(s.points);
        const QString unit = QString::fromUtf8("分");
        const Extent nu = Measure(bold, number);
        const Extent fe = Measure(normal, unit);

        QPoint namePos, numberPos, unitPos;
        switch (seat) {
        case 0:
            namePos = {(T + nm.cy) / 2, rb - L / 2 - nm.cx / 2};
            numberPos = {(T + nu.cy) / 2, rb - nu.cx - fe.cx - 4};
            unitPos = {(T + fe.cy) / 2, rb - fe.cx - 2};
            break;
        case 1:
            namePos = {(W - nm.cx) / 2, (T - nm.cy) / 2};
            numberPos = {r.x() + 4, (T - nu.cy) / 2};
            unitPos = {r.x() + nu.cx + 6, (T - fe.cy) / 2};
            break;
        case 2:
            namePos = {W - (T + nm.cy) / 2, nm.cx / 2 + rb - L / 2};
            numberPos = {W - (T + nu.cy) / 2, rb - fe.cx - 2};
            unitPos = {W - (T + fe.cy) / 2, rb - nu.cx - fe.cx - 4};
            break;
        default:
            namePos = {(W - nm.cx) / 2, H - (T + nm.cy) / 2};
            numberPos = {r.x() + 4, H - (T + nu.cy) / 2};
            unitPos = {r.x() + nu.cx + 6, H - (T + fe.cy) / 2};
            break;
        }
        TextAt(p, normal, angle, namePos.x(), namePos.y(), name, s.active ? kYellow : kWhite);
        if (s.points != 0) {
            TextAt(p, bold, angle, numberPos.x(), numberPos.y(), number, kYellow);
            TextAt(p, normal, angle, unitPos.x(), unitPos.y(), unit, kYellow);
        }
    }

    // The counts come from the server: only the first marks that fit a panel are drawn.
    const int taken = std::min(s.fivesTaken, CSeatPanel::kMaxMarks);
    const int marks = std::min(taken + std::min(s.fivesLost, CSeatPanel::kMaxMarks), CSeatPanel::kMaxMarks);
    const int M = MarkSize();
    QImage scaled[2];
    for (int i = 0; i < 2; ++i)
        if (const QImage* mark = pictures.Picture(i == 0 ? kBmpFiveTaken : kBmpFiveLost))
            scaled[i] = mark->scaled(M, M, Qt::IgnoreAspectRatio, Qt::FastTransformation); // keeps the key colour
    for (int k = 0; k < marks; ++k) {
        const QPoint at = MarkPos(seat, r, k);
        const QImage& mark = scaled[k < taken ? 0 : 1];
        Blit(dc, view, at.x(), at.y(), M, M, mark.isNull() ? nullptr : &mark, 0, 0, kWhite);
    }

    if (seat == 3 && panel.IsTrustee() && !look.lookOn) {
        const QPoint at = GetTrusteePos(view, PanelLength(panel));
        Blit(dc, view, at.x(), at.y(), 108, 30, pictures.Picture(kBmpTrustee), 0, 0, kBlack);
    }
    DrawOffline(dc, panel, seat, pictures, view);
}

void DrawClock(QImage& dc, const CSeatPanel& panel, const CCardPictures& pictures, QSize view) {
    const ClockState& clock = panel.Clock();
    if (dc.isNull() || !clock.shown) return;
    const QRect r = GetClockRect(clock.seat, view, PanelLength(panel));
    if (r.isEmpty()) return;
    const QByteArray digits =
        QByteArray::number(std::clamp(clock.seconds, 0, CSeatPanel::kMaxSeconds)).rightJustified(2, '0');
    const QImage* strip = pictures.Picture(kBmpClockDigits);
    for (int i = 0; i < 2; ++i)
        Blit(dc, view, r.x() + 14 * i, r.y(), 13, 23, strip, 13 * (digits[i] - '0'), 0, kGreen);
}

void DrawBanner(QImage& dc, const CSeatPanel& panel, const CCardPictures& pictures, QSize view) {
    const int n = std::min(panel.GetRemainCount(), 99);
    if (dc.isNull() || n <= 0) return;
    const QRect b = GetBannerRect(view, PanelLength(panel));
    const int c = b.x() + 142, y = b.y();
    Blit(dc, view, b.x(), y, b.width(), b.height(), pictures.Picture(kBmpBanner), 0, 0, kBlack);
    const QImage* digits = pictures.Picture(kBmpBannerDigits);
    if (n < 10) {
        Blit(dc, view, c + 80, y, 20, 35, digits, 20 * n, 0, kBlack);
    } else {
        Blit(dc, view, c + 70, y, 20, 35, digits, 20 * (n / 10), 0, kBlack);
        Blit(dc, view, c + 90, y, 20, 35, digits, 20 * (n % 10), 0, kBlack);
    }
}

void DrawOffline(QImage& dc, const CSeatPanel& panel, int seat, const CCardPictures& pictures, QSize view) {
    // Never for my own seat.
    if (dc.isNull() || seat < 0 || seat > 2 || !panel.Seat(seat).offline) return;
    const QPoint at = GetOfflinePos(seat, view, PanelLength(panel));
    Blit(dc, view, at.x(), at.y(), 79, 42, pictures.Picture(kBmpOffline), 0, 0, kBlack);
}

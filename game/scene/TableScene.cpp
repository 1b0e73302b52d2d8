// The table's picture: the parts' digest, the full paint in its order and the
// partial repaints straight onto the surface.
#include "game/scene/TableScene.h"

#include "game/model/GameState.h"
#include "game/model/SeatPanel.h"
#include "game/model/TableContext.h"
#include "game/model/TableObject.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "game/paint/PngFrames.h"
#include "game/paint/SeatPainter.h"
#include "game/paint/StatusPainter.h"
#include "game/paint/TextDrawing.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QPainter>

#include <cassert>
#include <cstring>
#include <type_traits>

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;

// PaintedParts' parts that are no card slot: the waiting animation, the
// status box, four panels and three offline pictures, the trusteeship
// picture and the remaining-count banner, the wait picture, the hint text,
// the bottom, four played blocks and the clock.
constexpr size_t kFixedParts = 19;
constexpr size_t kAllParts = kFixedParts + kPileSlots + 4 * kHandSlots;

// A 64-bit digest of what a part shows, eight bytes a step (the card blocks
// are a few kilobytes, and every repaint digests them all).
class Digest {
  public:
    Digest& Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            Mix(w);
        }
        for (; i < n; ++i)
            Mix(p[i]);
        return *this;
    }
    template <class T> Digest& Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return Bytes(&v, sizeof v);
    }
    Digest& Text(const std::string& s) { return Add(s.size()).Bytes(s.data(), s.size()); }
    Digest& Slots(const CardSlot* cells, int n) { return Bytes(cells, sizeof(CardSlot) * static_cast<size_t>(n)); }
    uint64_t Value() const { return m_h; }

  private:
    void Mix(uint64_t w) {
        m_h = (m_h ^ w) * 0x9E3779B97F4A7C15ull;
        m_h ^= m_h >> 29;
    }
    uint64_t m_h = 1469598103934665603ull;
};

// Every present slot's picture at the origin, as large as any card picture is
// on either side (the side seats' backs lie turned).
QRect SlotsExtent(const CardSlot* cells, int n, QPoint origin) {
    QRect r;
    for (int i = 0; i < n; ++i)
        if (cells[i].present) r |= QRect(origin.x() + cells[i].x, origin.y() + cells[i].y, kCardHeight, kCardHeight);
    return r;
}

// The band along a seat's edge where its panel, texts and marks lie.
QRect PanelBand(int seat, QSize view) {
    const int W = view.width(), H = view.height(), E = CTableObject::GetEdgeOffset();
    const QRect strip = seat == 0 ? QRect(0, 0, E, H)
                        : seat == 1 ? QRect(0, 0, W, E)
                        : seat == 2 ? QRect(W - E, 0, E, H)
                                    : QRect(0, H - E, W, E);
    return strip.adjusted(-4, -4, 4, 4);
}

} // namespace

CTableScene::CTableScene(const TableSceneParts& parts)
    : m_state(parts.state), m_cards(parts.cards), m_panel(parts.panel), m_context(parts.context),
      m_surface(parts.surface), m_chairName(parts.chairName), m_bankerColor(parts.bankerColor),
      m_hintShown(parts.hintShown) {
    m_hintNumberFont = GuiFont(16, 600);
    m_hintTextFont = GuiFont(14, 400);
    m_seatFonts = MakeSeatFonts();
}

void CTableScene::LoadWaitFrames(const std::string& programFolder) {
    // The waiting animation's frames come from the first skin, whichever is chosen.
    for (int i = 0; i < 4; ++i)
        m_waitFrames[static_cast<size_t>(i)] = ReadPngFrame(programFolder + Fmt("skins/skin1/waitsolo%d.png", i));
}

void CTableScene::LoadSkin(COLORREF tableColor) {
    m_tableColor = tableColor;
    const QImage* bottom = skinppGetBitmapRes("waitbottom");
    const QImage* call = skinppGetBitmapRes("waitcall");
    m_waitBottom = bottom ? bottom->convertToFormat(QImage::Format_RGB32) : QImage();
    m_waitCall = call ? call->convertToFormat(QImage::Format_RGB32) : QImage();
}

// ------------------------------------------------------------- geometry

QRect CTableScene::HandRect() const {
    return GetHandRect(m_cards, 3, Size());
}

int CTableScene::PanelLength() const {
    return CTableObject::GetPanelWidth(m_context);
}

int CTableScene::ChairToSeat(int chair) const {
    return m_context.ChairToSeat(chair);
}

std::string CTableScene::ChairName(int chair) const {
    return m_chairName ? m_chairName(chair) : std::string();
}

QRect CTableScene::WaitPictureRect() const {
    const int w = Size().width(), h = Size().height();
    return QRect(QPoint(w / 2 - 112, h / 2 + 120), QPoint(w / 2 + 112 - 1, h / 2 + 150 - 1));
}

QRect CTableScene::WaitAnimationRect() const {
    const int w = Size().width(), h = Size().height();
    return QRect(QPoint(w / 2 - 147, h * 3 / 4 - 14), QPoint(w / 2 + 148 - 1, h * 3 / 4 + 14 - 1));
}

SeatLook CTableScene::PanelLook() const {
    SeatLook look;
    look.bankerColor = m_bankerColor ? m_bankerColor() : 0x004080;
    look.tableColor = m_tableColor;
    look.lookOn = m_context.IsLookOn();
    look.winningBid = m_state.Info().winningBid;
    return look;
}

// ------------------------------------------------------------- what changed

uint64_t CTableScene::WaitAnimationKey() const {
    return Digest().Add(m_view.waitAnimation).Add(m_view.waitFrame & 3).Value();
}

std::vector<CTableScene::PaintedPart> CTableScene::PaintedParts() const {
    const QSize view = Size();
    const int L = PanelLength();
    const GAME_TABLE_INFO& t = m_state.Info();
    const SeatLook look = PanelLook();
    std::vector<PaintedPart> parts;
    parts.reserve(kAllParts);
    auto part = [&](const QRect& r, const Digest& d, int group = 0) { parts.push_back({r, d.Value(), group}); };
    const uint32_t phase = static_cast<uint32_t>(m_state.GetStatus());
    const int bankerSeat = ChairToSeat(m_state.GetBankerChair());

    // The waiting animation on the cloth (first: its timer keeps it up to date on its own).
    parts.push_back({WaitAnimationRect(), WaitAnimationKey()});
    // The status box, with the banker's line its panel writes there.
    part(StatusRect().united(QRect(0, 80, view.width(), 28)),
         Digest()
             .Add(t.trumpCallCount)
             .Add(t.trumpCallCard)
             .Add(t.winningBid)
             .Add(bankerSeat)
             .Add(bankerSeat >= 0 && bankerSeat < 4 ? m_panel.Seat(bankerSeat).points : 0)
             .Text(ChairName(m_state.GetBankerChair())));
    // Each seat's panel and the pictures that lie away from it, apart: one
    // box round them all would take in most of a hand and the cloth between,
    // and the panel changes at every turn.
    for (int seat = 0; seat < 4; ++seat) {
        const SeatRecord& s = m_panel.Seat(seat);
        Digest d;
        d.Text(s.name).Add(s.active).Add(s.banker).Add(s.points).Add(s.fivesTaken).Add(s.fivesLost);
        d.Add(look.bankerColor).Add(look.tableColor).Add(look.lookOn).Add(look.winningBid);
        part(PanelBand(seat, view), d);
        if (seat < 3) part(QRect(GetOfflinePos(seat, view, L), QSize(79, 42)), Digest().Add(s.offline));
    }
    {
        // The trusteeship picture and the remaining-count banner over my panel.
        part(QRect(GetTrusteePos(view, L), QSize(108, 30)), Digest().Add(m_panel.IsTrustee()).Add(look.lookOn));
        part(GetBannerRect(view, L), Digest().Add(m_panel.GetRemainCount()));
    }
    part(WaitPictureRect(), Digest().Add(phase).Add(bankerSeat));
    const QRect hand = HandRect();
    part(QRect(hand.left() + 100, hand.top() - 24, 120, 40),
         Digest().Add(!m_context.IsLookOn() && m_hintShown && m_hintShown()).Add(m_cards.CountMyTrumps()));
    // The pile and the hands card by card: a raised card or one dealt repaints
    // its own place only.
    const QPoint pile = GetPileRect(view).topLeft();
    for (int i = 0; i < kPileSlots; ++i) {
        const CardSlot& c = m_cards.PileSlot(i);
        part(SlotsExtent(&c, 1, pile), Digest().Slots(&c, 1), 5);
    }
    {
        CardSlot bottom[kBottomSlots];
        for (int i = 0; i < kBottomSlots; ++i)
            bottom[i] = m_cards.BottomSlot(i);
        const QRect r = GetBottomRect(m_cards, view);
        part(r | SlotsExtent(bottom, kBottomSlots, r.topLeft()),
             Digest().Slots(bottom, kBottomSlots).Add(m_view.showBottom).Add(m_view.resultShown).Add(phase));
    }
    for (int seat = 0; seat < 4; ++seat) {
        const QPoint o = GetHandRect(m_cards, seat, view).topLeft();
        for (int i = 0; i < kHandSlots; ++i) {
            const CardSlot& c = m_cards.HandSlot(seat, i);
            part(SlotsExtent(&c, 1, o), Digest().Slots(&c, 1).Add(phase), 1 + seat);
        }
    }
    for (int seat = 0; seat < 4; ++seat) {
        const CardSlot* cells = ShownPlayedSlots(seat);
        part(ShownPlayedRect(seat), Digest().Slots(cells, kHandSlots).Add(m_view.trickView));
    }
    const ClockState& c = m_panel.Clock();
    part(GetClockRect(c.seat, view, L), Digest().Add(c.shown).Add(c.seconds).Add(c.seat));
    // A part added or taken away must change the count, or every repaint grows the vector anew.
    assert(parts.size() == kAllParts);
    return parts;
}

// ------------------------------------------------------------- the full paint

void CTableScene::DrawBackground(QImage& dc, const QRect& rect) const {
    const QRect* clip = CPaintClip::Current();
    const QRect r = clip ? rect & *clip : rect;
    if (r.isEmpty()) return;
    m_surface.FillBackground(dc, r);
    if (m_view.waitAnimation && WaitAnimationRect().intersects(r)) DrawWaitAnimation(dc);
}

void CTableScene::DrawWaitAnimation(QImage& dc) const {
    if (!m_view.waitAnimation) return;
    const QImage& frame = m_waitFrames[static_cast<size_t>(m_view.waitFrame & 3)];
    if (frame.isNull()) return;
    const QRect r = WaitAnimationRect();
    QPainter p(&dc);
    ClipPainter(p);
    p.drawImage(r.topLeft(), frame, QRect(0, 0, r.width(), r.height()));
}

void CTableScene::DrawWaitPicture(QImage& dc) const {
    const QRect r = WaitPictureRect();
    const int bankerSeat = ChairToSeat(m_state.GetBankerChair());
    const QImage* picture = nullptr;
    if (m_state.IsBuryingPhase() && bankerSeat != 3) picture = &m_waitBottom;
    if (m_state.IsCallingPhase() && bankerSeat != 3) picture = &m_waitCall;
    if (picture && !picture->isNull()) {
        ClippedTransparentBitmap(dc, r.x(), r.y(), r.width(), r.height(), *picture, 0, 0, kMagenta);
        return;
    }
    DrawBackground(dc, r);
}

void CTableScene::DrawHintText(QImage& dc) const {
    if (m_context.IsLookOn() || !m_hintShown || !m_hintShown()) return;
    const QRect hand = HandRect();
    const int x = hand.left() + 100, y = hand.top() - 20;
    QPainter p(&dc);
    ClipPainter(p);
    p.setPen(ColorFromRef(0x00FFFF));
    p.setFont(m_hintNumberFont);
    TextAt(p, x, y, QString::number(m_cards.CountMyTrumps()));
    p.setFont(m_hintTextFont);
    TextAt(p, x + 20, y + 2, QStringLiteral("张主"));
}

void CTableScene::Paint(QImage& surface, const QRect& area) {
    const QSize view = Size();
    if (area.contains(QRect(QPoint(0, 0), Size()))) {
        ++m_paints.full;
    } else {
        ++m_paints.partial;
    }
    // Everything is drawn straight into the surface, so it keeps to area.
    const CPaintClip clip(area);
    DrawBackground(surface, area);
    // Text is the dear part of the panels and the status box: only where it shows.
    if (CPaintClip::Touches(StatusRect()))
        DrawStatus(surface, m_state, &m_pictures, m_hintTextFont, ChairName(m_state.GetBankerChair()));
    const SeatLook look = PanelLook();
    for (int seat = 0; seat < 4; ++seat)
        DrawPanel(surface, m_panel, seat, m_pictures, m_seatFonts, view, look);
    DrawWaitPicture(surface);
    DrawHintText(surface);
    DrawPile(surface, m_cards, m_pictures, view);
    if (!m_view.resultShown) DrawShownBottom(surface);
    for (int seat = 0; seat < 4; ++seat)
        DrawHand(surface, m_cards, m_pictures, seat, view);
    if (m_view.resultShown) DrawShownBottom(surface);
    for (int seat = 0; seat < 4; ++seat)
        DrawShownPlayed(surface, seat);
    DrawBanner(surface, m_panel, m_pictures, view);
    for (int seat = 0; seat < 3; ++seat)
        DrawOffline(surface, m_panel, seat, m_pictures, view);
    DrawClock(surface, m_panel, m_pictures, view);
}

// ------------------------------------------------------------- partial repaints

const CardSlot* CTableScene::ShownPlayedSlots(int seat) const {
    switch (m_view.trickView) {
    case TrickView::LastTrick:
        return &m_cards.LastTrickSlot(seat, 0);
    case TrickView::Points:
        return &m_cards.PointSlot(seat, 0);
    default:
        return &m_cards.PlayedSlot(seat, 0);
    }
}

QRect CTableScene::ShownPlayedRect(int seat) const {
    return seat < 0 || seat > 3 ? QRect() : GetPlayedSlotsRect(ShownPlayedSlots(seat), seat, Size());
}

void CTableScene::DrawShownPlayed(QImage& dc, int seat) const {
    if (seat >= 0 && seat < 4) DrawPlayedSlots(dc, ShownPlayedSlots(seat), m_pictures, seat, Size());
}

void CTableScene::DrawShownBottom(QImage& dc) const {
    // Face up while its view lasts, from a layout of its own: the model keeps the bottom as it lies.
    if (!m_view.showBottom) {
        DrawBottom(dc, m_cards, m_pictures, Size());
        return;
    }
    const std::array<CardSlot, kBottomSlots> faceUp = m_cards.BottomLaidOut(1);
    DrawBottomSlots(dc, m_cards, faceUp.data(), m_pictures, Size());
}

void CTableScene::PaintThrough(const QRect& rect, const std::function<void(QImage& dc)>& content) {
    const QRect r = rect & QRect(QPoint(0, 0), Size());
    if (r.isEmpty()) return;
    ++m_paints.partial;
    ForgetPainted(r);
    m_surface.DrawNow(r, [&](QImage& surface) {
        const CPaintClip clip(r);
        DrawBackground(surface, r);
        content(surface);
    });
}

void CTableScene::RepaintStatus() {
    const int bankerSeat = ChairToSeat(m_state.GetBankerChair());
    PaintThrough(StatusRect(), [&](QImage& dc) {
        DrawStatus(dc, m_state, &m_pictures, m_hintTextFont, ChairName(m_state.GetBankerChair()));
        // The banker's panel writes its line inside the box.
        if (bankerSeat >= 0) DrawPanel(dc, m_panel, bankerSeat, m_pictures, m_seatFonts, Size(), PanelLook());
    });
}

void CTableScene::RepaintPlayed(int seat) {
    const QRect r = ShownPlayedRect(seat);
    if (r.isEmpty()) return;
    PaintThrough(r, [&](QImage& dc) {
        DrawShownPlayed(dc, seat);
        for (int s = 0; s < 3; ++s)
            DrawOffline(dc, m_panel, s, m_pictures, Size());
    });
}

void CTableScene::ClearPlayedArea(int seat) {
    const QRect r = ShownPlayedRect(seat);
    if (r.isEmpty()) return;
    const QSize view = Size();
    PaintThrough(r, [&](QImage& dc) {
        for (int other = 0; other < 4; ++other)
            if (other != seat && ShownPlayedRect(other).intersects(r)) DrawShownPlayed(dc, other);
        if (GetPileRect(view).intersects(r)) DrawPile(dc, m_cards, m_pictures, view);
        if (GetBottomRect(m_cards, view).intersects(r)) DrawShownBottom(dc);
        for (int s = 0; s < 3; ++s)
            DrawOffline(dc, m_panel, s, m_pictures, view);
    });
}

void CTableScene::RedrawSeat(int seat) {
    if (seat < 0 || seat > 3) return;
    const QSize view = Size();
    const QRect r = GetHandRect(m_cards, seat, view);
    int a = 0, b = 0;
    CTableObject::SeatOrientation(seat, a, b);
    PaintThrough(r, [&](QImage& dc) {
        bool mineUnder = false;
        for (int n : {a, b}) {
            if (!GetHandRect(m_cards, n, view).intersects(r)) continue;
            DrawHand(dc, m_cards, m_pictures, n, view);
            if (n == 3) mineUnder = true;
        }
        if (seat == 3) {
            const SeatLook look = PanelLook();
            for (int s : {0, 2})
                if (GetPanelRect(s, view, PanelLength()).intersects(r))
                    DrawPanel(dc, m_panel, s, m_pictures, m_seatFonts, view, look);
        }
        DrawHand(dc, m_cards, m_pictures, seat, view);
        // My cards stay on top.
        if (mineUnder) DrawHand(dc, m_cards, m_pictures, 3, view);
    });
}

void CTableScene::RepaintBottom() {
    PaintThrough(GetBottomRect(m_cards, Size()),
                 [&](QImage& dc) { DrawShownBottom(dc); });
}

void CTableScene::DrawDealtCard(int seat, int slot) {
    const QSize view = Size();
    if (seat >= 0 && seat < 3) {
        const CardSlot& s = m_cards.HandSlot(seat, slot);
        if (!s.present || s.faceUp) return;
        static constexpr int kBacks[3] = {kBackLeft, kBackTop, kBackRight};
        const QImage* back = m_pictures.Picture(kBacks[seat]);
        const QImage* mask = back ? m_pictures.MaskFor(*back) : nullptr;
        if (!back || !mask) return;
        const QRect hand = GetHandRect(m_cards, seat, view);
        const QRect r(hand.x() + s.x, hand.y() + s.y, back->width(), back->height());
        ForgetPainted(r);
        m_surface.DrawNow(r, [&](QImage& surface) {
            ClippedMaskedBitmap(surface, r.x(), r.y(), r.width(), r.height(), *back, *mask, 0, 0);
        });
        return;
    }
    if (seat != 3) return;
    QRect r;
    if (!GetHandCardsRect(m_cards, 3, view, r)) return;
    // The window's own picture stays under the hand; only the strips at both
    // ends, where the growing hand has moved from, get the background.
    ForgetPainted(r);
    m_surface.DrawNow(r, [&](QImage& surface) {
        // Straight into the picture shown: nothing past the hand.
        const CPaintClip clip(r);
        DrawBackground(surface, QRect(r.left(), r.top(), 2, r.height()));
        DrawBackground(surface, QRect(r.right() - 1, r.top(), 2, r.height()));
        DrawHand(surface, m_cards, m_pictures, 3, view);
    });
}

void CTableScene::RepaintClock() {
    const int L = PanelLength();
    const QRect r = GetClockRect(m_panel.GetClockSeat(), Size(), L);
    PaintThrough(r, [&](QImage& dc) { DrawClock(dc, m_panel, m_pictures, Size()); });
}

void CTableScene::ClearClock(int seat) {
    PaintThrough(GetClockRect(seat, Size(), PanelLength()), [](QImage&) {});
}

void CTableScene::RepaintPanel(int seat) {
    if (seat < 0 || seat > 3) return;
    const QRect r = GetPanelRect(seat, Size(), PanelLength());
    PaintThrough(r, [&](QImage& dc) {
        DrawPanel(dc, m_panel, seat, m_pictures, m_seatFonts, Size(), PanelLook());
    });
}

// ------------------------------------------------------------- the record

void CTableScene::Repaint() {
    if (!m_drawnPastRecord.isEmpty()) {
        m_surface.UpdateRegion(m_drawnPastRecord);
        m_drawnPastRecord = QRegion();
    }
    std::vector<PaintedPart> now = PaintedParts();
    if (now.size() != m_painted.size()) {
        m_surface.UpdateAll();
    } else {
        // A hand laid out again changes every slot: one box for it, not a
        // region gathered slot by slot.
        QRect grouped[kPartGroups];
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i].key == m_painted[i].key && now[i].rect == m_painted[i].rect) continue;
            // Where it was and where it is: the old picture goes, the new one comes.
            if (now[i].group > 0 && now[i].group < kPartGroups) {
                grouped[now[i].group] |= m_painted[i].rect | now[i].rect;
                continue;
            }
            m_surface.UpdateRect(m_painted[i].rect);
            m_surface.UpdateRect(now[i].rect);
        }
        for (const QRect& r : grouped)
            if (!r.isNull()) m_surface.UpdateRect(r);
    }
    m_painted = std::move(now);
}

void CTableScene::RepaintAll() {
    m_painted = PaintedParts();
    m_surface.UpdateAll();
}

void CTableScene::ForgetPainted(const QRect& drawn) {
    // Drawn past the record: it is repainted from the state at the next
    // Repaint, so a picture drawn for a moment goes when it ends.
    m_drawnPastRecord += drawn;
}

void CTableScene::RepaintPileCard(int n) {
    if (n < 1 || n > kPileSlots) return;
    const QSize view = Size();
    const QRect pile = GetPileRect(view);
    // The stack's end: only the taken card's place; else the column from the
    // pile's top down to the new top card, which is drawn again.
    const bool stackEnd = n == 81 || n == kPileSlots;
    const CardSlot& ref = m_cards.PileSlot(stackEnd ? n - 1 : n);
    const QRect r = stackEnd ? QRect(pile.x() + ref.x, pile.y() + ref.y, kSmallCardWidth, kSmallCardHeight)
                             : QRect(pile.x() + ref.x, pile.y(), kSmallCardWidth, ref.y + kSmallCardHeight);
    PaintThrough(r, [&](QImage& dc) {
        if (!stackEnd && ref.present && !ref.faceUp)
            if (const QImage* back = m_pictures.Picture(kBackSmall))
                if (const QImage* mask = m_pictures.MaskFor(*back))
                    ClippedMaskedBitmap(dc, pile.x() + ref.x, pile.y() + ref.y, back->width(), back->height(), *back,
                                     *mask, 0, 0);
        for (int seat = 0; seat < 4; ++seat)
            if (ShownPlayedRect(seat).intersects(pile)) DrawShownPlayed(dc, seat);
    });
}

void CTableScene::RepaintWaitAnimation() {
    // Only the animation moved: its own place, without digesting the whole table.
    if (m_painted.empty()) {
        Repaint();
        return;
    }
    m_painted.front().key = WaitAnimationKey();
    m_surface.UpdateRect(WaitAnimationRect());
}

void CTableScene::DrawPanelIfTouched(QImage& dc, int seat, const QRect& r) const {
    const QSize view = Size();
    if (GetPanelRect(seat, view, PanelLength()).intersects(r))
        DrawPanel(dc, m_panel, seat, m_pictures, m_seatFonts, view, PanelLook());
}

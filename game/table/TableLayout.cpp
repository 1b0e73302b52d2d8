// The table view's picture and layout: its buttons and fonts, where the
// buttons sit, the skin's pictures, the full paint in its order, the partial
// repaints straight onto the window, and the QR code with its popup.
#include "game/table/TableView.h"

#include "game/paint/SeatPainter.h"

#include "framework/GameApp.h"
#include "framework/GamePaneFrame.h"
#include "framework/GameSkinIni.h"
#include "framework/controls/SkinButton.h"
#include "game/model/TableObject.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "game/paint/PngFrames.h"
#include "game/paint/QrCode.h"
#include "game/paint/SeatPainter.h"
#include "game/paint/StatusPainter.h"
#include "game/paint/TextDrawing.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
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
        if (cells[i].present) r |= QRect(origin.x() + cells[i].x, origin.y() + cells[i].y, 96, 96);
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

// ------------------------------------------------------------- controls

void CTableView::CreateFonts() {
    m_buttonFont = QFont();
    m_buttonFont.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN")});
    m_buttonFont.setPixelSize(16);
    m_buttonFont.setWeight(QFont::Bold);
    // The brush-stroke face is drawn as designed: the auto-hinter snaps its strokes about and, to learn the
    // face's zones, reads glyphs from all over its 17 MB file before the first caption can be drawn.
    m_buttonFont.setHintingPreference(QFont::PreferNoHinting);
    m_hintNumberFont = GuiFont(16, 600);
    m_hintTextFont = GuiFont(14, 400);
    m_seatFonts = MakeSeatFonts();
}

void CTableView::AddButtons() {
    AddSkinButton(ID_FIVE_CALL, kIconFiveHearts);
    AddSkinButton(ID_SUIT3, kIconSpades);
    AddSkinButton(ID_SUIT0 + 2, kIconHearts);
    AddSkinButton(ID_SUIT0, kIconDiamonds);
    AddSkinButton(ID_SUIT0 + 1, kIconClubs);
    AddButton(ID_LAST_TRICK, "上轮");
    AddButton(ID_BURY, "扣底");
    AddButton(ID_SHOW_POINTS, "分牌");
    AddButton(ID_SHOW_BOTTOM, "底牌");
    AddButton(ID_PLAY, "出牌");
    AddButton(ID_LOOK_ASK, "看牌");
    AddButton(ID_START, "开始");
    AddButton(ID_TRUSTEE, "托管");
    AddButton(ID_CANCEL_TRUSTEE, "取消托管");
    AddButton(ID_CHANGE_TABLE, "换桌");
    AddButton(ID_SEAT_REQUEST, "要座");
    QPushButton* qr = AddButton(ID_QR, "");
    qr->setFlat(true);
    qr->setToolTip(QStringLiteral("扫码下载手机版"));
    for (int id : {ID_START, ID_PLAY, ID_BURY, ID_LAST_TRICK, ID_SHOW_POINTS, ID_SHOW_BOTTOM, ID_LOOK_ASK,
                   ID_TRUSTEE, ID_CANCEL_TRUSTEE, ID_CHANGE_TABLE, ID_SEAT_REQUEST})
        if (QWidget* c = Control(id)) c->setFont(m_buttonFont);
}

QPushButton* CTableView::AddButton(int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->resize(78, 30);
    b->hide();
    SetControl(id, b);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
}

CSkinButton* CTableView::AddSkinButton(int id, int icon) {
    auto* b = new CSkinButton(this);
    b->resize(28, 28);
    b->hide();
    SetControl(id, b);
    // The suit buttons paint their own icons: the skin leaves them alone.
    SkinSetWindowSkinning(b, 0);
    b->LoadStateIcons(icon, 0);
    b->SetFlatLook(false);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
}

void CTableView::PlaceButtons() {
    const int cx = width(), cy = height();
    auto place = [this](int id, int x, int y, int w, int h) {
        if (QWidget* c = Control(id)) c->setGeometry(x, y, w, h);
    };
    const bool small = m_context.IsSmallScreen();
    const int s = small ? 24 : 28, f = small ? 110 : 140;
    const int e = small ? cy - 160 : cy - 182, d = cy - 24;
    place(ID_PLAY, cx / 2 - 30, cy - 184, 71, 30);
    place(ID_BURY, cx / 2 - 35, cy - 184, 71, 30);
    place(ID_START, cx / 2 - 35, cy - 184, 71, 30);
    place(ID_CHANGE_TABLE, cx - 95, cy - 45, 78, 30);
    place(ID_SEAT_REQUEST, cx - 95, cy - 45, 78, 30);
    place(ID_SHOW_BOTTOM, cx - 150, d, 50, 24);
    place(ID_LOOK_ASK, 0, d, 77, 24);
    place(ID_LAST_TRICK, cx - 50, d, 50, 24);
    place(ID_SHOW_POINTS, cx - 100, d, 50, 24);
    place(ID_SUIT3, cx - 3 * (s + 2) - f, e, s, s);
    place(ID_SUIT0 + 2, cx - 2 * (s + 2) - f, e, s, s);
    place(ID_SUIT0 + 1, cx - s - f - 2, e, s, s);
    place(ID_SUIT0, cx - f, e, s, s);
    place(ID_TRUSTEE, 0, d, 77, 24);
    place(ID_CANCEL_TRUSTEE, 0, d, 77, 24);
    // On a view shorter than the button's place it stays at the top. On a
    // tall view that place reaches down over the right seat's panel and
    // hand, so the button rises until it ends above both.
    const QRect rightPanel = GetPanelRect(2, QSize(cx, cy), CTableObject::GetPanelWidth(m_context));
    const int rightHandTop = cy / 2 - 108;
    place(ID_QR, cx - 120, std::max(0, std::min(cy - 710, std::min(rightPanel.top(), rightHandTop) - 115 - 2)), 110,
          115);
}

// The stretched background covers the whole view, so its size is the view's.
void CTableView::PlaceStartButton() {
    if (QWidget* c = Control(ID_START)) c->setGeometry(width() / 2 - 39, height() - 184, 78, 30);
}

void CTableView::PlaceTableButtons() {
    for (int id : {ID_CHANGE_TABLE, ID_SEAT_REQUEST})
        if (QWidget* c = Control(id)) c->setGeometry(width() - 95, height() - 45, 78, 30);
}

bool CTableView::OnSize(int cx, int cy) {
    PlaceButtons();
    return CGameTableView::OnSize(cx, cy);
}

int CTableView::NormalPaneWidth(bool smallScreen) {
    const QScreen* s = QGuiApplication::primaryScreen();
    const int width = s ? s->geometry().width() : 1280;
    return width * 13 / 18 + (smallScreen ? 55 : 40);
}

void CTableView::SetTablePaneWidth(int full) {
    if (!m_context.IsSmallScreen()) return;
    CGameApp* app = CGameApp::Get();
    auto* frame = app ? dynamic_cast<CGamePaneFrame*>(app->GetMainFrame()) : nullptr;
    if (!frame) return;
    const QScreen* s = QGuiApplication::primaryScreen();
    const int screen = s ? s->geometry().width() : 1280;
    frame->SetTableWidth(full ? screen : NormalPaneWidth(true));
}

// ------------------------------------------------------------- skin

void CTableView::LoadSkin() {
    CGameApp* app = CGameApp::Get();
    CGameSkinIni* skin = app ? app->GetSkinIni() : nullptr;
    m_tableColor = skin ? skin->ReadColor("CommColors", "TableColor", 0x4000) : 0x4000;
    SetBackColor(m_tableColor);
    const QImage* cloth = skinppGetBitmapRes("TableCloth");
    SetBackBitmap(cloth ? *cloth : QImage());
    const QImage* bottom = skinppGetBitmapRes("waitbottom");
    const QImage* call = skinppGetBitmapRes("waitcall");
    m_waitBottom = bottom ? bottom->convertToFormat(QImage::Format_RGB32) : QImage();
    m_waitCall = call ? call->convertToFormat(QImage::Format_RGB32) : QImage();
    // The popup takes its picture from the skin: it is made again, as it stood.
    if (m_promo) {
        const bool shown = m_promo->isVisible();
        delete m_promo.data();
        if (shown) OnQrButton();
    }
    RepaintAll();
}

// ------------------------------------------------------------- geometry

QRect CTableView::HandRect() const {
    return GetHandRect(m_cards, 3, size());
}

QRect CTableView::HandCardRect(int slot) const {
    const CardSlot& s = m_cards.HandSlot(3, slot);
    const QRect hand = HandRect();
    return QRect(hand.x() + s.x, hand.y() + s.y, kCardWidth, kCardHeight);
}

QRect CTableView::WaitPictureRect() const {
    const int w = width(), h = height();
    return QRect(QPoint(w / 2 - 112, h / 2 + 120), QPoint(w / 2 + 112 - 1, h / 2 + 150 - 1));
}

QRect CTableView::WaitAnimationRect() const {
    const int w = width(), h = height();
    return QRect(QPoint(w / 2 - 147, h * 3 / 4 - 14), QPoint(w / 2 + 148 - 1, h * 3 / 4 + 14 - 1));
}

SeatLook CTableView::PanelLook() const {
    SeatLook look;
    look.bankerColor = m_bankerColor ? m_bankerColor() : 0x004080;
    look.tableColor = m_tableColor;
    look.lookOn = IsLookOn();
    look.winningBid = m_state.Info().winningBid;
    return look;
}

// ------------------------------------------------------------- what changed

uint64_t CTableView::WaitAnimationKey() const {
    return Digest().Add(m_waitAnimation).Add(m_waitFrame & 3).Value();
}

std::vector<CTableView::PaintedPart> CTableView::PaintedParts() const {
    const QSize view = size();
    const int L = CTableObject::GetPanelWidth(m_context);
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
        const QRect p = GetPanelRect(3, view, L);
        part(QRect(p.x() + p.width() / 2 - 59, p.y() - 280, 108, 30),
             Digest().Add(m_panel.IsTrustee()).Add(look.lookOn));
        part(QRect(p.right() + 1 - p.width() / 2 - 142, p.bottom() + 1 - 225, 285, 35),
             Digest().Add(m_panel.GetRemainCount()));
    }
    part(WaitPictureRect(), Digest().Add(phase).Add(bankerSeat));
    const QRect hand = HandRect();
    part(QRect(hand.left() + 100, hand.top() - 24, 120, 40),
         Digest().Add(!IsLookOn() && IsControlShown(ID_SUIT0)).Add(m_cards.CountMyTrumps()));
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
             Digest().Slots(bottom, kBottomSlots).Add(m_showBottom).Add(m_resultShown).Add(phase));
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
        part(ShownPlayedRect(seat), Digest().Slots(cells, kHandSlots).Add(m_trickView));
    }
    const ClockState& c = m_panel.Clock();
    part(GetClockRect(c.seat, view, L), Digest().Add(c.shown).Add(c.seconds).Add(c.seat));
    // A part added or taken away must change the count, or every repaint grows the vector anew.
    assert(parts.size() == kAllParts);
    return parts;
}

// ------------------------------------------------------------- the full paint

void CTableView::DrawBackground(QImage& dc, const QRect& rect) {
    const QRect* clip = CPaintClip::Current();
    const QRect r = clip ? rect & *clip : rect;
    if (r.isEmpty()) return;
    FillBackground(dc, r);
    if (m_waitAnimation && WaitAnimationRect().intersects(r)) DrawWaitAnimation(dc);
}

void CTableView::DrawWaitAnimation(QImage& dc) {
    if (!m_waitAnimation) return;
    const QImage& frame = m_waitFrames[static_cast<size_t>(m_waitFrame & 3)];
    if (frame.isNull()) return;
    const QRect r = WaitAnimationRect();
    QPainter p(&dc);
    ClipPainter(p);
    p.drawImage(r.topLeft(), frame, QRect(0, 0, r.width(), r.height()));
}

void CTableView::DrawWaitPicture(QImage& dc) {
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

void CTableView::DrawHintText(QImage& dc) {
    if (IsLookOn() || !IsControlShown(ID_SUIT0)) return;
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

void CTableView::OnPaint(QImage& surface, const QRect& area) {
    const QSize view = size();
    if (area.contains(rect())) {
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
    if (!m_resultShown) DrawShownBottom(surface);
    for (int seat = 0; seat < 4; ++seat)
        DrawHand(surface, m_cards, m_pictures, seat, view);
    if (m_resultShown) DrawShownBottom(surface);
    for (int seat = 0; seat < 4; ++seat)
        DrawShownPlayed(surface, seat);
    DrawBanner(surface, m_panel, m_pictures, view);
    for (int seat = 0; seat < 3; ++seat)
        DrawOffline(surface, m_panel, seat, m_pictures, view);
    DrawClock(surface, m_panel, m_pictures, view);
}

// ------------------------------------------------------------- partial repaints

const CardSlot* CTableView::ShownPlayedSlots(int seat) const {
    switch (m_trickView) {
    case TrickView::LastTrick:
        return &m_cards.LastTrickSlot(seat, 0);
    case TrickView::Points:
        return &m_cards.PointSlot(seat, 0);
    default:
        return &m_cards.PlayedSlot(seat, 0);
    }
}

QRect CTableView::ShownPlayedRect(int seat) const {
    return seat < 0 || seat > 3 ? QRect() : GetPlayedSlotsRect(ShownPlayedSlots(seat), seat, size());
}

void CTableView::DrawShownPlayed(QImage& dc, int seat) {
    if (seat >= 0 && seat < 4) DrawPlayedSlots(dc, ShownPlayedSlots(seat), m_pictures, seat, size());
}

void CTableView::DrawShownBottom(QImage& dc) {
    // The face-up layout only for this drawing: the model keeps the bottom face down.
    if (m_showBottom) m_cards.LayoutBottom(1);
    DrawBottom(dc, m_cards, m_pictures, size());
    if (m_showBottom) m_cards.LayoutBottom(0);
}

void CTableView::PaintThrough(const QRect& rect, const std::function<void(QImage& dc)>& content) {
    const QRect r = rect & QRect(QPoint(0, 0), size());
    if (r.isEmpty()) return;
    ++m_paints.partial;
    ForgetPainted(r);
    DrawNow(r, [&](QImage& surface) {
        const CPaintClip clip(r);
        DrawBackground(surface, r);
        content(surface);
    });
}

void CTableView::RepaintStatus() {
    const int bankerSeat = ChairToSeat(m_state.GetBankerChair());
    PaintThrough(StatusRect(), [&](QImage& dc) {
        DrawStatus(dc, m_state, &m_pictures, m_hintTextFont, ChairName(m_state.GetBankerChair()));
        // The banker's panel writes its line inside the box.
        if (bankerSeat >= 0) DrawPanel(dc, m_panel, bankerSeat, m_pictures, m_seatFonts, size(), PanelLook());
    });
}

void CTableView::RepaintPlayed(int seat) {
    const QRect r = ShownPlayedRect(seat);
    if (r.isEmpty()) return;
    PaintThrough(r, [&](QImage& dc) {
        DrawShownPlayed(dc, seat);
        for (int s = 0; s < 3; ++s)
            DrawOffline(dc, m_panel, s, m_pictures, size());
    });
}

void CTableView::ClearPlayedArea(int seat) {
    const QRect r = ShownPlayedRect(seat);
    if (r.isEmpty()) return;
    const QSize view = size();
    PaintThrough(r, [&](QImage& dc) {
        for (int other = 0; other < 4; ++other)
            if (other != seat && ShownPlayedRect(other).intersects(r)) DrawShownPlayed(dc, other);
        if (GetPileRect(view).intersects(r)) DrawPile(dc, m_cards, m_pictures, view);
        if (GetBottomRect(m_cards, view).intersects(r)) DrawShownBottom(dc);
        for (int s = 0; s < 3; ++s)
            DrawOffline(dc, m_panel, s, m_pictures, view);
    });
}

void CTableView::RedrawSeat(int seat) {
    if (seat < 0 || seat > 3) return;
    const QSize view = size();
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
                if (GetPanelRect(s, view, CTableObject::GetPanelWidth(m_context)).intersects(r))
                    DrawPanel(dc, m_panel, s, m_pictures, m_seatFonts, view, look);
        }
        DrawHand(dc, m_cards, m_pictures, seat, view);
        // My cards stay on top.
        if (mineUnder) DrawHand(dc, m_cards, m_pictures, 3, view);
    });
}

void CTableView::RepaintBottom() {
    PaintThrough(GetBottomRect(m_cards, size()),
                 [&](QImage& dc) { DrawShownBottom(dc); });
}

void CTableView::DrawDealtCard(int seat, int slot) {
    const QSize view = size();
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
        DrawNow(r, [&](QImage& surface) {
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
    DrawNow(r, [&](QImage& surface) {
        // Straight into the picture shown: nothing past the hand.
        const CPaintClip clip(r);
        DrawBackground(surface, QRect(r.left(), r.top(), 2, r.height()));
        DrawBackground(surface, QRect(r.right() - 1, r.top(), 2, r.height()));
        DrawHand(surface, m_cards, m_pictures, 3, view);
    });
}

void CTableView::RepaintClock() {
    const int L = CTableObject::GetPanelWidth(m_context);
    const QRect r = GetClockRect(m_panel.GetClockSeat(), size(), L);
    PaintThrough(r, [&](QImage& dc) { DrawClock(dc, m_panel, m_pictures, size()); });
}

void CTableView::ClearClock(int seat) {
    m_panel.StopClockAt(seat);
    PaintThrough(GetClockRect(seat, size(), CTableObject::GetPanelWidth(m_context)), [](QImage&) {});
}

void CTableView::RepaintPanel(int seat) {
    if (seat < 0 || seat > 3) return;
    const QRect r = GetPanelRect(seat, size(), CTableObject::GetPanelWidth(m_context));
    PaintThrough(r, [&](QImage& dc) {
        DrawPanel(dc, m_panel, seat, m_pictures, m_seatFonts, size(), PanelLook());
    });
}

// ------------------------------------------------------------- QR code

void CTableView::ShowQrCode(const uint8_t* body, int32_t length) {
    MakeQrBitmap(QrTextFromRecord(body, length));
    ShowControl(ID_QR, true);
}

void CTableView::MakeQrBitmap(const std::string& text) {
    QImage qr = MakeQrImage(text);
    if (qr.isNull()) return;
    m_qr = std::move(qr);
    if (m_promo) m_promo->update();
    if (auto* b = qobject_cast<QPushButton*>(Control(ID_QR))) {
        b->setIcon(QIcon(QPixmap::fromImage(m_qr)));
        b->setIconSize(QSize(100, 100));
    }
}

void CTableView::OnQrButton() {
    if (!m_promo && m_dialogs)
        m_promo = m_dialogs->CreatePromoPopup([this]() -> const QImage* { return m_qr.isNull() ? nullptr : &m_qr; });
    if (!m_promo) return;
    if (m_promo->isHidden()) {
        QWidget* button = Control(ID_QR);
        if (button) {
            const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
            const QPoint bottom = button->mapToGlobal(QPoint(0, button->height()));
            m_promo->move(topLeft.x() - m_promo->width() + 60, bottom.y() - m_promo->height() + 265);
        }
        m_promo->show();
        m_promo->raise();
    } else {
        m_promo->hide();
    }
}

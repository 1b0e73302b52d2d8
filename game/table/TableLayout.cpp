// The table view's picture and layout: its buttons and fonts, where the
// buttons sit, the skin's pictures, the full paint in its order, the partial
// repaints straight onto the window, and the QR code with its popup.
#include "game/table/TableView.h"

#include "framework/GameApp.h"
#include "framework/GamePaneFrame.h"
#include "framework/GameSkinIni.h"
#include "framework/controls/SkinButton.h"
#include "game/model/TableObject.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PictureIds.h"
#include "game/paint/PngFrames.h"
#include "game/paint/QrCode.h"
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

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;

} // namespace

// ------------------------------------------------------------- controls

void CTableView::CreateFonts() {
    m_buttonFont = QFont();
    m_buttonFont.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN")});
    m_buttonFont.setPixelSize(16);
    m_buttonFont.setWeight(QFont::Bold);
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
    // On a view shorter than the button's place it stays at the top.
    place(ID_QR, cx - 120, std::max(0, cy - 710), 110, 115);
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
    update();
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

// ------------------------------------------------------------- the full paint

void CTableView::DrawBackground(QImage& dc, const QRect& rect) {
    FillBackground(dc, rect);
    if (m_waitAnimation && WaitAnimationRect().intersects(rect)) DrawWaitAnimation(dc);
}

void CTableView::DrawWaitAnimation(QImage& dc) {
    if (!m_waitAnimation) return;
    const QImage& frame = m_waitFrames[static_cast<size_t>(m_waitFrame & 3)];
    if (frame.isNull()) return;
    const QRect r = WaitAnimationRect();
    QPainter p(&dc);
    p.drawImage(r.topLeft(), frame, QRect(0, 0, r.width(), r.height()));
}

void CTableView::DrawWaitPicture(QImage& dc) {
    const QRect r = WaitPictureRect();
    const int bankerSeat = ChairToSeat(m_state.GetBankerChair());
    const QImage* picture = nullptr;
    if (m_state.IsBuryingPhase() && bankerSeat != 3) picture = &m_waitBottom;
    if (m_state.IsCallingPhase() && bankerSeat != 3) picture = &m_waitCall;
    if (picture && !picture->isNull()) {
        DrawTransparentBitmap(dc, r.x(), r.y(), r.width(), r.height(), *picture, 0, 0, kMagenta);
        return;
    }
    DrawBackground(dc, r);
}

void CTableView::DrawHintText(QImage& dc) {
    if (IsLookOn() || !IsControlShown(ID_SUIT0)) return;
    const QRect hand = HandRect();
    const int x = hand.left() + 100, y = hand.top() - 20;
    QPainter p(&dc);
    p.setPen(ColorFromRef(0x00FFFF));
    p.setFont(m_hintNumberFont);
    TextAt(p, x, y, QString::number(m_cards.CountMyTrumps()));
    p.setFont(m_hintTextFont);
    TextAt(p, x + 20, y + 2, QStringLiteral("张主"));
}

void CTableView::OnPaint(QImage& surface, const QRect& area) {
    const QSize view = size();
    DrawBackground(surface, area);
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
    // The window's own surface, which lives as long as it does (a partial
    // repaint paints into a scratch copy).
    skinppSetBackgroundDC(this, Surface());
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
    if (m_scratch.size() != size()) m_scratch = QImage(size(), QImage::Format_RGB32);
    DrawBackground(m_scratch, r);
    content(m_scratch);
    DrawNow(r, [&](QImage& surface) {
        QPainter p(&surface);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r.topLeft(), m_scratch, r);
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
        DrawNow(r, [&](QImage& surface) {
            DrawMaskedBitmap(surface, r.x(), r.y(), r.width(), r.height(), *back, *mask, 0, 0);
        });
        return;
    }
    if (seat != 3) return;
    QRect r;
    if (!GetHandCardsRect(m_cards, 3, view, r)) return;
    // The window's own picture stays under the hand; only the strips at both
    // ends, where the growing hand has moved from, get the background.
    DrawNow(r, [&](QImage& surface) {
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

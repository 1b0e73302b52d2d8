// The table view's controls and layout: its buttons and their font, where the
// buttons sit, the skin, the picture handed to the scene and the motions, and
// the QR code with its popup.
#include "game/table/TableView.h"

#include "framework/controls/SkinButton.h"
#include "game/anim/Timing.h"
#include "game/model/TableObject.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PictureIds.h"
#include "game/paint/QrCode.h"
#include "game/paint/SeatPainter.h"
#include "game/paint/TextDrawing.h"
#include "platform/SkinLibrary.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

// ------------------------------------------------------------- controls

void CTableView::CreateFonts() {
    m_buttonFont = QFont();
    m_buttonFont.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN")});
    m_buttonFont.setPixelSize(16);
    m_buttonFont.setWeight(QFont::Bold);
    // The brush-stroke face is drawn as designed: the auto-hinter snaps its strokes about and, to learn the
    // face's zones, reads glyphs from all over its 17 MB file before the first caption can be drawn.
    m_buttonFont.setHintingPreference(QFont::PreferNoHinting);
}

// The font loop at the end gives each captioned button a copy of m_buttonFont, so CreateFonts must
// have run before this. The suit and QR buttons show pictures and are left out of it.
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

// The view is the Qt parent and so deletes the button. The id under which SetControl files it is
// also the one its click sends to OnCommand. It starts hidden, and the size here holds only until
// a layout places it.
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

// Several buttons share one place: play, bury and start in the middle, change table and seat
// request at the lower right, look-ask and the two trusteeship buttons at the lower left. Only one
// of each group should be visible at a time, or one would cover another.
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
    // The suits stand left to right as spades, hearts, clubs, diamonds, two pixels apart. With cx
    // 1000 on a normal screen s is 28 and f is 140, which puts them at x 770, 800, 830 and 860.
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
    // Leaving the panel aside, a view 900 high gives 190 for the fixed place and 342 - 117 = 225
    // for the hand's limit, so 190 stands. At 1000 the figures are 290 and 275, and the button
    // rises to 275. At 600 the fixed place is -110 and becomes 0.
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

// The buttons are placed from width() and height(), so the widget must already have its new size
// here; cx and cy go only to the base class.
bool CTableView::OnSize(int cx, int cy) {
    PlaceButtons();
    return CGameTableView::OnSize(cx, cy);
}

// Thirteen eighteenths of the screen, rounded down, plus a fixed addition: 1920 gives 1386 + 40 =
// 1426, and a small screen of 1280 gives 924 + 55 = 979. Without a primary screen 1280 is assumed.
int CTableView::NormalPaneWidth(bool smallScreen) {
    const QScreen* s = QGuiApplication::primaryScreen();
    const int width = s ? s->geometry().width() : 1280;
    return width * 13 / 18 + (smallScreen ? 55 : 40);
}

void CTableView::SetTablePaneWidth(int full) {
    if (!m_context.IsSmallScreen() || !m_setTablePaneWidth) return;
    const QScreen* s = QGuiApplication::primaryScreen();
    const int screen = s ? s->geometry().width() : 1280;
    m_setTablePaneWidth(full ? screen : NormalPaneWidth(true));
}

// ------------------------------------------------------------- skin

void CTableView::LoadSkin() {
    // Without a skin colour the table is dark green: a COLORREF holds red in its low byte and
    // green in the next, so 0x4000 is green 64.
    const COLORREF tableColor = m_skinTableColor ? m_skinTableColor() : 0x4000;
    SetBackColor(tableColor);
    const QImage* cloth = skinppGetBitmapRes("TableCloth");
    SetBackBitmap(cloth ? *cloth : QImage());
    m_scene.LoadSkin(tableColor);
    // The popup takes its picture from the skin: it is made again, as it stood.
    if (m_promo) {
        // Visibility has to be read before the delete. OnQrButton builds a popup only when m_promo
        // is null, so this relies on m_promo clearing itself when its widget is destroyed; the new
        // popup starts hidden and is then shown.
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


// ------------------------------------------------------------- the picture

void CTableView::DrawBackground(QImage& dc, const QRect& rect) {
    m_scene.DrawBackground(dc, rect);
}

void CTableView::OnPaint(QImage& surface, const QRect& area) {
    m_scene.Paint(surface, area);
}

void CTableView::ClearClock(int seat) {
    m_panel.StopClockAt(seat);
    m_scene.ClearClock(seat);
}

void CTableView::ShowBottomCards() {
    if (IsLookOn() || m_state.GetBankerChair() != MyChair()) return;
    m_motion.ShowBottom();
    SetTimer(TIMER_BOTTOM_VIEW, kBottomViewMs);
}

void CTableView::ShowTrickView(TrickView view) {
    if (IsLookOn()) return;
    m_motion.ShowTrickView(view);
    SetTimer(view == TrickView::LastTrick ? TIMER_LAST_TRICK_VIEW : TIMER_POINTS_VIEW, kTrickViewMs);
}

// ------------------------------------------------------------- the scene's link

QSize CTableView::SceneLink::SurfaceSize() const {
    return m_view.size();
}

void CTableView::SceneLink::UpdateRect(const QRect& r) {
    m_view.update(r);
}

void CTableView::SceneLink::UpdateRegion(const QRegion& r) {
    m_view.update(r);
}

void CTableView::SceneLink::UpdateAll() {
    m_view.update();
}

void CTableView::SceneLink::DrawNow(const QRect& r, const std::function<void(QImage&)>& draw) {
    m_view.DrawNow(r, draw);
}

void CTableView::SceneLink::FillBackground(QImage& dc, const QRect& r) const {
    m_view.FillBackground(dc, r);
}

void CTableView::SceneLink::PlaySound(int id, uint32_t flags) {
    m_view.PlaySound(id, flags);
}

bool CTableView::SceneLink::PointCardLanding(int card, QPoint& landing) {
    IPointBoard* board = m_view.m_board;
    // True only when there is a board, the card is not on it yet and a slot is free. The tests run
    // in that order and landing is handed only to the last, so the caller should read it only
    // after true.
    return board && board->FindPointCard(card) < 0 && board->FindFreeSlot(card, &landing) >= 0;
}

void CTableView::SceneLink::PointCardLanded(int card) {
    if (m_view.m_board) m_view.m_board->AddFlownCard(card);
}

void CTableView::SceneLink::DealEnded() {
    CTableView& v = m_view;
    if (v.m_context.RoomType() & 0x20) v.RevealBottom();
    v.ShowCallScoreDlg();
    v.RepaintPanel(3);
    if (!v.IsLookOn()) v.StopTrustee(); // which shows the trusteeship button and takes the picture off
}

// ------------------------------------------------------------- QR code

void CTableView::ShowQrCode(const uint8_t* body, int32_t length) {
    MakeQrBitmap(QrTextFromRecord(body, length));
    ShowControl(ID_QR, true);
}

void CTableView::MakeQrBitmap(const std::string& text) {
    QImage qr = MakeQrImage(text);
    // A text that yields no image leaves the former code on the button and in the popup.
    if (qr.isNull()) return;
    m_qr = std::move(qr);
    // The popup was given a callback that reads m_qr, not a picture of its own, so asking it to
    // repaint is enough.
    if (m_promo) m_promo->update();
    if (auto* b = qobject_cast<QPushButton*>(Control(ID_QR))) {
        b->setIcon(QIcon(QPixmap::fromImage(m_qr)));
        b->setIconSize(QSize(100, 100));
    }
}

// Toggles the popup, which is made on the first press and kept. Its callback captures this view
// and returns a pointer to m_qr, so it must not be called once the view is gone. Without dialogs
// there is no popup and the press does nothing.
void CTableView::OnQrButton() {
    if (!m_promo && m_dialogs)
        m_promo = m_dialogs->CreatePromoPopup([this]() -> const QImage* { return m_qr.isNull() ? nullptr : &m_qr; });
    if (!m_promo) return;
    if (m_promo->isHidden()) {
        QWidget* button = Control(ID_QR);
        if (button) {
            const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
            const QPoint bottom = button->mapToGlobal(QPoint(0, button->height()));
            // The popup's right edge ends 60 pixels past the button's left edge, and its bottom
            // edge 265 below the button's. For a button 115 high at 900, 100 and a popup of 300 by
            // 400 this gives x 660 and y 80.
            m_promo->move(topLeft.x() - m_promo->width() + 60, bottom.y() - m_promo->height() + 265);
        }
        m_promo->show();
        m_promo->raise();
    } else {
        m_promo->hide();
    }
}

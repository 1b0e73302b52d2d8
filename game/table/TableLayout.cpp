// The table view's layout: its buttons and where they sit, my hand's
// rectangle, and the picture drawn by the painters.
#include "game/table/TableView.h"

#include "framework/GameApp.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/StatusPainter.h"
#include "game/paint/TablePainter.h"

#include <QPushButton>

void CTableView::AddButtons() {
    AddButton(ID_START, "开始");
    AddButton(ID_BURY, "扣底");
    AddButton(ID_PLAY, "出牌");
    AddButton(ID_SUIT0, "方块");
    AddButton(ID_SUIT0 + 1, "梅花");
    AddButton(ID_SUIT0 + 2, "红桃");
    AddButton(ID_SUIT3, "黑桃");
    AddButton(ID_SHOW_BOTTOM, "底牌");
    AddButton(ID_LOOK_ASK, "看牌");
    AddButton(ID_SHOW_POINTS, "分牌");
    AddButton(ID_LAST_TRICK, "上轮");
    AddButton(ID_TRUSTEE, "托管");
    AddButton(ID_CANCEL_TRUSTEE, "取消托管");
    AddButton(ID_CHANGE_TABLE, "换桌");
    AddButton(ID_SEAT_REQUEST, "要座");
}

QPushButton* CTableView::AddButton(int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->resize(78, 30);
    b->hide();
    SetControl(id, b);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
}

void CTableView::PlaceButtons() {
    const int w = width(), h = height();
    auto place = [this](int id, int x, int y) {
        if (QWidget* c = Control(id)) c->move(x, y);
    };
    place(ID_START, (w - 78) / 2, h - 184);
    place(ID_CHANGE_TABLE, w - 95, h - 45);
    place(ID_SEAT_REQUEST, w - 95, h - 45);
    place(ID_PLAY, w / 2 - 40, h - 184);
    place(ID_BURY, w / 2 + 50, h - 184);
    for (int s = 0; s < 4; ++s)
        place(ID_SUIT0 + s, w / 2 - 170 + 84 * s, h - 220);
    place(ID_SHOW_BOTTOM, w - 95, 10);
    place(ID_LAST_TRICK, w - 95, 44);
    place(ID_SHOW_POINTS, w - 95, 78);
    place(ID_LOOK_ASK, w - 95, 112);
    place(ID_TRUSTEE, w - 95, h - 80);
    place(ID_CANCEL_TRUSTEE, w - 95, h - 80);
}

bool CTableView::OnSize(int cx, int cy) {
    PlaceButtons();
    return CGameTableView::OnSize(cx, cy);
}

QRect CTableView::HandRect() const {
    return MyHandRect(width(), height(), m_cards.GetMyHandWidth());
}

QRect CTableView::HandCardRect(int slot) const {
    return ::HandCardRect(m_cards, HandRect(), slot);
}

void CTableView::DrawBackground(QImage& dc, const QRect& rect) {
    (void)dc;
    (void)rect;
}

void CTableView::RepaintStatus() {
    ::RepaintStatus(*this, m_state, &m_pictures, m_statusFont, ChairName(m_state.GetBankerChair()));
}

void CTableView::OnPaint(QImage& surface, const QRect& area) {
    CGameTableView::OnPaint(surface, area);
    DrawStatus(surface, m_state, &m_pictures, m_statusFont, ChairName(m_state.GetBankerChair()));
    TableScene scene{m_state, m_cards, m_seats, m_clock, HandRect(), width(), std::string()};
    if (m_state.GetBid() > 0 && CGameApp::Get()) scene.bankerName = ChairName(m_state.GetBankerChair() & 3);
    scene.trusteeMark = m_trusteeMark;
    scene.waitAnimation = m_waitAnimation;
    scene.waitFrame = m_waitFrame;
    scene.showLastTrick = m_showLastTrick;
    scene.showBottom = m_showBottom;
    PaintTable(surface, scene);
}

/*
 * Paints a plain cloth with a title and four names, reading them from the application at each
 * paint. The view keeps no copy of the players, so a refresh is enough to show a change. The frame
 * owns the choice of cloth colour and sets it at construction and again on each skin change.
 */
#include "tools/vusk-shell/ShellFrame.h"

#include "framework/GameApp.h"
#include "framework/GameSkinIni.h"
#include "framework/TableRoster.h"
#include "platform/Painting.h"
#include "platform/Paths.h"

#include <QPainter>

#include <array>

CShellTableView::CShellTableView(QWidget* parent) : CGameTableView(parent) {
    SetBackColor(0x2F6B1F); // a green cloth until the skin names its own
}

void CShellTableView::DrawBackground(QImage& dc, const QRect& rect) {
    (void)rect;
    CGameApp* app = GetApp();
    if (!app) return;
    QPainter p(&dc);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    const int w = dc.width(), h = dc.height();
    // Table numbers count from 0, so table 0 is titled as 1; without a room name a fixed title
    // stands in.
    const std::string title = app->GetRoomName().empty()
                                  ? std::string("牌桌")
                                  : app->GetRoomName() + "  第" + std::to_string(app->GetTableNO() + 1) + "桌";
    p.drawText(QRect(0, 8, w, 24), Qt::AlignHCenter, QString::fromStdString(title));
    // Own chair at the bottom, the next one on the right, then the top and the left.
    const int chairs = 4;
    const std::array<QRect, 4> places = {QRect(w - 180, h / 2 - 12, 170, 24), QRect(w / 2 - 85, 40, 170, 24),
                                         QRect(10, h / 2 - 12, 170, 24), QRect(w / 2 - 85, h - 40, 170, 24)};
    const int own = app->IsLookOn() ? 0 : app->GetChairNO();
    for (int seat = 0; seat < chairs; ++seat) {
        // Places run right, top, left, bottom, hence the + 1: with own chair 2 they get chairs 3,
        // 0, 1 and 2. A looker-on sees the table as chair 0 does.
        const int chair = (own + seat + 1) % chairs;
        const TablePlayer* player = app->GetSeatPlayer(chair);
        const std::string name = player && player->userId ? player->FullName() : std::string("（空座）");
        p.drawText(places[static_cast<size_t>(seat)], Qt::AlignCenter, QString::fromStdString(name));
    }
}

CShellFrame::CShellFrame() : CGamePaneFrame(new CShellTableView, 560) {
    ApplyCloth();
    resize(900, 620);
}

void CShellFrame::ApplyCloth() {
    CGameApp* app = CGameApp::Get();
    CGameSkinIni* skins = app ? app->GetSkinIni() : nullptr;
    // The cast holds because the constructor hands the base a CShellTableView.
    auto* table = static_cast<CShellTableView*>(GetTableView());
    if (skins) table->SetBackColor(skins->ReadColor("CommColors", "TableColor", 0x2F6B1F));
    table->RefreshView();
}

void CShellFrame::OnSkinChanged() {
    CGamePaneFrame::OnSkinChanged();
    ApplyCloth();
}

void CShellFrame::OnGameEntered() {
    CGamePaneFrame::OnGameEntered();
    GetTableView()->RefreshView();
}

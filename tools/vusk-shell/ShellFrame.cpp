#include "tools/vusk-shell/ShellFrame.h"

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GamePlayerView.h"
#include "framework/GameSkinIni.h"
#include "framework/TableRoster.h"
#include "framework/controls/SkinSplitter.h"
#include "platform/Painting.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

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
        const int chair = (own + seat + 1) % chairs;
        const TablePlayer* player = app->GetSeatPlayer(chair);
        const std::string name = player && player->userId ? player->FullName() : std::string("（空座）");
        p.drawText(places[static_cast<size_t>(seat)], Qt::AlignCenter, QString::fromStdString(name));
    }
}

CShellFrame::CShellFrame() {
    m_outer = new CSkinSplitter(1, 2, this);
    m_right = new CSkinSplitter(2, 1);
    m_table = new CShellTableView;
    m_players = new CGamePlayerView;
    m_chat = new CGameChatView;
    m_outer->SetPane(0, 0, m_table);
    m_outer->SetPane(0, 1, m_right);
    m_right->SetPane(0, 0, m_players);
    m_right->SetPane(1, 0, m_chat);
    m_outer->SetColumnInfo(0, 560, 200);
    m_outer->SetColumnInfo(1, 260, 120);
    setCentralWidget(m_outer);
    const std::string faces = GetProgramFolder() + "faces/";
    m_chat->SetFaceFolder(faces);
    ApplySkin();
    resize(900, 620);
}

CShellFrame::~CShellFrame() = default;

CGameTableView* CShellFrame::GetTableView() {
    return m_table;
}

HWND CShellFrame::GetChatView() {
    return m_chat->Handle();
}

HWND CShellFrame::GetPlayerView() {
    return m_players->Handle();
}

void CShellFrame::ApplySkin() {
    m_right->SetRowInfo(0, GetBarHeight(), 40);
    CGameApp* app = CGameApp::Get();
    CGameSkinIni* skins = app ? app->GetSkinIni() : nullptr;
    if (skins) m_table->SetBackColor(skins->ReadColor("CommColors", "TableColor", 0x2F6B1F));
    for (CSkinSplitter* s : {m_outer, m_right}) {
        s->SetStyle(2);
        s->SetBarBitmaps(skinppGetBitmapRes("SplitterVerBK"), skinppGetBitmapRes("SplitterHorBK"));
        s->RecalcLayout();
    }
    m_table->RefreshView();
}

void CShellFrame::OnSkinChanged() {
    ApplySkin();
}

void CShellFrame::OnGameEntered() {
    // The list's height depends on the room, known only now.
    m_right->SetRowInfo(0, GetBarHeight(), 40);
    m_right->RecalcLayout();
    CGameFrameWnd::OnGameEntered();
    m_table->RefreshView();
}

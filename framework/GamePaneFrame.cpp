/*
 * Builds the frame's central widget from two nested splitters: the outer one has the table and the
 * right column side by side, and the inner one stacks the side panes, the player list and the
 * chat. Rows of the inner splitter are counted from m_above, so PlayerRow() is the list's row and
 * the chat takes the one after it. The list's height is set with the skin and set again on
 * entering a game.
 */
#include "framework/GamePaneFrame.h"

#include "framework/GameChatView.h"
#include "framework/GamePlayerView.h"
#include "framework/GameTableView.h"
#include "framework/controls/SkinSplitter.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

CGamePaneFrame::CGamePaneFrame(CGameTableView* table, int tableWidth, const std::vector<SidePane>& above,
                               int playerHeight, ListAndChat own)
    : m_above(above), m_playerHeight(playerHeight), m_table(table) {
    m_outer = new CSkinSplitter(1, 2, this);
    // With two side panes PlayerRow() is 2 and the splitter gets 4 rows: 0 and 1 for the side
    // panes, 2 for the list, 3 for the chat.
    m_right = new CSkinSplitter(PlayerRow() + 2, 1);
    m_players = own.players ? own.players : new CGamePlayerView;
    m_chat = own.chat ? own.chat : new CGameChatView;
    m_outer->SetPane(0, 0, m_table);
    m_outer->SetPane(0, 1, m_right);
    for (int row = 0; row < PlayerRow(); ++row) {
        const SidePane& side = m_above[static_cast<size_t>(row)];
        m_right->SetPane(row, 0, side.pane);
        m_right->SetRowInfo(row, side.height, 10);
    }
    m_right->SetPane(PlayerRow(), 0, m_players);
    m_right->SetPane(PlayerRow() + 1, 0, m_chat);
    m_outer->SetColumnInfo(0, tableWidth, 200);
    m_outer->SetColumnInfo(1, 260, 120);
    setCentralWidget(m_outer);
    m_chat->SetFaceFolder(GetProgramFolder() + "faces/");
    // Goes last: it uses both splitters and refreshes the table.
    ApplySkin();
}

CGamePaneFrame::~CGamePaneFrame() = default;

HWND CGamePaneFrame::GetChatView() {
    return m_chat->Handle();
}

HWND CGamePaneFrame::GetPlayerView() {
    return m_players->Handle();
}

void CGamePaneFrame::ApplySkin() {
    m_right->SetRowInfo(PlayerRow(), PlayerListHeight(), 40);
    for (CSkinSplitter* s : {m_outer, m_right}) {
        s->SetStyle(2);
        s->SetBarBitmaps(skinppGetBitmapRes("SplitterVerBK"), skinppGetBitmapRes("SplitterHorBK"));
        s->RecalcLayout();
    }
    m_table->RefreshView();
}

void CGamePaneFrame::SetTableWidth(int width) {
    m_outer->SetColumnInfo(0, width, 200);
    m_outer->RecalcLayout();
}

void CGamePaneFrame::OnGameEntered() {
    m_right->SetRowInfo(PlayerRow(), PlayerListHeight(), 40);
    m_right->RecalcLayout();
    CGameFrameWnd::OnGameEntered();
}

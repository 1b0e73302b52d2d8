#pragma once
// The frame with the client's usual panes: the card table on the left, the
// player list (as high as GetBarHeight unless the frame sets its height) over
// the chat pane on the right, in the skin's splitters. A game may put panes of
// its own above the player list. The game's frame and the demo shell's derive
// from it and give it their table view.

#include "framework/GameFrameWnd.h"

#include <vector>

class CSkinSplitter;
class QWidget;

// A pane of the right column above the player list, with its height.
struct SidePane {
    QWidget* pane = nullptr;
    int height = 0;
};

// The player list and chat pane a game brings in place of the framework's;
// null for the framework's own.
struct ListAndChat {
    CGamePlayerView* players = nullptr;
    CGameChatView* chat = nullptr;
};

class CGamePaneFrame : public CGameFrameWnd {
    Q_OBJECT
  public:
    // Takes the table view and the side panes (the frame's children from now
    // on), top down; tableWidth is the left column's ideal width; playerHeight
    // the player list's, 0 for GetBarHeight; own: the game's list and chat.
    CGamePaneFrame(CGameTableView* table, int tableWidth, const std::vector<SidePane>& above = {},
                   int playerHeight = 0, ListAndChat own = {});
    ~CGamePaneFrame() override;

    CGameTableView* GetTableView() override { return m_table; }
    HWND GetChatView() override;
    HWND GetPlayerView() override;
    CGameChatView* GetChatPane() override { return m_chat; }
    CGamePlayerView* GetPlayerPane() override { return m_players; }
    void OnSkinChanged() override { ApplySkin(); }
    // The list's height depends on the room, known only now; then the panes.
    void OnGameEntered() override;
    // The table column's ideal width; the panes are laid out again.
    void SetTableWidth(int width);

  protected:
    // Bars, bar pictures and the player list's height from the current skin.
    void ApplySkin();

  private:
    int PlayerRow() const { return static_cast<int>(m_above.size()); }
    int PlayerListHeight() { return m_playerHeight > 0 ? m_playerHeight : GetBarHeight(); }

    std::vector<SidePane> m_above;
    int m_playerHeight = 0;
    CSkinSplitter* m_outer = nullptr;
    CSkinSplitter* m_right = nullptr;
    CGameTableView* m_table = nullptr;
    CGamePlayerView* m_players = nullptr;
    CGameChatView* m_chat = nullptr;
};

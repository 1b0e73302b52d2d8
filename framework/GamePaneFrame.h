#pragma once
// The frame with the client's usual panes: the card table on the left, the
// player list (as high as GetBarHeight) over the chat pane on the right, in
// the skin's splitters. The game's frame and the demo shell's derive from it
// and give it their table view.

#include "framework/GameFrameWnd.h"

class CSkinSplitter;

class CGamePaneFrame : public CGameFrameWnd {
    Q_OBJECT
  public:
    // Takes the table view (the frame's child from now on); tableWidth is the
    // left column's ideal width.
    CGamePaneFrame(CGameTableView* table, int tableWidth);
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
    CSkinSplitter* m_outer = nullptr;
    CSkinSplitter* m_right = nullptr;
    CGameTableView* m_table = nullptr;
    CGamePlayerView* m_players = nullptr;
    CGameChatView* m_chat = nullptr;
};

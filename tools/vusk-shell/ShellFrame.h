#pragma once
// The generic client's own frame for the demo shell: the framework's frame
// with an empty card table on the left and, on the right, the player list
// above the chat pane, in the skin's splitters. The game's own frame takes
// its place in the real client.

#include "framework/GameFrameWnd.h"
#include "framework/GameTableView.h"

class CGameChatView;
class CGamePlayerView;
class CSkinSplitter;

// A table without a game: the skin's cloth, the room and table, and who sits
// in each chair.
class CShellTableView : public CGameTableView {
    Q_OBJECT
  public:
    explicit CShellTableView(QWidget* parent = nullptr);
    void ResetTable() override { RefreshView(); }
    void RefreshPlayers() override { RefreshView(); }
    void OnPlayerSeated(const uint8_t*, int32_t) override { RefreshView(); }
    void OnPlayerLeft(const uint8_t*, int32_t) override { RefreshView(); }

  protected:
    void DrawBackground(QImage& dc, const QRect& rect) override;
};

class CShellFrame : public CGameFrameWnd {
    Q_OBJECT
  public:
    CShellFrame();
    ~CShellFrame() override;

    CGameTableView* GetTableView() override;
    HWND GetChatView() override;
    HWND GetPlayerView() override;
    CGameChatView* GetChatPane() override { return m_chat; }
    CGamePlayerView* GetPlayerPane() override { return m_players; }
    void OnSkinChanged() override;
    void OnGameEntered() override;

  private:
    void ApplySkin();

    CSkinSplitter* m_outer = nullptr;
    CSkinSplitter* m_right = nullptr;
    CShellTableView* m_table = nullptr;
    CGamePlayerView* m_players = nullptr;
    CGameChatView* m_chat = nullptr;
};

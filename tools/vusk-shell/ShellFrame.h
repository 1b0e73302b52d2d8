#pragma once
// The generic client's own frame for the demo shell: the usual panes around
// an empty card table. The game's own frame takes its place in the real client.

#include "framework/GamePaneFrame.h"
#include "framework/GameTableView.h"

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

class CShellFrame : public CGamePaneFrame {
    Q_OBJECT
  public:
    CShellFrame();
    void OnSkinChanged() override;
    void OnGameEntered() override;

  private:
    void ApplyCloth();
};

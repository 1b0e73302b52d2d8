#pragma once
// The game's main window: the framework's frame with the usual panes around
// the game's card table. On entry it makes the replaced image consistent
// before the panes fill themselves. UI thread only.

#include "framework/GamePaneFrame.h"

class CTableView;
class CVuSkApp;

class CMainFrame : public CGamePaneFrame {
    Q_OBJECT
  public:
    // The table view is handed the application's state, context, connection,
    // dispatch and dialogs; the dispatch tells it of every push while the frame lives.
    explicit CMainFrame(CVuSkApp& app);
    ~CMainFrame() override;

    CTableView* GetGameTableView() const { return m_table; }

    // The image replaced by the enter reply is made consistent, then the
    // panes fill themselves: chat, player list, table.
    void OnGameEntered() override;
    bool QueryExitGame() override;
    // The panes and the table take the new skin.
    void OnSkinChanged() override;

    // Screen width x 13 / 18 + 55 on a small screen, + 40 otherwise.
    static int GetTablePaneWidth();

  private:
    CMainFrame(CVuSkApp& app, CTableView* table);
    CVuSkApp& m_app;
    CTableView* m_table = nullptr;
};

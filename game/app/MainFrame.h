#pragma once
// The game's main window: the framework's frame with the usual panes around
// the game's card table, and the game's own panes on top of the right column:
// the button bar (64 px) and the score board (131 px), then the player list
// (120 px on a small screen, else 200) and the chat pane. On entry it makes
// the replaced image consistent before the panes fill themselves. UI thread only.

#include "framework/GamePaneFrame.h"
#include "game/dialogs/PlayerInfoDlg.h"
#include "game/net/PaneEvents.h"

#include <QPointer>

#include <string>

class CChatView;
class COperateView2;
class CPlayerView;
class CTableView;
class CTableView2;
class CVuSkApp;
struct BoardParts;
struct PlayerInfoActions;
class CGameApp;

class CMainFrame : public CGamePaneFrame, public IPaneEvents {
    Q_OBJECT
  public:
    // The table view is handed the application's state, context, connection,
    // dispatch and dialogs; the dispatch tells it of every push while the frame lives.
    explicit CMainFrame(CVuSkApp& app);
    ~CMainFrame() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    // The bar of no height that owns the skin menu.
    QWidget* GetDialogBar() override { return m_dialogBar; }

    CTableView* GetGameTableView() const { return m_table; }
    CTableView2* GetScoreBoard() const { return m_board; }
    COperateView2* GetOperateView() const { return m_operate; }
    CPlayerView* GetGamePlayerView() const { return m_players; }
    CChatView* GetGameChatView() const { return m_chat; }

    // The image replaced by the enter reply is made consistent, then the
    // panes fill themselves: chat, player list, table, score board.
    void OnGameEntered() override;
    // A running round: no leaving in rooms with option 1; the exit-request
    // dialog while my chair has requests left; else the framework's boxes.
    bool QueryExitGame() override;
    // A player's details in the frame's kept details window.
    void OnShowPlayerInfo(const USER_INFO& user) override;
    CPlayerInfoDlg* GetPlayerInfoDlg() const { return m_playerInfo.data(); }
    // The panes and the table take the new skin.
    void OnSkinChanged() override;
    // The rules page of the game, in the browser.
    void OnRules();
    // The settings dialog; what is confirmed applies at once (stored at exit).
    void OnSettings();
    // The close sequence, as the window's close box.
    void OnCloseButton();
    // Brought to the front and given the focus once it is shown.
    void RaiseAndActivate();
    // The rules page's address: the platform's web base, "rules/", the game code, ".html".
    static std::string RulesPageUrl();
    // What the score board reads of the table view beside it.
    static BoardParts BoardPartsOf(CTableView& table);
    // What the player-details window asks of the application: faces, the lobby, names.
    static PlayerInfoActions PlayerInfoActionsOf(CGameApp& app);

    // ---- IPaneEvents: to the chat pane and the player list.
    void ShowRoundInfo() override;
    void ShowGameStarted(int userId) override;
    void ShowBankerAndBid() override;
    void ShowTrumpCaller() override;
    void ShowLookPermission(int granterUserId, int lookerUserId, bool allow) override;
    void ShowExitRequestPopup(int askerUserId, const std::string& reason) override;

    // Screen width x 13 / 18 + 55 on a small screen, + 40 otherwise.
    static int GetTablePaneWidth();
    // 120 on a small screen, 200 otherwise.
    static int GetPlayerListHeight();

  private:
    struct Panes {
        CTableView* table;
        COperateView2* operate;
        CTableView2* board;
        CPlayerView* players;
        CChatView* chat;
    };
    static Panes MakePanes(CVuSkApp& app);
    CMainFrame(CVuSkApp& app, const Panes& panes);
    CVuSkApp& m_app;
    CTableView* m_table = nullptr;
    COperateView2* m_operate = nullptr;
    CTableView2* m_board = nullptr;
    CPlayerView* m_players = nullptr;
    CChatView* m_chat = nullptr;
    QWidget* m_dialogBar = nullptr;
    // Made on first use, kept (hidden when closed) until the frame goes.
    QPointer<CPlayerInfoDlg> m_playerInfo;
};

#pragma once
// The game's application object: the framework's application with the game's
// own table context, client game state, connection and event handler (each
// handed what it needs), the game's three personal settings, the main window
// and, for end-to-end runs, the test driver. One per process.

#include "framework/GameApp.h"
#include "game/app/AppContext.h"
#include "game/app/AppTableHost.h"
#include "game/app/DialogMaker.h"
#include "game/app/SkinIni.h"
#include "game/model/GameState.h"
#include "game/net/Connection.h"
#include "game/net/NotifyHandler.h"
#include "platform/UiWait.h"

#include <QObject>

#include <memory>
#include <string>

class CMainFrame;
class CTableView;

class CVuSkApp : public CGameApp {
  public:
    CVuSkApp();
    ~CVuSkApp() override;

    // The process's game application; null when the application is another kind.
    static CVuSkApp* GetVuSk();

    // Reads the settings, starts the shell (lobby line, connection) and opens
    // the main window.
    bool InitInstance(const std::vector<std::string>& args) override;
    int ExitInstance() override;

    CNotifyHandler* GetNotifyHandler() override { return &m_notifyHandler; }
    CGameSkinIni* GetSkinIni() override { return &m_skinIni; }
    CSkinIni& SkinIni() { return m_skinIni; }
    CConnection* GetConnection() override { return &m_connection; }
    int GetEnterExtra() override { return 0; }
    uint8_t* GetTableInfo() override { return m_state.ImageBytes(); }
    // The framework copied a server image into GetTableInfo: it is sanitised.
    void OnTableInfoCopied() override { m_state.Sanitise(); }
    int GetMaxChairCount() override { return 4; }
    // Nothing while the Silence setting is on (true: kept quiet as asked);
    // else whether the sound started.
    bool PlaySound(int id, uint32_t flags) override;
    // The Silence setting, for every play of the shell too.
    bool IsSilent() override { return m_silence != 0; }

    CGameState& State() { return m_state; }
    const ITableContext& Context() const { return m_context; }
    ITableDialogs& Dialogs() { return m_dialogs; }
    ITableHost& TableHost() { return m_tableHost; }
    CMainFrame* Frame() const;
    // The main frame's table view, or null.
    CTableView* TableView() const;

    // Opens the main window and names it to the lobby; false when it cannot.
    bool CreateMainWindow();

    // The game's modal box with both buttons and a count-down.
    int ShowMessageBox(const std::string& text, int countdown, int style);
    // For a looker-on show is taken as false; hiding goes through the skin layer first.
    void ShowControl(QWidget* window, bool show);

    // Set by the game start, cleared by the result.
    bool IsRoundRunning() const { return m_state.IsRoundRunning(); }
    void SetRoundRunning(bool running) { m_state.SetRoundRunning(running); }

    void ReadSettings();
    void WriteSettings();
    bool GetSilence() const { return m_silence != 0; }
    void SetSilence(bool on) { m_silence = on ? 1 : 0; }
    uint32_t GetBankerColor() const { return m_bankerColor; }
    void SetBankerColor(uint32_t color) { m_bankerColor = color & 0xFFFFFFu; }
    bool GetRejectLookAsk() const { return m_rejectLookAsk != 0; }
    void SetRejectLookAsk(bool on) { m_rejectLookAsk = on ? 1 : 0; }

    // End-to-end runs only: VUSK_DRIVE=pass|bid|timeout plays the user's chair;
    // VUSK_STATE_PAINTED=1 adds the state line of the first paint after the entry.
    void StartDriverFromEnvironment();

  private:
    // The card deck's pictures, drawn on a thread of their own during the
    // start; the shared library is touched by this thread alone until joined.
    void WaitForDeck();
    UiWait::OffThread m_deck;
    CSkinIni m_skinIni{GetGameIniPath(), GetModuleFolder()};
    CAppTableContext m_context{*this};
    CGameState m_state{m_context};
    CConnection m_connection{m_state, m_context};
    CNotifyHandler m_notifyHandler{m_state, m_context};
    CDialogMaker m_dialogs{*this};
    CAppTableHost m_tableHost{*this};
    int m_silence = 0;
    uint32_t m_bankerColor = 16512;
    int m_rejectLookAsk = 0;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<class QObject> m_driver;
    std::unique_ptr<class QObject> m_paintWatcher;
};

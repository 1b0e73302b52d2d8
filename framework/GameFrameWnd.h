#pragma once
// The shell's main frame: the UI thread's end of the socket pushes relayed by
// the communication thread, the lobby's records and its own timers. It runs
// the entry into the game, the reaction to a lost connection or a quitting
// player, the periodic network statistics and the close sequence. The game's
// frame derives from it and adds the panes.

#include "framework/GameRecords.h"
#include "platform/MsgWindow.h"

#include <QMainWindow>

#include <memory>
#include <string>

class CGameTableView;
class CGameChatView;
class CGamePlayerView;
class CNoticeDownloader;
struct NoticeResult;

constexpr uint32_t TIMER_HALL_CHECK = 1;
constexpr uint32_t TIMER_NOTIFY = 2;
constexpr uint32_t TIMER_CLOSE = 3;
constexpr uint32_t TIMER_APPLY_SKIN = 4;
constexpr uint32_t TIMER_NET_STATS = 5;
constexpr uint32_t TIMER_START_LIMIT = 1005;

class CGameFrameWnd : public CMsgWindow<QMainWindow> {
    Q_OBJECT
  public:
    CGameFrameWnd();
    ~CGameFrameWnd() override;

    virtual QWidget* GetDialogBar() { return nullptr; }
    virtual CGameTableView* GetTableView() { return nullptr; }
    virtual HWND GetChatView() { return 0; }
    virtual HWND GetPlayerView() { return 0; }
    // The panes themselves, for the pushed events; null when the frame has none.
    virtual CGameChatView* GetChatPane() { return nullptr; }
    virtual CGamePlayerView* GetPlayerPane() { return nullptr; }
    virtual QWidget* GetSafeBoxView() { return nullptr; }
    virtual void OnLobbyData(const uint8_t* payload, uint32_t length) {
        (void)payload;
        (void)length;
    }
    virtual void OnSkinChanged() {}
    virtual void OnServerDisconnected();
    virtual void OnPlayerQuit(const PLAYER_QUIT& record);
    virtual bool QueryExitGame();
    virtual int GetBarHeight();
    virtual void StartNetStatsTimer(int seconds);
    virtual void StartNetStatsTimerDefault() { StartNetStatsTimer(60); }
    // Hooks of the panes: by default passed on to the player list and the chat
    // pane (a looker-on's arrival) and to every pane (the entry).
    virtual void OnLookOnEnter(const USER_INFO& user);
    virtual void OnGameEntered();
    virtual void OnShowPlayerInfo(const USER_INFO& user) { (void)user; }

    // The room's notice: one download from the room's notice host; its text
    // goes to the chat pane (ShowNotifyText). Runs at entry and on timer 2.
    // The first one, at entry, waits for the frame's next paint when the
    // frame is on screen: loading the network access is no part of the
    // entered table's first frame.
    void StartNotifyDownload();
    // The entry's download waits for a paint, at most this long.
    static constexpr int kNoticeAfterPaintLimitMs = 500;
    bool NotifyDownloadWaitsForPaint() const { return m_noticeAfterPaint; }
    virtual void ShowNotifyText(const std::string& text);
    int RunningNotifyDownloads() const;

    // The message handler (the game's frame adds its own in front).
    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    // The close sequence; false when the window stays.
    bool OnClose();
    void SetFrameActive(bool active) { m_active = active; }
    bool IsFrameActive() const { return m_active; }
    bool Entered() const { return m_entered; }
    // Shown just before the entry, the frame paints the entered table first:
    // the empty table's paint would be drawn over at once. Held until the
    // entry has been handled (or has failed), at most for ms.
    void HoldPaintUntilEntered(int ms);
    bool PaintHeld() const { return m_paintHeld; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void OnCopyData(HWND sender, const COPYDATASTRUCT& cds);
    void OnTimer(uint32_t id) override;
    void OnSocketMessage();
    void OnEnterInfo();
    void OnEnter();
    void OnSkinMenu(LPARAM lParam);
    void OnSkinCommand(uint32_t command);
    void ApplyPendingSkin();
    void OnStartLimit();
    void ReleasePaint();
    void OnNotifyDownloaded(const NoticeResult& result);

    bool m_active = true;
    bool m_entered = false;
    bool m_closing = false;
    bool m_paintHeld = false;
    bool m_noticeAfterPaint = false;
    // Destroyed with the frame, which aborts what still runs: no result
    // reaches a frame that is gone.
    std::unique_ptr<CNoticeDownloader> m_notices;
};

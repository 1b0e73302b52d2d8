#pragma once
// The base of the game's card table: its background, its mouse cursor, the
// one-second game timer, the kick-off (start-limit) timer that lives on the
// main window, and the hooks by which the server-event dispatch reaches the
// table. Most hooks are empty here; the game overrides the ones it needs.
// Event hooks get the pushed body and its length (the event table has checked
// the length against the event's minimum). UI thread only.

#include "framework/GameFormView.h"
#include "framework/GameRecords.h"
#include "platform/Painting.h"

#include <QImage>

#include <cstdint>

constexpr uint32_t TIMER_GAME = 1000;
constexpr uint32_t TIMER_START_LIMIT_ID = 1005; // on the main window; the frame's TIMER_START_LIMIT
constexpr int kStartLimitSeconds = 120;

class CGameTableView : public CGameFormView {
    Q_OBJECT
  public:
    enum CursorKind { CURSOR_ARROW = 0, CURSOR_HAND = 1, CURSOR_SIZEALL = 2 };

    explicit CGameTableView(QWidget* parent = nullptr);
    ~CGameTableView() override;

    // true while the one-second game timer runs (a round is in progress).
    virtual bool IsGameTimerRunning() const { return m_gameTimerId != 0; }
    uint32_t GetGameTimerId() const { return m_gameTimerId; }

    virtual void StartGameTimer();
    virtual void StopGameTimer();

    // Server events (the dispatch calls these after the records are updated).
    virtual void OnPlayerSeated(const uint8_t* body, int32_t length) { Unused(body, length); }     // 211011
    virtual void OnPlayerLeft(const uint8_t* body, int32_t length) { Unused(body, length); }       // 211010
    virtual void RefreshPlayers() {}                                                               // 211028
    virtual void OnTableInfo(const uint8_t* body, int32_t length) { Unused(body, length); }        // 211700
    virtual void OnMemberCharm(const uint8_t* body, int32_t length) { Unused(body, length); }      // 211900
    virtual void OnSafeBoxNotice(const uint8_t* body, int32_t length) { Unused(body, length); }    // 211420
    virtual void OnUserNamesChanged() {}                                                           // 211910
    virtual void ShowQrCode(const uint8_t* body, int32_t length) { Unused(body, length); }         // 211920
    virtual void OnNewClothes(const uint8_t* body, int32_t length) { Unused(body, length); }       // 211430
    virtual void OnMemberChange(const uint8_t* body, int32_t length) { Unused(body, length); }     // 211440
    virtual void OnLotteryInfo(const uint8_t* body, int32_t length) { Unused(body, length); }      // 214100
    virtual void OnLotteryInfo2(const uint8_t* body, int32_t length) { Unused(body, length); }     // 214101
    virtual void OnLotteryResult(const uint8_t* body, int32_t length) { Unused(body, length); }    // 214102
    virtual void OnLotteryBroadcast(const uint8_t* body, int32_t length) { Unused(body, length); } // 214103
    virtual void OnSystemNotice(const uint8_t* body, int32_t length) { Unused(body, length); }     // 60031

    virtual void ResetTable() {}
    virtual void DrawBackground(QImage& dc, const QRect& rect) {
        (void)dc;
        (void)rect;
    }
    // Asks the server for another table (rooms with options 6 and 7 but not
    // 1); on success the start button comes back.
    virtual void ChangeTable();
    // Asks for a seat (rooms with option 1); the answer is not looked at.
    virtual void SendSeatRequest();
    virtual void ShowStartButton();
    virtual void InitStartLimit();
    // Returns the timer's id, 0 when none was started.
    virtual uint32_t StartStartLimitTimer();
    virtual void StopStartLimitTimer();
    virtual void RequestAllowanceConfig(int kind);
    virtual void RequestAllowance(int value, int flag);
    virtual void RequestAllowance2(int value, int flag);
    virtual void RequestSilverReward(int amount);

    // Tiles the background bitmap over rect, or fills it with the background
    // colour without one.
    void FillBackground(QImage& dc, const QRect& rect) const;
    void SetBackColor(COLORREF color) { m_backColor = color; }
    COLORREF GetBackColor() const { return m_backColor; }
    void SetBackBitmap(const QImage& bitmap) { m_backBitmap = bitmap; }
    const QImage& GetBackBitmap() const { return m_backBitmap; }

    // Takes effect at once; a kind other than the three leaves the cursor as it is.
    void SetCursorKind(int kind) {
        m_cursorKind = kind;
        ApplyCursor();
    }
    int GetCursorKind() const { return m_cursorKind; }
    // What WM_SETCURSOR does: the cursor of the kind (none for another kind);
    // always handled.
    bool ApplyCursor();

    int GetStartLimit() const { return m_startLimit; }
    void SetStartLimit(int seconds) { m_startLimit = seconds; }
    uint32_t GetStartLimitTimerId() const { return m_startLimitTimerId; }

  protected:
    bool OnSize(int cx, int cy) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    // Animations draw straight onto the table.
    bool KeepsSurface() const override { return true; }

  private:
    static void Unused(const uint8_t* body, int32_t length) {
        (void)body;
        (void)length;
    }
    bool KickOffRoom();

    int m_cursorKind = CURSOR_ARROW;
    COLORREF m_backColor = 0;
    QImage m_backBitmap;
    uint32_t m_gameTimerId = 0;
    uint32_t m_startLimitTimerId = 0;
    int m_startLimit = 0;
};

#pragma once
// Base of the small notices that slide up out of the bottom of the work area
// (or of a raised base line), stay a while, sink back and delete themselves.
// The background is a gradient: the upper half the start colour, the lower
// half blending to the end colour. UI thread only.
//
// Users: new, colours, size, stay time, optionally SetLeft and RaiseBottom,
// then Create. The popup deletes itself after it has sunk.

#include "framework/GameHelpers.h"
#include "framework/controls/Gradient.h"
#include "platform/MsgWindow.h"

#include <QDialog>
#include <QImage>
#include <QRect>

class CPopupWnd : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_SLIDE = 10;
    static constexpr uint32_t TIMER_STAY = 100;
    static constexpr int kSlideMs = 20;
    static constexpr int kStep = 5;

    CPopupWnd();
    ~CPopupWnd() override;

    void RaiseBottom(int n) { m_workArea.setBottom(m_workArea.bottom() - n); }
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    void SetStaySeconds(int seconds) { m_stayMs = seconds * 1000; }
    void SetLeft(int x) { m_left = x; }
    void SetStartColor(COLORREF c) { m_startColor = c; }
    void SetEndColor(COLORREF c) { m_endColor = c; }

    // Builds the window (templateId names the derived popup's layout, built in
    // OnInitDialog), gives the foreground back to keepInFront and starts the
    // slide. Returns OnInitDialog's result.
    bool Create(int templateId, QWidget* keepInFront);
    // Sinks at once from wherever the popup is.
    void CloseNow();

    // The slide and stay timers.
    void OnTimer(uint32_t id) override;

    // Screen rectangle, Windows style: right and bottom exclusive.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    // The height the window shows (the rectangle's last rising step is not
    // shown).
    int VisibleHeight() const { return m_bottom - m_shownTop; }
    int Bottom() const { return m_bottom; }
    int Right() const { return m_right; }
    bool IsRising() const { return m_rising; }
    bool IsDestroyed() const { return m_destroyed; }
    int TemplateId() const { return m_templateId; }
    // The work area with its base line; bottom is exclusive.
    int WorkAreaBottom() const { return m_workArea.bottom() + 1; }
    int WorkAreaRight() const { return m_workArea.right() + 1; }

    // The client area as it paints now (null before the first step shows it).
    QImage Render();
    void PaintBackground(QPainter& dc);

    static int OpenPopups() { return s_openPopups; }
    // Tests only: arm the once-per-process hooks again.
    static void ResetHooksForTest();

  protected:
    virtual bool OnInitDialog() { return true; }
    // Empty here; each fires at most once in the life of the process.
    virtual void OnSinkTwoThirds() {}
    virtual void OnRiseHalf() {}
    virtual void OnRiseDone() {}
    virtual void OnSinkHalf() {}

    void OnPaint(QImage& surface, const QRect& area) override;

  private:
    void DestroyWindow();

    CGradient m_gradient;
    QRect m_workArea;
    COLORREF m_startColor = 0;
    COLORREF m_endColor = 0xFFFFFF;
    int m_left;
    int m_right = 0;
    int m_top = 0;
    int m_shownTop = 0;
    int m_bottom = 0;
    int m_width = 240;
    int m_height = 120;
    int m_stayMs = 3000;
    int m_templateId = 0;
    bool m_rising = true;
    bool m_counted = false;
    bool m_destroyed = false;

    static int s_openPopups;
    static bool s_riseHalfArmed;
    static bool s_sinkTwoThirdsArmed;
    static bool s_sinkHalfArmed;
};

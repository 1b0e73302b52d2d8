#pragma once
// The busy bar: six colour bands, brightest in the centre and fading towards
// the edge colour, rotating one place per tick of timer 1. UI thread only.

#include "framework/GameHelpers.h"
#include "platform/MsgWindow.h"

#include <QImage>
#include <QWidget>

#include <array>

class CWaitBar : public CMsgWindow<QWidget> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_STEP = 1;
    static constexpr int kBands = 6;
    static constexpr int kCentre = 3;

    explicit CWaitBar(QWidget* parent = nullptr);

    void SetColors(COLORREF base, COLORREF edge);
    void StartTimer(int milliseconds);
    void StopTimer();
    // Paints straight onto the window: shown at once, also while the UI thread waits.
    void DrawBar();
    // Any timer: one rotation step, then DrawBar.
    void OnTimer(uint32_t id) override;

    // 1 (default): side by side; 0: stacked.
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    // 1 (default): colours move to higher indices each tick.
    void SetDirection(int direction) { m_direction = direction; }

    COLORREF Band(int i) const { return m_bands.at(static_cast<size_t>(i)); }
    COLORREF EdgeColor() const { return m_edge; }
    // The client area as painted last (sized to the widget).
    const QImage& BackBuffer() { return Surface(); }

  protected:
    void OnPaint(QImage& surface, const QRect& area) override;

  private:
    void PaintBands(QImage& surface) const;

    std::array<COLORREF, kBands> m_bands{};
    COLORREF m_base = 0;
    COLORREF m_edge = 0xFFFFFF;
    bool m_horizontal = true;
    int m_direction = 1;
    int m_stepR = 0;
    int m_stepG = 0;
    int m_stepB = 0;
};

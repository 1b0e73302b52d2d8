/*
 * Animates a bar of coloured bands that shade from a base colour at the centre band towards an
 * edge colour. SetColors fills m_bands, each timer tick rotates that array by one place and draws
 * at once, and OnPaint draws the same array, so a repaint between ticks shows the current step.
 */
#include "framework/controls/WaitBar.h"

#include <QPainter>

namespace {

// A COLORREF keeps red in the low byte: shift 0 gives red, 8 green and 16 blue.
int Ch(COLORREF c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// One step towards the edge, never past it.
int StepChannel(int value, int step, int edge) {
    // The step has the sign of base minus edge, so subtracting it moves towards the edge either
    // way. From 105 with step 12 and edge 100, 93 would pass the edge and 100 is returned.
    const int next = value - step;
    if ((step > 0 && next < edge) || (step < 0 && next > edge)) return edge;
    return next;
}

} // namespace

CWaitBar::CWaitBar(QWidget* parent) : CMsgWindow<QWidget>(parent) {}

// Also puts the base colour back at the centre, whatever the rotation was. Nothing is drawn until
// the next tick or paint.
void CWaitBar::SetColors(COLORREF base, COLORREF edge) {
    m_base = base;
    m_edge = edge;
    m_bands[kCentre] = base;
    // Whole-number division: a channel differing by less than kCentre gets step 0 and stays at its
    // base value in all bands.
    m_stepR = (Ch(base, 0) - Ch(edge, 0)) / kCentre;
    m_stepG = (Ch(base, 8) - Ch(edge, 8)) / kCentre;
    m_stepB = (Ch(base, 16) - Ch(edge, 16)) / kCentre;
    auto stepColour = [this](COLORREF c) {
        const int r = StepChannel(Ch(c, 0), m_stepR, Ch(m_edge, 0));
        const int g = StepChannel(Ch(c, 8), m_stepG, Ch(m_edge, 8));
        const int b = StepChannel(Ch(c, 16), m_stepB, Ch(m_edge, 16));
        return static_cast<COLORREF>(r | (g << 8) | (b << 16));
    };
    // Both loops run outwards from the centre, as each band is computed from its inner neighbour.
    for (int i = kCentre - 1; i >= 0; --i)
        m_bands[i] = stepColour(m_bands[i + 1]);
    for (int i = kCentre + 1; i < kBands; ++i)
        m_bands[i] = stepColour(m_bands[i - 1]);
}

void CWaitBar::StartTimer(int milliseconds) {
    SetTimer(TIMER_STEP, milliseconds);
}

void CWaitBar::StopTimer() {
    KillTimer(TIMER_STEP);
}

void CWaitBar::OnTimer(uint32_t) {
    if (m_direction == 1) {
        const COLORREF last = m_bands[kBands - 1];
        // Runs from the end so that each colour is read before it is overwritten; the colour
        // pushed out re-enters at the other side. A B C becomes C A B, and B C A in the other
        // direction.
        for (int i = kBands - 1; i > 0; --i)
            m_bands[i] = m_bands[i - 1];
        m_bands[0] = last;
    } else {
        const COLORREF first = m_bands[0];
        for (int i = 0; i < kBands - 1; ++i)
            m_bands[i] = m_bands[i + 1];
        m_bands[kBands - 1] = first;
    }
    DrawBar();
}

void CWaitBar::PaintBands(QImage& surface) const {
    QPainter dc(&surface);
    const int right = surface.width();
    const int bottom = surface.height();
    dc.fillRect(QRect(0, 0, right, bottom), ColorFromRef(m_edge));
    for (int i = 0; i < kBands; ++i) {
        const QColor c = ColorFromRef(m_bands[i]);
        if (m_horizontal) {
            const int x = (right / kBands) * i;
            // The last band takes the rounding remainder: 103 pixels in 10 bands would give nine
            // of 10 and a last one of 13. A bar with fewer pixels than bands shows the last band
            // alone.
            const int x2 = i == kBands - 1 ? right : x + right / kBands;
            dc.fillRect(QRect(x, 0, x2 - x, bottom), c);
        } else {
            const int y = (bottom / kBands) * i;
            const int y2 = i == kBands - 1 ? bottom : y + bottom / kBands;
            dc.fillRect(QRect(0, y, right, y2 - y), c);
        }
    }
}

void CWaitBar::DrawBar() {
    DrawNow(rect(), [this](QImage& surface) { PaintBands(surface); });
}

void CWaitBar::OnPaint(QImage& surface, const QRect&) {
    PaintBands(surface);
}

/*
 * Runs the life of a notice window on two timers that hand over to each other. Create lays a
 * rectangle of no height on the base line and starts the slide timer; each tick moves the top edge
 * up by kStep until the stay timer takes over, which later starts the slide again downwards.
 * CloseNow enters the sinking half early. The count of open popups and the three armed flags are
 * shared by all instances, so a hook runs for the first popup that reaches its mark, not for every
 * popup.
 */
#include "framework/controls/PopupWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

int CPopupWnd::s_openPopups = 0;
bool CPopupWnd::s_riseHalfArmed = true;
bool CPopupWnd::s_sinkTwoThirdsArmed = true;
bool CPopupWnd::s_sinkHalfArmed = true;

CPopupWnd::CPopupWnd()
    : CMsgWindow<QDialog>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_workArea = screen->availableGeometry();
    else
        m_workArea = QRect(0, 0, 800, 600);
    // Each popup already counted moves the new one 10 further left: with two open and a right edge
    // of 1920, the left is 1920 - 20 - 250 = 1650.
    m_left = WorkAreaRight() - 10 * s_openPopups - 250;
}

CPopupWnd::~CPopupWnd() {
    // A popup deleted before Create was never counted, so it must leave the count alone.
    if (m_counted) --s_openPopups;
}

void CPopupWnd::ResetHooksForTest() {
    s_riseHalfArmed = true;
    s_sinkTwoThirdsArmed = true;
    s_sinkHalfArmed = true;
}

bool CPopupWnd::Create(int templateId, QWidget* keepInFront) {
    m_templateId = templateId;
    m_right = m_left + m_width;
    m_top = m_bottom = m_shownTop = WorkAreaBottom();
    m_gradient.SetDirection(2);
    m_gradient.SetColors({m_startColor, m_startColor, m_endColor});
    const bool ok = OnInitDialog();
    if (keepInFront) keepInFront->activateWindow();
    SetTimer(TIMER_SLIDE, kSlideMs);
    ++s_openPopups;
    m_counted = true;
    return ok;
}

void CPopupWnd::CloseNow() {
    KillTimer(TIMER_STAY);
    SetTimer(TIMER_SLIDE, kSlideMs);
    m_rising = false;
}

void CPopupWnd::OnTimer(uint32_t id) {
    // Between DestroyWindow and the deferred deletion a late tick would otherwise move and show
    // the window again.
    if (m_destroyed) return;
    if (id == TIMER_SLIDE) {
        if (m_rising) {
            m_top -= kStep;
            // With a base line of 1000 and a height of 120 the rise ends at top 880, while the
            // last rectangle shown has its top at 885; m_shownTop keeps that 885 for painting.
            if (m_top <= WorkAreaBottom() - m_height) {
                // The window is not moved: it stays at the last multiple of
                // the step below its height.
                KillTimer(TIMER_SLIDE);
                SetTimer(TIMER_STAY, m_stayMs);
                OnRiseDone();
                return;
            }
            if (s_riseHalfArmed && m_bottom - m_top >= m_height / 2) {
                s_riseHalfArmed = false;
                OnRiseHalf();
            }
        } else {
            m_top += kStep;
            if (m_top >= m_bottom) {
                KillTimer(TIMER_SLIDE);
                DestroyWindow();
                return;
            }
            if (s_sinkTwoThirdsArmed && m_bottom - m_top <= 2 * m_height / 3) {
                s_sinkTwoThirdsArmed = false;
                OnSinkTwoThirds();
            }
            if (s_sinkHalfArmed && m_bottom - m_top <= m_height / 2) {
                s_sinkHalfArmed = false;
                OnSinkHalf();
            }
        }
        m_shownTop = m_top;
        setGeometry(m_left, m_top, m_right - m_left, m_bottom - m_top);
        if (!isVisible()) show();
        repaint();
    } else if (id == TIMER_STAY) {
        KillTimer(TIMER_STAY);
        SetTimer(TIMER_SLIDE, kSlideMs);
        m_rising = false;
    }
}

void CPopupWnd::DestroyWindow() {
    m_destroyed = true;
    KillTimer(TIMER_SLIDE);
    KillTimer(TIMER_STAY);
    hide();
    // The timer handler may be on the stack: the deletion waits for the loop.
    deleteLater();
}

void CPopupWnd::PaintBackground(QPainter& dc) {
    m_gradient.Draw(dc, QRect(0, 0, m_right - m_left, m_bottom - m_shownTop), 0, -1, 0);
}

QImage CPopupWnd::Render() {
    if (m_right - m_left <= 0 || m_bottom - m_shownTop <= 0) return QImage();
    return PaintSurface();
}

void CPopupWnd::OnPaint(QImage& surface, const QRect&) {
    QPainter dc(&surface);
    PaintBackground(dc);
}

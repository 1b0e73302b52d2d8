#pragma once
// The one base of the client's windows, in two layers.
//
// CPaintedWindow: a persistent surface, a QImage of the window's size that
// stands for the screen. OnPaint draws the window's state into it, as WM_PAINT
// would; Qt's update() and repaint() ask for that as usual. DrawNow draws
// "straight onto the window": into the surface, then shown at once with
// repaint(rect), also inside a blocking wait. A paint never draws again the
// area just drawn straight (it is only blitted), so an animation's frames stay
// as drawn. Painted controls that take no messages (buttons, splitters, menu
// items) stop here: handles are a bounded resource (1023 per process).
//
// CMsgWindow adds a handle that takes private messages, a virtual
// WindowProc, the timer table and the control ids.
//
// QtBase is the Qt class the window is (QWidget, QDialog, QMainWindow,
// QPushButton...). UI thread only.
//
// A window that never draws straight may keep no surface (KeepsSurface false):
// Qt's backing store holds its pixels already, so each paint draws the dirty
// area into a scratch picture that is gone once shown. Surface() and
// PaintSurface() still make one on demand; the next paint lets it go.

#include "platform/Message.h"
#include "platform/Painting.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <type_traits>
#include <utility>

template <class QtBase> class CPaintedWindow : public QtBase {
  public:
    template <class... Args>
    requires std::is_constructible_v<QtBase, Args...>
    explicit CPaintedWindow(Args&&... args) : QtBase(std::forward<Args>(args)...) {
        // Every pixel of a paint comes from the surface: the parent needs not paint below.
        this->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CPaintedWindow(const CPaintedWindow&) = delete;
    CPaintedWindow& operator=(const CPaintedWindow&) = delete;

    // The surface as it stands (drawn from the state when the window's size changed).
    const QImage& Surface() {
        EnsureSurface();
        return m_surface;
    }
    // The whole client area drawn from the state now, as a full repaint would.
    const QImage& PaintSurface() {
        bool drawn = false;
        if (EnsureSurface(&drawn) && !drawn) OnPaint(m_surface, m_surface.rect());
        return m_surface;
    }
    // Draws into the surface and shows area at once. A window not shown yet
    // keeps it in the surface only: its first paint draws from the state.
    void DrawNow(const QRect& area, const std::function<void(QImage& surface)>& draw) {
        if (!EnsureSurface()) return;
        draw(m_surface);
        ShowNow(area);
    }
    // Shows what the surface holds in area at once, without drawing it again.
    void ShowNow(const QRect& area) {
        if (!this->isVisible() || m_surface.isNull()) return;
        m_fresh = QRegion(area & m_surface.rect());
        this->repaint(m_fresh);
        m_fresh = QRegion();
    }

  protected:
    // Draws the state over area of the surface (drawing beyond it is harmless:
    // only area is kept). The default fills with the window's background.
    virtual void OnPaint(QImage& surface, const QRect& area) {
        QPainter dc(&surface);
        dc.fillRect(area, this->palette().brush(this->backgroundRole()));
    }
    // true when OnPaint leaves every pixel outside its area as it was: a
    // partial paint then draws straight into the surface, without a copy of it.
    virtual bool PaintsOnlyItsArea() const { return false; }
    // false when the window never draws straight (DrawNow) nor reads its
    // surface between paints: it then keeps none.
    virtual bool KeepsSurface() const { return true; }

    void paintEvent(QPaintEvent* e) override {
        if (!KeepsSurface() && m_surface.isNull()) {
            PaintScratch(e);
            return;
        }
        bool drawn = false;
        if (!EnsureSurface(&drawn)) return;
        if (!drawn) DrawRegion(e->region() - m_fresh);
        QPainter p(this);
        p.drawImage(e->rect(), m_surface, e->rect());
        p.end();
        if (!KeepsSurface() && m_fresh.isEmpty()) m_surface = QImage();
    }

  private:
    // The dirty area drawn into a picture of the window's size whose other
    // rows are never touched (a large one is mapped, not filled, so they cost
    // no memory), shown, and dropped.
    void PaintScratch(QPaintEvent* e) {
        const QSize size = this->size();
        if (size.isEmpty()) return;
        QImage scratch(size, QImage::Format_RGB32);
        const QRegion& region = e->region();
        if (PaintsOnlyItsArea()) {
            for (const QRect& r : region)
                OnPaint(scratch, r);
        } else {
            OnPaint(scratch, e->rect());
        }
        QPainter p(this);
        p.drawImage(e->rect(), scratch, e->rect());
    }

    // false when the window has no area. drawn: the surface was made and drawn whole now.
    bool EnsureSurface(bool* drawn = nullptr) {
        const QSize size = this->size();
        if (size.isEmpty()) {
            m_surface = QImage();
            return false;
        }
        if (m_surface.size() == size) return true;
        m_surface = QImage(size, QImage::Format_RGB32);
        m_surface.fill(Qt::black);
        OnPaint(m_surface, m_surface.rect());
        if (drawn) *drawn = true;
        return true;
    }

    void DrawRegion(const QRegion& region) {
        if (region.isEmpty()) return;
        const QRect all = m_surface.rect();
        if ((QRegion(all) - region).isEmpty()) {
            OnPaint(m_surface, all);
            return;
        }
        if (PaintsOnlyItsArea()) {
            for (const QRect& r : region)
                OnPaint(m_surface, r);
            return;
        }
        // Drawn on a copy, kept only inside the region: what lies outside it
        // (a frame drawn straight, say) stays.
        QImage scratch = m_surface.copy();
        OnPaint(scratch, region.boundingRect());
        QPainter p(&m_surface);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setClipRegion(region);
        p.drawImage(0, 0, scratch);
    }

    QImage m_surface;
    QRegion m_fresh; // set only while ShowNow repaints
};

template <class QtBase> class CMsgWindow : public CPaintedWindow<QtBase> {
  public:
    template <class... Args>
    requires std::is_constructible_v<QtBase, Args...>
    explicit CMsgWindow(Args&&... args) : CPaintedWindow<QtBase>(std::forward<Args>(args)...) {
        m_port = new CMsgPort([this](uint32_t m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    }
    CMsgWindow(const CMsgWindow&) = delete;
    CMsgWindow& operator=(const CMsgWindow&) = delete;
    ~CMsgWindow() override {
        // Before the Qt base goes: no message or timer reaches a half-destroyed window.
        delete m_port;
        m_port = nullptr;
    }

    HWND Handle() const { return m_port->Handle(); }
    CMsgPort* Port() const { return m_port; }

    // Every message posted or sent to Handle(); the default turns WM_TIMER into OnTimer.
    virtual LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
        (void)lParam;
        if (msg == WM_TIMER) OnTimer(static_cast<uint32_t>(wParam));
        return 0;
    }
    virtual void OnTimer(uint32_t id) { (void)id; }

    // Setting an id again restarts it with the new period. Another window's
    // timers are set through ::SetTimer(handle, ...).
    void SetTimer(uint32_t id, int milliseconds) { m_port->SetTimer(id, milliseconds); }
    void KillTimer(uint32_t id) { m_port->KillTimer(id); }
    bool HasTimer(uint32_t id) const { return m_port->HasTimer(id); }

    // The window's controls by their ids; null for an id never set or a control gone.
    void SetControl(int id, QWidget* control) { m_controls[id] = control; }
    QWidget* Control(int id) const {
        const auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : it->second.data();
    }
    template <class T> T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }

  private:
    CMsgPort* m_port = nullptr;
    std::map<int, QPointer<QWidget>> m_controls;
};

#pragma once
// The one base of the client's windows, in two layers.
//
// CPaintedWindow: painting as on Windows. OnPaint draws the window's state
// over an area of the picture it is handed, as WM_PAINT would; Qt's update()
// and repaint() ask for that as usual. DrawNow draws "straight onto the
// window", shown at once by a synchronous paint of its area, also inside a
// blocking wait; that paint keeps the drawing and never draws the state over
// it, so an animation's frames stay as drawn. Painted controls that take no
// messages (buttons, splitters, menu items) stop here: handles are a bounded
// resource (1023 per process).
//
// CMsgWindow adds a handle that takes private messages, a virtual
// WindowProc, the timer table and the control ids.
//
// QtBase is the Qt class the window is (QWidget, QDialog, QMainWindow,
// QPushButton...). UI thread only.
//
// A shown window keeps no surface of its own: Qt's raster backing store keeps
// its pixels between paints, so a paint draws the dirty area straight into the
// window's rectangle of it, and DrawNow draws its frame there during a paint of
// the frame's area (through a scratch picture kept to the paint's region where
// the drawing may reach past it: opaque children are left out of the region and
// not painted again). Surface() and PaintSurface() still make one on demand (a
// shown window's Surface() is what the backing store shows of it); the next
// paint lets it go. Where the backing store is no picture the painting code
// handles, and for grab() and render(), the window paints through a surface of
// its own as before: kept when it draws straight (KeepsSurface), else a
// scratch gone once shown.

#include "platform/Message.h"
#include "platform/Painting.h"
#include "platform/StorePainting.h"

#include <QBackingStore>
#include <QEvent>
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
        // Every pixel of a paint comes from the window: the parent needs not paint below.
        this->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CPaintedWindow(const CPaintedWindow&) = delete;
    CPaintedWindow& operator=(const CPaintedWindow&) = delete;

    // The surface as it stands: inside a paint, the picture being drawn; for a
    // window painted into the backing store, a copy of what it shows there;
    // else its own, drawn from the state when the window's size changed.
    const QImage& Surface() {
        if (m_target) return *m_target;
        if (m_surface.isNull() && CopyFromStore()) return m_surface;
        EnsureSurface();
        return m_surface;
    }
    // The whole client area drawn from the state now, as a full repaint would.
    const QImage& PaintSurface() {
        bool drawn = false;
        if (EnsureSurface(&drawn) && !drawn) OnPaint(m_surface, m_surface.rect());
        return m_surface;
    }
    // Draws and shows area at once. A window not shown yet keeps it in its
    // surface only: its first paint draws from the state.
    void DrawNow(const QRect& area, const std::function<void(QImage& surface)>& draw) {
        if (m_surface.isNull() && this->isVisible() && StoreAvailable()) {
            // Drawn by the paint of area, into the backing store.
            m_straight = &draw;
            m_fresh = QRegion(area & this->rect());
            this->repaint(m_fresh);
            m_straight = nullptr;
            m_fresh = QRegion();
            return;
        }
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
    // true when OnPaint, and every drawing the window hands DrawNow, leaves
    // every pixel outside its area as it was: a partial paint and a straight
    // drawing then draw into the picture shown, without a copy of it.
    virtual bool PaintsOnlyItsArea() const { return false; }
    // false when the window never draws straight (DrawNow) nor reads its
    // surface between paints: where it paints through a surface of its own,
    // it then keeps none.
    virtual bool KeepsSurface() const { return true; }

    void paintEvent(QPaintEvent* e) override {
        QPoint at;
        if (QImage* store = StoreOfThisPaint(at)) {
            PaintIntoStore(*store, at, e->region());
            return;
        }
        m_stored = Stored();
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

    bool event(QEvent* e) override {
        // A hidden window's pixels in the backing store are no longer its own.
        if (e->type() == QEvent::Hide) m_stored = Stored();
        return QtBase::event(e);
    }

  private:
    // The picture OnPaint or a straight drawing draws into while it runs.
    struct Target {
        Target(const QImage*& slot, const QImage* image) : m_slot(slot), m_old(slot) { slot = image; }
        ~Target() { m_slot = m_old; }
        Target(const Target&) = delete;
        Target& operator=(const Target&) = delete;
        const QImage*& m_slot;
        const QImage* m_old;
    };

    // The backing store's picture when this paint goes into it (not into a
    // grab's or render's device) and the painting code can draw into it; at:
    // the window's place in it.
    QImage* StoreOfThisPaint(QPoint& at) {
        QPoint offset;
        QPaintDevice* device = this->redirected(&offset);
        QBackingStore* store = this->backingStore();
        if (!device || !store || device != store->paintDevice()) return nullptr;
        // A translucent window's backing store holds real alpha.
        if (this->window()->testAttribute(Qt::WA_TranslucentBackground)) return nullptr;
        at = -offset;
        return PaintableStore(device, QRect(at, this->size()));
    }
    // The window's rectangle in the top-level window's backing store.
    QRect StoreRect() const { return QRect(this->mapTo(this->window(), QPoint(0, 0)), this->size()); }
    // The part of the window its ancestors leave (in its coordinates): Qt
    // paints and shows only that; past it lie other widgets' pixels.
    QRect ClipRect() const {
        QRect clip = this->rect();
        for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
            const QWidget* parent = w->parentWidget();
            clip &= QRect(this->mapFrom(parent, QPoint(0, 0)), parent->size());
        }
        return clip;
    }
    bool StoreAvailable() {
        QBackingStore* store = this->backingStore();
        return store && !this->window()->testAttribute(Qt::WA_TranslucentBackground) &&
               PaintableStore(store->paintDevice(), StoreRect());
    }
    // Whether picture holds the window's pixels at rect (its place and size
    // now): false when the window was moved or resized since it last painted
    // into the store (Qt may carry its pixels along on a move, but not when
    // a sibling above covers the new place; a new part is the parent's until
    // painted), or the store's picture is another one (made anew when the
    // top-level window's size changed, say; it holds nothing of the window
    // until the next paint).
    bool HoldsWindow(const QImage* picture, const QRect& rect) const {
        return picture && m_stored.picture != nullptr && picture->constBits() == m_stored.picture &&
               picture->size() == m_stored.pictureSize && rect == m_stored.rect;
    }
    // What the window shows in the backing store, into the surface; false
    // when the store does not hold the window as it is now.
    bool CopyFromStore() {
        if (!this->isVisible()) return false;
        QBackingStore* store = this->backingStore();
        const QRect rect = StoreRect();
        QImage* picture = store ? PaintableStore(store->paintDevice(), rect) : nullptr;
        if (!HoldsWindow(picture, rect)) return false;
        m_surface = MappedPicture(rect.size());
        CopyRegion(m_surface, ViewOf(*picture, rect), QRegion(m_surface.rect()));
        // Where children or siblings above cover it, or an ancestor cuts it
        // off, the window's own pixels are not in the store: there the state
        // is drawn, as a paint would.
        DrawRegion(CoveredRegion());
        return true;
    }
    // The part of the window that visible children and siblings stacked above
    // it (or above an ancestor) paint over, and that its ancestors cut off,
    // in the window's coordinates.
    QRegion CoveredRegion() const {
        QRegion covered = QRegion(this->rect()) - ClipRect();
        for (const QObject* o : this->children()) {
            const auto* child = qobject_cast<const QWidget*>(o);
            if (child && !child->isWindow() && child->isVisible()) covered += child->geometry();
        }
        for (const QWidget* w = this; w && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
            const QObjectList& siblings = w->parentWidget()->children();
            bool above = false;
            for (const QObject* o : siblings) {
                if (o == w) {
                    above = true;
                    continue;
                }
                const auto* sibling = qobject_cast<const QWidget*>(o);
                if (!above || !sibling || sibling->isWindow() || !sibling->isVisible()) continue;
                covered += QRect(this->mapFrom(w->parentWidget(), sibling->pos()), sibling->size());
            }
        }
        return covered & this->rect();
    }

    // The dirty region drawn into the window's rectangle of the backing store:
    // from the state, but what was just drawn straight from that drawing (or
    // from the surface ShowNow shows). Only the region's pixels are written.
    void PaintIntoStore(QImage& store, const QPoint& at, const QRegion& region) {
        const QRect rect(at, this->size());
        const bool held = HoldsWindow(&store, rect);
        m_view = ViewOf(store, rect);
        QRegion stale = region - m_fresh;
        const QRegion fresh = region & m_fresh;
        if (!fresh.isEmpty()) {
            // A straight drawing goes over what the window shows, and may
            // leave part of its area as it found it: where the store does
            // not hold the window, the state is that.
            if (m_straight && !held) DrawState(fresh);
            // What the drawing may write: its area by the window's promise,
            // else the whole window.
            const QRegion written = PaintsOnlyItsArea() ? m_fresh : QRegion(m_view.rect());
            if (m_straight && (written - region).isEmpty() && (m_fresh - ClipRect()).isEmpty()) {
                // All of it lies in this paint's region: no opaque child (Qt
                // leaves those out of the region and never paints them again
                // after it) and no ancestor's cut lies under it.
                const Target target(m_target, &m_view);
                (*m_straight)(m_view);
            } else if (m_straight) {
                DrawStraight(fresh);
            }
            else if (m_surface.size() == this->size())
                CopyRegion(m_view, m_surface, fresh);
            else
                stale += fresh;
        }
        DrawState(stale);
        if (NeedsOpaqueAlpha(store)) MakeOpaque(m_view, region);
        m_view = QImage();
        // The backing store holds what is shown now.
        m_surface = QImage();
        m_stored = Stored{rect, store.constBits(), store.size()};
    }
    void DrawState(const QRegion& region) {
        if (region.isEmpty()) return;
        const QRect all = m_view.rect();
        if ((QRegion(all) - region).isEmpty()) {
            const Target target(m_target, &m_view);
            OnPaint(m_view, all);
            return;
        }
        if (PaintsOnlyItsArea()) {
            const Target target(m_target, &m_view);
            for (const QRect& r : region)
                OnPaint(m_view, r);
            return;
        }
        // Drawn over a copy of what is shown, kept only inside the region.
        const QRect box = region.boundingRect();
        m_scratch = MappedPicture(m_view.size());
        CopyRegion(m_scratch, m_view, QRegion(box));
        {
            const Target target(m_target, &m_scratch);
            OnPaint(m_scratch, box);
        }
        CopyRegion(m_view, m_scratch, region);
        m_scratch = QImage();
    }
    // The straight drawing over a copy of what is shown, kept only inside
    // the area it was asked to show (a drawing may reach past it).
    void DrawStraight(const QRegion& fresh) {
        m_scratch = MappedPicture(m_view.size());
        CopyRegion(m_scratch, m_view, QRegion(fresh.boundingRect()));
        {
            const Target target(m_target, &m_scratch);
            (*m_straight)(m_scratch);
        }
        CopyRegion(m_view, m_scratch, fresh);
        m_scratch = QImage();
    }

    // The dirty area drawn into a picture of the window's size whose other
    // rows are never touched (mapped, not filled, so they cost no memory),
    // shown, and dropped.
    void PaintScratch(QPaintEvent* e) {
        const QSize size = this->size();
        if (size.isEmpty()) return;
        m_scratch = MappedPicture(size);
        const QRegion& region = e->region();
        {
            const Target target(m_target, &m_scratch);
            if (PaintsOnlyItsArea()) {
                for (const QRect& r : region)
                    OnPaint(m_scratch, r);
            } else {
                OnPaint(m_scratch, e->rect());
            }
        }
        QPainter p(this);
        p.drawImage(e->rect(), m_scratch, e->rect());
        p.end();
        m_scratch = QImage();
    }

    // false when the window has no area. drawn: the surface was made and drawn whole now.
    bool EnsureSurface(bool* drawn = nullptr) {
        const QSize size = this->size();
        if (size.isEmpty()) {
            m_surface = QImage();
            return false;
        }
        if (m_surface.size() == size) return true;
        // Mapped: all of it goes back to the system when the surface goes.
        m_surface = MappedPicture(size);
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
    QImage m_view;    // the window's rectangle of the backing store, while a paint draws into it
    QImage m_scratch; // while a paint draws through it
    const QImage* m_target = nullptr;                             // the picture being drawn, while one is
    const std::function<void(QImage&)>* m_straight = nullptr;     // set only while DrawNow repaints
    QRegion m_fresh;  // set only while DrawNow or ShowNow repaints
    // The window's rectangle in the backing store when it last painted into
    // it, while shown, and which picture the store was.
    struct Stored {
        QRect rect;
        const uchar* picture = nullptr;
        QSize pictureSize;
    };
    Stored m_stored;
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

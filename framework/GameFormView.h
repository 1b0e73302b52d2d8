#pragma once
// The base of every pane the frame's splitters hold: the recorded client size,
// the one-pixel overlap a pane keeps with its neighbours, and no erasing (every
// pane paints all of itself). The frame places panes with PlaceView, and tells
// them of size changes through Qt's resize (OnSize). UI thread only.

#include "platform/MsgWindow.h"

#include <QWidget>

class CGameApp;

class CGameFormView : public CMsgWindow<QWidget> {
    Q_OBJECT
  public:
    explicit CGameFormView(QWidget* parent = nullptr);
    ~CGameFormView() override;

    // Hides through the skin layer first, so it forgets what it painted there.
    virtual void ShowView(QWidget* window, bool show);
    // The whole pane painted again now.
    virtual void RefreshView();
    // The same for one rectangle: queued, and painted at once while shown.
    void RefreshView(const QRect& rect);
    virtual CGameApp* GetApp();

    int GetBackWidth() const { return m_width; }
    int GetBackHeight() const { return m_height; }

    // Moves the pane to rect widened by one pixel on every side, so that
    // neighbouring panes overlap their edges and leave no seam.
    void PlaceView(const QRect& rect);
    static QRect WidenedRect(const QRect& rect) { return rect.adjusted(-1, -1, 1, 1); }

  protected:
    // Records a new client size; false (nothing recorded) for an empty size or
    // the size already recorded. Derived panes act only on true.
    virtual bool OnSize(int cx, int cy);
    void resizeEvent(QResizeEvent* e) override;
    // A pane paints from its state alone: the backing store holds its pixels,
    // no surface of its own is kept. A pane that draws straight says so.
    bool KeepsSurface() const override { return false; }

  private:
    int m_width = 0;
    int m_height = 0;
};

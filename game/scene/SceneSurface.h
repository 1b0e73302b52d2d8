#pragma once
// What the scene draws on: the widget's size, a rectangle to paint again at
// the next paint, a rectangle drawn at once, and the widget's own background
// (its colour and cloth). The table's widget gives it; a test gives a fake.

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <functional>

class ISceneSurface {
  public:
    virtual ~ISceneSurface() = default;
    virtual QSize SurfaceSize() const = 0;
    // Painted again at the next paint: the rectangle, or everything.
    virtual void UpdateRect(const QRect& r) = 0;
    virtual void UpdateRegion(const QRegion& r) = 0;
    virtual void UpdateAll() = 0;
    // draw runs now over the picture shown and r is shown at once.
    virtual void DrawNow(const QRect& r, const std::function<void(QImage&)>& draw) = 0;
    // The widget's background over r of the picture.
    virtual void FillBackground(QImage& dc, const QRect& r) const = 0;
};

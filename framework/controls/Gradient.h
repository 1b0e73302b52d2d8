#pragma once
// Fills a rectangle with colour bands interpolated between colour stops, the
// first stop on one side (0 left, 1 right, 2 top, 3 bottom). The bands are
// recomputed on every draw; their count per segment is bounded by the largest
// channel difference and by the segment length.

#include "framework/GameHelpers.h"

#include <QPainter>
#include <QRect>

#include <vector>

struct GRADIENT_BAND {
    COLORREF color = 0;
    int width = 0;
};
using GradientBands = std::vector<GRADIENT_BAND>;

class CGradient {
  public:
    static constexpr unsigned kUnlimited = 0xFFFFFFFFu;
    static constexpr unsigned kPaletteBands = 236;

    CGradient() = default;
    virtual ~CGradient() = default;

    // Fills the band range [start, end) of rect; end -1 is the whole length.
    virtual void Draw(QPainter& dc, const QRect& rect, int start = 0, int end = -1, int shift = 0);
    virtual void MakeBandsShifted(GradientBands& bands, int shift, int length, int start, int end,
                                  unsigned mostBands);
    virtual void MakeBands(GradientBands& bands, int length, int start, int end, unsigned mostBands);
    virtual void BandColours(GradientBands& bands, COLORREF a, COLORREF b, int length, int from, int to,
                             unsigned mostBands);

    // Every segment gets the same share.
    void SetColors(const std::vector<COLORREF>& colors);
    const std::vector<COLORREF>& GetColors() const { return m_colors; }
    const std::vector<double>& GetPercentages() const { return m_percent; }
    void SetDirection(int direction) { m_direction = direction; }
    int GetDirection() const { return m_direction; }
    void SetScale(float scale) { m_scale = scale; }
    void SetUsePalette(bool on) { m_usePalette = on; }

    QRect BandRect(const QRect& rect, int from, int to) const;
    // The palette of a palette display, built once while the switch is on.
    void CreatePalette();
    const std::vector<COLORREF>& GetPalette() const { return m_palette; }

  private:
    std::vector<COLORREF> m_colors;
    std::vector<double> m_percent;
    std::vector<COLORREF> m_palette; // empty: none built
    int m_usePalette = 0;
    int m_direction = 0;
    float m_scale = 1.0f;
};

/*
 * Turns a list of colour stops into runs of solid colour and paints them side by side. Draw asks
 * MakeBandsShifted for the bands of the wanted pixel range; that calls MakeBands, which splits the
 * length into segments and lets BandColours interpolate each one, and then rotates the result if
 * there is a shift. Bands carry only a colour and a width, so their order in the vector is their
 * position, and BandRect maps that position to the side the gradient starts from.
 */
#include "framework/controls/Gradient.h"

#include "framework/controls/SysColors.h"

#include <QPaintDevice>

#include <algorithm>
#include <cstdlib>

namespace {

int Channel(COLORREF c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

COLORREF MakeRef(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
           (static_cast<COLORREF>(b & 0xFF) << 16);
}

} // namespace

// Three colours make two segments of 50 percent each; a single colour has no segment. The palette
// is dropped because it was computed from the old colours, and CreatePalette builds only into an
// empty one.
void CGradient::SetColors(const std::vector<COLORREF>& colors) {
    m_colors = colors;
    m_percent.clear();
    if (m_colors.size() > 1)
        m_percent.assign(m_colors.size() - 1, 100.0 / static_cast<double>(m_colors.size() - 1));
    m_palette.clear();
}

// Directions 1 and 3 measure from the far edge: with direction 1 and a rectangle 100 wide at x 0,
// the range 0 to 10 becomes x 90, width 10.
QRect CGradient::BandRect(const QRect& rect, int from, int to) const {
    const bool vertical = m_direction == 2 || m_direction == 3;
    const int length = vertical ? rect.height() : rect.width();
    if (to == -1) to = length;
    switch (m_direction) {
    case 1:
        return QRect(rect.x() + rect.width() - to, rect.y(), to - from, rect.height());
    case 2:
        return QRect(rect.x(), rect.y() + from, rect.width(), to - from);
    case 3:
        return QRect(rect.x(), rect.y() + rect.height() - to, rect.width(), to - from);
    default:
        return QRect(rect.x() + from, rect.y(), to - from, rect.height());
    }
}

void CGradient::BandColours(GradientBands& bands, COLORREF a, COLORREF b, int length, int from, int to,
                            unsigned mostBands) {
    if (to == -1) to = length;
    if (length < 0 || to <= from) return;
    const int dR = Channel(b, 0) - Channel(a, 0);
    const int dG = Channel(b, 8) - Channel(a, 8);
    const int dB = Channel(b, 16) - Channel(a, 16);
    // One band per step of the fastest changing channel is enough, since more would repeat
    // colours. A rise of 10 over 100 pixels gives 10 bands of 10 pixels. The limits can bring k
    // down to 0, as can two equal colours, so it is raised to 1 before the divisions.
    unsigned k = static_cast<unsigned>(std::max({std::abs(dR), std::abs(dG), std::abs(dB)}));
    k = std::min(k, mostBands);
    k = std::min(k, static_cast<unsigned>(length));
    k = std::max(k, 1u);
    const float incR = static_cast<float>(dR) / static_cast<float>(k);
    const float incG = static_cast<float>(dG) / static_cast<float>(k);
    const float incB = static_cast<float>(dB) / static_cast<float>(k);
    const float bandLen = static_cast<float>(length) / static_cast<float>(k);
    for (unsigned u = 0; u < k; ++u) {
        const int bandStart = static_cast<int>(static_cast<float>(u) * bandLen);
        // The last band ends exactly at the length, so that float rounding can't leave a gap
        // there.
        const int bandEnd = u + 1 == k ? length : static_cast<int>(static_cast<float>(u + 1) * bandLen);
        if (bandEnd <= from) continue;
        const int s = std::max(bandStart, from);
        const int e = std::min(bandEnd, to);
        const float fu = static_cast<float>(u);
        // The last band stops one step short of b: from 0 to 10 in 10 bands it has the value 9.
        // The next segment starts with b itself.
        const COLORREF c =
            MakeRef(Channel(a, 0) + static_cast<int>(fu * incR), Channel(a, 8) + static_cast<int>(fu * incG),
                    Channel(a, 16) + static_cast<int>(fu * incB));
        if (e > s) bands.push_back({c, e - s});
        if (bandEnd >= to) break;
    }
}

void CGradient::MakeBands(GradientBands& bands, int length, int start, int end, unsigned mostBands) {
    if (end == -1) end = length;
    if (m_colors.empty()) return;
    if (m_colors.size() == 1) {
        if (end > start) bands.push_back({m_colors[0], end - start});
        return;
    }
    const size_t segments = m_colors.size() - 1;
    const unsigned perSegment = mostBands / static_cast<unsigned>(segments);
    double sum = 0.0;
    int segStart = 0;
    for (size_t i = 0; i < segments; ++i) {
        sum += m_percent[i];
        // The boundary comes from the running sum, so rounding does not add up over the segments.
        // With three colours and a length of 101 it is 50, and the last segment takes the
        // remaining 51 pixels.
        const int boundary = static_cast<int>(length * sum * 0.01);
        const int segEnd = i + 1 == segments ? length : boundary;
        if (segEnd >= start) {
            const int to = std::min(segEnd, end);
            // BandColours counts from the start of its segment, so the wanted range is moved by
            // segStart and clipped to the segment.
            BandColours(bands, m_colors[i], m_colors[i + 1], segEnd - segStart,
                        std::max(segStart, start) - segStart, to - segStart, perSegment);
            if (to == end) return;
        }
        segStart = boundary;
    }
}

void CGradient::MakeBandsShifted(GradientBands& bands, int shift, int length, int start, int end,
                                 unsigned mostBands) {
    if (length > 0) {
        // Brings the shift into 0 to length - 1: for a length of 100, -10 becomes 90. A zero
        // length is kept out, as the loop would not end and the remainder would divide by zero.
        while (shift < 0)
            shift += length;
        shift %= length;
    }
    if (length == 0 || shift == 0 || m_colors.size() < 2) {
        MakeBands(bands, length, start, end, mostBands);
        return;
    }
    if (end == -1) end = length;
    // The whole gradient is needed first, because the visible range may take pixels from both of
    // its ends after the rotation.
    GradientBands full;
    MakeBands(full, length, 0, -1, mostBands);
    if (full.size() < 2) {
        if (end > start) bands.push_back({m_colors[0], end - start});
        return;
    }
    // The last shift pixels of the gradient move to its front.
    GradientBands moved;
    int rest = shift;
    // Ten bands of 10 pixels and a shift of 25: the last two bands move whole, then the next one
    // is split into 5 pixels in front and 5 left behind. Inserting at the front keeps the moved
    // bands in order, and the total width stays the same.
    while (!full.empty() && full.back().width <= rest) {
        rest -= full.back().width;
        moved.insert(moved.begin(), full.back());
        full.pop_back();
    }
    if (rest > 0 && !full.empty()) {
        moved.insert(moved.begin(), GRADIENT_BAND{full.back().color, rest});
        full.back().width -= rest;
    }
    moved.insert(moved.end(), full.begin(), full.end());

    int pos = 0;
    for (const GRADIENT_BAND& band : moved) {
        const int bandEnd = pos + band.width;
        if (bandEnd > start) {
            const int s = std::max(pos, start);
            const int e = std::min(bandEnd, end);
            if (e > s) bands.push_back({band.color, e - s});
            if (bandEnd >= end) return;
        }
        pos = bandEnd;
    }
}

void CGradient::CreatePalette() {
    if (!m_usePalette || !m_palette.empty()) return;
    GradientBands bands;
    // A gradient 236 pixels long with at most 236 bands gives no more than 236 entries, and fewer
    // when the colours lie close together.
    MakeBands(bands, static_cast<int>(kPaletteBands), 0, static_cast<int>(kPaletteBands), kPaletteBands);
    for (const GRADIENT_BAND& band : bands)
        m_palette.push_back(band.color);
}

void CGradient::Draw(QPainter& dc, const QRect& rect, int start, int end, int shift) {
    const bool paletteDisplay = GetSysColors().paletteDisplay;
    const int depth = dc.device() ? dc.device()->depth() : 32;
    // Below 8 bits per pixel a gradient is replaced by a plain fill in the first colour.
    if (!paletteDisplay && depth < 8) {
        if (!m_colors.empty()) dc.fillRect(BandRect(rect, start, end), ColorFromRef(m_colors[0]));
        return;
    }
    const int length = (m_direction == 2 || m_direction == 3) ? rect.height() : rect.width();
    if (end == -1) end = length;
    GradientBands bands;
    // The scale stretches the gradient but not the range: with scale 2, a rectangle 100 pixels
    // long shows the first half of a gradient of 200.
    MakeBandsShifted(bands, shift, static_cast<int>(static_cast<float>(length) * m_scale), start, end,
                     paletteDisplay ? kPaletteBands : kUnlimited);
    if (paletteDisplay && m_usePalette) CreatePalette();
    int p = start;
    for (const GRADIENT_BAND& band : bands) {
        dc.fillRect(BandRect(rect, p, p + band.width), ColorFromRef(band.color));
        p += band.width;
    }
}

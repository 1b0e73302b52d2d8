/*
 * Paints owner-drawn menu items straight into an image, in a classic and a flat look. Both item
 * methods work from back to front: they fill the row, draw the picture or check mark in the icon
 * column, and write the text last. They share one set of rectangles from Geometry and the small
 * helpers, which take their colours as 0x00BBGGRR values or from the system colours. Each helper
 * ends its own painter before it returns, so painting and direct pixel writes can alternate on the
 * same image.
 */
#include "framework/controls/MenuPainter.h"

#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/SysColors.h"

#include <QPainter>

namespace {

// Drops points outside the image, so the marks may overlap its edge.
void Plot(QImage& dc, int x, int y, COLORREF c) {
    if (x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.setPixel(x, y, ColorFromRef(c).rgb());
}

} // namespace

COLORREF LightenColor(COLORREF c, double f) {
    // Written as a negation so that a NaN factor also returns the colour unchanged.
    if (!(f > 0.0 && f <= 1.0)) return c;
    COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = (c >> shift) & 0xFF;
        // Moves the channel towards 255 by the fraction f: 100 with f 0.5 becomes 177, and 255
        // stays 255.
        const int v = static_cast<int>(f * (255 - x) + x);
        out |= static_cast<COLORREF>(v & 0xFF) << shift;
    }
    return out;
}

void FillRectRef(QImage& dc, const QRect& r, COLORREF c) {
    if (r.isEmpty()) return;
    QPainter p(&dc);
    p.fillRect(r, ColorFromRef(c));
}

void Draw3dRectRef(QImage& dc, const QRect& r, COLORREF topLeft, COLORREF bottomRight) {
    if (r.isEmpty()) return;
    const int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    // The top and left lines stop one pixel short, which leaves the top right and bottom left
    // corners to the second colour.
    FillRectRef(dc, QRect(x, y, cx - 1, 1), topLeft);
    FillRectRef(dc, QRect(x, y, 1, cy - 1), topLeft);
    FillRectRef(dc, QRect(x + cx - 1, y, 1, cy), bottomRight);
    FillRectRef(dc, QRect(x, y + cy - 1, cx, 1), bottomRight);
}

// Draws just two rows, dark over light, at the top of the rectangle; its height plays no part.
void DrawEtchedTop(QImage& dc, const QRect& r) {
    const SysColors& sys = GetSysColors();
    FillRectRef(dc, QRect(r.x(), r.y(), r.width(), 1), sys.btnShadow);
    FillRectRef(dc, QRect(r.x(), r.y() + 1, r.width(), 1), sys.btnHighlight);
}

void DrawRadioDot(QImage& dc, int x, int y, COLORREF c) {
    static const char* const kDot[6] = {"..##..", ".####.", "######", "######", ".####.", "..##.."};
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i)
            if (kDot[j][i] == '#') Plot(dc, x + i, y + j, c);
}

void DrawCheckTick(QImage& dc, int x, int y, COLORREF c) {
    // The top row of each column's three pixels: the tick falls over three columns and rises over
    // the next four, filling 7 by 7 pixels.
    static const int kStart[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k)
            Plot(dc, x + i, y + kStart[i] + k, c);
}

void DrawClassicCheck(QImage& dc, const QRect& r, bool selected, bool radio, bool newLook) {
    const SysColors& sys = GetSysColors();
    // An unselected mark gets the lighter background only in the new look; otherwise it sits on
    // the menu colour.
    FillRectRef(dc, r, (newLook && !selected) ? sys.light3d : sys.menu);
    if (newLook) Draw3dRectRef(dc, r, sys.btnShadow, sys.btnHighlight);
    if (radio)
        DrawRadioDot(dc, r.left() + 5, r.top() + 4, sys.menuText);
    else
        DrawCheckTick(dc, r.left() + 4, r.top() + 4, sys.menuText);
}

void DrawFlatCheck(QImage& dc, const QRect& r, bool radio, COLORREF highlight) {
    const SysColors& sys = GetSysColors();
    // At 0.85 a channel of 128 becomes 235 and one of 0 becomes 216, so the fill is a pale tint
    // inside a frame of the full colour.
    FillRectRef(dc, r, LightenColor(highlight, 0.85));
    Draw3dRectRef(dc, r, highlight, highlight);
    if (radio)
        DrawRadioDot(dc, r.left() + 5, r.top() + 4, sys.menuText);
    else
        DrawCheckTick(dc, r.left() + 5, r.top() + 4, sys.menuText);
}

// The result has no alpha: transparent parts of the picture take the menu colour. An index outside
// the list gives a plain bitmap in that colour.
QImage IconToBitmap(const MenuImageList& list, int index) {
    QImage bmp(COwnerDrawMenu::kIconWidth, COwnerDrawMenu::kIconHeight, QImage::Format_RGB32);
    bmp.fill(ColorFromRef(GetSysColors().menu));
    if (index >= 0 && index < list.Count()) {
        QPainter p(&bmp);
        p.drawImage(0, 0, list.images[index]);
    }
    return bmp;
}

// Draws the bitmap's shape in the shadow colour with a highlight edge to its lower right. The
// bitmap itself is overwritten with the result, so callers hand in a temporary copy.
void DrawEmbossedBitmap(QImage& dc, int x, int y, int w, int h, QImage& bitmap, int srcX, int srcY,
                        COLORREF background) {
    const SysColors& sys = GetSysColors();
    if (w <= 0 || h <= 0) return;
    // Mask: true where the source shows its shape.
    const QRgb face = ColorFromRef(sys.btnFace).rgb() & 0xFFFFFF;
    // The alpha byte is masked off here and in the pixels below, so that only the colours are
    // compared.
    const QRgb hilite = ColorFromRef(sys.btnHighlight).rgb() & 0xFFFFFF;
    std::vector<bool> shape(static_cast<size_t>(w) * h, false);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int sx = srcX + i, sy = srcY + j;
            // Places outside the source count as background.
            if (sx < 0 || sy < 0 || sx >= bitmap.width() || sy >= bitmap.height()) continue;
            const QRgb p = bitmap.pixel(sx, sy) & 0xFFFFFF;
            shape[static_cast<size_t>(j) * w + i] = p != face && p != hilite;
        }
    // The bounds check lets the second pass ask for the neighbour at -1, which counts as outside
    // the shape.
    auto inShape = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < w && j < h && shape[static_cast<size_t>(j) * w + i];
    };
    QImage work(w, h, QImage::Format_RGB32);
    // The highlight copy, one pixel right and down.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            work.setPixel(i, j, ColorFromRef(inShape(i, j) ? sys.btnHighlight : background).rgb());
    // The second pass covers the block at x, y with opaque pixels, so what remains of this copy is
    // its last column at x + w and its last row at y + h.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (x + 1 + i >= 0 && y + 1 + j >= 0 && x + 1 + i < dc.width() && y + 1 + j < dc.height())
                dc.setPixel(x + 1 + i, y + 1 + j, work.pixel(i, j));
    // The shadow shape over the highlight shape moved by one pixel.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // The shadow wins where both shapes meet, so the highlight shows only along the lower
            // right edges.
            COLORREF c = background;
            if (inShape(i, j))
                c = sys.btnShadow;
            else if (inShape(i - 1, j - 1))
                c = sys.btnHighlight;
            work.setPixel(i, j, ColorFromRef(c).rgb());
        }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < dc.width() && y + j < dc.height())
                dc.setPixel(x + i, y + j, work.pixel(i, j));
    bitmap = work.copy(); // the caller's bitmap is spent, as on the platform
}

void DrawListImage(QImage& dc, const MenuImageList& list, int index, int x, int y) {
    if (index < 0 || index >= list.Count()) return;
    QPainter p(&dc);
    p.drawImage(x, y, list.images[index]);
}

// The two looks of an item. Rectangles are built from platform-style edges
// (left, top, right, bottom with right and bottom outside).
namespace {

// The right and bottom edges lie outside: 0 to 10 is 10 pixels wide and covers 0 to 9.
QRect Rc(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

// The outer edges of the row, the offset d that centres the icon area vertically, and two nested
// rectangles: iconFrame is one pixel larger than iconBox on each side.
struct ItemGeometry {
    int L, T, E, B, d;
    QRect iconBox, iconFrame;
};

ItemGeometry Geometry(const QRect& r) {
    ItemGeometry g;
    g.L = r.x();
    g.T = r.y();
    g.E = r.x() + r.width();
    g.B = r.y() + r.height();
    const int I = COwnerDrawMenu::kIconWidth, J = COwnerDrawMenu::kIconHeight;
    // The icon area is J + 4 high. A row of J + 10 leaves 6 pixels, so d is 3 above and 3 below; a
    // row that is too low gives 0 instead of a negative offset.
    g.d = std::max((g.B - g.T - J - 4) / 2, 0);
    g.iconBox = Rc(g.L + 1, g.T + g.d + 1, g.L + I + 3, g.T + g.d + J + 3);
    g.iconFrame = Rc(g.L, g.T + g.d, g.L + I + 4, g.T + g.d + J + 4);
    return g;
}

// Label left, accelerator (after the last tab) at the right less one icon width.
void DrawItemText(QImage& dc, const ItemGeometry& g, const QString& text, bool bold, COLORREF color, int dx,
                  int dy) {
    const int I = COwnerDrawMenu::kIconWidth;
    QRect r = Rc(g.L + I + 9 + dx, g.T + 1 + dy, g.E + dx, g.B - 1 + dy);
    // Text between the first and the last tab is not drawn: "Open\tx\tCtrl+O" shows "Open" on the
    // left and "Ctrl+O" on the right.
    const qsizetype firstTab = text.indexOf(QLatin1Char('\t'));
    const QString label = firstTab < 0 ? text : text.left(firstTab);
    const qsizetype lastTab = text.lastIndexOf(QLatin1Char('\t'));
    QFont font = COwnerDrawMenu::MenuFont();
    if (bold) font.setWeight(QFont::Bold);
    QPainter p(&dc);
    p.setFont(font);
    p.setPen(ColorFromRef(color));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    if (lastTab >= 0) {
        // The label is already drawn, so narrowing the rectangle affects only the accelerator.
        r.setRight(r.right() - I);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   text.mid(lastTab + 1));
    }
}

// Also checks the list pointer, because both looks dereference it once this returns true.
bool HasImage(const MENU_ITEM_DATA& d) {
    return d.imageSource != -1 && d.images;
}

} // namespace

// In this look a selected item with a picture or check mark keeps its icon column out of the
// highlight bar, and m_newLook adds the raised and sunken frames around the icon.
void COwnerDrawMenu::DrawItemClassic(DRAWITEMSTRUCT& dis) {
    if (!dis.dc || !dis.itemData) return;
    QImage& dc = *dis.dc;
    const MENU_ITEM_DATA& d = *dis.itemData;
    const SysColors& sys = GetSysColors();
    const COLORREF F = FaceColor();
    const ItemGeometry g = Geometry(dis.rcItem);
    const int I = kIconWidth, J = kIconHeight;
    const bool selected = dis.itemState & ODS_SELECTED; // kept for grayed items in this look
    const bool grayed = dis.itemState & ODS_GRAYED;
    const bool checked = dis.itemState & ODS_CHECKED;

    if (d.flags & MF_SEPARATOR) {
        FillRectRef(dc, dis.rcItem, F);
        // The line starts at half the height: in a row 10 high it takes rows 5 and 6, counted from
        // 0.
        DrawEtchedTop(dc, Rc(g.L, g.T + (g.B - g.T) / 2, g.E, g.B));
        return;
    }
    const bool image = HasImage(d);
    COLORREF textColor = sys.menuText;
    if (!selected) {
        FillRectRef(dc, dis.rcItem, F);
    } else {
        // The bar starts one pixel right of the icon frame when there is something in the icon
        // column; otherwise it covers the whole row.
        FillRectRef(dc, (image || checked) ? Rc(g.L + I + 5, g.T, g.E, g.B) : dis.rcItem, sys.highlight);
        textColor = sys.highlightText;
    }
    const int ix = g.L + 2, iy = g.T + g.d + 2;
    if (image) {
        Draw3dRectRef(dc, g.iconBox, F, F);
        // Tested first, so a grayed picture is embossed in the same way whether or not the item is
        // selected or checked.
        if (grayed) {
            QImage bmp = IconToBitmap(*d.images, d.imageIndex);
            Draw3dRectRef(dc, g.iconFrame, F, F);
            DrawEmbossedBitmap(dc, ix, iy, I, J, bmp, 0, 0, F);
        } else if (selected) {
            FillRectRef(dc, g.iconBox, F);
            if (m_newLook) {
                // Light at the top left looks raised, dark at the top left looks sunken; a checked
                // icon is the sunken one.
                if (checked)
                    Draw3dRectRef(dc, g.iconFrame, sys.btnShadow, sys.btnHighlight);
                else
                    Draw3dRectRef(dc, g.iconFrame, sys.btnHighlight, sys.btnShadow);
            }
            DrawListImage(dc, *d.images, d.imageIndex, ix, iy);
        } else {
            if (checked) {
                FillRectRef(dc, g.iconBox, sys.light3d);
                if (m_newLook) Draw3dRectRef(dc, g.iconFrame, sys.btnShadow, sys.btnHighlight);
            } else {
                FillRectRef(dc, g.iconBox, F);
                Draw3dRectRef(dc, g.iconFrame, F, F);
            }
            DrawListImage(dc, *d.images, d.imageIndex, ix, iy);
        }
    } else if (checked) {
        DrawClassicCheck(dc, Rc(g.L + 1, g.T + g.d + 2, g.L + I + 1, g.T + g.d + J + 2), selected,
                         RadioOf(dis), m_newLook);
    }
    // Id 0 is excluded, so a default item of 0 makes nothing bold.
    const bool bold = dis.itemID != 0 && dis.itemID == m_defaultItem;
    if (grayed && !selected) {
        // The light copy lies one pixel right and down and must be drawn first, so that the gray
        // text covers it and leaves only an edge.
        DrawItemText(dc, g, d.text, bold, sys.btnHighlight, 1, 1);
        DrawItemText(dc, g, d.text, bold, kDisabledText, 0, 0);
    } else {
        // A grayed item that is selected has its text in the face colour on the highlight bar,
        // without the second copy.
        DrawItemText(dc, g, d.text, bold, grayed ? F : textColor, 0, 0);
    }
}

// Here the selection covers the whole row, icon column included, and a frame in the highlight
// colour surrounds it.
void COwnerDrawMenu::DrawItemFlat(DRAWITEMSTRUCT& dis) {
    if (!dis.dc || !dis.itemData) return;
    QImage& dc = *dis.dc;
    const MENU_ITEM_DATA& d = *dis.itemData;
    const SysColors& sys = GetSysColors();
    const COLORREF F = FaceColor();
    const bool menuIsFace = sys.menu == F;
    COLORREF M = sys.menu, C = F;
    // When menu and face colour are equal, the icon column would not stand out from the text area,
    // so the column gets a lighter face colour and the text area white.
    if (menuIsFace) {
        C = LightenColor(F, 0.35);
        M = 0xFFFFFF;
    }
    const COLORREF H = sys.highlight;
    const COLORREF S = menuIsFace ? LightenColor(H, 0.85) : LightenColor(H, 0.7);
    const ItemGeometry g = Geometry(dis.rcItem);
    const int I = kIconWidth, J = kIconHeight;
    const bool grayed = dis.itemState & ODS_GRAYED;
    const bool selected = !grayed && (dis.itemState & ODS_SELECTED); // never shown on grayed items
    const bool checked = dis.itemState & ODS_CHECKED;
    // The icon column over the full row height, one pixel wider than the icon frame.
    const QRect K = Rc(g.L, g.T, g.L + I + 5, g.B);

    if (d.flags & MF_SEPARATOR) {
        FillRectRef(dc, dis.rcItem, M);
        FillRectRef(dc, K, C);
        const int kRight = K.x() + K.width();
        // The line begins 4 pixels right of the icon column, which stays unbroken.
        DrawEtchedTop(dc, Rc(kRight + 4, g.T + (g.B - g.T) / 2, g.E, g.B));
        return;
    }
    if (!selected) {
        FillRectRef(dc, dis.rcItem, M);
        FillRectRef(dc, K, C);
    } else {
        FillRectRef(dc, dis.rcItem, S);
        Draw3dRectRef(dc, dis.rcItem, H, H);
    }
    const bool image = HasImage(d);
    if (image) {
        Draw3dRectRef(dc, g.iconBox, C, C);
        if (grayed) {
            QImage bmp = IconToBitmap(*d.images, d.imageIndex);
            Draw3dRectRef(dc, g.iconFrame, C, C);
            DrawEmbossedBitmap(dc, g.L + 2, g.T + g.d + 2, I, J, bmp, 0, 0, C);
        } else {
            if (selected) {
                // This fill also covers the outline drawn above in the column colour, which would
                // otherwise show on the selected row.
                FillRectRef(dc, g.iconBox, S);
                if (m_newLook && checked) Draw3dRectRef(dc, Rc(g.L, g.T, g.L + I + 4, g.B), H, H);
            } else if (checked) {
                // The check box behind a picture takes the height of the row instead of following
                // d, less one pixel when the menu has its own colour.
                const QRect r = Rc(g.L + 1, g.T, g.L + I + 4, menuIsFace ? g.B : g.B - 1);
                FillRectRef(dc, r, LightenColor(H, 0.85));
                Draw3dRectRef(dc, r, H, H);
            } else {
                FillRectRef(dc, g.iconBox, C);
                Draw3dRectRef(dc, g.iconFrame, C, C);
            }
            // One pixel further right than the embossed picture of a grayed item.
            DrawListImage(dc, *d.images, d.imageIndex, g.L + 3, g.T + g.d + 2);
        }
    } else if (checked) {
        const int extra = menuIsFace ? 0 : 1;
        DrawFlatCheck(dc, Rc(g.L + 2, g.T + g.d + 2, g.L + I + 2, g.T + g.d + J + 2 + extra), RadioOf(dis),
                      H);
    }
    const bool bold = dis.itemID != 0 && dis.itemID == m_defaultItem;
    COLORREF textColor = sys.menuText;
    // On the white text area the disabled colour is lightened by 0.55 of its distance to white.
    if (grayed) textColor = menuIsFace ? LightenColor(kDisabledText, 0.55) : kDisabledText;
    DrawItemText(dc, g, d.text, bold, textColor, 0, 0);
}

// The check state comes with the draw request, but the radio style is read from the menu that
// holds the command. Id 0 and a command that is not found give false, so the item gets a tick.
bool COwnerDrawMenu::RadioOf(const DRAWITEMSTRUCT& dis) {
    int pos = -1;
    COwnerDrawMenu* holder = dis.itemID ? FindMenuOfCommand(dis.itemID, &pos) : nullptr;
    return holder && (holder->GetMenuState(pos) & MF_RADIOCHECK);
}

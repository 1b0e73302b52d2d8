/*
 * Draws a push button by itself from state kept here: hover, check, open menu, and colours and
 * pictures for the in and out looks. Painting arrives in OnPaint, which gives the whole button to
 * DrawItem; that works in layers from frame and background through the picture to title and focus
 * frame. Mouse, focus and activation events maintain the hover flag, while Qt's clicked signal
 * leads to OnClicked, which toggles the check, runs the menu or opens the target. Icons and
 * bitmaps exclude each other, because setting one kind frees the other.
 */
#include "framework/controls/SkinButton.h"

#include "framework/controls/ProgramIcons.h"
#include "framework/UrlPolicy.h"

#include "framework/controls/SysColors.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr COLORREF kBtnText = 0x000000;
constexpr COLORREF kDarkShadow = 0x404040; // 64 64 64

CSkinButton::IconResolver& Resolver() {
    // One resolver serves all buttons. As a function-local static it is built on first use, so the
    // order of static initialisation does not matter.
    static CSkinButton::IconResolver resolver;
    return resolver;
}

int Ch(COLORREF c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// A one-colour copy of the picture's shape (its opaque pixels).
QImage ShapeIn(const QImage& shape, COLORREF colour) {
    QImage out(shape.size(), QImage::Format_ARGB32);
    const QRgb c = ColorFromRef(colour).rgb();
    // Alpha counts only as zero or not zero: a pixel with alpha 1 comes out as solid as one with
    // 255, so soft edges turn hard.
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            out.setPixel(x, y, qAlpha(shape.pixel(x, y)) ? (c | 0xFF000000u) : 0u);
    return out;
}

// The disabled look: the shape embossed in the highlight and shadow colours.
void DrawEmbossed(QPainter& dc, const QPoint& at, const QImage& shape) {
    // The highlight copy goes first, one pixel to the lower right. The shadow copy then covers
    // most of it and leaves a light rim, which gives the embossed look.
    dc.drawImage(at + QPoint(1, 1), ShapeIn(shape, GetSysColors().btnHighlight));
    dc.drawImage(at, ShapeIn(shape, GetSysColors().btnShadow));
}

// The masked bitmap as a picture with transparency (mask white: transparent).
QImage MaskedPicture(const QImage& bitmap, const QImage& mask) {
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull()) return out;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Pixels beyond the edge of a smaller mask stay visible. The mask's alpha is left out
            // of the comparison, only its colour counts.
            const bool transparent =
                x < mask.width() && y < mask.height() && (mask.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            if (transparent) out.setPixel(x, y, 0u);
        }
    return out;
}

} // namespace

CSkinButton::CSkinButton(QWidget* parent) : CPaintedWindow<QPushButton>(parent) {
    setMouseTracking(true);
    ResetColors(false);
    // Connected here, ahead of what users of the button connect, so their slots run after
    // OnClicked and already see the new check state, or run once the menu has closed.
    connect(this, &QAbstractButton::clicked, this, &CSkinButton::OnClicked);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::SetIconResolver(IconResolver resolver) {
    Resolver() = std::move(resolver);
}

void CSkinButton::Redraw(bool doRepaint) {
    if (doRepaint) update();
}

void CSkinButton::FreeImages() {
    m_iconIn = m_iconOut = QImage();
    m_bmpIn = m_bmpInMask = m_bmpOut = m_bmpOutMask = QImage();
}

int CSkinButton::LoadStateIcons(int inId, int outId) {
    const IconResolver& r = Resolver();
    // Without a resolver of their own, icons are the program's.
    const QImage in = r ? r(inId) : LoadProgramIcon(inId);
    QImage out;
    // An outId of 0 leaves the out picture null, and DrawIcon then shows the in picture in both
    // states. With kGreyOut the out picture is made from the in picture instead of being loaded.
    if (outId != 0 && outId != kGreyOut) out = r ? r(outId) : LoadProgramIcon(outId);
    return SetStateIcons(in, out, outId == kGreyOut);
}

int CSkinButton::SetStateIcons(const QImage& in, const QImage& out, bool greyOut) {
    FreeImages();
    // The earlier pictures, bitmaps included, are already freed here, so a result of 1 means that
    // the button has none left.
    if (in.isNull()) return 1;
    m_iconIn = in.convertToFormat(QImage::Format_ARGB32);
    if (greyOut)
        m_iconOut = CreateGrayIcon(m_iconIn);
    else if (!out.isNull())
        m_iconOut = out.convertToFormat(QImage::Format_ARGB32);
    Redraw(true);
    return 0;
}

int CSkinButton::SetStateBitmaps(const QImage& in, const QImage& inMask, const QImage& out,
                                 const QImage& outMask) {
    FreeImages();
    if (in.isNull()) return 1;
    m_bmpIn = in;
    m_bmpInMask = inMask;
    m_bmpOut = out;
    m_bmpOutMask = outMask;
    Redraw(true);
    return 0;
}

QImage CSkinButton::CreateGrayIcon(const QImage& icon) {
    if (icon.isNull()) return QImage();
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // Black would come out as black again, so it is skipped. Other pixels keep their alpha
            // and get the weighted brightness in all three channels: pure red gives 0.299 * 255 =
            // 76.
            if ((p & 0xFFFFFF) == 0) continue;
            const int g = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            out.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
        }
    return out;
}

int CSkinButton::SetFlatLook(bool flat, bool doRepaint) {
    m_flat = flat;
    Redraw(doRepaint);
    return 0;
}

int CSkinButton::SetPushOffset(int style, bool doRepaint) {
    if (style == 0)
        m_pressOffset = QPoint(1, 1);
    else if (style == 1)
        m_pressOffset = QPoint(0, 2);
    else
        return 6;
    Redraw(doRepaint);
    return 0;
}

int CSkinButton::SetChecked(bool checked, bool doRepaint) {
    if (m_checkBox) {
        m_checked = checked;
        Redraw(doRepaint);
    }
    return 0;
}

int CSkinButton::ResetColors(bool doRepaint) {
    const SysColors& sys = GetSysColors();
    m_colors[BTNST_COLOR_BK_IN] = m_colors[BTNST_COLOR_BK_OUT] = m_colors[BTNST_COLOR_BK_FOCUS] = sys.btnFace;
    m_colors[BTNST_COLOR_FG_IN] = m_colors[BTNST_COLOR_FG_OUT] = m_colors[BTNST_COLOR_FG_FOCUS] = kBtnText;
    Redraw(doRepaint);
    return 0;
}

int CSkinButton::SetStateColor(int index, COLORREF color, bool doRepaint) {
    if (index < 0 || index >= BTNST_MAX_COLORS) return 3;
    m_colors[index] = color;
    Redraw(doRepaint);
    return 0;
}

int CSkinButton::ShadeColor(int index, int shade, bool doRepaint) {
    if (index < 0 || index >= BTNST_MAX_COLORS) return 3;
    if (shade < -255 || shade > 255) return 5;
    const COLORREF c = m_colors[index];
    const int r = Ch(c, 0), g = Ch(c, 8), b = Ch(c, 16);
    // The shift is cut to the room left in the tightest channel, so all three move by the same
    // amount and none runs over into its neighbour. For 200, 220, 250 and a shade of 20, h is
    // min(20, 55, 35, 5) = 5, giving 205, 225, 255. A colour with a channel at 255 cannot get
    // lighter at all.
    int h = shade;
    if (shade > 0)
        h = std::min({shade, 255 - r, 255 - g, 255 - b});
    else if (shade < 0)
        h = std::max({shade, -r, -g, -b});
    m_colors[index] = static_cast<COLORREF>((r + h) | ((g + h) << 8) | ((b + h) << 16));
    Redraw(doRepaint);
    return 0;
}

int CSkinButton::SetTipText(const std::string& text, bool activate) {
    // An empty text leaves the present tip as it is. To remove the tip, pass some text with
    // activate false.
    if (text.empty()) return 0;
    setToolTip(activate ? QString::fromStdString(text) : QString());
    return 0;
}

int CSkinButton::SetOpenTarget(const std::string& text) {
    size_t n = std::min(text.size(), static_cast<size_t>(kOpenTargetBytes));
    // Never end inside a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    // When the text is cut, byte n is the first one left out and begins a character. If a
    // three-byte character starts one byte before the limit, n steps back by one and the whole
    // character is dropped.
    m_openTarget.assign(text, 0, n);
    return 0;
}

void CSkinButton::PreSubclassWindow(uint32_t style) {
    m_style = style & 0x1F;
    if (m_style & 0x2) m_checkBox = true;
    // Type 1 is turned into type 0 plus m_default, so the default state lives in a single flag
    // that SetButtonStyle can change later.
    if (m_style == 1) {
        m_default = true;
        m_style = 0;
    }
    setDefault(m_default);
}

void CSkinButton::SetButtonStyle(uint32_t style) {
    const uint32_t type = style & 0x1F;
    // Other types are ignored apart from the repaint, so a button cannot become a check box
    // through this call.
    if (type == 0 || type == 1) {
        m_default = type == 1;
        setDefault(m_default);
    }
    update();
}

void CSkinButton::SetCheck(int state) {
    // Both 1 and 2 count as checked. Unlike SetChecked this stores the state for any button, but
    // IsPressedLook and UseOut read it only when m_checkBox is set.
    m_checked = state == 1 || state == 2;
    Redraw(true);
}

void CSkinButton::CancelHover() {
    if (m_flat && m_hover) {
        m_hover = false;
        update();
    }
}

void CSkinButton::SetMenu(QMenu* menu, HWND owner, HWND callbackWnd, uint32_t callbackMsg,
                          LPARAM callbackParam) {
    m_menu = menu;
    m_menuOwner = owner;
    m_callbackWnd = callbackWnd;
    m_callbackMsg = callbackMsg;
    m_callbackParam = callbackParam;
}

void CSkinButton::SetSounds(int hoverId, uint32_t hoverFlags, int clickId, uint32_t clickFlags) {
    m_hoverSound = hoverId;
    m_hoverSoundFlags = hoverFlags;
    m_clickSound = clickId;
    m_clickSoundFlags = clickFlags;
}

void CSkinButton::SetBtnCursor(std::optional<QCursor> cursor) {
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
}

void CSkinButton::OnClicked() {
    setFocus(Qt::MouseFocusReason);
    if (m_clickSound) PlaySoundResEx(m_clickSound, m_clickSoundFlags);
    // The order decides which action wins: a check box never opens its menu, and a button with a
    // menu never opens its target.
    if (m_checkBox) {
        m_checked = !m_checked;
        update();
    } else if (m_menu) {
        // exec blocks until the menu closes, and this flag keeps the button looking pressed
        // meanwhile. repaint draws at once, where update would wait for the event loop.
        m_menuOpen = true;
        repaint();
        // The message goes out before exec shows the menu, while the receiver can still change its
        // entries.
        if (m_callbackWnd)
            SendMessage(m_callbackWnd, m_callbackMsg, reinterpret_cast<WPARAM>(m_menu.data()),
                        m_callbackParam);
        const QAction* chosen = m_menu->exec(mapToGlobal(QPoint(0, height())));
        m_menuOpen = false;
        repaint();
        // The command number is taken from the action's data. A dismissed menu and an action
        // without data both give 0, and nothing is posted.
        const int command = chosen ? chosen->data().toInt() : 0;
        if (command && m_menuOwner) PostMessage(m_menuOwner, kWmCommand, static_cast<WPARAM>(command), 0);
    } else if (!m_openTarget.empty()) {
        OpenWebPage(m_openTarget, 0);
    }
}

void CSkinButton::mouseMoveEvent(QMouseEvent* e) {
    QPushButton::mouseMoveEvent(e);
    if (!m_flat) return;
    // Moving in with the left button held does not start the hover. A hover already on is still
    // tested, so dragging off the button ends it.
    if ((e->buttons() & Qt::LeftButton) && !m_hover) return;
    const bool over = rect().contains(e->position().toPoint());
    // activeWindow is null while another program is in front; the button then lights up only if
    // m_alwaysHover is set.
    const bool active = QApplication::activeWindow() != nullptr || m_alwaysHover;
    if (over && active) {
        // Only the change into hover repaints and plays the sound, not every move inside the
        // button.
        if (!m_hover) {
            m_hover = true;
            update();
            if (m_hoverSound) PlaySoundResEx(m_hoverSound, m_hoverSoundFlags | kSndNoStop);
        }
    } else {
        CancelHover();
    }
}

void CSkinButton::leaveEvent(QEvent* e) {
    QPushButton::leaveEvent(e);
    CancelHover();
}

void CSkinButton::focusOutEvent(QFocusEvent* e) {
    QPushButton::focusOutEvent(e);
    CancelHover();
}

void CSkinButton::changeEvent(QEvent* e) {
    QPushButton::changeEvent(e);
    // Qt moves the focus on to the next tab item when a focused button is
    // disabled.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        CancelHover();
    else if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        CancelHover();
}

bool CSkinButton::IsPressedLook() const {
    return isDown() || (m_checkBox && m_checked) || m_menuOpen;
}

bool CSkinButton::UseOut() const {
    // A check box picks its picture by the check alone, whatever the mouse does. Other buttons
    // show the out picture only when neither hovered nor pressed.
    if (m_checkBox) return !m_checked;
    return !m_hover && !IsPressedLook();
}

void CSkinButton::DrawItem(QPainter& dc, const QRect& itemRect) {
    QRect r = itemRect;
    const bool pressed = IsPressedLook();
    const bool focused = hasFocus();
    const bool disabled = !isEnabled();
    const SysColors& sys = GetSysColors();

    if (!m_flat && (focused || m_default)) {
        dc.setPen(Qt::black);
        dc.setBrush(Qt::NoBrush);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, hence the -1: on a button 80 wide the frame runs from x = 0 to 79. After it r
        // shrinks, so background, bevel and caption stay inside the frame.
        dc.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    FillBackground(dc, r);

    if (pressed && !m_flat) {
        dc.setPen(ColorFromRef(sys.btnShadow));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (pressed && m_flat && m_flatBorder) {
        DrawBorder(dc, r);
    } else if (!pressed && !m_flat) {
        // Two nested bevels make the raised look, light at the top and left and dark at the bottom
        // and right. QRect's right and bottom are the last pixels inside, so these lines need no
        // correction.
        const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
        dc.setPen(ColorFromRef(sys.btnHighlight));
        dc.drawLine(x1, y1, x2 - 1, y1);
        dc.drawLine(x1, y1, x1, y2 - 1);
        dc.setPen(ColorFromRef(kDarkShadow));
        dc.drawLine(x1, y2, x2, y2);
        dc.drawLine(x2, y1, x2, y2);
        dc.setPen(ColorFromRef(sys.light3d));
        dc.drawLine(x1 + 1, y1 + 1, x2 - 2, y1 + 1);
        dc.drawLine(x1 + 1, y1 + 1, x1 + 1, y2 - 2);
        dc.setPen(ColorFromRef(sys.btnShadow));
        dc.drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
        dc.drawLine(x2 - 1, y1 + 1, x2 - 1, y2 - 1);
    } else if (m_hover && m_flatBorder) {
        DrawBorder(dc, r);
    }

    const QString title = text();
    // The picture has to be drawn before the title, because PlaceImage takes the picture's share
    // out of this rectangle.
    QRect caption = r;
    if (!m_iconIn.isNull())
        DrawIcon(dc, !title.isEmpty(), r, caption, pressed, disabled);
    else if (!m_bmpIn.isNull())
        DrawBitmap(dc, !title.isEmpty(), r, caption, pressed, disabled);
    if (!title.isEmpty()) DrawTitle(dc, title, r, caption, pressed, disabled);

    if (focused && (!m_flat || m_drawFocusFlat)) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        dc.setPen(pen);
        dc.setBrush(Qt::NoBrush);
        // Measured from the whole item and not from r, so the dotted frame stays put whether or
        // not the black frame was drawn. On a width of 80 it runs from x = 3 to 76.
        dc.drawRect(itemRect.adjusted(3, 3, -4, -4));
    }
}

void CSkinButton::FillBackground(QPainter& dc, const QRect& rect) {
    COLORREF c = m_colors[BTNST_COLOR_BK_OUT];
    // Hover and the pressed look come before focus, so a focused button still changes its
    // background under the mouse.
    if (m_hover || IsPressedLook())
        c = m_colors[BTNST_COLOR_BK_IN];
    else if (hasFocus())
        c = m_colors[BTNST_COLOR_BK_FOCUS];
    dc.fillRect(rect, ColorFromRef(c));
}

int CSkinButton::DrawBorder(QPainter&, const QRect&) {
    return 0;
}

// Returns the picture's place and cuts the caption down to what remains. Without a title the
// picture is centred whatever the alignment, and the caption is left alone.
QRect CSkinButton::PlaceImage(const QRect& item, QRect& caption, const QSize& image, bool hasTitle,
                              bool pressed) const {
    const int w = image.width(), h = image.height();
    int x = item.left() + (item.width() - w) / 2;
    int y = item.top() + (item.height() - h) / 2;
    switch (m_align) {
    case ST_ALIGN_VERT:
        if (hasTitle) {
            y = item.top() + m_marginY;
            caption.setTop(caption.top() + h);
        }
        break;
    case ST_ALIGN_HORIZ_RIGHT:
        if (hasTitle) {
            // right() + 1 is the edge just past the item. For a width of 80, a margin of 4 and a
            // picture 16 wide, x is 60 and the caption runs from 4 to 59.
            x = item.right() + 1 - m_marginX - w;
            caption.setLeft(item.left() + m_marginX);
            caption.setRight(x - 1);
        }
        break;
    default:
        if (hasTitle) {
            // The margin is used on both sides of the picture: with a margin of 4 and a width of
            // 16, the picture starts at 4 and the caption at 24.
            x = item.left() + m_marginX;
            caption.setLeft(x + w + m_marginX);
        }
        break;
    }
    // A check box looks pressed for as long as it is checked, so the offset would leave its
    // picture shifted all that time. DrawTitle makes the same exception, which keeps picture and
    // text together.
    if (pressed && !m_checkBox) {
        x += m_pressOffset.x();
        y += m_pressOffset.y();
    }
    return QRect(x, y, w, h);
}

void CSkinButton::DrawIcon(QPainter& dc, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                           bool disabled) {
    const QImage& icon = (UseOut() && !m_iconOut.isNull()) ? m_iconOut : m_iconIn;
    const QRect at = PlaceImage(item, caption, icon.size(), hasTitle, pressed);
    if (disabled)
        DrawEmbossed(dc, at.topLeft(), icon);
    else
        dc.drawImage(at.topLeft(), icon);
}

void CSkinButton::DrawBitmap(QPainter& dc, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                             bool disabled) {
    // Without an out bitmap the in bitmap serves both states. Each bitmap must go with its own
    // mask, which is applied anew at every paint.
    const bool out = UseOut() && !m_bmpOut.isNull();
    const QImage picture = out ? MaskedPicture(m_bmpOut, m_bmpOutMask) : MaskedPicture(m_bmpIn, m_bmpInMask);
    const QRect at = PlaceImage(item, caption, picture.size(), hasTitle, pressed);
    // With m_greyBitmap off, a disabled button shows its bitmap unchanged, while icons are always
    // embossed.
    if (disabled && m_greyBitmap)
        DrawEmbossed(dc, at.topLeft(), picture);
    else
        dc.drawImage(at.topLeft(), picture);
}

void CSkinButton::DrawTitle(QPainter& dc, const QString& title, const QRect&, QRect caption, bool pressed,
                            bool disabled) {
    if (pressed && !m_checkBox) caption.translate(m_pressOffset);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    dc.setFont(font());
    if (disabled) {
        // Light text one pixel to the lower right goes first and the shadow text over it, matching
        // the picture from DrawEmbossed.
        dc.setPen(ColorFromRef(GetSysColors().btnHighlight));
        dc.drawText(caption.translated(1, 1), flags, title);
        dc.setPen(ColorFromRef(GetSysColors().btnShadow));
        dc.drawText(caption, flags, title);
        return;
    }
    const bool in = m_hover || pressed;
    dc.setPen(ColorFromRef(m_colors[in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]));
    dc.drawText(caption, flags, title);
}

QImage CSkinButton::Render() {
    return PaintSurface();
}

void CSkinButton::OnPaint(QImage& surface, const QRect&) {
    QPainter dc(&surface);
    // The area to repaint is ignored and the whole button is drawn, so each layer is laid over a
    // fresh background.
    DrawItem(dc, rect());
}

#pragma once
// The shell's owner-drawn push button: flat (hovering changes its colours) or
// the standard 3-D look, an icon or a masked bitmap beside or above the
// caption with separate in (hovered) and out pictures and a grey picture when
// disabled, six state colours, an optional check-box mode, a tooltip and an
// optional page to open when clicked. Pictures are given as images so that the
// skin and resource layers can pass what they loaded. UI thread only.

#include "framework/GameHelpers.h"
#include "platform/MsgWindow.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>

class QMenu;

class CSkinButton : public CPaintedWindow<QPushButton> {
    Q_OBJECT
  public:
    enum {
        BTNST_COLOR_BK_IN = 0,
        BTNST_COLOR_FG_IN,
        BTNST_COLOR_BK_OUT,
        BTNST_COLOR_FG_OUT,
        BTNST_COLOR_BK_FOCUS,
        BTNST_COLOR_FG_FOCUS,
        BTNST_MAX_COLORS
    };
    enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };
    static constexpr int kGreyOut = -2; // an out picture that is a grey copy of the in one
    static constexpr int kOpenTargetBytes = 260;
    static constexpr uint32_t kWmCommand = 0x0111; // what a chosen menu command is posted as
    static constexpr uint32_t kSndNoStop = 0x0010; // the hover sound never cuts a playing one

    explicit CSkinButton(QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Icons by resource id, through the resolver the resource layer sets.
    using IconResolver = std::function<QImage(int id)>;
    static void SetIconResolver(IconResolver resolver);
    // out 0: none; kGreyOut: a grey copy of the in icon; else another id.
    int LoadStateIcons(int inId, int outId);
    // A null in icon clears every picture and returns 1. greyOut makes the out
    // icon a grey copy of the in icon (out is then ignored).
    int SetStateIcons(const QImage& in, const QImage& out = QImage(), bool greyOut = false);
    // Masks: white is transparent.
    int SetStateBitmaps(const QImage& in, const QImage& inMask, const QImage& out = QImage(),
                        const QImage& outMask = QImage());

    int SetFlatLook(bool flat, bool repaint = true);
    int SetPushOffset(int style, bool repaint = true);
    int SetChecked(bool checked, bool repaint = true);
    int ResetColors(bool repaint = true);
    int SetStateColor(int index, COLORREF color, bool repaint = true);
    int ShadeColor(int index, int shade, bool repaint = true);
    COLORREF GetStateColor(int index) const {
        return index >= 0 && index < BTNST_MAX_COLORS ? m_colors[index] : 0;
    }
    int SetTipText(const std::string& text, bool activate);
    // At most 260 bytes, never cutting a character; opened (http and https
    // only) when the button is clicked outside check-box mode.
    int SetOpenTarget(const std::string& text);
    const std::string& GetOpenTarget() const { return m_openTarget; }
    void SetAlign(int align) { m_align = align; }
    // A click opens menu (kept by the caller) under the button; a chosen
    // action's data() is posted to owner as a command. Before it opens,
    // callbackWnd (when set) is sent (callbackMsg, the menu, callbackParam).
    void SetMenu(QMenu* menu, HWND owner, HWND callbackWnd = 0, uint32_t callbackMsg = 0,
                 LPARAM callbackParam = 0);
    // Sound resources for the sound layer; 0 plays none.
    void SetSounds(int hoverId, uint32_t hoverFlags, int clickId, uint32_t clickFlags);
    // nullopt: the default cursor.
    void SetBtnCursor(std::optional<QCursor> cursor);
    bool IsMenuOpen() const { return m_menuOpen; }

    // The button style bits (low five): a check-box style turns on check-box
    // mode, the default push button style the default flag.
    void PreSubclassWindow(uint32_t style);
    void SetButtonStyle(uint32_t style);
    void SetCheck(int state);
    int GetCheck() const { return m_checked ? 1 : 0; }
    bool IsCheckBox() const { return m_checkBox; }
    bool IsDefault() const { return m_default; }
    bool IsHovered() const { return m_hover; }

    void CancelHover();
    // A grey copy (non-black pixels to their luminance), the mask kept.
    static QImage CreateGrayIcon(const QImage& icon);

    // The whole button as it paints now.
    QImage Render();

  protected:
    virtual void DrawItem(QPainter& dc, const QRect& rect);
    virtual void FillBackground(QPainter& dc, const QRect& rect);
    virtual int DrawBorder(QPainter& dc, const QRect& rect);
    virtual void DrawIcon(QPainter& dc, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                          bool disabled);
    virtual void DrawBitmap(QPainter& dc, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                            bool disabled);
    virtual void DrawTitle(QPainter& dc, const QString& title, const QRect& item, QRect caption, bool pressed,
                           bool disabled);

    void OnPaint(QImage& surface, const QRect& area) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void OnClicked();
    void FreeImages();
    void Redraw(bool repaint);
    bool IsPressedLook() const;
    bool UseOut() const;
    QRect PlaceImage(const QRect& item, QRect& caption, const QSize& image, bool hasTitle,
                     bool pressed) const;

    QImage m_iconIn, m_iconOut;
    QImage m_bmpIn, m_bmpInMask, m_bmpOut, m_bmpOutMask;
    bool m_greyBitmap = true;
    bool m_flat = true;
    bool m_hover = false;
    bool m_default = false;
    bool m_checkBox = false;
    bool m_checked = false;
    bool m_drawFocusFlat = false;
    bool m_flatBorder = true;
    bool m_alwaysHover = true;
    int m_align = ST_ALIGN_HORIZ;
    int m_marginX = 3;
    int m_marginY = 3;
    QPoint m_pressOffset{1, 1};
    COLORREF m_colors[BTNST_MAX_COLORS] = {};
    uint32_t m_style = 0;
    std::string m_openTarget;
    QPointer<QMenu> m_menu;
    HWND m_menuOwner = 0;
    HWND m_callbackWnd = 0;
    uint32_t m_callbackMsg = 0;
    LPARAM m_callbackParam = 0;
    bool m_menuOpen = false;
    int m_hoverSound = 0;
    uint32_t m_hoverSoundFlags = 0;
    int m_clickSound = 0;
    uint32_t m_clickSoundFlags = 0;
};

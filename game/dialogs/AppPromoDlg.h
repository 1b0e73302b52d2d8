#pragma once
// The small promotion popup of the table's QR button: the skin's picture
// "AppSrcBack" with its magenta parts cut away, the table's QR code on it, a
// button that opens the mobile application's page and one that hides the
// popup. A frameless tool window without owner, created on first use and
// shown and hidden from then on. UI thread only.

#include "platform/MsgWindow.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

class CAppPromoDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr int ID_OPEN_APP_PAGE = 1098;
    static constexpr int ID_HIDE = 1099;
    static constexpr uint32_t kKeyColor = 0xFF00FF; // cut away from the picture
    // The window without a skin picture.
    static constexpr int kPlainWidth = 190;
    static constexpr int kPlainHeight = 230;
    // Where the QR picture is stretched to.
    static constexpr QRect kQrRect{35, 40, 112, 112};

    // The QR picture to paint, asked on every paint (null or a null image:
    // none yet), so the popup always shows the table's current code.
    using QrSource = std::function<const QImage*()>;

    // gameIniPath: the game's ini, whose [ADVERT] AppPage is the address of
    // the mobile application's page (none: the open button does nothing).
    CAppPromoDlg(QrSource qr, std::string gameIniPath);
    ~CAppPromoDlg() override;

    // Takes the skin's background again (at creation and after a skin
    // change): size, window mask and button places follow the picture.
    void LoadSkin();

    // The QR button's click: a hidden popup is first placed beside the button
    // (its size kept), then the popup shows or hides.
    void ToggleBeside(const QRect& buttonOnScreen);
    // The popup's top-left beside the QR button: its right edge 60 px right
    // of the button's left, its bottom 265 px below the button's bottom edge
    // (top + height).
    static QPoint PlaceBeside(const QRect& buttonOnScreen, QSize popup);

    void OnHide();        // 1099
    void OnOpenAppPage(); // 1098
    // The page's address as the game's ini gives it (blanks dropped).
    std::string AppPageAddress() const;

  protected:
    void OnPaint(QImage& surface, const QRect& area) override;

  private:
    QrSource m_qr;
    std::string m_iniPath;
    QImage m_back; // the skin's picture, our own reference to its pixels
};

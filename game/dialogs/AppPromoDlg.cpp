/*
 * Paints and places a frameless popup that carries a QR picture and two buttons. LoadSkin decides
 * the size, the window's shape and the button places, so it must run again when the skin changes.
 * Each paint asks m_qr for the picture instead of keeping one, so a new code needs only a repaint.
 * Clicks reach OnOpenAppPage and OnHide, and ToggleBeside also closes through OnHide.
 */
#include "game/dialogs/AppPromoDlg.h"

#include "framework/GameHelpers.h"
#include "platform/IniFile.h"
#include "platform/PageOpener.h"
#include "platform/SkinLibrary.h"
#include "support/QelLog.h"

#include <QPainter>
#include <QPushButton>
#include <QRegion>

#include <utility>

namespace {

constexpr QRgb kPlainBackground = 0xFFF4F4EE;

} // namespace

CAppPromoDlg::CAppPromoDlg(QrSource qr, std::string gameIniPath)
    : CMsgWindow<QDialog>(static_cast<QWidget*>(nullptr), Qt::Tool | Qt::FramelessWindowHint),
      m_qr(std::move(qr)), m_iniPath(std::move(gameIniPath)) {
    auto* open = new QPushButton(QString::fromUtf8("下载"), this);
    SetControl(ID_OPEN_APP_PAGE, open);
    connect(open, &QPushButton::clicked, this, [this] { OnOpenAppPage(); });
    auto* hide = new QPushButton(QString::fromUtf8("×"), this);
    SetControl(ID_HIDE, hide);
    connect(hide, &QPushButton::clicked, this, [this] { OnHide(); });
    // QDialog would otherwise let Enter press one of these buttons, and a click would leave the
    // keyboard focus on it.
    for (QPushButton* b : {open, hide}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    LoadSkin();
}

CAppPromoDlg::~CAppPromoDlg() = default;

void CAppPromoDlg::LoadSkin() {
    const QImage* back = skinppGetBitmapRes("AppSrcBack");
    QSize size(kPlainWidth, kPlainHeight);
    if (back && !back->isNull()) {
        // A copy shares the pixels and keeps them when the skin layer lets go.
        m_back = *back;
        size = skinppGetBitmapSize(back);
        setFixedSize(size);
        setMask(skinppCreateRgnFromFile(back, kKeyColor));
    } else {
        // Without a picture both the old image and the old mask must go, or the plain window would
        // keep the outline of the previous skin.
        m_back = QImage();
        setFixedSize(size);
        clearMask();
    }
    const int w = size.width();
    const int h = size.height();
    // The places count from the right and bottom edges, so they follow the picture's size: in the
    // plain 190 x 230 window this button starts at (85, 192).
    if (QWidget* open = Control(ID_OPEN_APP_PAGE)) open->setGeometry(w - 105, h - 38, 60, 22);
    if (QWidget* hide = Control(ID_HIDE)) hide->setGeometry(w - 30, 15, 19, 16);
    update();
}

void CAppPromoDlg::OnPaint(QImage& surface, const QRect& area) {
    QPainter dc(&surface);
    dc.setClipRect(area);
    if (m_back.isNull()) {
        dc.fillRect(surface.rect(), QColor::fromRgb(kPlainBackground));
    } else {
        // Source mode copies the picture's pixels, alpha included, instead of blending them with
        // what the surface held. The normal mode is put back for the QR picture.
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.drawImage(0, 0, m_back);
        dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QImage* qr = m_qr ? m_qr() : nullptr;
    // Nearest pixels (no smoothing), as a stretched blit.
    if (qr && !qr->isNull()) dc.drawImage(kQrRect, *qr);
}

// For a button at (500, 100) that is 30 high and a 190 x 230 popup, bottom is 130 and the result
// is (370, 165).
QPoint CAppPromoDlg::PlaceBeside(const QRect& buttonOnScreen, QSize popup) {
    const int bottom = buttonOnScreen.y() + buttonOnScreen.height();
    return QPoint(buttonOnScreen.x() - popup.width() + 60, bottom - popup.height() + 265);
}

void CAppPromoDlg::ToggleBeside(const QRect& buttonOnScreen) {
    if (isVisible()) {
        OnHide();
        return;
    }
    // Placed anew at each showing, because the button may have moved on the screen since the last
    // one.
    move(PlaceBeside(buttonOnScreen, size()));
    show();
}

void CAppPromoDlg::OnHide() {
    SkinHideWindow(this);
    hide();
}

std::string CAppPromoDlg::AppPageAddress() const {
    if (m_iniPath.empty()) return std::string();
    std::string url = GetPrivateProfileString("ADVERT", "AppPage", "", m_iniPath, 259);
    return TrimSpaces(url);
}

void CAppPromoDlg::OnOpenAppPage() {
    const std::string url = AppPageAddress();
    if (url.empty()) return;
    if (!OpenWebPage(url)) LogPrintf("app page: not a web address, not opened: %s", url.c_str());
}

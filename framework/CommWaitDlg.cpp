#include "framework/CommWaitDlg.h"

#include "framework/GameApp.h"
#include "framework/GameCommThread.h"
#include "framework/GameSkinIni.h"
#include "framework/controls/SysColors.h"
#include "framework/controls/WaitBar.h"
#include "platform/IniFile.h"
#include "platform/SkinLibrary.h"
#include "platform/UiWait.h"
#include "support/QelLog.h"

#include <QBackingStore>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QWindow>

namespace {

// The size of the skins' background bitmap: it is stretched to the client
// area in any case.
constexpr int kWidth = 300;
constexpr int kHeight = 90;
constexpr size_t kMaxIniValue = 257;

// A bitmap named by the skin is a file inside the skin's folder.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    return name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

// The skin's current one, else the one the game's ini names.
std::string ApplicationSkin() {
    CGameApp* app = CGameApp::Get();
    if (!app) return {};
    if (CGameSkinIni* skins = app->GetSkinIni()) return skins->GetSkinPath();
    return app->GetSkinPath();
}

void Line(QPainter& dc, COLORREF c, int x1, int y1, int x2, int y2) {
    dc.setPen(ColorFromRef(c));
    dc.drawLine(x1, y1, x2, y2);
}

} // namespace

CCommWaitDlg::CCommWaitDlg(CWaitMailbox& mailbox) : m_mailbox(mailbox) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    m_label = new QLabel(this);
    m_label->setGeometry(14, 14, kWidth - 28, 38);
    m_label->setWordWrap(true);
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_bar = new CWaitBar(this);
    m_bar->setGeometry(BarRect());
    std::string text, skin;
    bool visible = false;
    (void)m_mailbox.Read(text, visible, skin);
    LoadSkin(skin.empty() ? ApplicationSkin() : skin);
    m_label->setText(QString::fromStdString(text));
    SetTimer(TIMER_TICK, kTickMs);
    m_hook = UiWait::AddSliceHook([this] { Tick(); });
    if (visible) setVisible(true);
}

CCommWaitDlg::~CCommWaitDlg() {
    UiWait::RemoveSliceHook(m_hook);
}

QString CCommWaitDlg::Text() const {
    return m_label->text();
}

QRect CCommWaitDlg::BarRect() {
    return QRect(14, kHeight - 30, kWidth - 28, 14);
}

void CCommWaitDlg::LoadSkin(const std::string& skinIni) {
    m_skinPath = skinIni;
    m_background = QImage();
    COLORREF fg = kDefaultBarFg, bg = kDefaultBarBg;
    if (!skinIni.empty()) {
        const std::string folder = skinIni.substr(0, skinIni.find_last_of('/') + 1);
        const std::string name =
            GetPrivateProfileString("BitmapResource", "CommDlgBK", "", skinIni, kMaxIniValue);
        if (IsPlainFileName(name))
            m_background = SkinReadImage(folder + name);
        else if (!name.empty())
            LogPrintf("wait dialog: background '%s' is not a file of the skin", name.c_str());
        fg = ParseColor(GetPrivateProfileString("CommColors", "WaitBarfg", "", skinIni, kMaxIniValue), fg);
        bg = ParseColor(GetPrivateProfileString("CommColors", "WaitBarbg", "", skinIni, kMaxIniValue), bg);
    }
    m_bar->SetColors(fg, bg);
    DrawNow(rect(), [this](QImage& surface) { OnPaint(surface, surface.rect()); });
    m_bar->DrawBar();
}

void CCommWaitDlg::OnTimer(uint32_t id) {
    if (id == TIMER_TICK) Follow();
}

bool CCommWaitDlg::Follow() {
    std::string text, skin;
    bool visible = false;
    if (!m_mailbox.Read(text, visible, skin)) return false;
    if (skin != m_skinPath && !skin.empty()) LoadSkin(skin);
    const QString shown = QString::fromStdString(text);
    if (shown != m_label->text()) {
        m_label->setText(shown);
        // Drawn at once: inside a wait no paint event would come.
        if (isVisible()) DrawNow(rect(), [this](QImage& surface) { OnPaint(surface, surface.rect()); });
    }
    // A window shown anew comes up on top of the others.
    if (visible != isVisible()) setVisible(visible);
    return true;
}

void CCommWaitDlg::Tick() {
    const bool changed = Follow();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool stepped = false;
    if (isVisible() && now - m_lastStep >= kTickMs) {
        m_lastStep = now;
        m_bar->OnTimer(CWaitBar::TIMER_STEP); // rotates and draws straight
        stepped = true;
    }
    if (changed || stepped) PresentUnexposed();
}

void CCommWaitDlg::PresentUnexposed() {
    QWindow* window = windowHandle();
    QBackingStore* store = backingStore();
    if (!isVisible() || !window || !window->handle() || !store || window->isExposed()) return;
    // Shown inside a wait, the window system's expose never came through (it
    // waits in the queue with everything else), so the usual repaint draws
    // nothing: the whole dialog with its text and bar goes to the window here.
    if (store->size() != size()) store->resize(size());
    const QRegion all(rect());
    store->beginPaint(all);
    {
        QPainter dc(store->paintDevice());
        render(&dc, QPoint(), all, QWidget::DrawChildren);
    }
    store->endPaint();
    store->flush(all, window);
}

void CCommWaitDlg::showEvent(QShowEvent* e) {
    CMsgWindow<QDialog>::showEvent(e);
    m_bar->StartTimer(kTickMs);
}

void CCommWaitDlg::hideEvent(QHideEvent* e) {
    m_bar->StopTimer();
    CMsgWindow<QDialog>::hideEvent(e);
}

void CCommWaitDlg::OnPaint(QImage& surface, const QRect& area) {
    QPainter dc(&surface);
    const QRect all = surface.rect();
    if (!m_background.isNull())
        dc.drawImage(all, m_background);
    else
        dc.fillRect(area, ColorFromRef(GetSysColors().btnFace));
    // A raised edge round the dialog and a sunken one round the bar, so the
    // dialog stands out on any desktop.
    const SysColors& c = GetSysColors();
    const int r = all.right(), b = all.bottom();
    Line(dc, c.light3d, 0, 0, r - 1, 0);
    Line(dc, c.light3d, 0, 0, 0, b - 1);
    Line(dc, c.darkShadow, 0, b, r, b);
    Line(dc, c.darkShadow, r, 0, r, b);
    Line(dc, c.btnHighlight, 1, 1, r - 2, 1);
    Line(dc, c.btnHighlight, 1, 1, 1, b - 2);
    Line(dc, c.btnShadow, 1, b - 1, r - 1, b - 1);
    Line(dc, c.btnShadow, r - 1, 1, r - 1, b - 1);
    const QRect bar = BarRect().adjusted(-1, -1, 1, 1);
    Line(dc, c.btnShadow, bar.left(), bar.top(), bar.right(), bar.top());
    Line(dc, c.btnShadow, bar.left(), bar.top(), bar.left(), bar.bottom());
    Line(dc, c.btnHighlight, bar.left(), bar.bottom(), bar.right(), bar.bottom());
    Line(dc, c.btnHighlight, bar.right(), bar.top(), bar.right(), bar.bottom());
}

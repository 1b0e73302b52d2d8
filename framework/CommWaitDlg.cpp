#include "framework/CommWaitDlg.h"

#include "framework/GameCommThread.h"
#include "platform/UiWait.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kSegments = 20;
constexpr int kWidth = 300;
constexpr int kHeight = 80;

} // namespace

CCommWaitDlg::CCommWaitDlg(CWaitMailbox& mailbox) : m_mailbox(mailbox) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    m_label = new QLabel(this);
    m_label->setGeometry(10, 10, 280, 36);
    m_label->setWordWrap(true);
    SetTimer(TIMER_TICK, kTickMs);
    m_hook = UiWait::AddSliceHook([this] { Tick(); });
}

CCommWaitDlg::~CCommWaitDlg() {
    UiWait::RemoveSliceHook(m_hook);
}

QString CCommWaitDlg::Text() const {
    return m_label->text();
}

QRect CCommWaitDlg::BarRect() {
    const int w = (kWidth - 20) / kSegments;
    return QRect(10, 56, w * kSegments, 12);
}

void CCommWaitDlg::OnTimer(uint32_t id) {
    if (id == TIMER_TICK) Tick();
}

void CCommWaitDlg::Tick() {
    std::string text, skin;
    bool visible = false;
    if (m_mailbox.Read(text, visible, skin)) {
        m_label->setText(QString::fromStdString(text));
        setVisible(visible);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (isVisible() && now - m_lastStep >= kTickMs) {
        m_lastStep = now;
        m_step = (m_step + 1) % kSegments;
        DrawNow(BarRect(), [this](QImage& surface) { PaintBar(surface); });
    }
}

void CCommWaitDlg::PaintBar(QImage& surface) const {
    QPainter p(&surface);
    const QRect bar = BarRect();
    const int w = bar.width() / kSegments;
    p.fillRect(bar, palette().window());
    for (int i = 0; i < kSegments; ++i)
        p.fillRect(bar.x() + i * w, bar.y(), w - 2, bar.height(),
                   i <= m_step ? QColor(0x2E, 0x46, 0x1A) : QColor(0x73, 0x94, 0x42));
}

void CCommWaitDlg::OnPaint(QImage& surface, const QRect& area) {
    QPainter(&surface).fillRect(area, palette().window());
    PaintBar(surface);
}

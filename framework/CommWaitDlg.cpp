#include "framework/CommWaitDlg.h"

#include "framework/GameCommThread.h"
#include "platform/UiWait.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

CCommWaitDlg::CCommWaitDlg(CWaitMailbox& mailbox) : m_mailbox(mailbox) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(300, 80);
    m_label = new QLabel(this);
    m_label->setGeometry(10, 10, 280, 36);
    m_label->setWordWrap(true);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CCommWaitDlg::Tick);
    timer->start(200);
    m_hook = UiWait::AddSliceHook([this] { Tick(); });
}

CCommWaitDlg::~CCommWaitDlg() {
    UiWait::RemoveSliceHook(m_hook);
}

QString CCommWaitDlg::Text() const {
    return m_label->text();
}

void CCommWaitDlg::Tick() {
    std::string text, skin;
    bool visible = false;
    if (m_mailbox.Read(text, visible, skin)) {
        m_label->setText(QString::fromStdString(text));
        setVisible(visible);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (isVisible() && now - m_lastStep >= 200) {
        m_lastStep = now;
        m_step = (m_step + 1) % 20;
        repaint(); // at once, also while the UI thread is blocked
    }
}

void CCommWaitDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int w = (width() - 20) / 20;
    for (int i = 0; i < 20; ++i)
        p.fillRect(10 + i * w, 56, w - 2, 12,
                   i <= m_step ? QColor(0x2E, 0x46, 0x1A) : QColor(0x73, 0x94, 0x42));
}

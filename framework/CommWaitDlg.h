#pragma once
// The wait dialog: a text and a moving bar, shown while the UI thread is
// blocked in a connect, a request or a pause. It lives on the UI thread and
// follows the communication thread's mailbox; it ticks from its own timer when
// the loop runs and from the UI wait's slices when it does not.

#include "platform/MsgWindow.h"

#include <QDialog>

class QLabel;
class CWaitMailbox;

class CCommWaitDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_TICK = 1;
    static constexpr int kTickMs = 200;

    explicit CCommWaitDlg(CWaitMailbox& mailbox);
    ~CCommWaitDlg() override;
    // Reads the mailbox; moves the bar, drawn straight onto the window when shown.
    void Tick();
    QString Text() const;
    int Step() const { return m_step; }
    // Where the bar is drawn.
    static QRect BarRect();

  protected:
    void OnTimer(uint32_t id) override;
    void OnPaint(QImage& surface, const QRect& area) override;

  private:
    void PaintBar(QImage& surface) const;

    CWaitMailbox& m_mailbox;
    QLabel* m_label;
    int m_step = 0;
    int m_hook = 0;
    qint64 m_lastStep = 0;
};

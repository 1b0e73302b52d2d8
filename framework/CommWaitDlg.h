#pragma once
// The wait dialog: a text and a moving bar, shown while the UI thread is
// blocked in a connect, a request or a pause. It lives on the UI thread and
// follows the communication thread's mailbox; it ticks from its own timer when
// the loop runs and from the UI wait's slices when it does not.

#include <QDialog>

class QLabel;
class CWaitMailbox;

class CCommWaitDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CCommWaitDlg(CWaitMailbox& mailbox);
    ~CCommWaitDlg() override;
    // Reads the mailbox; moves the bar; repaints at once when shown.
    void Tick();
    QString Text() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    CWaitMailbox& m_mailbox;
    QLabel* m_label;
    int m_step = 0;
    int m_hook = 0;
    qint64 m_lastStep = 0;
};

#pragma once
// The wait dialog: a text and the busy bar over the skin's background, shown
// while the UI thread is blocked in a connect, a request or a pause. It lives
// on the UI thread and follows the communication thread's mailbox (texts, show,
// hide, the skin). With the loop running it reads the mailbox from its own
// timer and the bar rotates from the bar's timer; while the UI thread waits,
// the wait's slices do both, so the bar keeps moving on screen.

#include "framework/GameHelpers.h"
#include "platform/MsgWindow.h"

#include <QDialog>
#include <QImage>

#include <string>

class QLabel;
class CWaitBar;
class CWaitMailbox;

class CCommWaitDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_TICK = 1;
    static constexpr int kTickMs = 200; // the bar's step
    static constexpr COLORREF kDefaultBarFg = 0x1A462E;
    static constexpr COLORREF kDefaultBarBg = 0x429473;

    // Takes the skin the mailbox names, else the application's current one.
    explicit CCommWaitDlg(CWaitMailbox& mailbox);
    ~CCommWaitDlg() override;

    // One slice of a blocked wait: follows the mailbox, then moves the bar one
    // step when a step is due, drawn straight onto the window.
    void Tick();
    // Reads the skin.ini's background bitmap and bar colours and repaints; an
    // empty path (or a skin without them) gives the face colour and the
    // default bar colours.
    void LoadSkin(const std::string& skinIni);

    QString Text() const;
    CWaitBar* Bar() const { return m_bar; }
    const QImage& Background() const { return m_background; }
    const std::string& SkinPath() const { return m_skinPath; }
    // Where the bar sits, in the dialog's client coordinates.
    static QRect BarRect();

  protected:
    void OnTimer(uint32_t id) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    // Applies what the mailbox holds; false when it had not changed.
    bool Follow();
    // Draws the whole dialog to a window not exposed yet.
    void PresentUnexposed();

    CWaitMailbox& m_mailbox;
    QLabel* m_label;
    CWaitBar* m_bar;
    QImage m_background;
    std::string m_skinPath;
    int m_hook = 0;
    qint64 m_lastStep = 0;
};

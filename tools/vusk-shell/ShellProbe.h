#pragma once
// What the demo shell shows, written as text for whoever drives it without a
// screen: $VUSK_SHELL_STATE names a file that is rewritten (whole, by rename)
// five times a second with the frame's state, the chat pane's lines, the
// player list's rows and the message boxes on screen. With
// $VUSK_SHELL_ANSWER=1 or 2 each box is answered with that button once it has
// been written out. Without the variables nothing runs.

#include <QObject>
#include <QTimer>

#include <string>

class CShellFrame;

class CShellProbe : public QObject {
  public:
    explicit CShellProbe(CShellFrame* frame);
    // true when the environment asks for a state file.
    bool Active() const { return !m_path.empty(); }
    // The state as it would be written now.
    std::string State() const;

  private:
    void Tick();

    CShellFrame* m_frame;
    std::string m_path;
    int m_answer = 0;
    QTimer m_timer;
};

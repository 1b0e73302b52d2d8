#pragma once
// Plays the user's chair for end-to-end runs (VUSK_DRIVE): it answers the
// boxes, presses start, and on each of the user's turns does what a click
// would: the bid or the pass in the bidding dialog, a suit in the trump
// dialog, the cards raised one by one and the bury or play button. With
// VUSK_DRIVE=timeout it only presses start and leaves every turn to the
// client's own time-outs and trusteeship. VUSK_DRIVE_EXIT=ask closes the
// window once after the user's first play of a round, which asks the others
// for leave with a reason; VUSK_DRIVE_EXIT=agree (or refuse) answers such a
// request's popup. It runs in every loop the UI thread runs, the dialogs'
// nested ones too. The state lines of such runs go to VUSK_STATE_FILE
// (model/StateLine.h).

#include <QObject>
#include <QTimer>

#include <string>

class CTableView;
class CVuSkApp;

// Writes the state line "painted" once the table view has painted after the
// user entered the table: where a start ends for the person at the screen.
// Only asked for (VUSK_STATE_PAINTED=1): the runs that read the state lines
// of a round see theirs unchanged.
class CEntryPaintWatcher : public QObject {
  public:
    explicit CEntryPaintWatcher(CVuSkApp& app);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    CVuSkApp& m_app;
    bool m_done = false;
};

class CTestDriver : public QObject {
  public:
    // mode: pass, bid or timeout; exitMode: empty, ask, agree or refuse.
    CTestDriver(CVuSkApp& app, const std::string& mode, const std::string& exitMode = std::string());
    ~CTestDriver() override;

  private:
    void Tick();
    void Step(CTableView& view);
    // The exit request's dialog and the answer popup, when up; true when one was handled.
    bool StepExit();

    CVuSkApp& m_app;
    std::string m_mode;
    std::string m_exitMode;
    bool m_played = false; // my first play of a round went out
    bool m_asked = false;
    QTimer m_timer;
    bool m_busy = false;
};

#pragma once
// Plays the user's chair for end-to-end runs (VUSK_DRIVE): it answers the
// boxes, presses start, and on each of the user's turns does what a click
// would: the bid or the pass in the bidding dialog, a suit in the trump
// dialog, the cards raised one by one and the bury or play button. With
// VUSK_DRIVE=timeout it only presses start and leaves every turn to the
// client's own time-outs and trusteeship. It runs in every loop the UI thread
// runs, the dialogs' nested ones too. The state lines of such runs go to
// VUSK_STATE_FILE (model/StateLine.h).

#include <QObject>
#include <QTimer>

#include <string>

class CTableView;
class CVuSkApp;

class CTestDriver : public QObject {
  public:
    // mode: pass, bid or timeout.
    CTestDriver(CVuSkApp& app, const std::string& mode);
    ~CTestDriver() override;

  private:
    void Tick();
    void Step(CTableView& view);

    CVuSkApp& m_app;
    std::string m_mode;
    QTimer m_timer;
    bool m_busy = false;
};

#pragma once
// What the shell calls on the table view. The view itself (with its clocks and
// start limit) is built on this by the table view's own code; until then
// these are the operations the start-up, the records and the requests use.

class CGameTableView {
  public:
    virtual ~CGameTableView() = default;
    // true while the one-second game timer runs (a round is in progress).
    virtual bool IsGameTimerRunning() const { return false; }
    virtual void InitStartLimit() {}
    virtual void StopStartLimitTimer() {}
    virtual void ResetTable() {}
};

#pragma once
// What a push tells the panes beside the table: the chat pane's game lines
// (the round, a player's start, the banker and his bid, the trump caller, a
// look permission) and the player list's popup for another player's exit
// request. The main frame, which holds the panes, implements it; the
// dispatch calls it after the state has taken the push. UI thread only.

#include <string>

class IPaneEvents {
  public:
    virtual ~IPaneEvents() = default;
    virtual void ShowRoundInfo() = 0;
    // A player is ready.
    virtual void ShowGameStarted(int userId) = 0;
    virtual void ShowBankerAndBid() = 0;
    virtual void ShowTrumpCaller() = 0;
    // granter allowed (or forbade) looker to look at his cards.
    virtual void ShowLookPermission(int granterUserId, int lookerUserId, bool allow) = 0;
    // reason: at most 64 bytes, cut at a whole character.
    virtual void ShowExitRequestPopup(int askerUserId, const std::string& reason) = 0;
};

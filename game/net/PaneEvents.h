#pragma once
// What a push tells the panes beside the table: the chat pane's game lines
// (the round, a player's start, the banker and his bid, the trump caller, a
// look permission) and the player list's popup for another player's exit
// request. The main frame, which holds the panes, implements it; the
// dispatch calls it after the state has taken the push. UI thread only.

#include <cstdint>
#include <string>

class IPaneEvents {
  public:
    virtual ~IPaneEvents() = default;
    virtual void ShowRoundInfo() = 0;
    // The ready head as received: the player's user id first.
    virtual void ShowGameStarted(const uint8_t* body, int32_t length) = 0;
    virtual void ShowBankerAndBid() = 0;
    virtual void ShowTrumpCaller() = 0;
    // The look answer's record as received.
    virtual void ShowLookPermission(const uint8_t* body, int32_t length) = 0;
    // reason: at most 64 bytes, cut at a whole character.
    virtual void ShowExitRequestPopup(int askerUserId, const std::string& reason) = 0;
};

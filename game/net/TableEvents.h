#pragma once
// What the game's dispatch tells the table once a push has been checked and
// the state updated: the table view implements it; tests record it. Every
// chair, count and card id handed on has been checked. UI thread only.

#include "rules/TableRecords.h"

#include <cstdint>
#include <string>

struct PLAY_INFO;

class ITableEvents {
  public:
    virtual ~ITableEvents() = default;

    // Whether the table's round timer runs (a round is being played here).
    virtual bool IsPlaying() const = 0;
    virtual void PlaySound(int id, uint32_t flags) = 0;

    virtual void OnPlayerReady(const uint8_t* head, int32_t length) = 0;
    virtual void OnReadyFlags(const int32_t* flags4) = 0;
    // The ready buttons blink: the table waits for the players.
    virtual void SetWaitAnimation(bool on) = 0;
    virtual void OnGameStart() = 0;
    // The result's body for the player list's scores, then the result itself.
    virtual void OnResultScores(const uint8_t* body, int32_t length) = 0;
    virtual void OnGameResult(const GAME_RESULT& result) = 0;
    virtual void OnScoreUpdate(int winner, const int32_t* points4, int redFiveMoved) = 0;
    virtual void OnLookCardsAsked(int askerUserId) = 0;
    virtual void OnLookCardsAnswer(int userId, int allow) = 0;
    virtual void OnBid(int userId, int chair, int passed, int bid) = 0;
    virtual void OnBiddingDone() = 0;
    virtual void OnCardsPlayed(const PLAY_INFO& play) = 0;
    virtual void OnShowCards(int chair, const int* ids48) = 0;
    virtual void OnWatchedHand(int chair, int n, const int32_t* ids) = 0;
    virtual void OnTrumpCalled() = 0;
    virtual void OnBottomCards() = 0;
    virtual void OnBottomBuried() = 0;
    virtual void OnExitRequest(int askerUserId, const std::string& reason) = 0;
    virtual void OnExitAnswer(int answererUserId, int askerUserId, int agree) = 0;
    virtual void OnTableRelay(int subCode, const uint8_t* data, int length) = 0;
    virtual void OnDelayedPlayFor(int chair, int value) = 0;
    // The game was stopped by a chair's leaving (-1: no chair of the table
    // named); forced with the silver and score it cost.
    virtual void OnGameStopped(int chair, bool forced, int silverLost, int scoreLost) = 0;
};

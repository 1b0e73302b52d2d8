#pragma once
// The game's player list: the framework's list with the look-at-cards item in
// each row's menu, the user's grants to lookers-on (told to the server and
// written in the chat) and the answer to another player's request to leave a
// running round, asked in a slide-in popup. UI thread only.

#include "framework/GamePlayerView.h"

#include <functional>
#include <string>

class CConnection;

// What the list needs of the game around it.
struct PlayerViewParts {
    // The grant and the exit answer go through it; null: every request fails.
    CConnection* connection = nullptr;
    // Cards in the user's own hand (the bottom seat); none without it.
    std::function<int()> ownHandCount;
    // The chat's line for a grant that went out; none without it.
    std::function<void(int granterUserId, int lookerUserId, bool allow)> showLookPermission;
};

class CPlayerView : public CGamePlayerView {
    Q_OBJECT
  public:

    explicit CPlayerView(PlayerViewParts parts, QWidget* parent = nullptr);
    ~CPlayerView() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    // The look-at-cards item: greyed with its resource text unless the row is
    // a looker-on, the user is none and holds cards; then "允许%s看牌" or
    // "禁止%s看牌", enabled only for a looker-on of the user's own chair.
    void UpdatePlayerMenu(int row, COwnerDrawMenu& menu) override;
    // Command 32782: the clicked looker-on's permission turned over.
    void OnMenuLookCards();
    // WM_VIEWCARDS_ANSWER: the grant goes to the server; only when it went
    // out does the set change and the chat say so.
    void OnLookCardsGrant(int userId, int allow);
    // WM_EXIT_ANSWER: the chat line first, then the answer to the server.
    void OnExitRequestAnswer(int requesterId, int agree);

    // The popup asking the user to let requester leave with reason (64 bytes
    // on the wire); its answer comes back as WM_EXIT_ANSWER.
    void ShowExitRequestPopup(int requesterId, const std::string& reason);

  private:
    PlayerViewParts m_parts;
};

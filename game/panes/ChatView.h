#pragma once
// The game's chat pane: the framework's chat pane with the face button's own
// icon and the game's chat lines, each read from the table image and written
// in the chat markup: the round and its base score, a player's start, the
// banker and his bid, who called the trump, and a looker-on's permission to
// look at the cards. Names are shown as text (ChatSafeName). UI thread only.

#include "framework/GameChatView.h"

#include <cstdint>

class CGameState;

class CChatView : public CGameChatView {
    Q_OBJECT
  public:
    static constexpr int kFaceButtonIcon = 152;
    static constexpr COLORREF kStartedColor = 0x808080;
    static constexpr COLORREF kLookColor = 0x2C5858;

    // state: the table image the lines read; it outlives the pane.
    explicit CChatView(const CGameState& state, QWidget* parent = nullptr);
    ~CChatView() override;

    // Game start (211040): the round number and the base score.
    void ShowRoundInfo();
    // A player is ready (201160).
    void ShowGameStarted(int userId);
    // Bottom cards to the banker (225105): the trump caller's name, "系统" for none.
    void ShowTrumpCaller();
    // Bidding done (221168): the banker's name and the bid.
    void ShowBankerAndBid();
    // A look answer (221160), or the user's own grant.
    void ShowLookPermission(int granterUserId, int lookerUserId, bool allow);

  private:
    // The name of the user in chair, as text for a chat line; empty for none.
    std::string ChairName(int chair);
    std::string UserName(int userId);

    const CGameState& m_state;
};

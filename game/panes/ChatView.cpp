/*
 * Turns game events into marked-up lines appended to the inherited chat pane. Numbers and chairs
 * are read from m_state during the call, so the state must already hold the new values when a Show
 * method runs. Names are looked up through the running app.
 */
#include "game/panes/ChatView.h"

#include "framework/GameApp.h"
#include "framework/controls/ChatMarkup.h"
#include "game/model/GameState.h"
#include "support/Fmt.h"

CChatView::CChatView(const CGameState& state, QWidget* parent) : CGameChatView(parent), m_state(state) {
    SetFaceButtonIcon(kFaceButtonIcon);
}

CChatView::~CChatView() = default;

std::string CChatView::UserName(int userId) {
    CGameApp* app = GetApp();
    return app ? app->GetChatUserName(userId) : std::string();
}

// The name ends up inside chat markup, so it passes through ChatSafeName first.
std::string CChatView::ChairName(int chair) {
    CGameApp* app = GetApp();
    return app ? ChatSafeName(app->GetChairUserName(chair)) : std::string();
}

void CChatView::ShowRoundInfo() {
    AppendText(Fmt("【第%d局】基础分<c=255>%d<>分\r\n", m_state.GetRoundNumber(), m_state.GetScoreBase()));
}

// Without an app this line is dropped, whereas the other lines still appear with an empty name.
void CChatView::ShowGameStarted(int userId) {
    CGameApp* app = GetApp();
    if (!app) return;
    const std::string name = ChatSafeName(app->GetUserFullName(userId));
    AppendText(Fmt("<c=%d> %s 已经开始\r\n", kStartedColor, name.c_str()));
}

void CChatView::ShowTrumpCaller() {
    const int caller = m_state.GetCaller();
    const std::string name = caller == -1 ? std::string("系统") : ChairName(caller);
    AppendText(Fmt(" 叫主：<c=255>%s<>\r\n", name.c_str()));
}

void CChatView::ShowBankerAndBid() {
    AppendText(Fmt(" 庄家：<c=255>%s<>\r\n 叫分：<c=255>%d<>分\r\n",
                   ChairName(m_state.GetBankerChair()).c_str(), m_state.GetBid()));
}

void CChatView::ShowLookPermission(int granterUserId, int lookerUserId, bool allow) {
    AppendText(Fmt(" <c=%d>%s%s%s看牌 \r\n", kLookColor, UserName(granterUserId).c_str(), allow ? "允许" : "禁止",
                   UserName(lookerUserId).c_str()));
}

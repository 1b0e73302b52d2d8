/*
 * Receives two kinds of answer as window messages, look-at-cards grants and replies to exit
 * requests, and passes them to the connection. The menu command takes the same road: it sends the
 * grant message to its own window, so the sending and recording happen in one place. The grants
 * recorded there decide which text the menu shows next time.
 */
#include "game/panes/PlayerView.h"

#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/controls/ChatMarkup.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/ReportList.h"
#include "game/dialogs/ExitReplyDlg.h"
#include "game/net/Connection.h"
#include "game/panes/ChatView.h"
#include "game/table/ChatLines.h"
#include "platform/Message.h"
#include "support/Fmt.h"


CPlayerView::CPlayerView(PlayerViewParts parts, QWidget* parent)
    : CGamePlayerView(parent), m_parts(std::move(parts)) {}

CPlayerView::~CPlayerView() = default;

LRESULT CPlayerView::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_VIEWCARDS_ANSWER:
        OnLookCardsGrant(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_EXIT_ANSWER:
        OnExitRequestAnswer(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_COMMAND_ID:
        if ((wParam & 0xFFFF) == ID_PLAYER_ALLOWLOOK) {
            OnMenuLookCards();
            return 0;
        }
        // Other command ids leave the switch and go to the base class.
        break;
    default:
        break;
    }
    return CGamePlayerView::WindowProc(msg, wParam, lParam);
}

void CPlayerView::UpdatePlayerMenu(int row, COwnerDrawMenu& menu) {
    CGameApp* app = GetApp();
    // The item stays disabled unless the checks below pass. A looker-on at another chair gets the
    // new text but a greyed item: with the user at chair 2 and the looker-on at chair 3, enable
    // stays false.
    bool enable = false;
    const int user = ClickedUser();
    const int cards = m_parts.ownHandCount ? m_parts.ownHandCount() : 0;
    if (app && app->IsLookOnUser(user) && !app->IsLookOn() && cards > 0) {
        const std::string name = List()->GetItemText(row, 0);
        menu.SetItemText(ID_PLAYER_ALLOWLOOK,
                         Fmt(IsLookGranted(user) ? "禁止%s看牌" : "允许%s看牌", name.c_str()), MF_BYCOMMAND);
        enable = app->GetUserChair(user) == app->GetChairNO();
    }
    menu.EnableMenuItem(ID_PLAYER_ALLOWLOOK, enable);
}

void CPlayerView::OnMenuLookCards() {
    const int user = ClickedUser();
    // The clicked user may have no row in the list any more; then nothing is sent.
    if (RowOfUser(user) < 0) return;
    // The current grant is inverted here: 0 withdraws a permission that exists, 1 gives one that
    // does not.
    SendMessage(Handle(), WM_VIEWCARDS_ANSWER, static_cast<WPARAM>(user), IsLookGranted(user) ? 0 : 1);
}

void CPlayerView::OnLookCardsGrant(int userId, int allow) {
    // Leaving early keeps the recorded grant as it was, so the menu goes on offering the same
    // change.
    if (!m_parts.connection || !m_parts.connection->SendLookCardsGrant(userId, allow)) return;
    GrantLook(userId, allow != 0);
    CGameApp* app = GetApp();
    if (app && m_parts.showLookPermission) m_parts.showLookPermission(app->GetUserID(), userId, allow != 0);
}

void CPlayerView::OnExitRequestAnswer(int requesterId, int agree) {
    CGameApp* app = GetApp();
    if (app)
        CGameApp::AppendChatText(
            ExitAnswerChatLine(app->GetUserName(app->GetUserID()), agree, app->GetUserName(requesterId)));
    // The answer is sent even without an application object, when no chat line could be written.
    // The result is dropped on purpose, as nothing here depends on it.
    if (m_parts.connection) (void)m_parts.connection->SendExitAnswer(requesterId, agree);
}

void CPlayerView::ShowExitRequestPopup(int requesterId, const std::string& reason) {
    // Passing this window's handle brings the popup's answer back to WindowProc.
    ShowExitReplyPopup(Handle(), requesterId, reason);
}

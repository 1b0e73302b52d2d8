/*
 * Carries out what the table asks of its surroundings by passing it to the application, its main
 * frame or the frame's player pane. The frame and the pane are looked up on each call and not
 * kept, so a request that comes while there is none does nothing.
 */
#include "game/app/AppTableHost.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "framework/GamePlayerView.h"
#include "platform/Message.h"

QWidget* CAppTableHost::DialogOwner() const {
    return m_app.GetMainFrame();
}

int CAppTableHost::ShowMessageBox(const std::string& text, const std::string& caption1,
                                  const std::string& caption2, int& countdown, int style, bool singleButton) {
    // The qualified name fixes the call to the base class's box, even if a derived application has
    // one of its own. The countdown is handed on by reference.
    return m_app.CGameApp::ShowMessageBox(text, caption1, caption2, countdown, style, 0, 0, singleButton);
}

void CAppTableHost::PlaySound(int id, uint32_t flags) {
    m_app.PlaySound(id, flags);
}

void CAppTableHost::AppendChat(const std::string& line) {
    CGameApp::AppendChatText(line);
}

void CAppTableHost::ShowLookRequest(int askerUserId) {
    CGameFrameWnd* frame = m_app.GetMainFrame();
    if (CGamePlayerView* p = frame ? frame->GetPlayerPane() : nullptr) p->ShowViewCardsRequest(askerUserId);
}

bool CAppTableHost::RefreshPlayerScores(const uint8_t* body, int32_t length, std::string& rows) {
    CGameFrameWnd* frame = m_app.GetMainFrame();
    CGamePlayerView* p = frame ? frame->GetPlayerPane() : nullptr;
    // On false, rows keeps what the caller had in it.
    if (!p) return false;
    p->RefreshScores(body, length);
    rows = p->RowsText();
    return true;
}

void CAppTableHost::RaiseMainWindow() {
    if (CGameFrameWnd* frame = m_app.GetMainFrame()) {
        frame->raise();
        frame->activateWindow();
    }
}

void CAppTableHost::CloseMainWindow() {
    // Posted, not sent: the call returns to the table's code before the close is handled.
    if (CGameFrameWnd* frame = m_app.GetMainFrame()) PostMessage(frame->Handle(), WM_CLOSE, 0, 0);
}

void CAppTableHost::RelaunchProgram() {
    // The wish to relaunch is recorded and the connection closed before the close message is
    // queued, so both are done when the window handles it.
    m_app.SetRelaunchOnExit(true);
    m_app.CloseConnection();
    if (HWND main = m_app.GetMainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
}

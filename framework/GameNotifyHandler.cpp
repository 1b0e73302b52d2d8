#include "framework/GameNotifyHandler.h"

#include "framework/GameApp.h"
#include "framework/TableRoster.h"

CGameNotifyHandler::CGameNotifyHandler() {
    On(EV_TABLE_STATE, kTableAssignedMin, &CGameNotifyHandler::OnTableStateChanged);
    On(EV_TABLE_CHANGED, kTableChangedMin, &CGameNotifyHandler::OnTableChanged);
    On(EV_USER_NAMES, kUserNamesMin, &CGameNotifyHandler::OnUserNamesChanged);
    On(EV_USER_STATUS, kUserStatusMin, &CGameNotifyHandler::OnNewClothes);
    On(EV_USER_FLAG, kUserFlagMin, &CGameNotifyHandler::OnMemberChange);
    On(EV_USER_AMOUNT, kUserAmountMin, &CGameNotifyHandler::OnRechargeNotice);
    On(EV_USER_AMOUNT2, kUserAmount2Min, &CGameNotifyHandler::OnRechargeNotice2);
    On(EV_USER_POINTS, kUserPointsMin, &CGameNotifyHandler::OnGameResultNotice);
}

int CGameNotifyHandler::OnTableStateChanged(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    if (!app) return 0;
    app->OnTableAssigned(body, length);
    app->LoadTablePortraits();
    // The game data follows the count of players the body announces; a count
    // that points outside the body leaves the game nothing to read.
    const int64_t count = ReadI32(body, 8);
    const int64_t at = 64 + count * static_cast<int64_t>(sizeof(NET_USER));
    if (count >= 0 && at <= length) return OnTableGameData(body + at, static_cast<int32_t>(length - at));
    return OnTableGameData(body + length, 0);
}

int CGameNotifyHandler::OnTableChanged(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    // Seats do not change under a running round.
    if (!app || app->IsPlaying()) return 0;
    app->OnTableChanged(body, length);
    app->LoadTablePortraits();
    return 0;
}

int CGameNotifyHandler::OnUserNamesChanged(const uint8_t* body, int32_t length) {
    if (CGameApp* app = CGameApp::Get()) app->OnUserNames(body, length);
    return 0;
}

int CGameNotifyHandler::OnNewClothes(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    return app && app->OnUserStatus(body, length) ? 1 : 0;
}

int CGameNotifyHandler::OnMemberChange(const uint8_t* body, int32_t length) {
    CGameApp* app = CGameApp::Get();
    return app && app->OnUserFlag(body, length) ? 1 : 0;
}

int CGameNotifyHandler::OnRechargeNotice(const uint8_t* body, int32_t length) {
    if (CGameApp* app = CGameApp::Get()) app->SetUserAmount(body, length);
    return 0;
}

int CGameNotifyHandler::OnRechargeNotice2(const uint8_t* body, int32_t length) {
    if (CGameApp* app = CGameApp::Get()) {
        app->SetUserAmount2(body, length);
        app->OnUserAmountChanged(body, length);
    }
    return 0;
}

int CGameNotifyHandler::OnGameResultNotice(const uint8_t* body, int32_t length) {
    if (CGameApp* app = CGameApp::Get()) app->AddUserPoints(body, length);
    return 0;
}

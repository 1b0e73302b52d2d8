#include "game/model/TableObject.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameTableView.h"
#include "rules/RulesObject.h"

CTableObject::~CTableObject() = default;

CGameTableView* CTableObject::GetTableView() {
    CGameApp* app = CGameApp::Get();
    CGameFrameWnd* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetTableView() : nullptr;
}

ITableViewHooks* CTableObject::GetViewHooks() {
    return dynamic_cast<ITableViewHooks*>(GetTableView());
}

int CTableObject::GetPanelWidth() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsSmallScreen() ? 200 : 220;
}

int CTableObject::GetViewWidth() {
    CGameTableView* view = GetTableView();
    return view ? view->width() : 0;
}

int CTableObject::GetViewHeight() {
    CGameTableView* view = GetTableView();
    return view ? view->height() : 0;
}

void CTableObject::ClearCards(int* ids48) {
    for (int i = 0; i < 48; ++i)
        ids48[i] = -1;
}

int CTableObject::GetCardId(int suit, int rank) {
    // Suit and rank often come from a server image: no card for values outside the deck.
    if (suit < 0 || suit > 4 || rank < 1 || rank > 13 || (suit == 4 && rank > 2)) return -1;
    return Rules().CardIdOf(suit, rank);
}

int CTableObject::OwnChair() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetChairNO() : 0;
}

int CTableObject::ChairToSeat(int chair) {
    if (chair < 0 || chair > 3) return -1;
    const int own = OwnChair();
    if (own < 0 || own > 3) return -1;
    return (chair - own + 3) % 4; // own -> 3, own + 1 -> 0, own + 2 -> 1, own + 3 -> 2
}

int CTableObject::SeatToChair(int seat) {
    if (seat < 0 || seat > 3) return -1;
    const int own = OwnChair();
    if (own < 0 || own > 3) return -1;
    return (own + seat + 1) % 4;
}

void CTableObject::SeatOrientation(int seat, int& a, int& b) {
    if (seat == 0 || seat == 2) {
        a = 1;
        b = 3;
    } else if (seat == 1 || seat == 3) {
        a = 0;
        b = 2;
    }
}

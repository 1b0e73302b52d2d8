#pragma once
// The small base of the table's model objects (game state, seat panels, card
// set): the table view through the main frame, its size, two layout constants,
// and the mapping between the server's chairs and the screen seats. My chair
// is drawn at seat 3 (bottom), the next chair at seat 0 (left), then seat 1
// (top) and seat 2 (right). UI thread only.

#include <cstdint>

class CGameTableView;

// What the table's model objects ask of the game's table view beyond the
// framework's base. The game's table view implements it (derived from it beside
// CGameTableView); CTableObject::GetViewHooks finds it by a cast of the view, and
// gives null (every caller a no-op) when the view does not implement it.
class ITableViewHooks {
  public:
    virtual ~ITableViewHooks() = default;
    // Trusteeship: the client plays for the user.
    virtual bool IsTrustee() const = 0;
    virtual void StartTrustee() = 0;
    virtual void StopTrustee() = 0;
    virtual void ShowBuryButton(int show) = 0;
    virtual void ShowPlayButton(int show) = 0;
    // Shows a control of the table view by its id (1055 bottom view, 1057
    // points, 1058 last trick, 1115 trusteeship).
    virtual void ShowTableControl(int controlId, bool show) = 0;
    // The score board's history (4 x 100 ints, chair-major) and the 4 totals;
    // the view passes them to the main frame's score board.
    virtual void LoadScoreBoard(const int32_t* history, const int32_t* totals) = 0;
};

class CTableObject {
  public:
    CTableObject() = default;
    virtual ~CTableObject();
    CTableObject(const CTableObject&) = default;
    CTableObject& operator=(const CTableObject&) = default;

    // The current main frame's table view; null before a main window exists
    // (every helper below that needs it is then a no-op or gives 0).
    static CGameTableView* GetTableView();
    // The game's hooks on that view; null when there is none.
    static ITableViewHooks* GetViewHooks();
    // 200 on a small screen, else 220.
    static int GetPanelWidth();
    static int GetEdgeOffset() { return 24; }
    static int GetStepOffset() { return 28; }
    // The table view's client size; 0 without a view.
    static int GetViewWidth();
    static int GetViewHeight();

    // Sets the 48 ids to -1.
    static void ClearCards(int* ids48);
    // The rules object's first card id of suit and rank; -1 for no card.
    static int GetCardId(int suit, int rank);

    // Own chair: CGameApp::GetChairNO (0 without an application).
    static int OwnChair();
    // -1 for a chair (seat) outside 0..3.
    static int ChairToSeat(int chair);
    static int SeatToChair(int seat);
    // The two seats beside seat: 0 and 2 give (1, 3), 1 and 3 give (0, 2);
    // another seat leaves a and b as they are.
    static void SeatOrientation(int seat, int& a, int& b);
    static int PrevChair(int chair) { return (chair + 3) % 4; }
    static int NextChair(int chair) { return (chair + 1) % 4; }
};

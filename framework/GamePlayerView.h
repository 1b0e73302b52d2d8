#pragma once
// The player list pane: one report-list row for every seated player and every
// looker-on of the table, the user's own row in bold, a right-click menu per
// row, a click that puts the row's name into the chat input and a double click
// that asks the lobby to show the user. The dispatch keeps the rows current
// through the event operations; every row's item data is its user id, and a
// row is always found by that id. Rows show the roster's UTF-8 records.
// UI thread only.

#include "framework/GameFormView.h"
#include "framework/TableRoster.h"

#include <QFont>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CReportList;
class COwnerDrawMenu;
class QPoint;

constexpr int kPlayerMenuResource = 130;
constexpr uint32_t ID_PLAYER_CHATTO = 1900;
constexpr uint32_t ID_PLAYER_INFO = 1901;
constexpr uint32_t ID_PLAYER_LEVEL = 1902;
constexpr uint32_t ID_PLAYER_POINTS = 1903;
constexpr uint32_t ID_PLAYER_SILVER = 1904;
constexpr uint32_t ID_PLAYER_CALL = 1905;
constexpr uint32_t ID_PLAYER_ALLOWLOOK = 32782;

class CGamePlayerView : public CGameFormView {
    Q_OBJECT
  public:
    static constexpr int IDC_LIST = 1;
    static constexpr COLORREF kDefaultFriendColor = 0x808040;
    static constexpr COLORREF kDefaultKnowColor = 0xA3835C;
    static constexpr COLORREF kDefaultUnwelcomeColor = 0x303030;
    static constexpr int kCallSound = 29013;
    static constexpr int kViewCardsSound = 29015;

    explicit CGamePlayerView(QWidget* parent = nullptr);
    ~CGamePlayerView() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    // ---- events
    virtual void OnLookOnEnter(const TablePlayer& user);
    // Drops the row, the look grant and the looker-on's roster record (which
    // frees his slot). Call it after the chat line, which needs the name.
    virtual void OnLookOnLeave(const TablePlayer& user);
    // The round result: each chair's new points, silver and level.
    virtual void RefreshScores(const uint8_t* result, int32_t length);
    // Inserts the user's row, or moves it to where his chair now puts it.
    virtual void AddPlayer(const TablePlayer& user);
    virtual void RemovePlayer(const uint8_t* body, int32_t length);    // user id at 0
    virtual void UpdatePlayers(const uint8_t* body, int32_t length);   // 211030
    virtual void OnRandomTable();                                      // 211028
    virtual void OnTableChanged(const uint8_t* body, int32_t length);  // 211700
    virtual void OnSafeBoxNotice(const uint8_t* body, int32_t length); // 211420
    virtual void OnAmountSet(const uint8_t* body, int32_t length);     // 230000
    virtual void OnAmountDelta(const uint8_t* body, int32_t length);   // 230002
    virtual void OnAmountSet2(const uint8_t* body, int32_t length);    // 230001
    virtual void OnNewClothes(const uint8_t*, int32_t) {}
    virtual void OnMemberChange(const uint8_t*, int32_t) {}
    virtual void OnLotteryInfo(const uint8_t*, int32_t) {}
    virtual void OnLotteryInfo2(const uint8_t*, int32_t) {}
    virtual void OnLotteryResult(const uint8_t*, int32_t) {}
    virtual void OnLotteryBroadcast(const uint8_t*, int32_t) {}
    virtual void OnSystemNotice(const uint8_t*, int32_t) {}
    // WM_GAME_ENTERED: the columns of the room kind, then every seat and looker-on.
    virtual void OnEnterGame();

    // ---- rows
    virtual void ChatToRow(int row);
    virtual void ShowRowInLobby(int row);
    virtual void ShowPlayerMenu(int row, const QPoint& point);
    // Fills menu with the row's items (the menu of ShowPlayerMenu before it opens).
    virtual bool BuildPlayerMenu(int row, COwnerDrawMenu& menu);
    virtual void UpdatePlayerMenu(int row, COwnerDrawMenu& menu) {
        (void)row;
        (void)menu;
    }
    virtual void SetupColumns();
    // A right click (screen point), or the keyboard's menu key (fromKeyboard).
    void OnContextMenu(const QPoint& point, bool fromKeyboard);
    void OnMenuChatTo();
    void OnMenuShowInLobby();
    void OnMenuCallUser();

    // ---- looking at cards
    bool IsLookGranted(int userId) const { return m_lookGrants.count(userId) != 0; }
    void GrantLook(int userId, bool granted);
    // The slide-in asking the user to let requester look at his cards.
    void ShowViewCardsRequest(int requesterId);

    // The chat pane that gets names and call lines; the main frame's unless set.
    void SetChatWindow(HWND chat) { m_chatWindow = chat; }
    HWND ChatWindow();

    CReportList* List() const { return m_list; }
    // Every row as the list shows it, "name 银子=silver" joined by "; " (for logs and tests).
    std::string RowsText() const;
    int RowOfUser(int userId) const;
    int ClickedRow() const { return m_clickedRow; }
    int ClickedUser() const { return m_clickedUser; }
    void SetClicked(int row, int userId) {
        m_clickedRow = row;
        m_clickedUser = userId;
    }
    const QFont& BoldFont() const { return m_boldFont; }
    void SetRelationColoring(bool on) { m_relationColoring = on; }
    COLORREF FriendColor() const { return m_friendColor; }
    COLORREF KnowColor() const { return m_knowColor; }
    COLORREF UnwelcomeColor() const { return m_unwelcomeColor; }
    // Reads the relation colours from the user's data file.
    void LoadColors();
    // The columns at their room's widths when the list has room for them;
    // in a narrower list the name and watched columns give way first, then
    // the others, none narrower than its caption and its texts, so that no
    // column is cut and no horizontal scroll bar is needed. Captions are
    // never cut: where they cannot all stand side by side in the list's
    // font, the header's font is made smaller until they do.
    void FitColumns();
    // What the column's caption needs to show whole in the header's font.
    int CaptionWidth(int column) const;

  protected:
    bool OnSize(int cx, int cy) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual void CreateFonts();
    virtual bool CreateList();

  private:
    void SetCell(int row, const char* caption, const std::string& text);
    std::string Cell(int row, const char* caption) const;
    void ShowScores(int row, const TablePlayer& p);
    // The row's fonts and colours: bold for the user himself, relation colours
    // for others when the switch is on.
    void StyleRow(int row);
    bool RandomSeated();

    COLORREF m_knowColor = 0, m_friendColor = 0, m_unwelcomeColor = 0;
    bool m_relationColoring = false;
    QFont m_normalFont, m_boldFont;
    int m_clickedRow = 0;
    int m_clickedUser = 0;
    CReportList* m_list = nullptr;
    std::unordered_set<int> m_lookGrants;
    // The user each chair's row shows: a seating in a chair takes the row of
    // the one who sat there before.
    std::unordered_map<int, int> m_chairRows;
    std::vector<int> m_columnWidths; // the room's widths, as the columns were built
    HWND m_chatWindow = 0;
};

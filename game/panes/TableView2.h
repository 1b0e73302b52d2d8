#pragma once
// The score board: the pane under the button bar in the main window's right
// column. It shows the point cards the defenders have captured this round, in
// four suit rows of nine (spades, hearts, clubs, diamonds) with their total at
// the bottom right, and on demand, for ten seconds, the score list: every
// player's total and round scores, newest round first. It draws over the
// table's background with the table's card pictures, and keeps the table's
// score history (each chair's change per round, and the totals). What it reads
// of the table is handed in (BoardParts); the table and the card animations
// reach it through IPointBoard. UI thread only.

#include "framework/GameFormView.h"
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/ScoreHistory.h"
#include "game/model/TableContext.h"
#include "game/paint/CardPictures.h"
#include "game/table/PointBoard.h"

#include <QFont>
#include <QImage>

#include <array>
#include <functional>
#include <string>

class QPushButton;
class QTableWidget;

constexpr int ID_SHOW_SCORES = 1088;
constexpr int ID_SCORE_LIST = 1089;

// What the board is handed: the card pictures it draws with, the round's
// state, the table's context, and from the table the sort key of its rows,
// the background it paints over and the fill under the total.
struct BoardParts {
    const CCardPictures& pictures;
    const CGameState& state;
    const ITableContext& context;
    std::function<int()> sortKeyCard;
    std::function<void(QImage& dc, const QRect& rect)> drawBackground;
    std::function<COLORREF()> tableColor;
};

class CTableView2 : public CGameFormView, public IPointBoard {
    Q_OBJECT
  public:
    static constexpr int kRows = 4;       // suit rows: spades, hearts, clubs, diamonds
    static constexpr int kRowSlots = 9;   // three decks' 5s, 10s and kings of one suit
    static constexpr int kSlots = kRows * kRowSlots;
    // The list's round columns: the history keeps rounds 1..99.
    static constexpr int kMaxRoundColumns = CScoreHistory::kRounds - 1;

    explicit CTableView2(const BoardParts& parts, QWidget* parent = nullptr);
    ~CTableView2() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id);
    // The form's controls set up: the button shown.
    void OnInitialUpdate();

    // ---- IPointBoard
    int FindPointCard(int card) const override;
    int FindFreeSlot(int card, QPoint* pos) const override;
    void AddFlownCard(int card) override;
    // The first n (at most 36) of list, each into the first free slot of its row; no repaint.
    void AddPointCards(int n, const int* list) override;
    void ClearPointCards() override;
    void FillScoreList(int rounds) override;
    void HideScoreList() override;

    void LayoutPointSlots(int cx, int cy);
    int SumPoints() const;
    // WM_GAME_ENTERED: the captured cards from the image, the list's columns, the list.
    void OnEnterGame();
    // Button 1088: the list shown for ten seconds (the board's timer 21).
    void OnShowScores();
    // The players at the table changed: the list's rows again, from the seat players.
    void ListAddPlayer() override;
    // leavingName: the user name of the player who left the table.
    void ListRemovePlayer(const std::string& leavingName) override;
    void ListShowTotals() override;
    // A new table (211700): history, totals and round columns gone.
    void ResetScores() override;

    void DrawPointCards(QImage& dc) const;
    void DrawTotal(QImage& dc) const;

    CScoreHistory& Scores() { return m_scores; }
    const CScoreHistory& Scores() const { return m_scores; }
    const CardSlot& PointSlot(int slot) const { return m_slots[slot < 0 || slot >= kSlots ? 0 : slot]; }
    bool IsListShown() const { return m_shown; }
    int RoundsShown() const { return m_roundsShown; }
    QTableWidget* ScoreList() const { return m_list; }
    QPushButton* ScoresButton() const { return m_button; }
    // The list's text at (row, column); empty outside it.
    std::string ListText(int row, int column) const;

  protected:
    void OnTimer(uint32_t id) override;
    bool OnSize(int cx, int cy) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    bool PaintsOnlyItsArea() const override { return true; }

  private:
    // The round count the list shows by default: the image's round number,
    // one more between rounds once a round has been played.
    int RoundCount() const;
    // The strip along the board's foot where the total lies.
    QRect TotalRect() const;
    void SortRows();
    void PlaceList();
    void ShowListOrButton();
    void InsertColumn(int index, int width);
    void DeleteRoundColumns();
    int AddRow();
    void SetText(int row, int column, const std::string& text);
    // Header row, a row for each chair (free chairs with no name) and the
    // rounds r - 1 down to 1.
    void BuildRows(int r);
    // A row for each seated player but skipName: name, total and the rounds' columns.
    void AddSeatRows(const std::string& skipName, int rounds);
    std::string SeatName(int chair);

    BoardParts m_parts;
    std::array<CardSlot, kSlots> m_slots{};
    CScoreHistory m_scores;
    int m_roundsShown = 0;
    bool m_shown = false;
    QFont m_normalFont;
    QFont m_boldFont;
    QPushButton* m_button = nullptr;
    QTableWidget* m_list = nullptr;
};

/*
 * Keeps captured cards in a fixed array of slots and switches between painting them and showing a
 * table widget with the scores. A card takes the first free slot of its suit's row and is then
 * sorted within that row; the total is summed from the slots whenever it is painted. m_shown
 * chooses between board and list, and a timer turns it off again. Opening, hiding, resizing and
 * entering a game all go through FillScoreList, which rebuilds the rows and then sets which widget
 * is visible.
 */
#include "game/panes/TableView2.h"

#include "framework/GameMessages.h"
#include "game/anim/Timing.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/TextDrawing.h"
#include "game/table/TableIds.h"
#include "platform/Message.h"
#include "platform/Painting.h"
#include "rules/CardRule.h"
#include "rules/RulesObject.h"
#include "rules/TableRecords.h"
#include "support/Fmt.h"
#include "support/TextCodec.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <climits>

namespace {

// Red sits in the low byte of a COLORREF and green in the next, which together give yellow.
constexpr COLORREF kYellow = 0x00FFFF;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// BoardParts holds references to the pictures, state and context, so those objects must outlive
// this view. The button and list are created before OnInitialUpdate, which already uses the
// button.
CTableView2::CTableView2(const BoardParts& parts, QWidget* parent) : CGameFormView(parent), m_parts(parts) {
    m_normalFont = GuiFont(16, 400);
    m_boldFont = GuiFont(20, 700);
    m_button = new QPushButton(this);
    // The skin library painted this button's face; ours says what it opens.
    m_button->setText(QString::fromUtf8("积分榜"));
    m_button->resize(77, 24);
    m_button->hide();
    SetControl(ID_SHOW_SCORES, m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { OnCommand(ID_SHOW_SCORES); });

    m_list = new QTableWidget(this);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setFrameShape(QFrame::Box);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Rows 21 px high, as the list's row picture makes them.
    m_list->verticalHeader()->setMinimumSectionSize(1);
    m_list->verticalHeader()->setDefaultSectionSize(21);
    m_list->hide();
    SetControl(ID_SCORE_LIST, m_list);

    for (CardSlot& s : m_slots)
        s = CardSlot{};
    OnInitialUpdate();
}

CTableView2::~CTableView2() = default;

LRESULT CTableView2::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    case WM_GAME_ENTERED:
        OnEnterGame();
        return 0;
    default:
        return CGameFormView::WindowProc(msg, wParam, lParam);
    }
}

void CTableView2::OnCommand(int id) {
    if (id == ID_SHOW_SCORES) OnShowScores();
}

void CTableView2::OnInitialUpdate() {
    ShowView(m_button, true);
}

// ------------------------------------------------------------- point cards

namespace {
constexpr int kButtonHeight = 24;
constexpr int kCardIndexHeight = 25;
} // namespace

void CTableView2::LayoutPointSlots(int cx, int cy) {
    const int a = cx - 73;
    // Slots are a whole number of pixels apart, so a % 8 pixels remain; half of them, plus one,
    // become the left margin. With cx 317, a is 244, the step 30, the remainder 4 and x0 3.
    const int x0 = (a % 8 + 2) / 2;
    // A row shows the top of its cards down to the next row; the last row's
    // index must end above the button at the bottom left, so the rows close
    // up when the pane is too short for both (the cards' index is 25 px high).
    const int rowStep = std::min((cy - 2) / 4 - 4, (cy - kButtonHeight - 2 - kCardIndexHeight) / 3);
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kRowSlots; ++k) {
            CardSlot& s = m_slots[static_cast<size_t>(r * kRowSlots + k)];
            s.x = x0 + k * (a / 8);
            // With cy 120 the step is min(25, 23) = 23. The last row then starts at 71 and its 25
            // px index ends at 96, just where the button begins.
            s.y = 2 + r * rowStep;
        }
}

int CTableView2::FindFreeSlot(int card, QPoint* pos) const {
    const int suit = CardSuit(card);
    if (suit < 0 || suit > 3) return -1; // jokers and non-cards have no row
    // Suits run opposite to the rows: suit 3 has slots 0 to 8, suit 0 has slots 27 to 35.
    const int row = 3 - suit;
    for (int k = row * kRowSlots; k < (row + 1) * kRowSlots; ++k) {
        const CardSlot& s = m_slots[static_cast<size_t>(k)];
        if (s.present) continue;
        // The position is that of the free slot; SortRows may afterwards put the card into another
        // slot of the row. Callers that need only the index pass null.
        if (pos) *pos = QPoint(s.x, s.y);
        return k;
    }
    return -1;
}

int CTableView2::FindPointCard(int card) const {
    for (int k = 0; k < kSlots; ++k) {
        const CardSlot& s = m_slots[static_cast<size_t>(k)];
        // present has to be tested too, because OnEnterGame frees slots without wiping their card
        // ids.
        if (s.present && s.card == card) return k;
    }
    return -1;
}

void CTableView2::AddFlownCard(int card) {
    const int k = FindFreeSlot(card, nullptr);
    // A full row or a card without a row changes nothing, and no repaint is asked for.
    if (k < 0) return;
    // The copy shows which slots the sort changed. A card put into slot 5 that sorts to slot 2
    // changes slots 2 to 5, unless neighbours hold equal ids.
    const auto before = m_slots;
    m_slots[static_cast<size_t>(k)].card = card;
    m_slots[static_cast<size_t>(k)].present = 1;
    SortRows();
    // A card lands at every flight: the slots it changed and the total are
    // shown at once, not the whole board.
    QRect changed;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const CardSlot& a = before[i];
        const CardSlot& b = m_slots[i];
        if (a.present != b.present || a.card != b.card) changed |= QRect(b.x, b.y, kCardWidth, kCardHeight);
    }
    changed |= TotalRect();
    RefreshView(changed);
}

void CTableView2::AddPointCards(int n, const int* list) {
    if (!list) return;
    // The counts come from the server's image: never more than the board holds.
    n = std::clamp(n, 0, kSlots);
    for (int i = 0; i < n; ++i) {
        const int k = FindFreeSlot(list[i], nullptr);
        // One card without a place does not end the loop, since later cards may belong to rows
        // that still have room.
        if (k < 0) continue;
        m_slots[static_cast<size_t>(k)].card = list[i];
        m_slots[static_cast<size_t>(k)].present = 1;
    }
    // One sort after the loop is enough, because filling depends on free slots and not on order.
    SortRows();
}

void CTableView2::ClearPointCards() {
    for (CardSlot& s : m_slots) {
        s.present = 0;
        s.card = -1;
    }
    RefreshView();
}

int CTableView2::SumPoints() const {
    int sum = 0;
    for (const CardSlot& s : m_slots)
        if (s.present && IsCardId(s.card)) sum += Rules().CardPoints(s.card);
    return sum;
}

// Sorts card ids within each row while the slots keep their coordinates. Cards must lie without
// gaps from the left, since counting stops at the first free slot. Filling the first free slot and
// clearing the whole board at once keep it so.
void CTableView2::SortRows() {
    const int key = m_parts.sortKeyCard ? m_parts.sortKeyCard() : -1;
    for (int r = 0; r < kRows; ++r) {
        CardSlot* row = &m_slots[static_cast<size_t>(r * kRowSlots)];
        int n = 0;
        while (n < kRowSlots && row[n].present)
            ++n;
        if (n < 2) continue;
        std::array<int, kRowSlots> ids{};
        for (int i = 0; i < n; ++i)
            ids[static_cast<size_t>(i)] = row[i].card;
        // The comparison must stay strict, with equal cards giving false, as std::sort requires.
        std::sort(ids.begin(), ids.begin() + n, [key](int a, int b) { return CompareCardOrder(a, b, key) < 0; });
        for (int i = 0; i < n; ++i)
            row[i].card = ids[static_cast<size_t>(i)];
    }
}

// ------------------------------------------------------------- entry and the button

int CTableView2::RoundCount() const {
    const CGameState& state = m_parts.state;
    int n = state.GetRoundNumber();
    // After round 3 this gives 4 until the next round runs, then the state's own number again.
    // INT_MAX is left alone because adding one would overflow.
    if (n > 1 && n < INT_MAX && !state.IsRoundRunning()) ++n;
    return n;
}

void CTableView2::OnEnterGame() {
    const ITableContext& context = m_parts.context;
    if (context.HasGameData() || context.IsLookOn()) {
        // The table's rebuild may have filled the board already: the image's cards stand in their place.
        for (CardSlot& s : m_slots)
            s.present = 0;
        // The chair named as banker is skipped, so the board holds the point cards of the other
        // three.
        const GAME_TABLE_INFO& t = m_parts.state.Info();
        for (int c = 0; c < 4; ++c)
            if (c != t.banker) AddPointCards(t.pointCardCount[c], t.pointCards[c]);
    }
    RefreshView();
    PlaceList();
    m_list->setShowGrid(true);
    // Dropping the old columns lets a second entry start afresh instead of adding to them.
    m_list->setColumnCount(0);
    size_t longest = 0;
    for (int c = 0; c < 4; ++c)
        longest = std::max(longest, Utf8ToGbk(SeatName(c)).size());
    // Seven pixels are allowed for each GBK byte, in which a Chinese character counts two. A
    // 12-byte name gives 84 px, a 10-byte one the minimum of 75. The cap of 1000 bytes bounds the
    // width at 7000.
    InsertColumn(0, std::max(75, 7 * static_cast<int>(std::min<size_t>(longest, 1000))));
    InsertColumn(1, 75);
    const int rounds = RoundCount();
    // At least four round columns are made. From round 5 on there is one for each round before the
    // current: 8 rounds give 7 columns, up to the limit.
    const int n = rounds < 5 ? 4 : std::min(rounds - 1, kMaxRoundColumns);
    for (int i = 0; i < n; ++i)
        InsertColumn(2 + i, 60);
    FillScoreList(0);
}

void CTableView2::OnShowScores() {
    SetTimer(TIMER_SCORE_LIST, kScoreListMs);
    // Must be set before FillScoreList, which reads it to decide between list and button.
    m_shown = true;
    FillScoreList(0);
    RefreshView();
}

void CTableView2::OnTimer(uint32_t id) {
    if (id != TIMER_SCORE_LIST) return;
    // Stopping the timer makes it fire once for each showing.
    KillTimer(TIMER_SCORE_LIST);
    HideScoreList();
}

void CTableView2::HideScoreList() {
    m_shown = false;
    // The refill is what swaps the widgets and repaints the board.
    FillScoreList(0);
}

// ------------------------------------------------------------- the score list

void CTableView2::FillScoreList(int r) {
    // Never more round columns than the history has rounds, whatever round the server names.
    if (r > 5 && m_list->columnCount() < 2 + kMaxRoundColumns) InsertColumn(r, 75);
    // Zero asks for the default count. It is replaced after the column check above, so a call with
    // 0 adds no column.
    if (r < 1) r = RoundCount();
    if (r > kMaxRoundColumns) return;
    PlaceList();
    BuildRows(r);
    ShowListOrButton();
    m_list->viewport()->update();
    RefreshView();
    // Remembered for ListAddPlayer, which rebuilds the rows with the same number of rounds.
    m_roundsShown = r;
}

void CTableView2::BuildRows(int r) {
    m_list->setRowCount(0);
    const int header = AddRow();
    SetText(header, 0, std::string());
    SetText(header, 1, "累计分数");
    for (int chair = 0; chair < 4; ++chair) {
        const int row = AddRow();
        SetText(row, 0, SeatName(chair));
        SetText(row, 1, Fmt("%d", m_scores.Total(chair)));
    }
    // In round 1 there is no earlier round to list, so name and total suffice.
    if (r < 2) return;
    r = std::min(r, kMaxRoundColumns);
    // Round numbers fall as columns rise: r = 4 puts rounds 3, 2 and 1 into columns 2, 3 and 4.
    // Where the list has fewer columns, SetText drops the oldest rounds.
    for (int c = r - 1, column = 2; c >= 1; --c, ++column) {
        SetText(header, column, Fmt("第%d局", c));
        for (int chair = 0; chair < 4; ++chair)
            SetText(1 + chair, column, Fmt("%d", m_scores.History(chair)[c]));
    }
}

// Unlike BuildRows, this writes no header and leaves out free chairs, so a row number here does
// not tell the chair. With rounds 4 the columns 2 to 4 get rounds 3 to 1; with 0 or 1 just name
// and total are written.
void CTableView2::AddSeatRows(const std::string& skipName, int rounds) {
    m_list->setRowCount(0);
    rounds = std::min(rounds, kMaxRoundColumns);
    for (int chair = 0; chair < 4; ++chair) {
        const std::string name = SeatName(chair);
        if (name.empty() || name == skipName) continue;
        const int row = AddRow();
        SetText(row, 0, name);
        SetText(row, 1, Fmt("%d", m_scores.Total(chair)));
        // Newest round first, as the full list shows them.
        for (int j = 0; j < rounds - 1; ++j)
            SetText(row, j + 2, Fmt("%d", m_scores.History(chair)[rounds - 1 - j]));
    }
}

void CTableView2::ListAddPlayer() {
    AddSeatRows(std::string(), m_roundsShown);
}

// One player leaving wipes the scores of all four chairs. The clearing comes before the rows are
// built, so they show the cleared totals. The name is passed on so that his row is left out even
// if his chair still carries it.
void CTableView2::ListRemovePlayer(const std::string& leavingName) {
    m_roundsShown = 0;
    m_scores.Clear();
    DeleteRoundColumns();
    AddSeatRows(leavingName, 0);
}

// The history and m_roundsShown survive this, so a later FillScoreList can fill in the rounds
// again.
void CTableView2::ListShowTotals() {
    DeleteRoundColumns();
    AddSeatRows(std::string(), 0);
}

void CTableView2::ResetScores() {
    // Reset before ListAddPlayer reads it; otherwise the rows would be built for rounds that are
    // gone.
    m_roundsShown = 0;
    m_scores.Clear();
    DeleteRoundColumns();
    // The rows are rebuilt whole from the four seats, so once stands for each seat.
    ListAddPlayer();
}

std::string CTableView2::ListText(int row, int column) const {
    const QTableWidgetItem* item = m_list->item(row, column);
    // A cell that was never given text has no item, so null is normal inside the list too.
    return item ? item->text().toStdString() : std::string();
}

void CTableView2::PlaceList() {
    m_list->setGeometry(rect());
}

void CTableView2::ShowListOrButton() {
    if (m_shown) {
        ShowView(m_button, false);
        ShowView(m_list, true);
    } else {
        ShowView(m_list, false);
        ShowView(m_button, true);
    }
}

// A list control inserts at the end for an index past it.
void CTableView2::InsertColumn(int index, int width) {
    // With 6 columns an index of 7 becomes 6, and the width below then goes to the column really
    // inserted.
    index = std::clamp(index, 0, m_list->columnCount());
    m_list->insertColumn(index);
    m_list->setColumnWidth(index, width);
}

void CTableView2::DeleteRoundColumns() {
    // Later columns move left after a removal, so index 2 is removed until just name and total
    // remain.
    while (m_list->columnCount() > 2)
        m_list->removeColumn(2);
}

int CTableView2::AddRow() {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    return row;
}

// Text for a cell the list does not have is dropped, as a list control drops it.
void CTableView2::SetText(int row, int column, const std::string& text) {
    if (row < 0 || row >= m_list->rowCount() || column < 0 || column >= m_list->columnCount()) return;
    // The item is created after the range check because setItem hands it to the table, which then
    // owns it and deletes the one it replaces.
    auto* item = new QTableWidgetItem(Q(text));
    item->setTextAlignment(Qt::AlignCenter);
    m_list->setItem(row, column, item);
}

std::string CTableView2::SeatName(int chair) {
    return m_parts.context.ChairUserName(chair);
}

// ------------------------------------------------------------- size and painting

bool CTableView2::OnSize(int cx, int cy) {
    if (!CGameFormView::OnSize(cx, cy)) return false;
    LayoutPointSlots(cx, cy);
    update();
    // The button's height matches the space LayoutPointSlots keeps free at the foot.
    m_button->setGeometry(0, cy - 24, 77, 24);
    // Refilling also fits the list to the new pane size.
    FillScoreList(0);
    return true;
}

void CTableView2::OnPaint(QImage& surface, const QRect& area) {
    // Everything is drawn straight into the surface, so it keeps to area.
    const CPaintClip clip(area);
    // clip must stay in scope until drawing ends, because the helpers below look up the current
    // clip instead of being given area.
    if (m_parts.drawBackground) m_parts.drawBackground(surface, area);
    if (!m_shown) {
        DrawPointCards(surface);
        DrawTotal(surface);
    }
}

QRect CTableView2::TotalRect() const {
    // As wide as the board: the total's width follows its digits.
    const int h = QFontMetrics(m_boldFont).height() + 4;
    return QRect(0, height() - h, width(), h);
}

void CTableView2::DrawPointCards(QImage& dc) const {
    const CCardPictures& pictures = m_parts.pictures;
    // Slot order is also stacking order: cards further right and in lower rows are painted over
    // earlier ones, which leaves the left and top edges of the covered cards visible.
    for (const CardSlot& s : m_slots) {
        if (!s.present) continue;
        const QImage* face = pictures.FacePicture(s.card);
        // A card without a picture is not painted, though SumPoints still counts it.
        if (!face) continue;
        // Without the library's mask the face is copied whole rather than lost.
        if (!CPaintClip::Touches(QRect(s.x, s.y, kCardWidth, kCardHeight))) continue;
        if (const QImage* mask = pictures.MaskFor(*face)) {
            ClippedMaskedBitmap(dc, s.x, s.y, kCardWidth, kCardHeight, *face, *mask, 0, 0);
        } else {
            QPainter p(&dc);
            ClipPainter(p);
            p.drawImage(s.x, s.y, *face);
        }
    }
}

void CTableView2::DrawTotal(QImage& dc) const {
    const int sum = SumPoints();
    // With no points the corner stays free, without even the filled box.
    if (sum == 0) return;
    const QString total = QString::number(sum);
    const QFontMetrics normal(m_normalFont), bold(m_boldFont);
    // w covers both characters, so w / 2 is the width of one. With w 32, b 24 and right 400, x0 is
    // 342: the first character stands at 342, the number at 358 and the second at 382, ending 2 px
    // before the edge.
    const int w = normal.horizontalAdvance(QStringLiteral("共分"));
    const int b = bold.horizontalAdvance(total), h = bold.height();
    const int right = dc.width(), bottom = dc.height();
    const int x0 = right - (w + b) - 2, y0 = bottom - h;
    QPainter p(&dc);
    ClipPainter(p);
    // QRect built from two points includes both corners, hence the - 1. The fill hides the cards
    // underneath so that the total stays readable.
    p.fillRect(QRect(QPoint(x0 - 2, y0), QPoint(right - 1, bottom - 1)), ColorFromRef(m_parts.tableColor ? m_parts.tableColor() : 0x004000));
    p.setPen(ColorFromRef(kYellow));
    p.setFont(m_normalFont);
    TextAt(p, x0, y0 + 2, QStringLiteral("共"));
    TextAt(p, x0 + w / 2 + b, y0 + 3, QStringLiteral("分"));
    p.setFont(m_boldFont);
    TextAt(p, x0 + w / 2, y0, total);
}

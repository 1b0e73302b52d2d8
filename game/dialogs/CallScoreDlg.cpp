/*
 * Keeps the on-screen record of one auction and takes the user's own bids. Open copies the setup
 * into the public members and Reset starts from them. Every recorded bid or pass goes through
 * AddBid, which fills the current cell, raises the minimum and lets MoveTurn find the next chair
 * that has not passed. BeginMyTurn and EndMyTurn switch the buttons together with the user's own
 * timer, while a second timer watches the chair just before the user's. An accepted OnOK or OnPass
 * is recorded through AddBid too, and the user's count-down ends in OnPass.
 */
#include "game/dialogs/CallScoreDlg.h"

#include "framework/controls/ProgramIcons.h"
#include "framework/controls/ReportList.h"
#include "framework/controls/SkinButton.h"
#include "game/anim/Timing.h"
#include "game/dialogs/DialogFrame.h"
#include "game/model/StateLine.h"
#include "game/model/TableContext.h"
#include "platform/Painting.h"
#include "platform/SkinLibrary.h"
#include "rules/RulesObject.h"
#include "support/Fmt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <climits>

namespace {

// The dialog's layout in pixels: the list across the top, my bid under it.
constexpr int kWidth = 360;
constexpr int kHeight = 238;
constexpr QRect kListRect(8, 8, 344, 124);
constexpr QRect kLabelRect(14, 146, 38, 20);
constexpr QRect kEditRect(52, 138, 70, 36);
constexpr QRect kUpRect(124, 138, 24, 18);
constexpr QRect kDownRect(124, 156, 24, 18);
constexpr QRect kCountRect(292, 142, 56, 28);
constexpr QRect kRangeRect(8, 180, 344, 18);
constexpr QRect kOkRect(92, 204, 80, 28);
constexpr QRect kPassRect(188, 204, 80, 28);
constexpr int kColumnWidth = 85;
constexpr int kCentred = 2;

// An empty string is refused as well, so OnOK can pass whatever this accepts to std::stoi without
// an exception for missing digits.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

CCallScoreDlg::CCallScoreDlg(QWidget* owner, const ITableContext& context, BidDialogActions actions)
    : CMsgWindow<QDialog>(owner), m_context(context), m_actions(std::move(actions)) {
    SetDialogFrame(this);
    setWindowTitle(QString::fromUtf8("叫分"));
    setFixedSize(kWidth, kHeight);
    m_list = new CReportList(this);
    m_list->setGeometry(kListRect);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(20, 20));
    // A record to read, not to pick from: no focus mark on a cell.
    m_list->setFocusPolicy(Qt::NoFocus);
    auto* label = new QLabel(QString::fromUtf8("我叫"), this);
    label->setGeometry(kLabelRect);
    m_edit = new QLineEdit(this);
    m_edit->setGeometry(kEditRect);
    // Three digits hold every bid; anything else would read as no bid at all.
    m_edit->setMaxLength(3);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_edit));
    m_edit->setAlignment(Qt::AlignCenter);
    m_range = new QLabel(this);
    m_range->setGeometry(kRangeRect);
    m_count = new QLabel(this);
    m_count->setGeometry(kCountRect);
    m_count->setAlignment(Qt::AlignCenter);
    m_ok = new CSkinButton(this);
    m_ok->setText(QString::fromUtf8("确定"));
    m_ok->setGeometry(kOkRect);
    m_pass = new CSkinButton(this);
    m_pass->setText(QString::fromUtf8("不叫"));
    m_pass->setGeometry(kPassRect);
    m_up = new CSkinButton(this);
    m_up->setGeometry(kUpRect);
    m_down = new CSkinButton(this);
    m_down->setGeometry(kDownRect);
    const std::pair<int, QWidget*> controls[] = {{ID_LIST, m_list}, {ID_OK, m_ok},       {ID_PASS, m_pass},
                                                 {ID_EDIT, m_edit}, {ID_RANGE, m_range}, {ID_COUNTDOWN, m_count},
                                                 {ID_UP, m_up},     {ID_DOWN, m_down}};
    for (const auto& [id, w] : controls)
        SetControl(id, w);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pass, &QPushButton::clicked, this, [this] { OnPass(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnScoreUp(); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnScoreDown(); });
    OnInitDialog();
}

CCallScoreDlg::~CCallScoreDlg() {
    KillTimer(TIMER_MY_BID);
    KillTimer(TIMER_NEXT_BID);
}

void CCallScoreDlg::OnInitDialog() {
    SkinSetWindowSkinning(this, 1);
    if (m_actions.playSound) m_actions.playSound(2002, 5);
    // The captions go in as they are: a name may hold any character.
    std::string names[4];
    // Each chair fills three entries: caption, width and alignment, so chair 2 has entries 6 to 8.
    // The caption pointers refer into names, which must stay alive and unchanged until
    // InsertColumns returns.
    const char* texts[12];
    for (int chair = 0; chair < 4; ++chair) {
        names[chair] = m_actions.chairName ? m_actions.chairName(chair) : std::string();
        texts[3 * chair] = names[chair].c_str();
        texts[3 * chair + 1] = "85";
        texts[3 * chair + 2] = "2";
    }
    // The texts above spell these two numbers out by hand; the build stops if a constant changes
    // without them. Four columns of 85 take 340 of the list's 344 pixels.
    static_assert(kColumnWidth == 85 && kCentred == 2);
    m_list->DeleteAllColumns();
    m_list->InsertColumns(4, texts);
    m_list->AddExStyle(LVS_EX_FULLROWSELECT);
    m_buttonFont = QFont(QStringList{QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN")});
    m_buttonFont.setPixelSize(16);
    m_buttonFont.setBold(true);
    m_buttonFont.setHintingPreference(QFont::PreferNoHinting); // as the table's captions in this face
    m_editFont = QFont(QStringList{QStringLiteral("system")});
    m_editFont.setPixelSize(26);
    m_editFont.setBold(true);
    m_ok->setFont(m_buttonFont);
    m_pass->setFont(m_buttonFont);
    m_edit->setFont(m_editFont);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, ColorFromRef(kEditColor));
    m_edit->setPalette(pal);
    m_down->LoadStateIcons(kDownIcon, 0);
    m_up->LoadStateIcons(kUpIcon, 0);
    for (CSkinButton* b : {m_ok, m_pass, m_up, m_down})
        b->SetFlatLook(false, true);
    ShowMinimum();
    EndMyTurn();
}

void CCallScoreDlg::SetBidText(const std::string& text) {
    m_edit->setText(QString::fromStdString(text));
}

std::string CCallScoreDlg::BidText() const {
    return m_edit->text().toStdString();
}

int CCallScoreDlg::RowCount() const {
    return m_list->GetItemCount();
}

std::string CCallScoreDlg::CellText(int row, int chair) const {
    return m_list->GetItemText(row, chair);
}

// The members must be set before Reset, which reads the bid limits, the first bidder and the
// count-downs from them. A dialog that is already visible is not centred again, so it stays where
// the user put it.
void CCallScoreDlg::Open(const BidSetup& setup) {
    myCountdown = setup.myCountdown;
    nextCountdown = setup.nextCountdown;
    lowestBid = setup.lowestBid;
    topBid = setup.topBid;
    firstBidder = setup.firstBidder;
    Reset();
    if (!isVisible()) CenterOnOwner(this);
    show();
    raise();
}

void CCallScoreDlg::ShowMinimum() {
    m_edit->setText(QString::number(m_minimum));
}

int CCallScoreDlg::AddRow() {
    const int row = m_list->InsertItem(m_list->GetItemCount(), std::string());
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        const QImage icon = LoadProgramIcon(kRowIcon);
        if (!icon.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
    }
    return row;
}

// Writes into the last row only, the round in progress. With no rows it does nothing, so a caller
// that starts a round must call AddRow first.
void CCallScoreDlg::SetCell(int chair, const char* text) {
    const int last = m_list->GetItemCount() - 1;
    if (last >= 0) m_list->SetItemText(last, chair, text);
}

void CCallScoreDlg::Reset() {
    m_minimum = lowestBid;
    m_passed.clear();
    m_full = false;
    m_bids = 0;
    m_log.clear();
    m_list->DeleteAllItems();
    AddRow();
    // A first bidder outside 0 to 3 gets no mark and starts neither timer; the list then opens
    // with one blank row.
    const bool inTable = firstBidder >= 0 && firstBidder < 4;
    if (inTable) SetCell(firstBidder, "？");
    ShowMinimum();
    const bool lookOn = m_context.IsLookOn();
    const int me = m_context.OwnChair();
    if (inTable && firstBidder == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    // (me + 3) % 4 is the chair before mine: 3 for chair 0, 1 for chair 2. Only the player right
    // after the bidder runs this timer, so one dialog at the table claims a time-out and not all
    // of them. A looker-on claims nothing.
    if (inTable && firstBidder == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, kClockTickMs);
    m_range->setText(QString::fromStdString(Fmt("  %d分起叫,最高可以叫%d分", lowestBid, topBid)));
}

// Records one bid or pass and moves the turn on. The bid itself is not checked against the minimum
// here; OnOK does that for the user's own bids before sending them.
void CCallScoreDlg::AddBid(int userId, int chair, int passed, int bid) {
    if (chair < 0 || chair > 3) return;
    // The first entry past the limit closes the list, which also stops both timers; later ones are
    // just dropped until Reset clears m_full.
    if (m_full || m_bids >= kMaxBids) {
        if (!m_full) CloseList();
        StateLine("bid dropped: the list is full");
        return;
    }
    ++m_bids;
    if (passed) {
        SetCell(chair, "-");
        m_passed[chair] = userId;
        m_log += Fmt("%d:-  ", chair);
    } else {
        const std::string text = Fmt("%d", bid);
        SetCell(chair, text.c_str());
        // The server's bid plus the step, kept within an int.
        const long long next = static_cast<long long>(bid) + Rules().GetBidStep();
        m_minimum = static_cast<int>(std::clamp<long long>(next, 0, INT_MAX));
        ShowMinimum();
        m_log += Fmt("%d:%d  ", chair, bid);
    }
    if (m_actions.playSound) m_actions.playSound(passed ? 2013 : 2012, 5);
    // The map is keyed by chair, so a chair that passes twice counts once. After four different
    // chairs have passed there is nobody left for MoveTurn to find.
    if (m_passed.size() == 4) return;
    if (!MoveTurn(chair)) CloseList();
}

void CCallScoreDlg::CloseList() {
    m_full = true;
    EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
}

// Walks on from chair to the next one still bidding. If chair 2 bids and chair 3 has passed, chair
// 3 gets "-", chair 0 opens a new row and the mark goes into that row's first cell.
bool CCallScoreDlg::MoveTurn(int chair) {
    int next = chair;
    // Four steps bring the walk back to the chair it started from, so a bidder whose three
    // opponents have all passed gets the mark again.
    for (int step = 0; step < 4; ++step) {
        next = (next + 1) % 4;
        // Chair 0 begins a round, so the row must exist before SetCell writes to it. At kMaxRows
        // the walk stops here and AddBid closes the list.
        if (next == 0) {
            if (m_list->GetItemCount() >= kMaxRows) return false;
            AddRow();
        }
        if (!HasPassed(next)) break;
        SetCell(next, "-");
    }
    SetCell(next, "？");
    if (QTreeWidgetItem* last = m_list->topLevelItem(m_list->GetItemCount() - 1)) m_list->scrollToItem(last);
    const bool lookOn = m_context.IsLookOn();
    const int me = m_context.OwnChair();
    if (next == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    if (next == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, kClockTickMs);
    return true;
}

void CCallScoreDlg::OnBiddingDone() {
    // The chair left after the last pass is the banker, not a bidder: the
    // count-down must not pass for it while the trump is being called.
    EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    hide();
}

void CCallScoreDlg::BeginMyTurn() {
    m_myTurn = true;
    SetTimer(TIMER_MY_BID, kClockTickMs);
    m_count->setText(QString::number(myCountdown));
    for (CSkinButton* b : {m_ok, m_pass}) {
        b->setEnabled(true);
        // One colour for all three states keeps the buttons marked as active when the mouse or the
        // focus moves over them.
        for (int state : {CSkinButton::BTNST_COLOR_BK_IN, CSkinButton::BTNST_COLOR_BK_OUT,
                          CSkinButton::BTNST_COLOR_BK_FOCUS})
            b->SetStateColor(state, kTurnColor);
    }
}

// Also called when no turn is running, from Reset and CloseList for example, so it must stay
// harmless when repeated.
void CCallScoreDlg::EndMyTurn() {
    m_myTurn = false;
    KillTimer(TIMER_MY_BID);
    for (CSkinButton* b : {m_ok, m_pass}) {
        b->setEnabled(false);
        b->ResetColors();
    }
}

void CCallScoreDlg::OnOK() {
    if (m_context.IsLookOn()) return;
    const std::string text = m_edit->text().left(32).toStdString();
    // Nine digits at most reach std::stoi, and 999999999 still fits an int. Anything that is not
    // all digits becomes -1 and is refused below.
    int value = AllDigits(text) ? std::stoi(text.substr(0, 9)) : -1;
    if (value >= 0 && value < lowestBid) value = lowestBid;
    // A value under the opening bid was lifted to it first: with lowestBid 40, "30" becomes 40 and
    // passes while the minimum is 40, but fails once it is 65. "62" fails at any minimum, as it is
    // no multiple of 5.
    if (value < 0 || value < m_minimum || value % 5 != 0) {
        if (m_actions.showBox) m_actions.showBox("无效的分数，你需要重新设定分值");
        m_edit->setFocus();
        return;
    }
    // The bid enters the list only when sendBid reports success. Otherwise the turn and its
    // count-down go on, and the user can try again.
    if (m_actions.sendBid && m_actions.sendBid(0, value)) {
        AddBid(m_context.UserId(), m_context.OwnChair(), 0, value);
        EndMyTurn();
    }
}

void CCallScoreDlg::OnPass() {
    if (m_context.IsLookOn()) return;
    // The turn ends before the request goes out: the timer that led here cannot tick again and the
    // disabled buttons cannot send a second pass.
    EndMyTurn();
    if (m_actions.sendBid && m_actions.sendBid(1, 0)) AddBid(m_context.UserId(), m_context.OwnChair(), 1, 0);
}

// toInt gives 0 for an empty edit, so the step up then shows 5. Near the top the value is capped:
// 118 becomes 120 when topBid is 120.
void CCallScoreDlg::OnScoreUp() {
    const int value = m_edit->text().toInt() + 5;
    m_edit->setText(QString::number(std::min(value, topBid)));
}

// Stops at the opening bid, not at the current minimum: 42 becomes 40 with lowestBid 40. OnOK
// still refuses a value that is under the minimum.
void CCallScoreDlg::OnScoreDown() {
    const int value = m_edit->text().toInt() - 5;
    m_edit->setText(QString::number(std::max(value, lowestBid)));
}

// Both count-downs act on the tick that reaches zero, so a start of 30 acts on the 30th tick.
// Leaving the bidding phase stops a timer without a pass or a claim.
void CCallScoreDlg::OnTimer(uint32_t id) {
    if (id == TIMER_MY_BID) {
        if (m_actions.biddingPhase && !m_actions.biddingPhase()) {
            EndMyTurn();
            return;
        }
        if (myCountdown > 0) --myCountdown;
        m_count->setText(QString::number(myCountdown));
        if (myCountdown <= 0) {
            StateLine("timeout bid");
            OnPass();
        }
    } else if (id == TIMER_NEXT_BID) {
        if (nextCountdown > 0) --nextCountdown;
        if (!m_actions.biddingPhase || !m_actions.biddingPhase()) {
            KillTimer(TIMER_NEXT_BID);
        } else if (nextCountdown <= 0) {
            // Killed before the call, so that one slow bidder is claimed only once.
            KillTimer(TIMER_NEXT_BID);
            if (m_actions.claimTimeout) m_actions.claimTimeout();
        }
    }
}

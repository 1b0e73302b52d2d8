/*
 * Shows one player's record in a read-only window built from a table of labelled fields. The
 * constructor registers each edit under its control ID, and SetField and FieldText reach the edits
 * through those IDs. A USER_INFO is first turned into a TablePlayer, which the window copies; the
 * refresh link later passes that copy's userId to the callback in m_actions. ShowPlayerInfo keeps
 * one window for reuse, so ShowPlayer has to rewrite every field, blanks included, or the previous
 * player's text would remain.
 */
#include "game/dialogs/PlayerInfoDlg.h"

#include "framework/GameHelpers.h"
#include "framework/controls/LinkLabel.h"
#include "framework/controls/ProgramIcons.h"
#include "game/dialogs/DialogFrame.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kFaceX = 10, kFaceY = 4, kFaceSize = 32;
constexpr int kRowTop = 46, kRowStep = 24, kRowHeight = 20;
constexpr int kLabelWidth = 52, kEditWidth = 72;
// The left column's edit spans x 64 to 136 and the right one's 196 to 268, so both fit beside each
// other within kWidth (276).
constexpr int kLeftX = 10, kRightX = 142;

struct Field {
    int id;
    const char* label;
    int row;
    int column; // 0 left, 1 right, 2 the whole width
};

// The labelled fields by row; the name stands beside the face.
constexpr Field kFields[] = {
    {CPlayerInfoDlg::ID_NICK, "昵称", 0, 2},
    {CPlayerInfoDlg::ID_WEALTH, "财富等级", 1, 0},    {CPlayerInfoDlg::ID_SILVER, "银子", 1, 1},
    {CPlayerInfoDlg::ID_LEVEL, "级别", 2, 0},         {CPlayerInfoDlg::ID_POINTS, "积分", 2, 1},
    {CPlayerInfoDlg::ID_EXPERIENCE, "经验", 3, 0},    {CPlayerInfoDlg::ID_NET_SPEED, "网速", 3, 1},
    {CPlayerInfoDlg::ID_WINS, "赢", 4, 0},            {CPlayerInfoDlg::ID_LOSSES, "输", 4, 1},
    {CPlayerInfoDlg::ID_DRAWS, "和", 5, 0},           {CPlayerInfoDlg::ID_WIN_RATE, "胜率", 5, 1},
    {CPlayerInfoDlg::ID_DISCONNECTS, "断线率", 6, 0}, {CPlayerInfoDlg::ID_FRIEND, "我的好友", 6, 1},
    {CPlayerInfoDlg::ID_UNWELCOME, "不受欢迎", 7, 0},
    {CPlayerInfoDlg::ID_WATCHING, "正在旁观", 8, 2},
};

QLineEdit* MakeField(QWidget* parent, const QRect& r) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(r);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The caller must rule out a whole of 0. Converting before the division keeps the fraction: 120 of
// 204 gives 58.82, not 58.
double Percent(int64_t part, int64_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace

CPlayerInfoDlg::CPlayerInfoDlg(QWidget* owner, PlayerInfoActions actions)
    : CMsgWindow<QDialog>(owner), m_actions(std::move(actions)) {
    SetDialogFrame(this);
    setWindowTitle(QString::fromUtf8("详细信息"));
    setFixedSize(kWidth, kHeight);
    SetControl(ID_NAME, MakeField(this, QRect(50, 10, kWidth - 60, kRowHeight)));
    for (const Field& f : kFields) {
        const int x = f.column == 1 ? kRightX : kLeftX;
        // Row 8, the last, starts at 46 + 8 * 24 = 238 and ends at 258, just inside kHeight (262).
        // Another row needs a taller window.
        const int y = kRowTop + f.row * kRowStep;
        auto* label = new QLabel(QString::fromUtf8(f.label), this);
        label->setGeometry(x, y, kLabelWidth, kRowHeight);
        // A full-width edit gets 276 - 10 - 52 - 14 = 200 px, from x 64 to 264.
        const int editWidth = f.column == 2 ? kWidth - kLeftX - kLabelWidth - 14 : kEditWidth;
        SetControl(f.id, MakeField(this, QRect(x + kLabelWidth + 2, y, editWidth, kRowHeight)));
    }
    // Made after the fields on purpose of stacking: both links lie over the row 8 edit (y 238),
    // and Qt puts later siblings on top, so they stay visible and clickable.
    auto* refresh = new CLinkLabel(this);
    refresh->setText(QString::fromUtf8("刷新"));
    refresh->setGeometry(kWidth - 90, kHeight - 24, 30, 16);
    auto* close = new CLinkLabel(this);
    close->setText(QString::fromUtf8("关闭"));
    close->setGeometry(kWidth - 48, kHeight - 24, 30, 16);
    SetControl(ID_REFRESH, refresh);
    SetControl(ID_CLOSE, close);
    for (CLinkLabel* l : {refresh, close})
        l->PreSubclassWindow();
    connect(refresh, &CLinkLabel::clicked, this, [this] { OnRefresh(); });
    connect(close, &CLinkLabel::clicked, this, [this] { OnClose(); });
    skinppSetDialogEraseBkgnd(this, 1);
}

std::string CPlayerInfoDlg::WinRate(int32_t wins, int32_t losses, int32_t draws) {
    // Widening the first term makes both additions 64-bit, since they run left to right; three
    // large int32_t counts would otherwise overflow.
    const int64_t games = int64_t{wins} + losses + draws;
    // Leaves before the division, which would be 0 / 0 here.
    if (games == 0) return "100%";
    return Fmt("%.2f%%", Percent(wins, games));
}

// Disconnects are not part of the sum, so the rate can pass 100: 5 of them against 4 games give
// "125.00%". With 3 against 204 games it is "1.47%".
std::string CPlayerInfoDlg::DisconnectRate(int32_t disconnects, int32_t wins, int32_t losses, int32_t draws) {
    const int64_t games = int64_t{wins} + losses + draws;
    if (games == 0) return "0.00%";
    return Fmt("%.2f%%", Percent(disconnects, games));
}

// Looks up no name for a watched player; ShowPlayerInfo does that itself and calls the other
// overload.
void CPlayerInfoDlg::ShowPlayer(const USER_INFO& record) {
    // Each text read within its own field, whatever the lobby put in it.
    ShowPlayer(TablePlayer::FromUserInfo(record));
}

void CPlayerInfoDlg::ShowPlayer(const TablePlayer& p) {
    // Kept by value, so that OnRefresh still has the userId after the caller's record is gone.
    m_player = p;
    SetFace(p.portrait);
    SetField(ID_NAME, p.userName);
    SetField(ID_NICK, p.nickName);
    SetField(ID_WEALTH, GetWealthTitle(p.silver));
    SetField(ID_SILVER, Fmt("%d两", p.silver));
    SetField(ID_LEVEL, p.levelName);
    SetField(ID_POINTS, Fmt("%d", p.points));
    SetField(ID_EXPERIENCE, Fmt("%d", p.experience));
    SetField(ID_DISCONNECTS, DisconnectRate(p.disconnects, p.wins, p.losses, p.draws));
    SetField(ID_NET_SPEED, Fmt("%d", p.netSpeed));
    SetField(ID_WINS, Fmt("%d", p.wins));
    SetField(ID_LOSSES, Fmt("%d", p.losses));
    SetField(ID_DRAWS, Fmt("%d", p.draws));
    SetField(ID_WIN_RATE, WinRate(p.wins, p.losses, p.draws));
    SetField(ID_FRIEND, p.isFriend ? "是" : "");
    SetField(ID_UNWELCOME, p.unwelcome ? "是" : "");
    SetField(ID_WATCHING, p.watchedName);
    // The face is painted by OnPaint and not by a child control, so a new one appears only after a
    // repaint of the window.
    update();
}

// An ID without a line edit behind it is ignored.
void CPlayerInfoDlg::SetField(int id, const std::string& text) {
    if (auto* e = ControlAs<QLineEdit>(id)) {
        e->setText(QString::fromStdString(text));
        // setText leaves the cursor at the end, which would scroll a long text out to its tail;
        // position 0 shows its beginning.
        e->setCursorPosition(0);
    }
}

// A missing field and an empty one both give an empty string.
std::string CPlayerInfoDlg::FieldText(int id) const {
    const auto* e = ControlAs<QLineEdit>(id);
    return e ? e->text().toStdString() : std::string();
}

void CPlayerInfoDlg::SetFace(int portraitId) {
    // The table's portraits, as the player list shows them: teal cut out,
    // the program's face for a missing one.
    const QImage* face = m_actions.face ? m_actions.face(portraitId) : nullptr;
    // The image is copied, so the callback's pointer need only be valid during this call.
    m_face = face ? *face : LoadProgramIcon(kDefaultFaceIcon);
}

void CPlayerInfoDlg::OnPaint(QImage& surface, const QRect& area) {
    QPainter dc(&surface);
    dc.fillRect(area, Qt::white);
    if (!m_face.isNull()) dc.drawImage(QRect(kFaceX, kFaceY, kFaceSize, kFaceSize), m_face);
}

// Changes no field itself: the window shows the old values until ShowPlayer is called with a new
// record.
void CPlayerInfoDlg::OnRefresh() {
    // mouseGrabber covers the whole program, so a grab held by any of its widgets ends before the
    // callback runs.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    PlaySoundRes(kClickSound);
    if (m_actions.refresh) m_actions.refresh(m_player.userId);
}

void CPlayerInfoDlg::OnClose() {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    PlaySoundRes(kClickSound);
    hide();
}

// Replaces QDialog's own reject, which would also set a result and emit rejected and finished.
void CPlayerInfoDlg::reject() {
    hide();
}

// The QPointer turns null when the frame deletes its child window, and the next call then makes a
// new one. For a window already made, only chairFullName is used from the actions passed; face and
// refresh stay those it was constructed with.
CPlayerInfoDlg* ShowPlayerInfo(QPointer<CPlayerInfoDlg>& kept, QWidget* frame, const USER_INFO& record,
                               const QWidget* playerList, const QWidget* tableView,
                               const PlayerInfoActions& actions) {
    TablePlayer player = TablePlayer::FromUserInfo(record);
    if (player.lookOn && actions.chairFullName) player.watchedName = actions.chairFullName(player.chair);
    if (!kept) kept = new CPlayerInfoDlg(frame, actions);
    CPlayerInfoDlg* dlg = kept;
    // Filled before show(), so a reused window does not appear with the previous player's data.
    dlg->ShowPlayer(player);
    dlg->show();
    // The window's outer edges (its frame included) are placed: move() places
    // the frame, whose size is known once the window is shown.
    const QRect outer = dlg->frameGeometry();
    // Without a list or a table the matching coordinate stays as it is: the width added here is
    // subtracted again in move(). With the list's left at 900 and a frame 282 wide, right is 895
    // and the window goes to x 613.
    const int right = playerList ? playerList->mapToGlobal(QPoint(0, 0)).x() - 5 : outer.x() + outer.width();
    const int top = tableView ? tableView->mapToGlobal(QPoint(0, 0)).y() : outer.y();
    dlg->move(right - outer.width(), top);
    dlg->raise();
    dlg->repaint();
    return dlg;
}

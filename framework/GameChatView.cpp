/*
 * Fills and runs the chat pane, made of an output of marked-up lines, an input combo and a face
 * button. Typed text and faces go out through the application's connection, and both kinds of send
 * share one flood gate kept in m_lastSend. Server bodies reach the On... handlers, which check the
 * length, read integers at fixed offsets, look names up in the application and build one line of
 * markup. Each such line passes through AppendText, which also trims the oldest lines. The input
 * stays hidden until OnEnterGame shows it and lays the pane out.
 */
#include "framework/GameChatView.h"
#include "framework/GameFrameWnd.h"
#include "framework/UrlPolicy.h"
#include "platform/Painting.h"

#include "framework/GameApp.h"
#include "framework/GameConnection.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/ChatMarkup.h"
#include "framework/controls/FaceWnd.h"
#include "framework/controls/SkinButton.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Sets the input's height at creation, and stands in for it in Layout when the combo reports none.
constexpr int kDefaultInputHeight = 20;
constexpr COLORREF kBackColor = 0xFFFFF0;

// The number a table is shown by (the server's is from 0), without overflow.
long long TableNumber(int tableNo) {
    // The cast comes before the addition, so 2147483647 gives 2147483648 instead of overflowing;
    // the formats must therefore print it with %lld.
    return static_cast<long long>(tableNo) + 1;
}

// Bodies are read only as far as their length holds: a short one is dropped
// with a log line, a text ends at its NUL, its field or the body's end.
bool Need(int32_t length, int32_t min, const char* what) {
    // A length equal to min passes: a table chat of exactly 48 bytes is accepted and simply has no
    // room for a text. A negative length is refused too.
    if (length >= min) return true;
    LogPrintf("chat pane: %s body of %d bytes is shorter than %d; dropped", what, length, min);
    return false;
}

// Makes no check of its own here: the caller's Need must already cover offset + 4 bytes, as 20
// does for the read at 16 in OnCallUser.
int32_t I32(const uint8_t* body, int32_t offset) {
    return ReadI32(body, static_cast<size_t>(offset));
}

// Milliseconds of a clock that setting the system time does not move. The cast to 32 bits wraps
// after about 49.7 days, which FloodBlocked's unsigned subtraction allows for.
uint32_t SteadyTick() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// The order matters: the font must exist before it is set on the input and button, and the output,
// face button and face window before SetFaceFolder at the end, which uses all three.
CGameChatView::CGameChatView(QWidget* parent) : CGameFormView(parent), m_tick(SteadyTick) {
    m_output = new CChatEdit(this);
    // The empty rectangle is only a placeholder; Layout gives the output its place once the pane
    // has a size.
    m_output->Create(QRect(), this, IDC_OUTPUT);
    SetControl(IDC_OUTPUT, m_output);
    CreateChatFont();
    CreateFaceButton();
    CreateInputCombo();
    m_faces = new CFaceWnd(this);
    m_faces->SetNotifyWnd(Handle());
    m_output->setReadOnly(true);
    // An output only: no undo record of every line (nor of the lines trimmed off).
    m_output->document()->setUndoRedoEnabled(false);
    m_output->SetSizeCap(kChatSizeCap);
    m_output->SetDefaultFont();
    // Links are off for ordinary chat; AppendRichText turns them on for the length of one append.
    m_output->EnableLinks(false);
    m_input->setFont(m_font);
    m_faceButton->setFont(m_font);
    connect(m_output, &CChatEdit::LinkNotice, this,
            [this](const QString& text, int position) { OnOpenLink(text.toStdString(), position); });
    // The lobby installs the faces under its Share folder; a program folder of
    // our own brings its own.
    const std::string platform = GetPlatformFolder();
    // An empty platform folder must stay empty here, or the path would become a relative
    // "Share/Image/face/" looked up from the working directory.
    const std::string shared = platform.empty() ? std::string() : platform + "Share/Image/face/";
    // With an error code is_directory does not throw on a failed lookup but returns false, and the
    // program's own "faces/" is taken.
    std::error_code ec;
    SetFaceFolder(!shared.empty() && std::filesystem::is_directory(shared, ec)
                      ? shared
                      : GetProgramFolder() + "faces/");
}

CGameChatView::~CGameChatView() = default;

// This font serves the input and the face button; the output sets its own default.
void CGameChatView::CreateChatFont() {
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

void CGameChatView::CreateInputCombo() {
    m_input = new QComboBox(this);
    m_input->setEditable(true);
    // SendTyped adds the sent line to the list itself. Without NoInsert, Enter would make the
    // combo insert the typed text as well, uncut.
    m_input->setInsertPolicy(QComboBox::NoInsert);
    m_input->setMaxVisibleItems(10);
    // Only the height counts here: Layout reads it back and sets the width.
    m_input->resize(0, kDefaultInputHeight);
    // Nothing can be typed before the entry; OnEnterGame shows the input.
    m_input->hide();
    SetControl(IDC_INPUT, m_input);
    // Enter takes the path without a local echo, the same as WM_COMMAND_ID with IDC_INPUT.
    connect(m_input->lineEdit(), &QLineEdit::returnPressed, this, [this] { SendInput(); });
}

void CGameChatView::CreateFaceButton() {
    m_faceButton = new CSkinButton(this);
    // A click on the button leaves the keyboard focus where it was, so typing can go on.
    m_faceButton->setFocusPolicy(Qt::NoFocus);
    m_faceButton->show();
    SetControl(IDC_FACE, m_faceButton);
    connect(m_faceButton, &QPushButton::clicked, this, [this] { OnFaceButton(); });
}

LRESULT CGameChatView::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // Texts come as a pointer in lParam when sent, or as an owned payload when posted.
    auto text = [lParam]() -> std::string {
        // The payload is looked at first, and lParam is read as a NUL-ended string only without
        // one. The lambda is called only in the cases that carry a text, since lParam need not be
        // a pointer in other messages.
        if (const std::string* s = MsgPayload<std::string>()) return *s;
        return lParam ? std::string(reinterpret_cast<const char*>(lParam)) : std::string();
    };
    switch (msg) {
    case WM_GAME_ENTERED:
        OnEnterGame();
        return 0;
    case WM_CHAT_CLEAR:
        ClearText();
        return 0;
    case WM_CHAT_APPEND:
        AppendText(text());
        return 0;
    case WM_CHAT_SETINPUT:
        SetInputText(text());
        return 0;
    case WM_CHAT_FACE:
        SendFace(static_cast<int>(wParam));
        // The id is returned even when the flood gate dropped the face, so the result does not
        // tell whether it was sent.
        return static_cast<LRESULT>(wParam);
    case WM_CHAT_OPENLINK:
        OnOpenLink(text(), static_cast<int>(wParam));
        return 0;
    case WM_COMMAND_ID:
        // The control id is the low 16 bits of wParam; whatever the high half holds is ignored.
        if ((wParam & 0xFFFF) == IDC_INPUT) SendInput();
        if ((wParam & 0xFFFF) == IDC_FACE) OnFaceButton();
        return 0;
    default:
        return CGameFormView::WindowProc(msg, wParam, lParam);
    }
}

// ------------------------------------------------------------------ sending

std::string CGameChatView::CutChatText(const std::string& text) {
    // Measured and cut on the GBK form the server gets; shown as what was sent.
    return GbkToUtf8(Utf8ToGbk(text, kMaxChatBytes));
}

bool CGameChatView::FloodBlocked() const {
    // Zero means nothing has been sent yet. The unsigned difference survives a wrap of the tick:
    // from 0xFFFFFF00 to 0x00000100 is 512 ms.
    return m_lastSend != 0 && static_cast<uint32_t>(m_tick() - m_lastSend) < kFloodMs;
}

// Common path of both text sends; echo chooses the request as well as whether the line is shown
// locally.
void CGameChatView::SendTyped(bool echo) {
    const std::string typed = GetInputText();
    // A blocked send returns before the input is touched, so the user's text stays there to be
    // sent again.
    if (typed.empty() || FloodBlocked()) return;
    // From here on only the cut text is used, so the request, the echo and the history hold the
    // same words.
    const std::string sent = CutChatText(typed);
    CGameApp* app = GetApp();
    // Without a connection only the request is skipped: the echo, the history entry and the flood
    // time still follow.
    if (app && app->GetConnection()) {
        if (echo)
            (void)app->GetConnection()->SendTableChat(sent);
        else
            (void)app->GetConnection()->SendTableChat2(sent);
    }
    if (echo) AppendText(Fmt(" 我说：%s%s<>\r\n", Fmt("<c=%d>", kChatColor).c_str(), sent.c_str()));
    m_input->setEditText(QString());
    m_input->addItem(QString::fromStdString(sent));
    // The first item added to an empty combo becomes the current one and fills the edit line
    // again, so it is cleared a second time.
    m_input->setEditText(QString());
    m_lastSend = m_tick();
}

void CGameChatView::SendInputWithEcho() {
    SendTyped(true);
}

void CGameChatView::SendInput() {
    SendTyped(false);
}

void CGameChatView::SendFace(int id) {
    // Faces and typed lines share the gate, so a face sent just after a line is dropped silently.
    if (FloodBlocked()) return;
    // The leading empty tag closes any style still open; the same markup is sent and echoed.
    const std::string text = Fmt("<><z=%d>", id);
    CGameApp* app = GetApp();
    if (app && app->GetConnection()) (void)app->GetConnection()->SendTableChat(text);
    AppendText(Fmt(" 我说：%s\r\n", text.c_str()));
    m_lastSend = m_tick();
}

// ------------------------------------------------------------------ output

void CGameChatView::AppendText(const std::string& markup) {
    m_output->AppendMarkup(markup);
    // Trimming after each append keeps the document within kMaxOutputChars however long the
    // session lasts.
    TrimOutput();
}

void CGameChatView::TrimOutput() {
    QTextDocument* doc = m_output->document();
    // characterCount counts the document's closing paragraph mark as well.
    const int excess = doc->characterCount() - 1 - kMaxOutputChars;
    if (excess <= 0) return;
    // Whole lines go: up to the start of the line after the one the excess ends in;
    // a single line longer than the bound loses its head.
    const QTextBlock last = doc->findBlock(excess);
    // With lines starting at 0, 40 and 90, an excess of 50 ends inside the second line and the cut
    // goes to 90. An excess of 40 is exactly a line start, so the cut stays at 40. When the excess
    // ends in the last line there is no next start, and just the excess goes.
    const int cut =
        last.isValid() && last.next().isValid() && last.position() < excess ? last.next().position() : excess;
    // A cursor of its own on the document, so the removal does not go through the selection the
    // user sees in the output.
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(cut, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void CGameChatView::AppendRichText(const std::string& text) {
    // The cap and links must be set before the append and put back after it. They return to the
    // chat's fixed defaults, not to values a caller may have set earlier.
    SetMaxTextSize(kNoticeSizeCap);
    EnableLinks(true);
    AppendText(text);
    EnableLinks(false);
    SetMaxTextSize(kChatSizeCap);
}

void CGameChatView::ClearText() {
    m_output->clear();
}

void CGameChatView::SetInputText(const std::string& text) {
    m_input->setEditText(QString::fromStdString(text));
}

std::string CGameChatView::GetInputText() const {
    return m_input->currentText().toStdString();
}

// ------------------------------------------------------------------ events

std::string CGameChatView::NameOrMe(int userId) {
    CGameApp* app = GetApp();
    // An empty name tells the callers to print nothing.
    if (!app) return {};
    return userId == app->GetUserID() ? std::string("我") : app->GetChatUserName(userId);
}

bool CGameChatView::IsOtherLookOn(int userId) {
    CGameApp* app = GetApp();
    // False for the user's own id, so one's own notices appear even while looking on.
    return app && userId != app->GetUserID() && app->IsLookOnUser(userId);
}

bool CGameChatView::RandomSeated() {
    CGameApp* app = GetApp();
    // In a random-table room a seated player is not told table numbers; a looker-on there still
    // is.
    return app && app->IsRandomTableRoom() && !app->IsLookOn();
}

void CGameChatView::OnLookOnEnter(const TablePlayer& user) {
    CGameApp* app = GetApp();
    if (!app) return;
    // The name is looked up by id, not taken from the record, because GetChatUserName keeps a "<"
    // in it from being read as markup.
    AppendText(Fmt(" <c=%d>%s进入旁观 \r\n", kLookOnColor, app->GetChatUserName(user.userId).c_str()));
}

void CGameChatView::OnLookOnLeave(const TablePlayer& user) {
    CGameApp* app = GetApp();
    if (!app) return;
    AppendText(Fmt(" <c=%d>%s退出旁观 \r\n", kLookOnColor, app->GetChatUserName(user.userId).c_str()));
}

void CGameChatView::OnTableChat(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 48, "201210")) return;
    const std::string name = app->GetChatUserName(I32(body, 0));
    // A sender the application has no name for is not shown.
    if (name.empty()) return;
    AppendText(Fmt(" %s说：%s%s\r\n", name.c_str(), Fmt("<c=%d>", kChatColor).c_str(),
                   BodyText(body, length, 48).c_str()));
}

void CGameChatView::OnSystemChat(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 36, "211200")) return;
    // Kind 2 is a complete line shown as it came; kind 8 is put in the mouth of the user at offset
    // 0. Other kinds are ignored.
    const int kind = I32(body, 8);
    const std::string text = BodyText(body, length, 36);
    if (kind == 2) {
        AppendText(text);
    } else if (kind == 8) {
        const std::string name = NameOrMe(I32(body, 0));
        // No line end: the next line continues this one.
        if (!name.empty()) AppendText(Fmt(" %s说：%s", name.c_str(), text.c_str()));
    }
}

void CGameChatView::OnCallUser(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 20, "201200")) return;
    // The caller's id is at offset 0, the called user's at 16.
    AppendText(Fmt(" %s呼叫 <c=%d>%s\r\n", app->GetChatUserName(I32(body, 0)).c_str(), kCallColor,
                   app->GetChatUserName(I32(body, 16)).c_str()));
}

void CGameChatView::OnUserEnterTable(const TablePlayer& user) {
    CGameApp* app = GetApp();
    if (!app || RandomSeated()) return;
    AppendText(Fmt(" <c=%d>%s进入第%lld桌 \r\n", 255, app->GetChatUserName(user.userId).c_str(),
                   TableNumber(user.tableNo)));
}

void CGameChatView::OnUserLeaveTable(const TablePlayer& user) {
    CGameApp* app = GetApp();
    if (!app || RandomSeated()) return;
    // The user's own departure is worded with a pronoun in place of the name.
    const std::string name =
        user.userId == app->GetUserID() ? std::string("您") : app->GetChatUserName(user.userId);
    AppendText(Fmt(" <c=%d>%s离开第%lld桌 \r\n", 255, name.c_str(), TableNumber(user.tableNo)));
}

void CGameChatView::OnRandomTable() {
    CGameApp* app = GetApp();
    if (!app) return;
    // A seated player only learns that the game starts; a looker-on or a player in an ordinary
    // room gets the table number.
    if (RandomSeated())
        AppendText(" <c=255>随机分桌成功，游戏开始\r\n");
    else
        AppendText(Fmt(" <c=255>您已经被随机分配到第%lld桌\r\n", TableNumber(app->GetTableNO())));
}

void CGameChatView::OnTableChanged(const uint8_t* body, int32_t length) {
    (void)body;
    (void)length;
    CGameApp* app = GetApp();
    if (!app || app->IsRandomTableRoom()) return;
    // The number comes from the roster, not from the body, so the roster must have taken the
    // change before this is called.
    AppendText(Fmt(" <c=255>您已经被换到第%lld桌\r\n", TableNumber(app->GetTableNO())));
}

void CGameChatView::OnMemberCharm(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 68, "211900")) return;
    // Bit 0 of the first integer must be set for the body to be announced.
    if ((I32(body, 0) & 1) == 0) return;
    // Two parallel arrays follow the flags: ids from offset 4, amounts from 36. For seat 7 they
    // are read at 32 and 64, ending at 68, the length checked above; a larger kMaxChairs would
    // read past it.
    for (int i = 0; i < kMaxChairs; ++i) {
        const int user = I32(body, 4 + 4 * i), amount = I32(body, 36 + 4 * i);
        if (!app->IsMember(user) || amount <= 0) continue;
        AppendText(Fmt(" <c=%d>%s<>发动<c=%d>会员积分护身符<>技能，补回<c=%d>%d<>分\r\n", kCharmColor,
                       app->GetChatUserName(user).c_str(), kCharmColor, 255, amount));
    }
}

void CGameChatView::OnNewClothes(const uint8_t* body, int32_t length) {
    if (!GetApp() || !body || !Need(length, 4, "211430")) return;
    const int user = I32(body, 0);
    const std::string name = NameOrMe(user);
    // Changes of other lookers-on are left out, as are users without a name.
    if (IsOtherLookOn(user) || name.empty()) return;
    AppendText(Fmt(" <c=255>%s穿上了一件新服装! \r\n", name.c_str()));
}

void CGameChatView::OnMemberChange(const uint8_t* body, int32_t length) {
    if (!GetApp() || !body || !Need(length, 12, "211440")) return;
    const int user = I32(body, 0);
    const std::string name = NameOrMe(user);
    if (IsOtherLookOn(user) || name.empty()) return;
    AppendText(
        Fmt(I32(body, 8) != 0 ? " <c=255>%s成为了会员 \r\n" : " <c=255>%s的会员身份到期 \r\n", name.c_str()));
}

void CGameChatView::OnGameResultNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 16, "230002")) return;
    // Table and chair are printed as the body holds them, without the step through TableNumber.
    AppendText(Fmt("<c=255>【系统】<>您刚刚进行的[%s]游戏桌号[%d]，椅子号[%d],结果为：积分<c=255>%d<>。 \r\n",
                   app->GetWindowTitle().c_str(), I32(body, 4), I32(body, 8), I32(body, 12)));
}

void CGameChatView::OnSystemNotice(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 16, "60031")) return;
    AppendText(Fmt("<c=255>【系统】<>%s\r\n", BodyText(body, length, 16).c_str()));
}

void CGameChatView::OnSafeBoxNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 28, "211420")) return;
    const int kind = I32(body, 8), amount = I32(body, 12), holding = I32(body, 16), base = I32(body, 20);
    const std::string name = app->GetChatUserName(I32(body, 0));
    switch (kind) {
    case 1:
        AppendText(Fmt("【保险箱】<c=255>%s<>从保险箱中取出<c=255>%d<>两银子, 现有<c=255>%d<>两银子 \r\n",
                       name.c_str(), amount, holding));
        break;
    case 2:
        AppendText(Fmt("【保险箱】<c=255>%s<>存入<c=255>%d<>两银子到保险箱, 现有<c=255>%d<>两银子 \r\n",
                       name.c_str(), amount, holding));
        break;
    case 3:
        // Only this kind reads offset 24, which names where the silver went: zero for the game,
        // otherwise the other store.
        AppendText(Fmt("<c=255>【系统】<>%s领取了低保到%s, 共<c=255>%d<>两银子 \r\n", name.c_str(),
                       I32(body, 24) == 0 ? "游戏" : "后备箱", amount));
        break;
    case 4:
        AppendText(
            Fmt(" <z=kv系统通知> <c=255>%s<>领取了<c=255>%d<>两银子奖励到游戏, 现有<c=255>%d<>两银子 \r\n",
                name.c_str(), amount, holding));
        break;
    default:
        break;
    }
    // The base silver line follows whatever kind came, even an unlisted one, if the base is
    // positive. Kinds 3 and 4 get the system heading, the rest the safe box's.
    if (base <= 0) return;
    if (kind == 3 || kind == 4)
        AppendText(Fmt("<c=255>【系统】<>当前基础银为<c=255>%d<>两 \r\n", base));
    else
        AppendText(Fmt("【保险箱】当前基础银为<c=255>%d<>两 \r\n", base));
}

void CGameChatView::OnRechargeNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 44, "230000")) return;
    const int user = I32(body, 0), destination = I32(body, 4), currency = I32(body, 8), game = I32(body, 12);
    const int holding = I32(body, 24), amount = I32(body, 32), flags = I32(body, 40);
    // Bit 0 wins over bit 1: flags of 3 give the first wording, flags of 4 none.
    const char* prefix = (flags & 1) ? "充值成功 " : (flags & 2) ? "充值活动奖励成功 " : "";
    std::string amountText, detail;
    // Each currency prepares two wordings: amountText, a bare amount for destinations 0 and 1, and
    // detail, a full ending with the new holding and the line end, for destination 2. An unknown
    // currency prints nothing.
    switch (currency) {
    case 0:
        amountText = Fmt("银子<c=255>%d<>两", amount);
        detail = Fmt("%s得到了<c=255>%d<>两银子, 现有<c=255>%d<>两银子 \r\n", prefix, amount, holding);
        break;
    case 1:
        amountText = Fmt("积分<c=255>%d<>", amount);
        detail = Fmt("%s得到了<c=255>%d<>积分, 现有<c=255>%d<>积分 \r\n", prefix, amount, holding);
        break;
    case 2:
        amountText = Fmt("通宝<c=255>%d<>", amount);
        detail = Fmt("%s得到了<c=255>%d<>通宝, 现有<c=255>%d<>通宝 \r\n", prefix, amount, holding);
        break;
    default:
        return;
    }
    switch (destination) {
    case 2:
        // The game is compared before the user, so a credit in another game is always worded as
        // the user's own.
        if (game != app->GetGameID())
            AppendText(Fmt(" <z=kv系统通知> 您在其他游戏%s", detail.c_str()));
        else if (user == app->GetUserID())
            AppendText(Fmt(" <z=kv系统通知> 您%s", detail.c_str()));
        else
            AppendText(Fmt(" <z=kv系统通知> 玩家[%s]%s", app->GetChatUserName(user).c_str(), detail.c_str()));
        break;
    case 0:
        AppendText(Fmt(" <z=kv系统通知> 您%s得到了%s, 请到保险箱领取 \r\n", prefix, amountText.c_str()));
        break;
    case 1:
        AppendText(Fmt(" <z=kv系统通知> 您%s得到了%s, 请到后备箱领取 \r\n", prefix, amountText.c_str()));
        break;
    default:
        break;
    }
}

namespace {
// Takes five integers in the order left, played, rounds per draw, maximum, used. The bodies store
// them in differing orders, so each caller picks its own offsets and must keep this order.
constexpr const char* kLotteryCounts = "剩余：%d, 已玩：%d, %d局一抽, 最大：%d, 已用：%d\r\n";
}

void CGameChatView::OnLotteryInfo(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 40, "214100")) return;
    const std::string text = BodyText(body, length, 40);
    // A text from the server replaces the line otherwise built from the numbers.
    if (!text.empty()) {
        AppendText(text);
        return;
    }
    AppendText(Fmt("myID=%d, ntfID=%d, \r\n", app->GetUserID(), I32(body, 0)) +
               Fmt(kLotteryCounts, I32(body, 4), I32(body, 8), I32(body, 12), I32(body, 16), I32(body, 20)));
}

void CGameChatView::OnLotteryInfo2(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 24, "214101")) return;
    const std::string text = BodyText(body, length, 24);
    if (!text.empty()) {
        AppendText(text);
        return;
    }
    // The counts lie differently here than in OnLotteryInfo: left is at 12 instead of 4, and the
    // maximum at 4 instead of 16.
    AppendText(Fmt("myID=%d, ntfID=%d, \r\n", app->GetUserID(), I32(body, 0)) +
               Fmt(kLotteryCounts, I32(body, 12), I32(body, 16), I32(body, 8), I32(body, 4), I32(body, 20)));
}

void CGameChatView::OnLotteryResult(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 48, "214102")) return;
    const int prize = I32(body, 4), count = I32(body, 8);
    // The prize name is held to 16 bytes from offset 32, so it ends at 48, where the code begins.
    const std::string what = BodyText(body, length, 32, 16), code = BodyText(body, length, 48);
    // Prize 0 with a count of 5 still counts as a win; only prize 0 with count 0, or a negative
    // prize, shows the text alone. A win with a code shows the code in place of the count.
    if (prize < 0 || (prize == 0 && count == 0)) {
        AppendText(Fmt("<c=255>【系统】<>%s\r\n", what.c_str()));
    } else if (code.empty()) {
        AppendText(Fmt("抽中%s%d\r\n", what.c_str(), count) + Fmt(kLotteryCounts, I32(body, 12),
                                                                  I32(body, 20), I32(body, 24), I32(body, 28),
                                                                  I32(body, 16)));
    } else {
        AppendText(Fmt("抽中%s, 代号%s\r\n", what.c_str(), code.c_str()) + Fmt(kLotteryCounts, I32(body, 12),
                                                                               I32(body, 20), I32(body, 24),
                                                                               I32(body, 28), I32(body, 16)));
    }
}

void CGameChatView::OnLotteryBroadcast(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 52, "214103")) return;
    // Only broadcasts with 1 at offset 16 are shown. The sender's field runs from 20 for 32 bytes,
    // up to the text at 52.
    if (I32(body, 16) != 1) return;
    AppendText(Fmt("<c=255>【系统】<>收到广播[抽奖]\r\n来自:%s, 信息:%s\r\n",
                   BodyText(body, length, 20, 32).c_str(), BodyText(body, length, 52).c_str()));
}

void CGameChatView::OnEnterGame() {
    // Shown and laid out before the application is asked for, so the input is usable even if no
    // welcome can be written.
    m_input->show();
    Layout();
    CGameApp* app = GetApp();
    if (!app) return;
    if (RandomSeated())
        AppendText(Fmt(" 欢迎来到<s=180,c=%d,e=b>%s\r\n<> 您的位置：%s \r\n", kWelcomeColor,
                       app->GetRoomName().c_str(), app->GetLocationText().c_str()));
    else
        AppendText(Fmt(" 欢迎来到<s=180,c=%d,e=b>%s\r\n<> 您的位置：%s 第%lld桌\r\n", kWelcomeColor,
                       app->GetRoomName().c_str(), app->GetLocationText().c_str(),
                       TableNumber(app->GetTableNO())));
    // The download starts only once the welcome is in the output, and only if a main frame has
    // been set.
    if (CGameFrameWnd* frame = app->GetMainFrame()) frame->StartNotifyDownload();
}

// ------------------------------------------------------------------ settings

void CGameChatView::SetMaxTextSize(int twips) {
    m_output->SetSizeCap(twips);
}

void CGameChatView::SetFaceButtonIcon(int resourceId) {
    m_faceButton->LoadStateIcons(resourceId, 0);
    // From now on SetFaceFolder leaves the icon alone, whatever folder is set later.
    m_faceIconSet = true;
}

void CGameChatView::SetFaceFolder(const std::string& path) {
    m_faceFolder = path;
    // File names are joined straight onto the folder, so a missing slash is added; "a/faces"
    // becomes "a/faces/". An empty path stays empty.
    if (!m_faceFolder.empty() && m_faceFolder.back() != '/') m_faceFolder += '/';
    m_output->SetFaceFolder(m_faceFolder);
    m_faces->SetFaceFolder(m_faceFolder);
    // Until the game gives the button its icon, the first face stands for it.
    if (!m_faceIconSet) {
        const QImage first = SkinReadImage(m_faceFolder + "1.bmp");
        m_faceButton->SetStateIcons(first.isNull() ? QImage() : KeyColourOut(first, 0xFFFFFF));
    }
}

void CGameChatView::LoadQuickPhrases(const std::string& path) {
    std::ifstream in(path);
    // A missing phrase file is no error; the list just gains nothing.
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 1023) line.resize(Utf8Cut(line, 1023).size());
        // getline strips only the line feed, so a file with CR LF ends would leave the CR in each
        // phrase.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TrimSpaces(line);
        m_input->addItem(QString::fromStdString(line));
    }
}

void CGameChatView::EnableLinks(bool on) {
    // Markup links and the detection of bare web addresses are switched together.
    m_output->EnableLinks(on);
    m_output->SetAutoURLDetect(on);
}

void CGameChatView::ShowFaceButton(bool show) {
    // The button is not hidden as a widget; Layout collapses it to nothing and gives its width to
    // the input.
    m_showFaceButton = show;
    Layout();
}

// ------------------------------------------------------------------ links and faces

void CGameChatView::OnOpenLink(const std::string& text, int position) {
    (void)position;
    // A widget may still hold the mouse from the click; it lets go before the page is opened.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    int flag = 0;
    std::string target = m_output->LookupLink(text, &flag);
    // A text not known as a link is taken as the address itself, with flag 0.
    if (target.empty()) {
        target = text;
        flag = 0;
    }
    TrimSpaces(target);
    if (target.empty()) return;
    // Override cursors stack, so this must be matched by the restore below; the blank target has
    // already returned.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenUrl(target, flag);
    QApplication::restoreOverrideCursor();
}

void CGameChatView::OpenUrl(const std::string& target, int flag) {
    // A set m_linkOpener receives the target and flag in place of the page opener.
    if (m_linkOpener)
        m_linkOpener(target, flag);
    else
        OpenWebPage(target, flag); // the one URL rule: web addresses only, signed only for our hosts
}

void CGameChatView::OnFaceButton() {
    // Faces are loaded on the first click, not at start-up. While the count stays 0, each click
    // tries again.
    if (m_faces->GetFaceCount() == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_faces->LoadFaces();
        QApplication::restoreOverrideCursor();
    }
    // The anchor is the button's top right corner in screen coordinates.
    m_faces->ShowAbove(m_faceButton->mapToGlobal(QPoint(m_faceButton->width(), 0)));
}

// ------------------------------------------------------------------ layout and painting

void CGameChatView::Layout() {
    const int cx = GetBackWidth(), cy = GetBackHeight();
    // Before the pane has a size there is nothing to divide, and cy - h would be negative.
    if (cx <= 0 || cy <= 0) return;
    // For a pane of 300 by 200 with h 20, the output gets 300 by 180, the input 280 by 20 at (0,
    // 180) and the square button 20 by 20 at (280, 180).
    const int h = m_input->height() > 0 ? m_input->height() : kDefaultInputHeight;
    m_output->setGeometry(0, 0, cx, cy - h);
    if (m_showFaceButton) {
        m_input->setGeometry(0, cy - h, cx - h, h);
        m_faceButton->setGeometry(cx - h, cy - h, h, h);
    } else {
        m_input->setGeometry(0, cy - h, cx, h);
        m_faceButton->setGeometry(cx, cy, 0, 0);
    }
}

bool CGameChatView::OnSize(int cx, int cy) {
    // When the base class declines the size, the controls keep their places.
    if (!CGameFormView::OnSize(cx, cy)) return false;
    Layout();
    return true;
}

void CGameChatView::OnPaint(QImage& surface, const QRect& area) {
    TileBitmap(surface, area, nullptr, kBackColor);
}

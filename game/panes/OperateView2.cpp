/*
 * Builds four buttons from one table and turns their clicks into a command message posted to
 * another window, so no command is carried out here. Clicks and incoming WM_COMMAND_ID messages
 * meet in OnCommand, which drops ids it does not know. The constructor creates the buttons before
 * it loads the skin, because the size read there goes straight on to Layout, which uses the four
 * pointers.
 */
#include "game/panes/OperateView2.h"

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameMessages.h"
#include "framework/GameSkinIni.h"
#include "framework/controls/SkinButton.h"
#include "platform/Painting.h"
#include "platform/SkinLibrary.h"

namespace {

// A COLORREF keeps red in its low byte, so this is a dark green. It serves when no tableColor
// function was given.
constexpr COLORREF kDefaultTableColor = 0x004000;

struct ButtonSpec {
    int id;
    const char* caption;
};
// Left to right.
constexpr ButtonSpec kButtons[] = {{COperateView2::IDC_RULES, "规则"},
                                   {COperateView2::IDC_SETTINGS, "设置"},
                                   {COperateView2::IDC_UNUSED, ""},
                                   {COperateView2::IDC_CLOSE, "退出"}};

} // namespace

COperateView2::COperateView2(std::function<COLORREF()> tableColor, QWidget* parent)
    : CGameFormView(parent), m_tableColor(std::move(tableColor)) {
    // The index is shared: m_buttons[i] belongs to kButtons[i], which Button relies on as well, so
    // both arrays must keep the same length and order.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ButtonSpec& spec = kButtons[i];
        auto* b = new CSkinButton(this);
        b->setText(QString::fromUtf8(spec.caption));
        b->setFocusPolicy(Qt::NoFocus);
        // The hidden button keeps its place in Layout, which leaves a wider space before the last
        // button.
        b->setVisible(spec.id != IDC_UNUSED);
        SetControl(spec.id, b);
        connect(b, &QPushButton::clicked, this, [this, id = spec.id] { OnCommand(id); });
        m_buttons[i] = b;
    }
    LoadSkin();
}

COperateView2::~COperateView2() = default;

CSkinButton* COperateView2::Button(int id) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (kButtons[i].id == id) return m_buttons[i];
    return nullptr;
}

LRESULT COperateView2::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_GAME_ENTERED:
        return 0;
    case WM_COMMAND_ID:
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    default:
        return CGameFormView::WindowProc(msg, wParam, lParam);
    }
}

// An explicitly set target wins, then the game frame this pane sits in, then the application's
// main frame. Zero means there is nowhere to post, and OnCommand drops the command.
HWND COperateView2::CommandTarget() {
    if (m_target) return m_target;
    if (auto* frame = qobject_cast<CGameFrameWnd*>(window())) return frame->Handle();
    CGameApp* app = GetApp();
    return app && app->GetMainFrame() ? app->GetMainFrame()->Handle() : 0;
}

void COperateView2::OnCommand(int id) {
    if (id != IDC_RULES && id != IDC_SETTINGS && id != IDC_CLOSE) return;
    if (const HWND target = CommandTarget()) PostMessage(target, WM_COMMAND_ID, static_cast<WPARAM>(id), 0);
}

void COperateView2::LoadSkin() {
    m_background = skinppGetBitmapRes("Operate2BK");
    CGameApp* app = GetApp();
    const CGameSkinIni* skin = app ? app->GetSkinIni() : nullptr;
    // Without skin settings the previous button size stays.
    if (skin) SetButtonSize(skin->GetButtonWidth(), skin->GetButtonHeight());
    RefreshView();
}

void COperateView2::SetButtonSize(int width, int height) {
    m_buttonWidth = width;
    m_buttonHeight = height;
    Layout(GetBackWidth(), GetBackHeight());
}

void COperateView2::Layout(int cx, int cy) {
    // A pane without a size yet is left alone; OnSize places the buttons once it has one.
    if (cx <= 0 || cy <= 0) return;
    const int w = m_buttonWidth, h = m_buttonHeight;
    // Five gaps surround four buttons. With cx 300 and w 60 the gap is (300 - 240) / 5 = 12, so
    // the buttons start at 12, 84, 156 and 228.
    const int gap = (cx - 4 * w) / 5, y = (cy - h) / 2;
    for (int i = 0; i < 4; ++i)
        m_buttons[static_cast<size_t>(i)]->setGeometry(i * w + (i + 1) * gap, y, w, h);
}

bool COperateView2::OnSize(int cx, int cy) {
    if (!CGameFormView::OnSize(cx, cy)) return false;
    update();
    Layout(cx, cy);
    return true;
}

void COperateView2::OnPaint(QImage& surface, const QRect& area) {
    const COLORREF fill = m_tableColor ? m_tableColor() : kDefaultTableColor;
    TileBitmap(surface, area, m_background && !m_background->isNull() ? m_background : nullptr, fill);
}

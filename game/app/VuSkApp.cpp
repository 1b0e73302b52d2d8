#include "game/app/VuSkApp.h"

#include "framework/GameHelpers.h"
#include "game/app/MainFrame.h"
#include "game/app/TestDriver.h"
#include "platform/CardLibrary.h"
#include "platform/IniFile.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <cstdlib>

CVuSkApp::CVuSkApp() : CGameApp("vusk", 21277, 4, 2) {}

CVuSkApp::~CVuSkApp() {
    WaitForDeck();
    m_driver.reset();
    m_paintWatcher.reset();
    // The frame's panes reach the application while they go.
    m_mainFrame.reset();
}

CVuSkApp* CVuSkApp::GetVuSk() {
    return dynamic_cast<CVuSkApp*>(CGameApp::Get());
}

bool CVuSkApp::InitInstance(const std::vector<std::string>& args) {
    // The card pictures are drawn from the deck while the shell starts and
    // connects: they are most of what the main window waits for.
    m_deck.Start([] { (void)CCardLibrary::Shared(); });
    ReadSettings();
    if (!CGameApp::InitInstance(args)) {
        WaitForDeck();
        return false;
    }
    return CreateMainWindow();
}

void CVuSkApp::WaitForDeck() {
    // Through the one wait primitive, as every other block of the UI thread.
    m_deck.Join();
}

int CVuSkApp::ExitInstance() {
    WaitForDeck();
    WriteSettings();
    return CGameApp::ExitInstance();
}

bool CVuSkApp::PlaySound(int id, uint32_t flags) {
    if (m_silence) return true;
    return PlaySoundResEx(id, flags);
}

CMainFrame* CVuSkApp::Frame() const {
    return dynamic_cast<CMainFrame*>(GetMainFrame());
}

CTableView* CVuSkApp::TableView() const {
    CMainFrame* f = Frame();
    return f ? f->GetGameTableView() : nullptr;
}

bool CVuSkApp::CreateMainWindow() {
    // The fonts for Chinese text are found and loaded meanwhile on this
    // thread (the window's texts need them), then the deck is awaited: the
    // window's pictures take it from the shared library.
    (void)QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromUtf8("正在进入游戏"));
    WaitForDeck();
    m_mainFrame = std::make_unique<CMainFrame>(*this);
    // Socket messages reach the frame from now on, and the lobby learns it.
    ShowMainFrame(m_mainFrame.get());
    m_mainFrame->RaiseAndActivate();
    StartDriverFromEnvironment();
    return true;
}

int CVuSkApp::ShowMessageBox(const std::string& text, int countdown, int style) {
    return CGameApp::ShowMessageBox(text, "确定", "取消", countdown, style);
}

void CVuSkApp::ShowControl(QWidget* window, bool show) {
    if (!window) return;
    if (IsLookOn()) show = false;
    if (!show) SkinHideWindow(window);
    window->setVisible(show);
    window->setEnabled(show);
}

void CVuSkApp::ReadSettings() {
    const std::string ini = GetGameIniPath();
    m_bankerColor = static_cast<uint32_t>(GetPrivateProfileInt("GAMESET", "BankerColor", 16512, ini));
    m_silence = GetPrivateProfileInt("GAMESET", "Silence", 0, ini);
    m_rejectLookAsk = GetPrivateProfileInt("GAMESET", "RejectKanPaiAsk", 0, ini);
}

void CVuSkApp::WriteSettings() {
    const std::string ini = GetGameIniPath();
    WritePrivateProfileString("GAMESET", "BankerColor", Fmt("%d", static_cast<int>(m_bankerColor)).c_str(),
                              ini);
    WritePrivateProfileString("GAMESET", "Silence", Fmt("%d", m_silence).c_str(), ini);
    WritePrivateProfileString("GAMESET", "RejectKanPaiAsk", Fmt("%d", m_rejectLookAsk).c_str(), ini);
}

void CVuSkApp::StartDriverFromEnvironment() {
    const char* painted = std::getenv("VUSK_STATE_PAINTED");
    if (painted && *painted == '1' && !m_paintWatcher) m_paintWatcher = std::make_unique<CEntryPaintWatcher>(*this);
    const char* mode = std::getenv("VUSK_DRIVE");
    if (!mode || !*mode || m_driver) return;
    const char* exitMode = std::getenv("VUSK_DRIVE_EXIT");
    m_driver = std::make_unique<CTestDriver>(*this, mode, exitMode ? exitMode : "");
}

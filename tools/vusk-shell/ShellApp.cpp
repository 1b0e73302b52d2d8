/*
 * Builds the frame and its probe once the framework's own start has succeeded, and takes them down
 * in the opposite order.
 */
#include "tools/vusk-shell/ShellApp.h"

#include "framework/GameSkinIni.h"
#include "tools/vusk-shell/ShellFrame.h"
#include "tools/vusk-shell/ShellProbe.h"

CShellApp::CShellApp() : CGameApp("vusk", kDefaultServerPort, 4, 2) {
    m_skins = std::make_unique<CGameSkinIni>(GetGameIniPath(), GetModuleFolder());
}

CShellApp::~CShellApp() {
    m_probe.reset();
    m_frame.reset();
}

bool CShellApp::InitInstance(const std::vector<std::string>& args) {
    if (!CGameApp::InitInstance(args)) return false;
    m_frame = std::make_unique<CShellFrame>();
    m_probe = std::make_unique<CShellProbe>(m_frame.get());
    ShowMainFrame(m_frame.get());
    return true;
}

int CShellApp::ExitInstance() {
    // The probe's timer reads the frame through a bare pointer, so the probe must go first.
    m_probe.reset();
    const int code = CGameApp::ExitInstance();
    m_frame.reset();
    return code;
}

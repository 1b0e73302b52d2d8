#pragma once
// The generic client as a program: the framework's application with its own
// connection, the skins beside the program and the shell's frame. Started by
// a lobby (or the fake lobby) with the lobby's command line.

#include "framework/GameApp.h"
#include "framework/GameConnection.h"

#include <memory>

class CGameSkinIni;
class CShellFrame;
class CShellProbe;

class CShellApp : public CGameApp {
  public:
    CShellApp();
    ~CShellApp() override;

    bool InitInstance(const std::vector<std::string>& args) override;
    int ExitInstance() override;
    CGameConnection* GetConnection() override { return &m_connection; }
    CGameSkinIni* GetSkinIni() override { return m_skins.get(); }
    int GetMaxChairCount() override { return 4; }

  private:
    CGameConnection m_connection;
    std::unique_ptr<CGameSkinIni> m_skins;
    std::unique_ptr<CShellFrame> m_frame;
    std::unique_ptr<CShellProbe> m_probe;
};

#pragma once
// The table's host as the application answers it: its main frame, its sounds,
// its player list, its session.

#include "game/table/TableHost.h"

class CGameApp;

class CAppTableHost : public ITableHost {
  public:
    explicit CAppTableHost(CGameApp& app) : m_app(app) {}
    QWidget* DialogOwner() const override;
    int ShowMessageBox(const std::string& text, const std::string& caption1, const std::string& caption2,
                       int& countdown, int style, bool singleButton = false) override;
    void PlaySound(int id, uint32_t flags) override;
    void AppendChat(const std::string& line) override;
    void ShowLookRequest(int askerUserId) override;
    bool RefreshPlayerScores(const uint8_t* body, int32_t length, std::string& rows) override;
    void RaiseMainWindow() override;
    void CloseMainWindow() override;
    void RelaunchProgram() override;

  private:
    CGameApp& m_app;
};

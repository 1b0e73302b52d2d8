/*
 * Forwards each question the table asks through ITableContext to one getter of the application, so
 * the table's classes can depend on the interface alone. Nothing is cached: two calls in a row may
 * answer differently if the session changed between them, and code that needs one consistent chair
 * through several steps has to keep the value itself.
 */
#pragma once
// The table context as the application answers it: read from the
// application's roster and session each time, so a change of chair or table
// is seen at once.

#include "framework/GameApp.h"
#include "game/model/TableContext.h"

class CAppTableContext : public ITableContext {
  public:
    explicit CAppTableContext(CGameApp& app) : m_app(app) {}
    int OwnChair() const override { return m_app.GetChairNO(); }
    bool IsLookOn() const override { return m_app.IsLookOn(); }
    int RoomType() const override { return m_app.GetRoomType(); }
    bool IsSmallScreen() const override { return m_app.IsSmallScreen(); }
    int UserId() const override { return m_app.GetUserID(); }
    int RoomId() const override { return m_app.GetRoomID(); }
    int TableNo() const override { return m_app.GetTableNO(); }
    int GameId() const override { return m_app.GetGameID(); }
    int ChairUserId(int chair) const override { return m_app.GetChairUserID(chair); }
    int RoomOptions() const override { return m_app.GetRoomOption(); }
    bool HasGameData() const override { return m_app.HasGameData(); }
    bool IsRelaunched() const override { return m_app.IsRelaunched(); }
    std::string ChairUserName(int chair) const override { return m_app.GetChairUserName(chair); }
    std::string ChairUserFullName(int chair) const override { return m_app.GetChairUserFullName(chair); }
    std::string UserName(int userId) const override { return m_app.GetUserName(userId); }
    // The application answers with a number; any nonzero value counts as unwelcome, so 2 or -1
    // gives true just as 1 does.
    bool IsUnwelcome(int userId) const override { return m_app.IsUnwelcome(userId) != 0; }

  private:
    // Borrowed, not owned: the application has to outlive this context.
    CGameApp& m_app;
};

#pragma once
// The application object the framework's fuzz targets feed: the framework's own records with a table image of
// the game's size, no windows and no connection.
#include <array>
#include <cstdint>

#include "framework/GameApp.h"
#include "framework/GameRecords.h"

class FuzzApp : public CGameApp {
  public:
    FuzzApp() : CGameApp("vusk", 21277, 4, 2) {}
    uint8_t* GetTableInfo() override { return m_image.data(); }

  private:
    std::array<uint8_t, kTableInfoSize> m_image{};
};

#pragma once
// The game's skin manager: the framework's, with the button bar's two entries
// of the current skin.ini. UI thread only.

#include "framework/GameSkinIni.h"

class CSkinIni : public CGameSkinIni {
  public:
    using CGameSkinIni::CGameSkinIni;
    // [DLGBAR] BTNTopOffset, default 0.
    int GetBtnTopOffset() const { return ReadInt("DLGBAR", "BTNTopOffset", 0); }
    // [DLGBAR] BTNInterval, default 4.
    int GetBtnInterval() const { return ReadInt("DLGBAR", "BTNInterval", 4); }
};

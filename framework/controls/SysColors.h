#pragma once
// The system colours the owner-drawn controls paint with. The skin layer or a
// test may change them; the defaults are the classic desktop scheme. UI thread.

#include "framework/GameHelpers.h"

struct SysColors {
    COLORREF btnFace = 0xC8D0D4;      // 212 208 200
    COLORREF btnShadow = 0x808080;    // 128 128 128
    COLORREF btnHighlight = 0xFFFFFF; // white
    COLORREF light3d = 0xC8D0D4;
    COLORREF grayText = 0x808080;
    COLORREF menu = 0xC8D0D4;
    COLORREF menuText = 0x000000;
    COLORREF highlight = 0x6A240A;     // 10 36 106
    COLORREF highlightText = 0xFFFFFF; // white
    int cyMenu = 19;                   // SM_CYMENU
    bool paletteDisplay = false;       // a 256-colour display
};

// The process-wide table (UI thread only).
SysColors& GetSysColors();

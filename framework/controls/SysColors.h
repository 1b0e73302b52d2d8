#pragma once
// The system colours the owner-drawn controls paint with, and the one place
// they reach Qt's palette, so that Qt-drawn windows (message boxes, edits,
// lists) and our own painting agree. The defaults are the classic desktop
// scheme; a skin may set its own in its skin.ini. UI thread.

#include "framework/GameHelpers.h"

#include <string>

class QPalette;

struct SysColors {
    COLORREF btnFace = 0xC8D0D4;      // 212 208 200
    COLORREF btnShadow = 0x808080;    // 128 128 128
    COLORREF btnHighlight = 0xFFFFFF; // white
    COLORREF light3d = 0xC8D0D4;
    COLORREF darkShadow = 0x404040; // 64 64 64
    COLORREF grayText = 0x808080;
    COLORREF menu = 0xC8D0D4;
    COLORREF menuText = 0x000000;
    COLORREF highlight = 0x6A240A;     // 10 36 106
    COLORREF highlightText = 0xFFFFFF; // white
    COLORREF window = 0xFFFFFF;        // list and edit background
    COLORREF windowText = 0x000000;
    COLORREF gridLine = 0xC0C0C0; // report list grid
    COLORREF infoBk = 0xE1FFFF;   // 255 255 225, tooltips
    COLORREF infoText = 0x000000;
    int cyMenu = 19;             // SM_CYMENU
    bool paletteDisplay = false; // a 256-colour display
};

// The process-wide table (UI thread only).
SysColors& GetSysColors();

// Qt's palette for the colours of the table.
QPalette PaletteFromSysColors(const SysColors& colors);
// Makes the table the application's palette. Call once the QApplication
// exists (beside DisableHighDpiScaling at start-up), and again after the
// table changes; without an application it does nothing.
void ApplySysColorsToPalette();
// The table of a skin: the classic scheme with the skin.ini's [SysColors]
// entries ("r g b") over it. An empty or unreadable path gives the classic
// scheme.
SysColors SysColorsFromSkin(const std::string& skinIni);
// SysColorsFromSkin, made the table and the palette: what a skin load or a
// skin change calls.
void ApplySkinSysColors(const std::string& skinIni);

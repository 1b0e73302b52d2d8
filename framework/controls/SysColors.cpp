/*
 * Holds the one colour table that the painting code reads and carries it over into Qt's palette. A
 * skin load goes through ApplySkinSysColors, which builds a fresh table from the skin's ini file,
 * copies it over the shared one and then sets the application palette from it. Code that reads
 * GetSysColors while painting picks up new colours at its next paint.
 */
#include "framework/controls/SysColors.h"

#include "platform/IniFile.h"
#include "platform/Painting.h"

#include <QApplication>
#include <QPalette>

// The reference stays valid across skin changes, since the table is overwritten in place; colours
// copied out of it do not follow.
SysColors& GetSysColors() {
    static SysColors colors;
    return colors;
}

QPalette PaletteFromSysColors(const SysColors& c) {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, COLORREF ref) { p.setColor(role, ColorFromRef(ref)); };
    set(QPalette::Window, c.btnFace);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.window);
    set(QPalette::AlternateBase, c.light3d);
    set(QPalette::Text, c.windowText);
    set(QPalette::Button, c.btnFace);
    set(QPalette::ButtonText, c.menuText);
    set(QPalette::Light, c.btnHighlight);
    set(QPalette::Midlight, c.light3d);
    set(QPalette::Mid, c.btnShadow);
    set(QPalette::Dark, c.btnShadow);
    set(QPalette::Shadow, c.darkShadow);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightText);
    set(QPalette::ToolTipBase, c.infoBk);
    set(QPalette::ToolTipText, c.infoText);
    set(QPalette::PlaceholderText, c.grayText);
    set(QPalette::BrightText, c.btnHighlight);
    // Has to come after the calls above: setColor without a group sets the role for all groups,
    // the disabled one included, and would undo the grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, ColorFromRef(c.grayText));
    return p;
}

void ApplySysColorsToPalette() {
    // The cast also fails for a plain QCoreApplication, which has no palette.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QApplication::setPalette(PaletteFromSysColors(GetSysColors()));
}

// Starts from the defaults, not from the current table, so nothing of the previous skin carries
// over. cyMenu and paletteDisplay are not read and keep their defaults.
SysColors SysColorsFromSkin(const std::string& skinIni) {
    SysColors c;
    if (skinIni.empty()) return c;
    const auto read = [&skinIni](const char* key, COLORREF& slot) {
        std::string text = GetPrivateProfileString("SysColors", key, "", skinIni, 63);
        TrimSpaces(text);
        slot = ParseColor(text, slot);
    };
    read("ButtonFace", c.btnFace);
    read("ButtonShadow", c.btnShadow);
    read("ButtonHighlight", c.btnHighlight);
    read("Light3d", c.light3d);
    read("DarkShadow3d", c.darkShadow);
    read("GrayText", c.grayText);
    read("Menu", c.menu);
    read("MenuText", c.menuText);
    read("Highlight", c.highlight);
    read("HighlightText", c.highlightText);
    read("Window", c.window);
    read("WindowText", c.windowText);
    read("GridLine", c.gridLine);
    read("InfoBk", c.infoBk);
    read("InfoText", c.infoText);
    return c;
}

void ApplySkinSysColors(const std::string& skinIni) {
    // The table must be replaced first, as the palette is built from it.
    GetSysColors() = SysColorsFromSkin(skinIni);
    ApplySysColorsToPalette();
}

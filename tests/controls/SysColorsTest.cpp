#include "framework/controls/SysColors.h"

#include <QApplication>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Every program (and this test program) starts with the table as Qt's palette,
// so Qt-drawn windows and our own painting use the same greys.
TEST(SysColors, TheTableIsTheApplicationsPalette) {
    const SysColors& c = GetSysColors();
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), ColorFromRef(c.btnFace));
    EXPECT_EQ(p.color(QPalette::Button), ColorFromRef(c.btnFace));
    EXPECT_EQ(p.color(QPalette::Light), ColorFromRef(c.btnHighlight));
    EXPECT_EQ(p.color(QPalette::Dark), ColorFromRef(c.btnShadow));
    EXPECT_EQ(p.color(QPalette::Highlight), ColorFromRef(c.highlight));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), ColorFromRef(c.grayText));
}

TEST(SysColors, SkinEntriesOverTheClassicScheme) {
    QTemporaryDir dir;
    const std::string ini = dir.path().toStdString() + "/skin.ini";
    std::ofstream(ini) << "[SysColors]\nButtonFace= 1 2 3 \nHighlight=9\nMenu=\n[Other]\nWindow=4 5 6\n";
    const SysColors c = SysColorsFromSkin(ini);
    EXPECT_EQ(c.btnFace, 0x030201u);
    EXPECT_EQ(c.highlight, 0x090909u);       // one number fills all three
    EXPECT_EQ(c.menu, SysColors().menu);     // empty: the classic value
    EXPECT_EQ(c.window, SysColors().window); // another section is not ours
    EXPECT_EQ(SysColorsFromSkin(dir.path().toStdString() + "/missing.ini").btnFace, SysColors().btnFace);
}

} // namespace

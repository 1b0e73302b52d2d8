// The shipped skins look different everywhere the program reads them: every
// entry the panes read is set in both, every bitmap loads, and the system
// colours a skin gives reach Qt's palette.
#include "framework/GameSkinIni.h"
#include "framework/controls/SysColors.h"
#include "platform/IniFile.h"
#include "platform/SkinLibrary.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <string>

namespace {

// Adjacent literals are joined at compile time, so VUSK_SOURCE_DIR has to expand to a quoted
// string. The trailing slash lets a skin's folder name be appended directly.
const std::string kRes = VUSK_SOURCE_DIR "/res/skins/";

// The default is an empty string, so a missing entry comes back empty and the callers can test for
// it with empty().
std::string Entry(const std::string& skin, const char* section, const char* key) {
    return GetPrivateProfileString(section, key, "", kRes + skin + "/skin.ini", 259);
}

TEST(SkinLook, BothSkinsSetEveryEntryAndDiffer) {
    // colour and number entries the panes read (the bitmaps follow below)
    const std::pair<const char*, const char*> entries[] = {
        {"DLGBAR", "AdvertLeft"},    {"DLGBAR", "AdvertTop"},       {"DLGBAR", "BTNWidth"},
        {"DLGBAR", "BTNHeight"},     {"DLGBAR", "BTNTopOffset"},    {"DLGBAR", "BTNInterval"},
        {"SPLITTER", "VerWidth"},    {"SPLITTER", "HorHeight"},     {"FRAMECOLOR", "LeftIn"},
        {"FRAMECOLOR", "LeftOut"},   {"FRAMECOLOR", "RightIn"},     {"FRAMECOLOR", "RightOut"},
        {"CommColors", "WaitBarfg"}, {"CommColors", "WaitBarbg"},   {"CommColors", "TableColor"},
        {"SysColors", "ButtonFace"}, {"SysColors", "ButtonShadow"}, {"SysColors", "Highlight"},
        {"SysColors", "Menu"},       {"SysColors", "Window"},       {"SysColors", "GridLine"},
    };
    // EXPECT rather than ASSERT, so one run reports each missing or equal entry by section and
    // key.
    for (const auto& [section, key] : entries) {
        const std::string one = Entry("skin1", section, key), two = Entry("skin2", section, key);
        EXPECT_FALSE(one.empty()) << section << " " << key;
        EXPECT_FALSE(two.empty()) << section << " " << key;
        // Compared as text, not as parsed values: "5" and "05" would count as different.
        EXPECT_NE(one, two) << section << " " << key;
    }
    const char* bitmaps[] = {"SplitterVerBK",  "SplitterHorBK", "Operate2BK", "OperateBK",
                             "CornerRightTop", "DlgBarBK",      "TableCloth", "waitbottom",
                             "waitcall",       "AppSrcBack",    "CommDlgBK"};
    for (const char* skin : {"skin1", "skin2"}) {
        // The bitmap lookup below takes only a name, not a skin, so the load has to succeed first;
        // a failure ends the test here.
        ASSERT_EQ(SkinLoad(kRes + skin + "/skin.ini", 1), 1);
        for (const char* name : bitmaps)
            EXPECT_NE(skinppGetBitmapRes(name), nullptr) << skin << " " << name;
        // Unloads this skin before the next pass loads the other one.
        SkinRemove();
    }
}

TEST(SkinLook, SkinColoursReachThePalette) {
    // A copy, not a reference: the colours are process-wide and are overwritten below.
    const SysColors saved = GetSysColors();
    const SysColors one = SysColorsFromSkin(kRes + "skin1/skin.ini");
    const SysColors two = SysColorsFromSkin(kRes + "skin2/skin.ini");
    EXPECT_NE(one.btnFace, two.btnFace);
    EXPECT_NE(one.highlight, two.highlight);
    // Ties the parsed colour to the raw text of the ini entry, which the comparisons between the
    // two skins alone would not do.
    EXPECT_EQ(one.btnFace, ParseColor(Entry("skin1", "SysColors", "ButtonFace"), 0));

    ApplySkinSysColors(kRes + "skin2/skin.ini");
    EXPECT_EQ(GetSysColors().btnFace, two.btnFace);
    const QPalette p = QApplication::palette();
    // Qt's Window role is the general background, so it takes the button face; the skin's window
    // colour goes to Base, the background of text fields.
    EXPECT_EQ(p.color(QPalette::Window), ColorFromRef(two.btnFace));
    EXPECT_EQ(p.color(QPalette::Button), ColorFromRef(two.btnFace));
    EXPECT_EQ(p.color(QPalette::Base), ColorFromRef(two.window));
    EXPECT_EQ(p.color(QPalette::Highlight), ColorFromRef(two.highlight));

    ApplySkinSysColors(""); // no skin: the classic scheme again
    EXPECT_EQ(GetSysColors().btnFace, SysColors().btnFace);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorFromRef(SysColors().btnFace));
    // GetSysColors returns a reference, so this assignment restores the shared colours. The
    // palette is separate state and follows only with the next call. The EXPECT checks above don't
    // return early, so a failed one still gets here.
    GetSysColors() = saved;
    ApplySysColorsToPalette();
}

} // namespace

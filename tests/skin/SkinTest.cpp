// The skin manager and the skin layer on real skin folders in a temporary
// program folder: the generated skins of res/skins and hand-made broken ones.
#include "framework/GameSkinIni.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "platform/IniFile.h"
#include "platform/Message.h"
#include "platform/SkinLibrary.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Creates the parent folders first, because an ofstream opens no file in a folder that is missing.
// Binary mode keeps NUL bytes and line ends as given, and the temporary stream closes at the end
// of the statement, so the file is complete on return.
void WriteFile(const std::string& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies just the files directly in the folder, not subfolders. QFile::copy does not overwrite, so
// the target should be fresh, as it is in a new temporary folder.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), to + "/" + f.fileName());
}

// GoogleTest builds a new fixture for each test, so settings and skins start out empty. The loaded
// skin is different: the skin layer's functions take no manager object, so its state is shared by
// the whole process and has to be cleared between tests.
class SkinTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash matters, because the other paths are made by plain joining, such as
        // m_program + "skins/".
        m_program = m_dir.path().toStdString() + "/";
        m_ini = m_program + "vusk.ini";
    }
    void TearDown() override { SkinRemove(); }

    // The generated skins, a folder without skin.ini and a stray file.
    void InstallSkins() {
        const QString res = QStringLiteral(VUSK_SOURCE_DIR "/res/skins/");
        CopyFolder(res + "skin1", QString::fromStdString(Skins() + "skin1"));
        CopyFolder(res + "skin2", QString::fromStdString(Skins() + "skin2"));
        // The name sorts before skin1, so a scan that counted this folder would push skin1 off
        // index 0.
        QDir().mkpath(QString::fromStdString(Skins() + "aaempty"));
        WriteFile(Skins() + "loose.ini", "[SKIN]\nName=x\n");
    }
    std::string Skins() const { return m_program + "skins/"; }
    // Only builds the path and does not look for the file, so tests can also name skins that are
    // absent, such as "gone".
    std::string Skin(const char* folder) const { return Skins() + folder + "/skin.ini"; }

    QTemporaryDir m_dir;
    std::string m_program, m_ini;
};

TEST_F(SkinTest, ScanListsOnlyFoldersWithSkinIni) {
    InstallSkins();
    CGameSkinIni skins(m_ini, m_program);
    skins.ScanSkins();
    // Indices run from 0 without gaps in name order; the empty folder and the stray file use up no
    // number.
    const std::map<int, std::string> want = {{0, Skin("skin1")}, {1, Skin("skin2")}};
    EXPECT_EQ(skins.GetSkinList(), want);

    // A later scan forgets a skin that went away.
    QDir(QString::fromStdString(Skins() + "skin2")).removeRecursively();
    skins.ScanSkins();
    EXPECT_EQ(skins.GetSkinList().size(), 1u);
}

TEST_F(SkinTest, LoadTakesFirstSkinAndRemembersIt) {
    InstallSkins();
    CGameSkinIni skins(m_ini, m_program);
    // LoadSkin runs the scan itself, as no ScanSkins call comes before it. With no stored path it
    // takes index 0.
    EXPECT_EQ(skins.LoadSkin(), 1);
    EXPECT_EQ(skins.GetSkinPath(), Skin("skin1"));
    // Read from the file and not from the manager, which proves that the choice was written out.
    EXPECT_EQ(GetPrivateProfileString("SKIN", "Path", "", m_ini), Skin("skin1"));
    EXPECT_EQ(SkinCurrentPath(), Skin("skin1"));
    EXPECT_EQ(skins.GetSkinFolder(), Skins() + "skin1/");
    EXPECT_EQ(skins.FindCurrentIndex(), 0);

    // The user's choice survives a restart.
    skins.SetSkinPath(Skin("skin2"));
    // A second manager on the same settings file plays the next program start. It learns of skin2
    // only through what SetSkinPath stored.
    CGameSkinIni again(m_ini, m_program);
    EXPECT_EQ(again.LoadSkin(), 1);
    EXPECT_EQ(again.GetSkinPath(), Skin("skin2"));
    EXPECT_EQ(again.FindCurrentIndex(), 1);
    EXPECT_EQ(again.GetSkinName(again.GetSkinPath()), "深海蓝");

    again.UnloadSkin();
    EXPECT_FALSE(again.HasSkin());
    EXPECT_EQ(SkinCurrentPath(), "");
    EXPECT_EQ(skinppGetBitmapRes("TableCloth"), nullptr);
}

TEST_F(SkinTest, StoredChoiceThatCannotBeUsedFallsBack) {
    InstallSkins();
    // A real skin.ini outside the skins folder, and one reached through "..".
    WriteFile(m_program + "elsewhere/skin.ini", "[SKIN]\nName=outside\n");
    // Each value fails for its own reason: a missing folder, a real file in the wrong place, a
    // path that begins inside the skins folder but climbs out, a file name other than skin.ini,
    // and a path that is not absolute.
    const std::string cases[] = {Skin("gone"), m_program + "elsewhere/skin.ini",
                                 Skins() + "skin1/../../elsewhere/skin.ini", Skins() + "skin1/other.ini",
                                 "relative/skin.ini"};
    for (const std::string& stored : cases) {
        // Has to be written again in each round, since the LoadSkin before it replaced the stored
        // value with skin1's path.
        WritePrivateProfileString("SKIN", "Path", stored.c_str(), m_ini);
        CGameSkinIni skins(m_ini, m_program);
        EXPECT_EQ(skins.LoadSkin(), 1) << stored;
        EXPECT_EQ(skins.GetSkinPath(), Skin("skin1")) << stored;
        EXPECT_EQ(GetPrivateProfileString("SKIN", "Path", "", m_ini), Skin("skin1")) << stored;
    }
    // Same file, other case of the letters: still the current skin.
    CGameSkinIni skins(m_ini, m_program);
    skins.LoadSkin();
    std::string upper = Skin("SKIN1");
    // No folder SKIN1 was created, so on a file system that tells case apart this holds only
    // because the path texts are compared without case.
    EXPECT_TRUE(skins.IsCurrentSkin(upper));
    EXPECT_FALSE(skins.IsCurrentSkin(Skin("skin2")));
}

TEST_F(SkinTest, NoSkinsRunsWithoutSkin) {
    // Here even the skins folder is absent, and the scan has to treat that like an empty one.
    CGameSkinIni skins(m_ini, m_program);
    EXPECT_EQ(skins.LoadSkin(), 0);
    EXPECT_FALSE(skins.HasSkin());
    EXPECT_TRUE(skins.GetSkinList().empty());
    EXPECT_EQ(skins.FindCurrentIndex(), -1);
    EXPECT_EQ(skins.GetBitmapPath("TableCloth"), "");
    // With no skin the getters give usable built-in values, here 8, and ReadColor hands back the
    // default passed to it.
    EXPECT_EQ(skins.GetVerWidth(), 8);
    EXPECT_EQ(skins.ReadColor("CommColors", "TableColor", 0x4000), 0x4000u);

    COwnerDrawMenu root;
    COwnerDrawMenu* popup = skins.BuildSkinMenu(root);
    ASSERT_NE(popup, nullptr);
    // One entry and not two: without skins above it the separator is left out as well.
    ASSERT_EQ(popup->GetMenuItemCount(), 1);
    EXPECT_EQ(popup->GetMenuString(0), "更多皮肤...");
    EXPECT_EQ(popup->GetMenuItemID(0), ID_SKIN_MORE);
}

TEST_F(SkinTest, EntriesOfGeneratedSkin) {
    InstallSkins();
    CGameSkinIni skins(m_ini, m_program);
    ASSERT_EQ(skins.LoadSkin(), 1);
    EXPECT_EQ(skins.GetButtonWidth(), 60);
    EXPECT_EQ(skins.GetButtonHeight(), 22);
    EXPECT_EQ(skins.GetDlgBarBKLeftWidth(), 12);
    EXPECT_EQ(skins.ReadInt("DLGBAR", "BTNInterval", 4), 4);
    // A COLORREF is laid out as 0x00BBGGRR, so this value is red 0x2E, green 0x46 and blue 0x1A.
    EXPECT_EQ(skins.ReadColor("CommColors", "WaitBarfg", 0), 0x1A462Eu);
    EXPECT_EQ(skins.GetBitmapPath("CommDlgBK"), Skins() + "skin1/commdlg.png");

    // Every bitmap the panes ask for by name is in each generated skin.
    for (const char* folder : {"skin1", "skin2"}) {
        // Loads into the skin layer directly, past the manager, and must replace whichever skin is
        // there.
        ASSERT_EQ(SkinLoad(Skin(folder), 1), 1);
        for (const char* name : {"SplitterVerBK", "SplitterHorBK", "Operate2BK", "TableCloth", "waitbottom",
                                 "waitcall", "AppSrcBack", "CommDlgBK", "DlgBarBK"})
            EXPECT_NE(skinppGetBitmapRes(name), nullptr) << folder << " " << name;
    }
    // The loop ended with skin2 loaded, so skin1 has to be loaded again before its pictures are
    // measured.
    ASSERT_EQ(SkinLoad(Skin("skin1"), 1), 1);
    const QImage* ver = skinppGetBitmapRes("splitterverbk"); // names ignore case
    ASSERT_NE(ver, nullptr);
    EXPECT_EQ(skinppGetBitmapSize(ver), QSize(8, 32));
    // The same pointer for both spellings means that the picture is held once and lookups share
    // it.
    EXPECT_EQ(skinppGetBitmapRes("SplitterVerBK"), ver);
    EXPECT_EQ(skinppGetBitmapRes("NoSuchPicture"), nullptr);
    // A failed lookup can be passed straight on: null measures 0 by 0.
    EXPECT_EQ(skinppGetBitmapSize(nullptr), QSize(0, 0));

    // The dialog picture's magenta corners are cut from its region.
    const QImage* back = skinppGetBitmapRes("AppSrcBack");
    ASSERT_NE(back, nullptr);
    // Magenta has equal red and blue bytes, so this value means the same in RGB and in COLORREF
    // order.
    const QRegion shape = skinppCreateRgnFromFile(back, 0xFF00FF);
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(back->width() - 1, back->height() - 1)));
    // The middle of the top row stays in the region, which shows that only the corners are cut and
    // not the whole edge.
    EXPECT_TRUE(shape.contains(QPoint(back->width() / 2, 0)));
    EXPECT_TRUE(shape.contains(QPoint(back->width() / 2, back->height() / 2)));

    // Qt reads ICO files through an optional plugin, so the size is checked only where that plugin
    // is installed.
    if (QImageReader::supportedImageFormats().contains("ico")) {
        EXPECT_EQ(skins.LoadSkinIcon(Skin("skin2")).size(), QSize(32, 32));
    }
    EXPECT_TRUE(skins.LoadSkinIcon(Skin("aaempty")).isNull());
}

TEST_F(SkinTest, DefaultsAndBrokenSkinIni) {
    // An empty skin.ini, one of binary garbage and one with bad values.
    WriteFile(Skin("a_empty"), "");
    const char head[] = "\xff\xfe[SKIN\n\0\0=\x01\n[DLGBAR]]\nBTNWidth\n";
    // The explicit length keeps the NUL bytes inside the text and drops only the one that ends the
    // literal. Building the string from the pointer alone would stop at the first NUL.
    std::string garbage(head, sizeof head - 1);
    // The readable sections come after a line of 70000 characters, so the 0 expected for VerWidth
    // at the end also proves that parsing got past that line.
    garbage += std::string(70000, 'x') + "\n[SPLITTER]\nVerWidth=abc\n[FRAMECOLOR]\nLeftIn=   \n";
    WriteFile(Skin("b_garbage"), garbage);
    QDir().mkpath(QString::fromStdString(Skin("c_dir"))); // skin.ini that is a folder: not a skin

    CGameSkinIni skins(m_ini, m_program);
    skins.ScanSkins();
    ASSERT_EQ(skins.GetSkinList().size(), 2u);

    for (const char* folder : {"a_empty", "b_garbage"}) {
        // Two steps are needed: the manager's getters follow SetSkinPath, while skinppGetBitmapRes
        // looks in the skin that SkinLoad placed in the layer.
        skins.SetSkinPath(Skin(folder));
        ASSERT_EQ(SkinLoad(Skin(folder), 1), 1);
        EXPECT_EQ(skins.GetSkinName(Skin(folder)), "方案");
        EXPECT_EQ(skins.GetAdvertLeft(), 3);
        EXPECT_EQ(skins.GetAdvertTop(), 3);
        EXPECT_EQ(skins.GetButtonWidth(), 0);
        EXPECT_EQ(skins.GetButtonHeight(), 0);
        EXPECT_EQ(skins.ReadInt("DLGBAR", "BTNTopOffset", 0), 0);
        EXPECT_EQ(skins.GetHorHeight(), 6);
        EXPECT_EQ(skins.GetDlgBarBKLeftWidth(), 0);
        COLORREF frame[4];
        // The blank LeftIn in the second file counts as missing, so both files give the same four
        // defaults.
        skins.GetFrameColors(frame);
        EXPECT_EQ(frame[0], 0u);
        EXPECT_EQ(frame[1], 0x808080u);
        EXPECT_EQ(frame[2], 0xC8D0D4u);
        EXPECT_EQ(frame[3], 0xFFFFFFu);
        EXPECT_EQ(skins.ReadColor("CommColors", "WaitBarbg", 0x429473), 0x429473u);
        EXPECT_EQ(skins.GetBitmapPath("CommDlgBK"), "");
        EXPECT_EQ(skins.GetJpgPath("Any"), "");
        EXPECT_EQ(skinppGetBitmapRes("TableCloth"), nullptr);
        EXPECT_TRUE(skins.LoadSkinIcon(Skin(folder)).isNull());
    }
    // The manager still points at b_garbage, the last folder of the loop. A value without digits
    // differs from a missing one, which would give a default.
    EXPECT_EQ(skins.GetVerWidth(), 0); // "abc" has no digits: 0, as the profile rules give

    // A bitmap file that is not a picture, and a missing skin.ini.
    WriteFile(Skin("d_bad"), "[BitmapResource]\nTableCloth=cloth.png\n");
    WriteFile(Skins() + "d_bad/cloth.png", "not a png");
    // A broken picture does not fail the load; only the lookup of that name gives null.
    ASSERT_EQ(SkinLoad(Skin("d_bad"), 1), 1);
    EXPECT_EQ(skinppGetBitmapRes("TableCloth"), nullptr);
    EXPECT_EQ(SkinLoad(Skin("missing"), 1), 0);
    // A failed load does not keep the skin before it: d_bad was loaded, and now the current path
    // is empty.
    EXPECT_EQ(SkinCurrentPath(), "");
}

TEST_F(SkinTest, FileValuesStayInsideTheSkinFolder) {
    InstallSkins();
    // This file exists, so the empty paths below come from where the values point and not from a
    // missing file.
    WriteFile(m_program + "secret.png", "x");
    WriteFile(Skin("evil"), "[BitmapResource]\nUp=../../secret.png\nAbs=" + m_program +
                                "secret.png\nBack=..\\..\\secret.png\nTableCloth=../skin1/tablecloth.png\n"
                                "Fine= sub/pic.png \n[JPGResource]\nUp=../x.jpg\nFine=pic.jpg\n");
    CGameSkinIni skins(m_ini, m_program);
    skins.SetSkinPath(Skin("evil"));
    ASSERT_EQ(SkinLoad(Skin("evil"), 1), 1);
    for (const char* key : {"Up", "Abs", "Back", "TableCloth"}) {
        EXPECT_EQ(skins.GetBitmapPath(key), "") << key;
        EXPECT_EQ(skinppGetBitmapRes(key), nullptr) << key;
    }
    // The blanks around the value are trimmed and a subfolder is allowed. No such picture was
    // written, so the path is given without looking for the file.
    EXPECT_EQ(skins.GetBitmapPath("Fine"), Skins() + "evil/sub/pic.png");
    EXPECT_EQ(skins.GetJpgPath("Up"), "");
    EXPECT_EQ(skins.GetJpgPath("fine"), Skins() + "evil/pic.jpg");
}

TEST_F(SkinTest, MenuListsSkinsWithCurrentChecked) {
    InstallSkins();
    CGameSkinIni skins(m_ini, m_program);
    // Choosing the second skin tells a real check mark apart from one that simply lands on the
    // first entry.
    WritePrivateProfileString("SKIN", "Path", Skin("skin2").c_str(), m_ini);
    ASSERT_EQ(skins.LoadSkin(), 1);
    COwnerDrawMenu root;
    COwnerDrawMenu* popup = skins.BuildSkinMenu(root);
    ASSERT_NE(popup, nullptr);
    // Two skins, the separator and the entry for more skins.
    ASSERT_EQ(popup->GetMenuItemCount(), 4);
    EXPECT_EQ(popup->GetMenuString(0), "青绿桌布");
    EXPECT_EQ(popup->GetMenuItemID(0), ID_SKIN_FIRST);
    EXPECT_FALSE(popup->GetMenuState(0) & MF_CHECKED);
    EXPECT_EQ(popup->GetMenuString(1), "深海蓝");
    // The command id is ID_SKIN_FIRST plus the index in the skin list, so a chosen id leads back
    // to its skin by subtraction.
    EXPECT_EQ(popup->GetMenuItemID(1), ID_SKIN_FIRST + 1);
    EXPECT_TRUE(popup->GetMenuState(1) & MF_CHECKED);
    EXPECT_TRUE(popup->GetMenuState(2) & MF_SEPARATOR);
    EXPECT_EQ(popup->GetMenuString(3), "更多皮肤...");
    EXPECT_EQ(popup->GetMenuItemID(3), ID_SKIN_MORE);
}

TEST_F(SkinTest, MenuOffersNoMoreSkinsThanTheFrameTakes) {
    // Counting from 100 gives names of equal width, so s102 sorts before s110, where s2 would sort
    // after s10.
    for (int i = 0; i < kMaxSkinChoices + 3; ++i)
        WriteFile(Skins() + "s" + std::to_string(100 + i) + "/skin.ini", "[SKIN]\nName=n\n");
    CGameSkinIni skins(m_ini, m_program);
    skins.ScanSkins();
    COwnerDrawMenu root;
    COwnerDrawMenu* popup = skins.BuildSkinMenu(root);
    ASSERT_NE(popup, nullptr);
    // The three skins over the limit are dropped; the two extra items are the separator and the
    // entry for more skins.
    ASSERT_EQ(popup->GetMenuItemCount(), kMaxSkinChoices + 2);
    EXPECT_EQ(popup->GetMenuItemID(kMaxSkinChoices - 1), ID_SKIN_FIRST + kMaxSkinChoices - 1);
}

TEST(SkinLayer, SkinButtonAndWindowState) {
    int got[4] = {};
    uint32_t msg = 0;
    // The message parameter points to four ints. They are copied while the handler runs, so the
    // test does not depend on them after the call.
    CMsgPort frame([&](uint32_t m, WPARAM, LPARAM l) -> LRESULT {
        msg = m;
        std::copy_n(reinterpret_cast<const int*>(l), 4, got);
        return 0;
    });
    SkinInitFrame(frame.Handle(), 128);
    ASSERT_TRUE(SkinClickSkinButton(QRect(500, 4, 20, 18)));
    EXPECT_EQ(msg, 0x724u);
    // The fourth int is the bottom edge, counted as exclusive: top 4 plus height 18 gives 22,
    // where QRect::bottom() would give 21.
    EXPECT_EQ(got[3], 22);
    // Handle 0 detaches the frame. The port is local to this test, so later clicks must not be
    // sent to it.
    SkinInitFrame(0, 128);
    EXPECT_FALSE(SkinClickSkinButton(QRect()));

    QWidget pane;
    EXPECT_TRUE(SkinIsWindowSkinned(&pane));
    SkinSetWindowSkinning(&pane, 0);
    EXPECT_FALSE(SkinIsWindowSkinned(&pane));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    skinppSetBackgroundDC(&pane, picture);
    EXPECT_EQ(SkinGetBackground(&pane), picture);
    // Setting a background picture does not switch on the erase flag; the two are kept apart for
    // each window.
    EXPECT_FALSE(SkinGetDialogEraseBkgnd(&pane));
    skinppSetDialogEraseBkgnd(&pane, 1);
    EXPECT_TRUE(SkinGetDialogEraseBkgnd(&pane));
}

} // namespace

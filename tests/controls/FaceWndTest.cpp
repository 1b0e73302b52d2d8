// The emoticon picker over a real face folder: which files become faces, in
// what order, its grid size, where it opens, and what a chosen face sends.
#include "framework/GameMessages.h"
#include "framework/controls/FaceWnd.h"
#include "framework/controls/SkinButton.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own empty temporary folder and deletes it with its contents afterwards, so
// the faces of one test can't be counted by another.
class FaceWndTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so the template must be a writable array,
        // and it holds the real path only after the call.
        char tmpl[] = "/tmp/vusk-faces-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = std::string(tmpl) + "/";
    }
    void TearDown() override { fs::remove_all(folder); }
    // The contents are the same real bitmap whatever the name, so a file such as 7.png can be
    // refused only for its name.
    void Face(const std::string& name) {
        fs::copy_file(VUSK_SOURCE_DIR "/res/faces/1.bmp", folder + name,
                      fs::copy_options::overwrite_existing);
    }
    std::string folder;
};

TEST_F(FaceWndTest, NumberedWritableBitmapsBecomeFacesInTheOrderOfTheirNumbers) {
    for (const char* name : {"10.bmp", "2.bmp", "3.BMP", "0.bmp", "face.bmp", "7.png", "5.bmp", "8.bmp"})
        Face(name);
    // The reverse case of a good name over contents that don't decode; with 0, face, 7 and the
    // read-only 8 also dropped, 2, 3, 5 and 10 remain.
    std::ofstream(folder + "9.bmp") << "not a bitmap";
    chmod((folder + "8.bmp").c_str(), 0444); // read-only: withdrawn
    std::ofstream(folder + "face.ini") << "[Remark]\n2=微笑\n10=大笑\n";
    CFaceWnd faces;
    faces.SetFaceFolder(folder);
    ASSERT_EQ(faces.LoadFaces(), 4);
    EXPECT_EQ(faces.GetFaceId(0), 2);
    EXPECT_EQ(faces.GetFaceId(1), 3);
    EXPECT_EQ(faces.GetFaceId(2), 5);
    EXPECT_EQ(faces.GetFaceId(3), 10);
    EXPECT_EQ(faces.GetFaceButton(0)->toolTip().toStdString(), "微笑");
    EXPECT_EQ(faces.GetFaceButton(1)->toolTip().toStdString(), "");
    // Index 3 is the fourth cell of the first row, 3 * 24 = 72 px from the left, although the
    // face's number is 10.
    EXPECT_EQ(faces.GetFaceButton(3)->geometry(), QRect(72, 0, 24, 24));
    // White is keyed out of the pictures: the corner of our round faces is clear.
    EXPECT_EQ(qAlpha(faces.GetFaceImage(0).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(faces.GetFaceImage(0).pixel(10, 10)), 255);
}

TEST_F(FaceWndTest, GridHoldsAtMost256FacesTenToARow) {
    CFaceWnd faces;
    faces.SetFaceFolder(folder);
    // Starting at -1 shows that the zero height was written by the call.
    int w = -1, h = -1;
    faces.LoadFaces();
    faces.GetGridSize(w, h);
    EXPECT_EQ(h, 0) << "an empty folder gives an empty picker";
    for (int i = 1; i <= 25; ++i)
        Face(std::to_string(i) + ".bmp");
    faces.LoadFaces();
    faces.GetGridSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(240, 72));
    for (int i = 26; i <= 257; ++i)
        Face(std::to_string(i) + ".bmp");
    EXPECT_EQ(faces.LoadFaces(), 256);
    // The second load must replace the first 25 faces: had it appended, index 255 would hold face
    // 231.
    EXPECT_EQ(faces.GetFaceId(255), 256) << "the 257th file is passed over";
    faces.GetGridSize(w, h);
    EXPECT_EQ(h, 26 * 24);
}

TEST_F(FaceWndTest, PickerOpensAboveItsAnchorAndAChosenFaceIsSentAndHidesIt) {
    for (int i = 1; i <= 25; ++i)
        Face(std::to_string(i) + ".bmp");
    std::vector<WPARAM> chosen;
    CMsgPort target([&](uint32_t msg, WPARAM w, LPARAM) {
        if (msg == WM_CHAT_FACE) chosen.push_back(w);
        return 0;
    });
    CFaceWnd faces;
    faces.SetFaceFolder(folder);
    faces.SetNotifyWnd(target.Handle());
    faces.LoadFaces();
    faces.ShowAbove(QPoint(500, 400));
    // The anchor is the picker's bottom right corner: 500 - 240 = 260 and 400 - 72 = 328.
    EXPECT_EQ(faces.geometry(), QRect(260, 328, 240, 72));
    EXPECT_TRUE(faces.isVisible());
    faces.GetFaceButton(11)->click();
    // The message carries the number from the file name, not the index: button 11 is 12.bmp.
    EXPECT_EQ(chosen, std::vector<WPARAM>{12});
    EXPECT_FALSE(faces.isVisible());
}

} // namespace

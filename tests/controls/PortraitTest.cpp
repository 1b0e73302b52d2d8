// The faces of the player list: a portrait file with its teal (0, 128, 128)
// keyed out, and the program's face (icon 151) for a player without one.
#include "framework/TableRoster.h"
#include "framework/controls/ProgramIcons.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Portrait, TealIsKeyedOutAndAMissingFileGivesTheProgramsFace) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    QImage file(32, 32, QImage::Format_RGB32);
    file.fill(QColor(0, 128, 128));
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            file.setPixel(x, y, qRgb(200, 50, 10));
    ASSERT_TRUE(file.save(QString::fromStdString(folder + "5_0.bmp"), "BMP"));
    QImage face(32, 32, QImage::Format_ARGB32);
    face.fill(qRgba(10, 20, 30, 255));
    RegisterProgramIcon(kDefaultFaceIcon, face);

    CTableRoster roster;
    roster.LoadPortrait(folder, 5);
    roster.LoadPortrait(folder, 6); // no file
    roster.LoadPortrait(folder, 5); // known: nothing added
    ASSERT_EQ(roster.Portraits32().size(), 2u);
    const QImage& own = roster.Portraits32()[roster.PortraitIndex(5)];
    EXPECT_EQ(qAlpha(own.pixel(0, 0)), 0);
    EXPECT_EQ(own.pixel(16, 16), qRgba(200, 50, 10, 255));
    const QImage& standIn = roster.Portraits32()[roster.PortraitIndex(6)];
    EXPECT_EQ(standIn.pixel(3, 3), qRgba(10, 20, 30, 255));
    ClearProgramIconsForTest();
}

// However many ids come, the cache holds its bound; the portrait used last
// stays, the one used least recently gives up its place.
TEST(Portrait, TheCacheIsBoundedAndDropsTheLeastRecentlyUsed) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    CTableRoster roster;
    const int kept = 7;
    for (int id = 1; id <= 20000; ++id) {
        roster.LoadPortrait(folder, id);
        if (id % 50 == 0) roster.PortraitIndex(kept); // a seat's face, shown again and again
    }
    EXPECT_EQ(roster.Portraits32().size(), CTableRoster::kMaxPortraits);
    EXPECT_GE(roster.PortraitIndex(kept), 0);
    EXPECT_GE(roster.PortraitIndex(20000), 0);
    EXPECT_LT(roster.PortraitIndex(8), 0);
    // A known id's index reads its own picture.
    const int index = roster.PortraitIndex(20000);
    EXPECT_EQ(roster.Portraits32()[static_cast<size_t>(index)].size(), QSize(32, 32));
}

// The shipped face: a 32 x 32 picture with a transparent ground.
TEST(Portrait, ShippedFaceIcon) {
    const QImage icon(QStringLiteral(VUSK_SOURCE_DIR "/res/icons/151.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(16, 12)), 255);
}

} // namespace

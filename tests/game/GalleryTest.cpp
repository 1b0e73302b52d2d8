// The gallery program as a person runs it: one phase, every skin, both
// screens; each picture is the table pane's size on its screen and the two
// skins really differ.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The gallery program over the phases whose name holds only, into out.
void RunGallery(const QTemporaryDir& out, const QString& only) {
    ASSERT_TRUE(out.isValid());
    QProcess run;
    run.start(QStringLiteral(VUSK_BINARY_DIR "/game/vusk-gallery"),
              {QStringLiteral("--out"), out.path(), QStringLiteral("--only"), only});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

} // namespace

TEST(GalleryTest, TheTrickPictureOfEachSkinOnBothScreens) {
    QTemporaryDir out;
    ASSERT_NO_FATAL_FAILURE(RunGallery(out, QStringLiteral("trick")));
    // The frame's table column: the screen's width x 13 / 18, + 40 (normal) or
    // + 55 (small); the frame's height less its splitter's one-pixel border above and below.
    struct Screen {
        const char* name;
        QSize pane;
    };
    for (const Screen& s : {Screen{"1920x1080", {1426, 1078}}, Screen{"1024x600", {794, 598}}}) {
        SCOPED_TRACE(s.name);
        QImage skins[2];
        for (int n : {1, 2}) {
            const QString file = out.filePath(QStringLiteral("skin%1/%2/trick.png").arg(n).arg(s.name));
            skins[n - 1] = QImage(file);
            ASSERT_FALSE(skins[n - 1].isNull()) << file.toStdString();
            EXPECT_EQ(skins[n - 1].size(), s.pane);
        }
        // Open cloth between the top seat's cards and the centre: each skin's own.
        const QPoint cloth(s.pane.width() / 4, s.pane.height() / 3);
        EXPECT_NE(skins[0].pixel(cloth), skins[1].pixel(cloth));
    }
    // Nothing but the asked phase.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("skin1/1920x1080/idle.png"))));
}

// The dialogs' pictures: each one the table with the dialog over it, for
// every skin and screen (a dialog not up writes no picture).
TEST(GalleryTest, TheGamesDialogsOverTheTable) {
    QTemporaryDir out;
    ASSERT_NO_FATAL_FAILURE(RunGallery(out, QStringLiteral("-dialog")));
    for (const char* screen : {"1920x1080", "1024x600"})
        for (const char* skin : {"skin1", "skin2"})
            for (const char* phase : {"bidding-dialog", "trump-dialog"}) {
                const QString file = out.filePath(QStringLiteral("%1/%2/%3.png").arg(skin, screen, phase));
                const QImage picture(file);
                EXPECT_FALSE(picture.isNull()) << file.toStdString();
                // The dialog stands in the middle of the table: its face is flat, the cloth is not.
                const QPoint mid(picture.width() / 2, picture.height() / 2 - 20);
                EXPECT_EQ(picture.pixel(mid), picture.pixel(mid + QPoint(3, 0))) << file.toStdString();
            }
    // The exit request box, the exit answer popup, the player details and the settings: one picture each.
    for (const char* screen : {"1920x1080", "1024x600"})
        for (const char* skin : {"skin1", "skin2"})
            for (const char* phase :
                 {"exit-request-dialog", "exit-reply-dialog", "player-info-dialog", "settings-dialog"}) {
                const QString file = out.filePath(QStringLiteral("%1/%2/%3.png").arg(skin, screen, phase));
                EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
            }
}

// The whole main window mid-round: the screen's size on both screens, with the
// table column and the right column each in its place.
TEST(GalleryTest, TheWholeWindowFillsEachScreen) {
    QTemporaryDir out;
    ASSERT_NO_FATAL_FAILURE(RunGallery(out, QStringLiteral("window")));
    for (const QSize screen : {QSize(1920, 1080), QSize(1024, 600)})
        for (const char* skin : {"skin1", "skin2"}) {
            const QString file = out.filePath(
                QStringLiteral("%1/%2x%3/window.png").arg(skin).arg(screen.width()).arg(screen.height()));
            const QImage picture(file);
            ASSERT_FALSE(picture.isNull()) << file.toStdString();
            EXPECT_EQ(picture.size(), screen);
            // The chat pane's white page at the bottom right, right of the table's cloth.
            const QPoint chat(screen.width() - 20, screen.height() - 60);
            EXPECT_EQ(QColor(picture.pixel(chat)), QColor(Qt::white)) << file.toStdString();
        }
}

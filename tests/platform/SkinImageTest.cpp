// Pictures read from files: by the format their names say, and by their
// content where the name says something else or nothing.
#include "platform/SkinLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(200, 100, 50));
    return image;
}

TEST(SkinImage, ReadByNameOrContentWithinTheSizeLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage small = Picture(3, 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"a.png", Encoded(small, "png"), true},
        {"b.bmp", Encoded(small, "bmp"), true},
        {"c.PNG", Encoded(small, "png"), true},    // the name's case does not matter
        {"d.bmp", Encoded(small, "png"), true},    // content other than the name says
        {"e.png", Encoded(small, "bmp"), true},
        {"f", Encoded(small, "png"), true},        // no suffix at all
        {"g.xyz", Encoded(small, "bmp"), true},    // a suffix no reader knows
        {"h.png", QByteArray("not a picture"), false},
        {"i.png", QByteArray(), false},
        {"j.png", Encoded(Picture(4097, 1), "png"), false}, // wider than any skin's picture
        {"k.bmp", Encoded(Picture(1, 4097), "png"), false}, // so, under another name
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const QImage got = SkinReadImage(path.toStdString());
        EXPECT_EQ(!got.isNull(), c.read) << c.name;
        if (got.isNull() || !c.read) continue;
        EXPECT_EQ(got.size(), small.size()) << c.name;
        EXPECT_EQ(got.pixel(0, 0), qRgb(200, 100, 50)) << c.name;
        EXPECT_EQ(got.pixel(2, 1), qRgb(10, 20, 30)) << c.name;
        EXPECT_EQ(got.format(), QImage::Format_RGB32) << c.name;
    }
    EXPECT_TRUE(SkinReadImage(dir.filePath("missing.png").toStdString()).isNull());
    EXPECT_TRUE(SkinReadImage(dir.path().toStdString()).isNull()); // a folder
}

} // namespace

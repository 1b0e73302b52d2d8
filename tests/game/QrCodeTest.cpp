// The QR code of the table: the symbol's picture read back by a real decoder,
// its exact pixels, the text taken from the server's record, and the popup
// that shows the table's current code.
#include "game/dialogs/AppPromoDlg.h"
#include "game/paint/QrCode.h"
#include "platform/IniFile.h"
#include "platform/PageOpener.h"
#include "platform/SkinLibrary.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

std::vector<uint8_t> Record(const std::string& header32, const std::string& tail) {
    std::vector<uint8_t> r(header32.begin(), header32.end());
    r.resize(32, 'H');
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
}

// What zbarimg reads from the symbol with a 4-module white quiet zone added
// around it (decoders need one; the table's picture has none).
std::string Decode(const QImage& symbol, const QString& folder) {
    const int quiet = 4 * 8;
    QImage framed(symbol.width() + 2 * quiet, symbol.height() + 2 * quiet, QImage::Format_RGB32);
    framed.fill(kWhite);
    QPainter(&framed).drawImage(quiet, quiet, symbol);
    const QString file = folder + "/qr.png";
    EXPECT_TRUE(framed.save(file, "PNG"));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    EXPECT_TRUE(zbar.waitForFinished(30000));
    std::string out = zbar.readAllStandardOutput().toStdString();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(QrCode, DecodesBackToItsText) {
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string cases[] = {
        "https://example.test/app",
        "扫码下载手机版 https://m.example.test/vusk?from=table",
        // A long text: a large version with alignment patterns and version info.
        std::string("https://example.test/download?") + std::string(400, 'q') + "&end=1",
        "0123456789 MIXED case, punctuation!",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const QImage symbol = MakeQrImage(text);
        ASSERT_FALSE(symbol.isNull());
        EXPECT_EQ(Decode(symbol, dir.path()), text);
    }
}

TEST(QrCode, TwentyFiveModulesMakeTwoHundredPixelsWithoutBorder) {
    const QImage image = MakeQrImage("https://example.test/app"); // 24 bytes: version 2
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Every module an 8 x 8 block of one colour, black or white.
    for (int my = 0; my < 25; ++my) {
        for (int mx = 0; mx < 25; ++mx) {
            const QRgb c = image.pixel(mx * 8, my * 8);
            ASSERT_TRUE(c == kBlack || c == kWhite) << mx << "," << my;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(image.pixel(mx * 8 + x, my * 8 + y), c) << mx << "," << my;
        }
    }
    // The top-left finder pattern begins at module (0, 0): no quiet zone. Its
    // ring is black, then white, then a black 3 x 3 core; the separator white.
    auto module = [&](int mx, int my) { return image.pixel(mx * 8 + 4, my * 8 + 4); };
    EXPECT_EQ(module(0, 0), kBlack);
    EXPECT_EQ(module(6, 0), kBlack);
    EXPECT_EQ(module(0, 6), kBlack);
    EXPECT_EQ(module(1, 1), kWhite);
    EXPECT_EQ(module(3, 3), kBlack);
    EXPECT_EQ(module(7, 0), kWhite);
    // The other two finders at the right and bottom edges.
    EXPECT_EQ(module(24, 0), kBlack);
    EXPECT_EQ(module(0, 24), kBlack);
    EXPECT_EQ(module(17, 0), kWhite); // the top-right finder's separator
}

TEST(QrCode, NothingToEncodeGivesNoPicture) {
    EXPECT_TRUE(MakeQrImage("").isNull());
    // Beyond the largest symbol (2953 bytes at level L in 8-bit mode).
    EXPECT_TRUE(MakeQrImage(std::string(3000, 'x')).isNull());
    EXPECT_FALSE(MakeQrImage(std::string(2900, 'x')).isNull());
}

TEST(QrCode, TextFromRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        std::string want;
    };
    const std::string gb = "\xc9\xa8\xc2\xeb"; // GB2312 bytes stay as they are
    const Case cases[] = {
        {"header only", Record("", ""), ""},
        {"shorter than the header", std::vector<uint8_t>(20, 'a'), ""},
        {"no NUL: up to the end", Record("", "https://a.test/x"), "https://a.test/x"},
        {"cut at the first NUL", Record("", std::string("abc\0def\0", 8)), "abc"},
        {"NUL first", Record("", std::string("\0abc", 4)), ""},
        {"header bytes never read", Record(std::string(32, '\0'), "t"), "t"},
        {"raw bytes", Record("", gb + std::string(1, '\0')), gb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QrTextFromRecord(c.record.data(), static_cast<int32_t>(c.record.size())), c.want);
    }
    // The length given, not the buffer's, bounds the text.
    const std::vector<uint8_t> r = Record("", "abcdef");
    EXPECT_EQ(QrTextFromRecord(r.data(), 35), "abc");
    EXPECT_EQ(QrTextFromRecord(r.data(), -5), "");
    EXPECT_EQ(QrTextFromRecord(nullptr, 100), "");
}

// --- the popup ---

class AppPromoTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SkinRemove();
    }
    void TearDown() override {
        SkinRemove();
        SetPageLauncher(nullptr);
    }
    std::string Path(const char* name) const { return m_dir.path().toStdString() + "/" + name; }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // A skin whose "AppSrcBack" is 200 x 240 grey with magenta corners.
    void LoadSkinWithBack() {
        QImage back(200, 240, QImage::Format_RGB32);
        back.fill(0xFF808080);
        QPainter p(&back);
        p.fillRect(0, 0, 10, 10, QColor(255, 0, 255));
        p.fillRect(190, 230, 10, 10, QColor(255, 0, 255));
        p.end();
        ASSERT_TRUE(back.save(QString::fromStdString(Path("back.png")), "PNG"));
        Write(Path("skin.ini"), "[BitmapResource]\nAppSrcBack=back.png\n");
        ASSERT_EQ(SkinLoad(Path("skin.ini"), 1), 1);
    }

    // How many pixels of rect in image are black.
    static int BlackIn(const QImage& image, const QRect& rect) {
        int black = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                black += image.pixel(x, y) == kBlack;
        return black;
    }

    QTemporaryDir m_dir;
    const QImage* m_qr = nullptr; // what the fake table view holds now
};

TEST_F(AppPromoTest, PaintsTheCurrentQrPictureInItsRectangle) {
    CAppPromoDlg dlg([this] { return m_qr; }, std::string());
    const QRect r = CAppPromoDlg::kQrRect;
    ASSERT_EQ(r, QRect(QPoint(35, 40), QPoint(146, 151))); // (35, 40) to (147, 152), exclusive

    // No code yet: nothing black.
    EXPECT_EQ(BlackIn(dlg.PaintSurface(), dlg.rect()), 0);

    // An all-black picture fills exactly the rectangle.
    QImage black(16, 16, QImage::Format_RGB32);
    black.fill(kBlack);
    m_qr = &black;
    const QImage first = dlg.PaintSurface();
    EXPECT_EQ(BlackIn(first, r), r.width() * r.height());
    EXPECT_EQ(BlackIn(first, first.rect()), r.width() * r.height());

    // Another picture, given after creation, is what the next paint shows:
    // white left half, black right half, stretched without smoothing.
    QImage half(16, 16, QImage::Format_RGB32);
    half.fill(kWhite);
    QPainter(&half).fillRect(8, 0, 8, 16, Qt::black);
    m_qr = &half;
    const QImage second = dlg.PaintSurface();
    EXPECT_EQ(BlackIn(second, QRect(35, 40, 56, 112)), 0);
    EXPECT_EQ(BlackIn(second, QRect(91, 40, 56, 112)), 56 * 112);

    // A real code: its top-left finder corner at the rectangle's corner.
    const QImage code = MakeQrImage("https://example.test/app");
    m_qr = &code;
    const QImage third = dlg.PaintSurface();
    EXPECT_EQ(BlackIn(third, QRect(35, 40, 4, 4)), 16);
    EXPECT_GT(BlackIn(third, r), 0);
    EXPECT_EQ(BlackIn(third, third.rect()), BlackIn(third, r));
}

TEST_F(AppPromoTest, PlainWindowWithoutSkinPicture) {
    CAppPromoDlg dlg([] { return nullptr; }, std::string());
    EXPECT_EQ(dlg.size(), QSize(CAppPromoDlg::kPlainWidth, CAppPromoDlg::kPlainHeight));
    EXPECT_TRUE(dlg.mask().isEmpty());
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    ASSERT_NE(dlg.Control(CAppPromoDlg::ID_OPEN_APP_PAGE), nullptr);
    ASSERT_NE(dlg.Control(CAppPromoDlg::ID_HIDE), nullptr);
    EXPECT_EQ(dlg.Control(CAppPromoDlg::ID_OPEN_APP_PAGE)->geometry(), QRect(190 - 105, 230 - 38, 60, 22));
    EXPECT_EQ(dlg.Control(CAppPromoDlg::ID_HIDE)->geometry(), QRect(190 - 30, 15, 19, 16));
}

TEST_F(AppPromoTest, SkinPictureGivesSizeMaskAndBackground) {
    LoadSkinWithBack();
    CAppPromoDlg dlg([] { return nullptr; }, std::string());
    EXPECT_EQ(dlg.size(), QSize(200, 240));
    const QRegion mask = dlg.mask();
    EXPECT_FALSE(mask.contains(QPoint(3, 3)));
    EXPECT_FALSE(mask.contains(QPoint(195, 235)));
    EXPECT_TRUE(mask.contains(QPoint(12, 3)));
    EXPECT_TRUE(mask.contains(QPoint(100, 120)));
    EXPECT_EQ(dlg.Control(CAppPromoDlg::ID_OPEN_APP_PAGE)->geometry(), QRect(95, 202, 60, 22));
    EXPECT_EQ(dlg.Control(CAppPromoDlg::ID_HIDE)->geometry(), QRect(170, 15, 19, 16));
    EXPECT_EQ(dlg.PaintSurface().pixel(100, 20), 0xFF808080u);

    // The skin let go: the popup keeps its picture until it takes the skin again.
    SkinRemove();
    EXPECT_EQ(dlg.PaintSurface().size(), QSize(200, 240));
    dlg.LoadSkin();
    EXPECT_EQ(dlg.size(), QSize(CAppPromoDlg::kPlainWidth, CAppPromoDlg::kPlainHeight));
    EXPECT_TRUE(dlg.mask().isEmpty());
}

TEST_F(AppPromoTest, QrButtonShowsBesideItAndHidesWithoutMoving) {
    CAppPromoDlg dlg([] { return nullptr; }, std::string());
    const QRect button(1790, 20, 110, 115);
    EXPECT_EQ(CAppPromoDlg::PlaceBeside(button, QSize(190, 230)), QPoint(1790 - 190 + 60, 135 - 230 + 265));

    dlg.ToggleBeside(button);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.pos(), QPoint(1660, 170));
    // Placed only when it shows: a second press hides it where it is.
    dlg.ToggleBeside(QRect(10, 10, 110, 115));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.pos(), QPoint(1660, 170));
    EXPECT_EQ(dlg.size(), QSize(190, 230));

    // The hide button.
    dlg.ToggleBeside(QRect(500, 300, 110, 115));
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.pos(), QPoint(370, 450));
    dlg.ControlAs<QPushButton>(CAppPromoDlg::ID_HIDE)->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(AppPromoTest, OpenButtonOpensTheIniPageOnly) {
    std::vector<std::string> opened;
    SetPageLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const std::string ini = Path("game.ini");
    CAppPromoDlg dlg([] { return nullptr; }, ini);
    auto* open = dlg.ControlAs<QPushButton>(CAppPromoDlg::ID_OPEN_APP_PAGE);
    ASSERT_NE(open, nullptr);

    open->click(); // no ini yet
    ASSERT_TRUE(WritePrivateProfileString("ADVERT", "AppPage", "  ", ini));
    open->click();
    ASSERT_TRUE(WritePrivateProfileString("ADVERT", "AppPage", "file:///etc/passwd", ini));
    open->click();
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(WritePrivateProfileString("ADVERT", "AppPage", " https://m.example.test/app ", ini));
    open->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://m.example.test/app"});
}

} // namespace

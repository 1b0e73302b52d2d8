/*
 * Feeds markup to a real chat edit control and checks what ends up in its text document: character
 * formats, inline images, stored link targets and pages opened. The fixture catches page launches
 * in a list, so no browser starts and a test can compare the list with the addresses it expects.
 * Document content is flattened into runs, a run is picked by its exact text, and a click is made
 * by emitting the control's own signal with that run's href. Once a test connects to the link
 * notice, clicks are reported there and no longer open pages, so the order of connecting and
 * clicking matters.
 */
#include "framework/controls/ChatEdit.h"

#include "platform/PageOpener.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One run of equally formatted text, copied out of the document as UTF-8 so that it compares
// directly with the tests' literals.
struct Fragment {
    std::string text;
    QTextCharFormat format;
};

// Goes block by block, then run by run, in document order. Qt joins neighbouring characters of the
// same format into one fragment, so a text is found only if it is the whole run; line ends are not
// part of any entry.
std::vector<Fragment> Fragments(const QTextDocument& doc) {
    std::vector<Fragment> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text().toStdString(), it.fragment().charFormat()});
    return out;
}

// The first exact match wins. With two runs of the same text, such as the two "go" links below,
// the later one is never returned.
const Fragment* Find(const std::vector<Fragment>& all, const std::string& text) {
    for (const Fragment& f : all)
        if (f.text == text) return &f;
    return nullptr;
}

class ChatEditTest : public testing::Test {
  protected:
    // The launcher answers true, as if the page had opened, and only notes the address.
    void SetUp() override {
        edit.SetDefaultFont();
        SetPageLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The launcher is set through a free function and captures this fixture, so it must be taken
    // away before the fixture dies.
    void TearDown() override { SetPageLauncher(nullptr); }
    // A click on the link fragment with this text.
    void Click(const std::string& text) {
        const Fragment* f = Find(Fragments(*edit.document()), text);
        ASSERT_NE(f, nullptr) << text;
        ASSERT_TRUE(f->format.isAnchor()) << text;
        // The signal is emitted directly, so the control needs neither to be shown nor to have a
        // mouse position worked out. A failed assertion above leaves only this helper; the calling
        // test goes on.
        emit edit.anchorClicked(QUrl(f->format.anchorHref()));
    }
    CChatEdit edit;
    std::vector<std::string> opened;
};

TEST_F(ChatEditTest, ColouredRunIsPaintedInItsColourAndSize) {
    EXPECT_EQ(edit.DefaultFormat().size, 180);
    edit.SetSizeCap(300);
    edit.AppendMarkup("plain<c=255,s=9999,e=b>MMMM<>tail\r\n");
    const auto all = Fragments(*edit.document());
    const Fragment* red = Find(all, "MMMM");
    ASSERT_NE(red, nullptr);
    // The number 255 is 0x0000FF, and a COLORREF keeps red in its low byte.
    EXPECT_EQ(red->format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(red->format.font().pixelSize(), 20); // 300 twips, the cap
    EXPECT_EQ(red->format.font().weight(), QFont::Bold);
    const Fragment* tail = Find(all, "tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->format.foreground().color(), QColor(0, 0, 0));
    // The empty tag went back to the defaults: 180 twips at 96 pixels per inch are 180 * 96 / 1440
    // = 12 pixels. By the same sum the cap of 300 gives the 20 above.
    EXPECT_EQ(tail->format.font().pixelSize(), 12);
    EXPECT_EQ(edit.document()->blockCount(), 2); // "\r\n" is one line end

    // Only the red run: its glyphs must come out red on white.
    edit.clear();
    edit.AppendMarkup("<c=255,s=600,e=b>MMMM");
    edit.resize(300, 80);
    QImage img(300, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    edit.render(&img);
    int redPixels = 0, otherInk = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Smoothed glyph edges are blends of red and white, in which red stays the largest
            // channel. They count as neither kind, so only ink leaning to green or blue fails the
            // test.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++redPixels;
            else if (c != Qt::white && (c.green() > c.red() || c.blue() > c.red()))
                ++otherInk;
        }
    EXPECT_GT(redPixels, 100);
    EXPECT_EQ(otherInk, 0);
}

TEST_F(ChatEditTest, EmoticonsComeOnlyFromBitmapFilesOfTheFaceFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The closing slash is needed because file names are simply appended to this string.
    const QString folder = dir.path() + "/";
    QImage face(4, 4, QImage::Format_RGB32);
    face.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(face.save(folder + "12.bmp", "BMP"));
    ASSERT_TRUE(QImage(600, 2, QImage::Format_RGB32).save(folder + "13.bmp", "BMP")); // not an emoticon
    QFile junk(folder + "7.bmp");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("BM not a bitmap");
    junk.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("9.bmp"));
    edit.SetFaceFolder(folder.toStdString());

    // Only 12 can be shown: 7 holds junk bytes, 9 is a directory, 3 does not exist and 13 is 600
    // pixels wide. A refused face leaves no placeholder, so the letters around it close up.
    edit.AppendMarkup("a<z=12>b<z=7>c<z=9>d<z=3>e<z=13>f");
    const QString text = edit.document()->toPlainText();
    EXPECT_EQ(text, QString("a") + QChar(QChar::ObjectReplacementCharacter) + "bcdef");
    int images = 0;
    for (const Fragment& f : Fragments(*edit.document()))
        if (f.format.isImageFormat()) {
            ++images;
            // The run's format holds only the image's name; the pixels are a resource the document
            // keeps under that name.
            const QImage shown =
                edit.document()
                    ->resource(QTextDocument::ImageResource, QUrl(f.format.toImageFormat().name()))
                    .value<QImage>();
            // The mask drops the alpha byte; 200 is 0xC8, in the green place.
            EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0x00C800u);
        }
    EXPECT_EQ(images, 1);
}

TEST_F(ChatEditTest, LinksAreKeptByTextAndOpenOnlyWebPages) {
    edit.EnableLinks(false);
    edit.AppendMarkup("<e=l,l=http://example.com/off>off");
    EXPECT_EQ(edit.LookupLink("off", nullptr), "");
    EXPECT_FALSE(Find(Fragments(*edit.document()), "off")->format.isAnchor());

    edit.EnableLinks(true);
    // Two links share the text "go" but not the target, and the second target has spaces around
    // it. The lookup gives it back with the spaces, while opening it drops them.
    edit.AppendMarkup("<e=l,l=http://example.com/1>go<e=l,l= http://example.com/2 >go"
                      "<e=lp,l=http://example.com/s>signed<e=l,l=javascript:alert(1)>bad");
    int flag = -1;
    EXPECT_EQ(edit.LookupLink("go", &flag), " http://example.com/2 "); // the later one
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(edit.LookupLink("signed", &flag), "http://example.com/s");
    EXPECT_EQ(flag, 1);
    // A value no lookup returns here, to show that a failed lookup leaves the flag alone.
    flag = 7;
    EXPECT_EQ(edit.LookupLink("nothing", &flag), "");
    EXPECT_EQ(flag, 7);

    // The click lands on the first "go", yet page 2 opens, since the later target stored for that
    // text counts. The script address is refused, so three clicks open one page.
    Click("go");
    Click("bad");
    Click("signed"); // left to the pane, which signs it
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/2"}));

    // With a receiver the control only reports the click.
    std::vector<std::pair<QString, int>> notices;
    QObject::connect(&edit, &CChatEdit::LinkNotice,
                     [&](const QString& t, int position) { notices.emplace_back(t, position); });
    Click("bad");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "bad");
    // The position counts characters from the document's start: "offgogosigned" comes before it,
    // which makes 13.
    EXPECT_EQ(notices[0].second, edit.document()->toPlainText().indexOf("bad"));
    EXPECT_EQ(opened.size(), 1u);
}

// The owner cut the document's head: the links left still open what they showed, a
// target goes only with the last segment that stored it, and the positions follow the cut.
TEST_F(ChatEditTest, LinksLeftAfterACutKeepTheirTargets) {
    edit.EnableLinks(true);
    // The text is "onetwoone", with links starting at 0, 3 and 6. Cutting the first three
    // characters leaves "twoone", so the last link moves from 6 to 3.
    edit.AppendMarkup("<e=l,l=http://example.com/a>one<e=l,l=http://example.com/b>two"
                      "<e=l,l=http://example.com/c>one");
    QTextCursor cursor(edit.document());
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(edit.LinkSegmentCount(), 2u);
    EXPECT_EQ(edit.LookupLink("one", nullptr), "http://example.com/c") << "the later segment still uses it";
    Click("two");
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/b"}));
    std::vector<int> positions;
    // Connected only after the click on "two", which had to open its page; from here on clicks are
    // just reported.
    QObject::connect(&edit, &CChatEdit::LinkNotice,
                     [&](const QString&, int position) { positions.push_back(position); });
    Click("one");
    EXPECT_EQ(positions, (std::vector<int>{3}));

    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(edit.LinkSegmentCount(), 0u);
    EXPECT_EQ(edit.LookupLink("one", nullptr), "");
}

// A cut inside the text forgets the segments that began in it and moves the
// later ones; clearing forgets them all.
TEST_F(ChatEditTest, ACutInsideAndAClearForgetTheirLinks) {
    edit.EnableLinks(true);
    // The text is "abonecdtwoefsix": "one" starts at 2, "two" at 7 and "six" at 12. The plain
    // stretches between them keep the links apart.
    edit.AppendMarkup("ab<e=l,l=http://example.com/a>one<e=0>cd<e=l,l=http://example.com/b>two<e=0>ef"
                      "<e=l,l=http://example.com/c>six");
    std::vector<int> positions;
    QObject::connect(&edit, &CChatEdit::LinkNotice,
                     [&](const QString&, int position) { positions.push_back(position); });
    QTextCursor cursor(edit.document());
    cursor.setPosition(4);
    cursor.setPosition(9, QTextCursor::KeepAnchor); // "e" of one, "cd", "tw"
    cursor.removeSelectedText();
    ASSERT_EQ(edit.document()->toPlainText(), "abono" "efsix");
    EXPECT_EQ(edit.LinkSegmentCount(), 2u);
    EXPECT_EQ(edit.LookupLink("two", nullptr), "") << "it began in the cut";
    // This link began at 2, before the cut, so it stays and is still looked up by its full stored
    // text, though the document now shows only "on".
    EXPECT_EQ(edit.LookupLink("one", nullptr), "http://example.com/a");
    Click("six");
    // Five characters went from before it: 12 - 5 = 7.
    EXPECT_EQ(positions, (std::vector<int>{7}));

    edit.clear();
    EXPECT_EQ(edit.LinkSegmentCount(), 0u);
    EXPECT_EQ(edit.StoredLinkCount(), 0u);
}

TEST_F(ChatEditTest, DetectedAddressOpensItself) {
    edit.SetAutoURLDetect(true);
    edit.AppendMarkup("<c=255>see http://example.com/p?q=1 now");
    const auto all = Fragments(*edit.document());
    // The run ends with the space, so the detected address starts exactly at its scheme and stops
    // before the next space, query included.
    ASSERT_NE(Find(all, "see "), nullptr);
    EXPECT_FALSE(Find(all, "see ")->format.isAnchor());
    Click("http://example.com/p?q=1");
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/p?q=1"}));
}

} // namespace

// The filtered HTML view: whitelist files enciphered here with the packet
// cipher under a key of the test, navigation allowed or cancelled by them.
#include "framework/FixHtmlView.h"
#include "support/PacketCodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

const CFixHtmlView::Key kTestKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One record enciphered block by block, as the list file holds it.
std::string Record(const std::string& plainText) {
    uint8_t plain[64] = {};
    std::memcpy(plain, plainText.data(), std::min<size_t>(plainText.size(), 64));
    uint8_t out[80] = {};
    uint32_t len = 0;
    EXPECT_TRUE(CPacketCipher::Transform(kTestKey.data(), 128, plain, 64, out, &len,
                                         QEL_TRANSFORM_AES | QEL_TRANSFORM_ENCODE));
    return std::string(reinterpret_cast<const char*>(out), 64);
}

class FixHtmlViewTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_list = m_dir.path().toStdString() + "/white.dat";
        m_view.SetWhitelistPath(m_list);
        m_view.SetWhitelistKey(kTestKey);
        m_view.SetFilter(1);
    }
    void WriteList(const std::string& bytes) { std::ofstream(m_list, std::ios::binary) << bytes; }

    QTemporaryDir m_dir;
    std::string m_list;
    CFixHtmlView m_view;
};

TEST_F(FixHtmlViewTest, HostsAgainstTheList) {
    // Capitals in the file are lower-cased; a record without an end is skipped;
    // a trailing piece shorter than a record ends the list.
    WriteList(Record("B.C") + Record(std::string(64, 'q')) + Record("x.y:8080") +
              Record("late.org").substr(0, 40));
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(m_view.LoadWhitelist(list), 3);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "b.c", "x.y:8080"}));

    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://b.c/", true},
        {"http://a.b.c/page.htm", true}, // after the first dot
        {"http://x.a.b.c/", true},       // the last two labels
        {"HTTP://A.B.C/Index", true},    // compared in lower case
        {"https://a.b.c/", true},
        {"a.b.c", true},
        {"http://bb.c/", false},
        {"http://b.c.evil.com/", false},
        {"http://b.c:8080/", false}, // the port stays in the host
        {"http://x.y:8080/path", true},
        {"http://x.y/", false},
        {"http://", false},
        {"/b.c", false},
        {"", false},
        {"javascript:alert(1)", false},  // no script engine: never a way round the list
        {"http://b.c@evil.com/", false}, // the view would go to evil.com
        {"http://evil.com\\@b.c/", false},
        {"http://evil.com?b.c", false},
        {"file:///etc/passwd", false},
        {"http://late.org/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_view.IsUrlAllowed(c.url), c.allowed) << c.url;
}

TEST_F(FixHtmlViewTest, MissingOrForeignListAllowsNothing) {
    EXPECT_FALSE(m_view.IsUrlAllowed("http://b.c/"));
    // Records under another key decipher to noise.
    ASSERT_TRUE(CFixHtmlView::WriteWhitelist(m_list, {"b.c"}, CFixHtmlView::DefaultWhitelistKey()));
    EXPECT_FALSE(m_view.IsUrlAllowed("http://b.c/"));
    // The view's own writer under the view's key.
    ASSERT_TRUE(CFixHtmlView::WriteWhitelist(m_list, {"b.c"}, kTestKey));
    EXPECT_TRUE(m_view.IsUrlAllowed("http://b.c/"));
    EXPECT_FALSE(CFixHtmlView::WriteWhitelist(m_list, {std::string(64, 'h')}, kTestKey));
}

TEST_F(FixHtmlViewTest, NavigationFollowsTheFilter) {
    WriteList(Record("b.c"));
    std::vector<std::string> asked;
    m_view.SetPageLoader([&asked](const QUrl& url) {
        asked.push_back(url.toString().toStdString());
        return QByteArray("<p>page of ") + url.host().toUtf8() + "</p>";
    });

    m_view.setSource(QUrl("http://www.b.c/start.htm"));
    EXPECT_EQ(m_view.source(), QUrl("http://www.b.c/start.htm"));
    EXPECT_TRUE(m_view.toPlainText().contains("page of www.b.c"));

    asked.clear();
    m_view.setSource(QUrl("http://evil.com/"));
    EXPECT_EQ(m_view.source(), QUrl("http://www.b.c/start.htm"));
    EXPECT_TRUE(asked.empty());

    bool cancel = false;
    m_view.OnBeforeNavigate2(QUrl("http://evil.com/"), &cancel);
    EXPECT_TRUE(cancel);

    // With the filter off everything proceeds, even without a list.
    m_view.SetFilter(0);
    m_view.SetWhitelistPath(m_dir.path().toStdString() + "/none.dat");
    m_view.setSource(QUrl("http://evil.com/"));
    EXPECT_TRUE(m_view.toPlainText().contains("page of evil.com"));
    cancel = false;
    m_view.OnBeforeNavigate2(QUrl("http://other.net/"), &cancel);
    EXPECT_FALSE(cancel);
}

} // namespace

#pragma once
// An HTML view that can refuse navigation to hosts not on a whitelist. The
// whitelist is a file of 64-byte records, each four AES-128 blocks (ECB) under
// the whitelist key, holding one NUL-terminated host or domain. There is no
// script engine. The filter is off and the path empty until set. UI thread only.

#include <QTextBrowser>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFixHtmlView : public QTextBrowser {
    Q_OBJECT
  public:
    static constexpr int kRecordSize = 64;
    using Key = std::array<uint8_t, 16>;
    // Fetches what an address names (pages and their pictures); set by the owner.
    using PageLoader = std::function<QByteArray(const QUrl&)>;

    explicit CFixHtmlView(QWidget* parent = nullptr);

    // Sets *cancel when the filter is on and the address is not allowed.
    virtual void OnBeforeNavigate2(const QUrl& url, bool* cancel);
    virtual bool IsUrlAllowed(const std::string& url);
    // Appends the lower-cased entries of the whitelist file; the list's count.
    virtual int LoadWhitelist(std::vector<std::string>& list);

    void SetFilter(int on) { m_filter = on; }
    int GetFilter() const { return m_filter; }
    void SetWhitelistPath(const std::string& path) { m_whitelistPath = path; }
    const std::string& GetWhitelistPath() const { return m_whitelistPath; }
    // The key that deciphers the list; a setting whose default is our own key.
    void SetWhitelistKey(const Key& key) { m_key = key; }
    static Key DefaultWhitelistKey();
    void SetPageLoader(PageLoader loader) { m_loader = std::move(loader); }

    // Writes a whitelist file under a key (hosts of at most 63 bytes).
    static bool WriteWhitelist(const std::string& path, const std::vector<std::string>& hosts,
                               const Key& key);

  protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    int m_filter = 0;
    std::string m_whitelistPath;
    Key m_key;
    PageLoader m_loader;
};

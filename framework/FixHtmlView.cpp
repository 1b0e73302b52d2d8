/*
 * Puts a host filter in front of QTextBrowser's two ways of reaching an address: doSetSource for
 * navigation and loadResource for whatever a page needs. Both end in IsUrlAllowed, which reads and
 * deciphers the whitelist file again for every check, so a changed path, key or file counts from
 * the next address on. With the filter on, a list that gives no entries refuses everything.
 */
#include "framework/FixHtmlView.h"

#include "support/PacketCodec.h"
#include "support/QelLog.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// The list file is small; anything larger is not ours.
constexpr qint64 kMaxWhitelistFile = 1 << 20;

// Only ASCII letters change, whatever the locale; bytes above 127, as in UTF-8 text, pass through
// unaltered.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// The prefix must already be lower case, since only the string's side is folded.
bool StartsNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.size() >= n && Lower(s.substr(0, n)) == prefix;
}

bool Holds(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

// Links open inside the view, so a click passes through doSetSource and its check instead of going
// to the system's browser.
CFixHtmlView::CFixHtmlView(QWidget* parent) : QTextBrowser(parent), m_key(DefaultWhitelistKey()) {
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

CFixHtmlView::Key CFixHtmlView::DefaultWhitelistKey() {
    return {0x5A, 0x17, 0xC3, 0x08, 0x9E, 0x41, 0xB6, 0x2D, 0x73, 0xE0, 0x1F, 0x94, 0x6B, 0xD8, 0x25, 0xAC};
}

// It only ever sets *cancel to true, so the caller must start it at false.
void CFixHtmlView::OnBeforeNavigate2(const QUrl& url, bool* cancel) {
    if (m_filter == 0) return;
    if (!IsUrlAllowed(url.toString().toStdString())) *cancel = true;
}

bool CFixHtmlView::IsUrlAllowed(const std::string& url) {
    std::string s = url;
    if (StartsNoCase(s, "http://"))
        s.erase(0, 7);
    else if (StartsNoCase(s, "https://"))
        s.erase(0, 8);
    // The host ends at the path, the query, the fragment or a backslash (which
    // browsers read as a slash).
    s = s.substr(0, s.find_first_of("/?#\\"));
    if (s.empty()) return false;
    // No script engine runs here, so a script address is never a way around
    // the list; user info would send the view to the host behind the '@'.
    if (StartsNoCase(s, "javascript:") || s.find('@') != std::string::npos) return false;

    std::vector<std::string> list;
    if (LoadWhitelist(list) == 0) return false;
    s = Lower(s);
    if (Holds(list, s)) return true;
    // Up to three forms are looked up: for a.b.c.d.e the whole name, then b.c.d.e, then d.e. The
    // form c.d.e is not tried.
    const size_t firstDot = s.find('.');
    if (firstDot != std::string::npos && Holds(list, s.substr(firstDot + 1))) return true;
    std::string lastTwo = s;
    const size_t lastDot = s.rfind('.');
    // A dot at position 0 is left out because lastDot - 1 would wrap around and the search would
    // find the same dot again.
    if (lastDot != std::string::npos && lastDot > 0) {
        const size_t before = s.rfind('.', lastDot - 1);
        if (before != std::string::npos) lastTwo = s.substr(before + 1);
    }
    return Holds(list, lastTwo);
}

int CFixHtmlView::LoadWhitelist(std::vector<std::string>& list) {
    QFile file(QString::fromStdString(m_whitelistPath));
    if (m_whitelistPath.empty() || !file.open(QIODevice::ReadOnly)) return 0;
    if (file.size() > kMaxWhitelistFile) {
        LogPrintf("whitelist '%s' too large, ignored", m_whitelistPath.c_str());
        return static_cast<int>(list.size());
    }
    uint8_t record[kRecordSize];
    uint8_t plain[kRecordSize + 16] = {}; // the cipher's output bound; a whole record fills 64
    // A trailing piece shorter than a record ends the loop, and a failed decipher ends it too;
    // entries read before that are kept.
    while (file.read(reinterpret_cast<char*>(record), kRecordSize) == kRecordSize) {
        uint32_t outLen = 0;
        if (!CPacketCipher::Transform(m_key.data(), 128, record, kRecordSize, plain, &outLen,
                                      QEL_TRANSFORM_AES | QEL_TRANSFORM_DECODE))
            break;
        // The search stops at the record's 64 bytes, so the string built below cannot run past the
        // deciphered data.
        const void* nul = std::memchr(plain, 0, kRecordSize);
        if (!nul) {
            LogPrintf("whitelist record without an end, skipped");
            continue;
        }
        list.push_back(Lower(
            std::string(reinterpret_cast<const char*>(plain), static_cast<const uint8_t*>(nul) - plain)));
    }
    return static_cast<int>(list.size());
}

bool CFixHtmlView::WriteWhitelist(const std::string& path, const std::vector<std::string>& hosts,
                                  const Key& key) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const std::string& host : hosts) {
        if (host.size() >= kRecordSize) return false;
        // The zero fill supplies the NUL that LoadWhitelist looks for, which is why a host of 64
        // bytes is refused above.
        uint8_t plain[kRecordSize] = {};
        std::memcpy(plain, host.data(), host.size());
        uint8_t sealed[kRecordSize + 16] = {};
        uint32_t outLen = 0;
        if (!CPacketCipher::Transform(key.data(), 128, plain, kRecordSize, sealed, &outLen,
                                      QEL_TRANSFORM_AES | QEL_TRANSFORM_ENCODE) ||
            file.write(reinterpret_cast<const char*>(sealed), kRecordSize) != kRecordSize)
            return false;
    }
    return true;
}

// A refused navigation returns before the base class is called, so the current page stays as it
// is.
void CFixHtmlView::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    bool cancel = false;
    OnBeforeNavigate2(name, &cancel);
    if (cancel) return;
    QTextBrowser::doSetSource(name, type);
}

// QTextBrowser fetches the page itself through here as well as its pictures. A relative name is
// resolved first, so the list is asked about the host and not about a bare file name; a refusal
// gives an empty QVariant.
QVariant CFixHtmlView::loadResource(int type, const QUrl& name) {
    // Pictures and style sheets of a page come under the same list as pages.
    const QUrl full = name.isRelative() ? source().resolved(name) : name;
    if (m_filter != 0 && !IsUrlAllowed(full.toString().toStdString())) return {};
    if (m_loader) return m_loader(full);
    return QTextBrowser::loadResource(type, full);
}

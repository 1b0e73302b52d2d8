/*
 * Decides which web addresses may be opened and which of them carry the user's uid and sign.
 * OpenWebPage takes an address through CheckedWebAddress, then SignedWebAddress, then the page
 * opener, so the later steps work on the re-encoded text and not on the caller's. The checks share
 * Parse and Acceptable, so validity and host are judged by the same rules. Nothing is kept between
 * calls: the list of platform hosts is built anew from the settings and the roster.
 */
#include "framework/UrlPolicy.h"

#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameSettings.h"
#include "platform/PageOpener.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr int kWaitTextChars = 32;
constexpr int kWaitTextSeconds = 15;

// StrictMode makes malformed text an invalid QUrl instead of having Qt repair it; Acceptable then
// turns it down.
QUrl Parse(const std::string& url) {
    return QUrl(QString::fromStdString(url), QUrl::StrictMode);
}

bool Acceptable(const QUrl& u) {
    if (!u.isValid() || u.host().isEmpty()) return false;
    // "http://www.platform.example@elsewhere.example/" reads like the
    // platform's address; a user part has no place in the pages we open.
    if (!u.userInfo().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The host of a setting that may be a bare host, host:port or an address.
std::string HostOf(const std::string& text) {
    if (text.empty()) return {};
    std::string s = text;
    if (s.find("://") == std::string::npos) s.insert(0, "http://");
    const QUrl u = Parse(s);
    if (!Acceptable(u)) return {};
    return u.host().toLower().toStdString();
}

} // namespace

std::vector<std::string> PlatformHosts(const std::string& webBase, const std::string& notifyHost,
                                       const std::string& portal) {
    std::vector<std::string> hosts;
    for (const std::string* s : {&webBase, &notifyHost, &portal}) {
        std::string h = HostOf(*s);
        // A setting without a usable host gives an empty string and is skipped; a host named by
        // two settings is listed once.
        if (!h.empty() && std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
    }
    return hosts;
}

std::vector<std::string> CurrentPlatformHosts() {
    const std::string& base = GetGameSettings().webBase;
    const CGameApp* app = CGameApp::Get();
    if (!app) return PlatformHosts(base, {}, {});
    return PlatformHosts(base, app->Roster().NotifyHost(), app->Roster().Portal());
}

std::string CheckedWebAddress(const std::string& url) {
    const QUrl u = Parse(url);
    if (!Acceptable(u)) return {};
    return u.toString(QUrl::FullyEncoded).toStdString();
}

bool IsPlatformAddress(const std::string& url, const std::vector<std::string>& hosts) {
    const QUrl u = Parse(url);
    if (!Acceptable(u)) return false;
    const std::string host = u.host().toLower().toStdString();
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

std::string SignedWebAddress(const std::string& url, int sign, const std::vector<std::string>& hosts,
                             int userId, const std::function<std::string()>& requestSign) {
    std::string address = CheckedWebAddress(url);
    if (address.empty()) return {};
    // The host is judged on the text that is going to be returned, not on the raw url.
    if (sign == 0 || !IsPlatformAddress(address, hosts)) return address;
    // Calling an empty std::function throws, so a missing requestSign counts as an empty answer.
    const std::string answer = requestSign ? requestSign() : std::string();
    // "a&b=" becomes "a%26b%3D"; left as it is, the '&' would begin another parameter.
    const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(answer)).toStdString();
    const std::string query = Fmt("uid=%d&sign=%s", userId, encoded.c_str());
    // The query belongs before the fragment, or the server never sees it.
    const size_t hash = address.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : address.substr(hash);
    if (hash != std::string::npos) address.resize(hash);
    return AppendUrlQuery(address, query) + fragment;
}

std::string OpeningWaitText(const std::string& url) {
    // Count characters by their first bytes; a continuation byte (10xxxxxx)
    // stays with the character before it.
    size_t end = 0;
    int chars = 0;
    for (; end < url.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(url[end]) & 0xC0) == 0x80;
        // The first byte of the 33rd character stops the loop with end on it, so substr keeps 32
        // whole characters; a shorter text runs to its end.
        if (!continuation && chars++ == kWaitTextChars) break;
    }
    return "正在打开" + url.substr(0, end) + "...";
}

bool OpenWebPage(const std::string& url, int sign) {
    const std::string checked = CheckedWebAddress(url);
    if (checked.empty()) {
        LogPrintf("page not opened: not an http or https address");
        return false;
    }
    CGameApp* app = CGameApp::Get();
    // The wait text shows the address as a person reads it, not percent-encoded.
    if (app) app->ShowWaitTextFor(OpeningWaitText(Parse(checked).toString().toStdString()), kWaitTextSeconds);
    // The wait text is already up here, because RequestSign runs inside SignedWebAddress. Without
    // an application there is no user to sign for and the checked address is opened.
    const std::string address =
        app ? SignedWebAddress(checked, sign, CurrentPlatformHosts(), app->GetUserID(),
                               [app] { return app->RequestSign(); })
            : checked;
    const bool opened = ::OpenWebPage(address);
    // Reached whether or not the browser started, so a failure leaves no wait text standing.
    if (app) app->ShowWaitText(std::string(), false);
    return opened;
}

/*
 * Hands a web address to the replaceable launcher or, when none is set, to the desktop's own
 * handler, behind one check that both routes share.
 */
#include "platform/PageOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace {
std::mutex g_lock;
PageLauncher g_launcher;
} // namespace

bool IsWebPageAddress(const std::string& url) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenWebPage(const std::string& url) {
    if (!IsWebPageAddress(url)) return false;
    PageLauncher launcher;
    {
        // Copied under the lock but called after its release, so a launcher may call
        // SetPageLauncher without deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        launcher = g_launcher;
    }
    if (launcher) return launcher(url);
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void SetPageLauncher(PageLauncher launcher) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_launcher = std::move(launcher);
}

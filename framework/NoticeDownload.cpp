#include "framework/NoticeDownload.h"

#include "framework/UrlPolicy.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/TextCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <climits>
#include <strings.h>

namespace {

constexpr char kPrefix[] = "<notify>";
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;

bool HasScheme(const std::string& s, const char* scheme) {
    const size_t n = strlen(scheme);
    return s.size() >= n && strncasecmp(s.c_str(), scheme, n) == 0;
}

} // namespace

CNoticeDownloader::CNoticeDownloader(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

CNoticeDownloader::~CNoticeDownloader() {
    AbortAll();
}

std::string CNoticeDownloader::NoticePath(int gameId) {
    return Fmt("/notify/game/%d.txt", gameId);
}

std::string CNoticeDownloader::NoticeAddress(const std::string& host, const std::string& path) {
    if (host.empty()) return {};
    std::string address = host;
    if (!HasScheme(address, "http://") && !HasScheme(address, "https://")) address.insert(0, "http://");
    while (!address.empty() && address.back() == '/') address.pop_back();
    size_t from = 0;
    while (from < path.size() && path[from] == '/') ++from;
    address += '/';
    address.append(path, from, std::string::npos);
    return CheckedWebAddress(address);
}

int CNoticeDownloader::RepeatIntervalMs(int periodSeconds) {
    if (periodSeconds <= 0) return 0;
    if (periodSeconds > INT_MAX / 1000) return INT_MAX / 1000 * 1000;
    return periodSeconds * 1000;
}

int CNoticeDownloader::Start(const std::string& host, const std::string& path) {
    const std::string address = NoticeAddress(host, path);
    if (address.empty()) {
        LogPrintf("notice: no address for the room's notice host");
        return 0;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(address)));
    request.setTransferTimeout(kTransferTimeoutMs);
    // The notice may change between downloads: take it fresh each time.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_manager->get(request);
    auto download = std::make_unique<Download>();
    download->id = ++m_nextId;
    const int id = download->id;
    m_running.emplace(reply, std::move(download));
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { OnReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnFinished(reply); });
    return id;
}

void CNoticeDownloader::AbortAll() {
    auto running = std::move(m_running);
    m_running.clear();
    for (auto& entry : running) {
        QNetworkReply* reply = entry.first;
        // Unhooked first: abort() reports finished at once.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

// Takes a piece of the body; false once the body is refused.
bool CNoticeDownloader::Take(Download& d, const QByteArray& piece) {
    if (!d.failure.empty()) return false;
    if (static_cast<int64_t>(d.body.size()) + piece.size() > kMaxBytes) {
        d.failure = "longer than a notice may be";
        return false;
    }
    d.body.append(piece.constData(), static_cast<size_t>(piece.size()));
    if (!d.prefixChecked && d.body.size() >= kPrefixLen) {
        d.prefixChecked = true;
        if (strncasecmp(d.body.c_str(), kPrefix, kPrefixLen) != 0) d.failure = "not a notice";
    }
    return d.failure.empty();
}

void CNoticeDownloader::OnReadyRead(QNetworkReply* reply) {
    const auto it = m_running.find(reply);
    if (it == m_running.end() || !it->second->failure.empty()) return;
    // A refused body is not worth the rest of its bytes. abort() reports
    // finished at once, which ends this download: nothing of it is used after.
    if (!Take(*it->second, reply->readAll())) reply->abort();
}

void CNoticeDownloader::OnFinished(QNetworkReply* reply) {
    const auto it = m_running.find(reply);
    if (it == m_running.end()) return;
    // What readyRead has not taken yet.
    if (reply->error() == QNetworkReply::NoError) (void)Take(*it->second, reply->readAll());
    const std::unique_ptr<Download> d = std::move(it->second);
    m_running.erase(it);

    NoticeResult result;
    result.id = d->id;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!d->failure.empty()) {
        result.error = d->failure;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString().toStdString();
    } else if (status != 200) {
        result.error = Fmt("HTTP status %d", status);
    } else if (d->body.size() < kPrefixLen || strncasecmp(d->body.c_str(), kPrefix, kPrefixLen) != 0) {
        result.error = "not a notice";
    } else {
        result.ok = true;
        result.text = GbkToUtf8(d->body);
    }
    if (!result.ok) LogPrintf("notice %d not shown: %s", result.id, result.error.c_str());
    reply->deleteLater();
    // Reported from the event loop, not from inside the reply's signal: the
    // owner may destroy this downloader from its callback. A downloader that
    // goes first takes the queued report with it.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (m_callback) {
                const ResultCallback callback = m_callback;
                callback(result);
            }
        },
        Qt::QueuedConnection);
}

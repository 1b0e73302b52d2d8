// The notice module: Qt's network access behind the C table of
// NoticeTransport.h. It keeps no notice logic of its own; the shell's
// downloader decides what a body is worth.
#include "framework/notice/NoticeTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <unordered_map>
#include <utility>

namespace {

// Each running reply is a key in m_running with the caller's id as its value, so lookups go by
// reply and two downloads may share an id. An entry leaves the map before its end is reported or
// its reply is deleted.
class Transport {
  public:
    explicit Transport(const VuskNoticeSink& sink) : m_sink(sink) {}
    // Runs before the members are destroyed, while m_manager, the parent of the replies, still
    // exists.
    ~Transport() { AbortAll(); }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void Get(int id, const char* url, int timeoutMs) {
        QNetworkRequest request(QUrl(QString::fromUtf8(url)));
        // Counts time without progress, not total duration; 0 turns the limit off.
        request.setTransferTimeout(timeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = m_manager.get(request);
        m_running.emplace(reply, id);
        // m_manager is the context object of both connections, which is what lets AbortAll cut
        // them by receiver.
        QObject::connect(reply, &QNetworkReply::readyRead, &m_manager, [this, reply] { OnReadyRead(reply); });
        QObject::connect(reply, &QNetworkReply::finished, &m_manager, [this, reply] { OnFinished(reply); });
    }

    void AbortAll() {
        auto running = std::move(m_running);
        m_running.clear();
        for (auto& entry : running) {
            QNetworkReply* reply = entry.first;
            // Unhooked first: abort() reports finished at once.
            QObject::disconnect(reply, nullptr, &m_manager, nullptr);
            reply->abort();
            delete reply;
        }
    }

  private:
    void OnReadyRead(QNetworkReply* reply) {
        const auto it = m_running.find(reply);
        if (it == m_running.end()) return;
        // Takes the bytes out of the reply, so OnFinished passes on only what came after the last
        // piece.
        const QByteArray piece = reply->readAll();
        // abort() reports finished at once, which ends this download.
        if (!m_sink.piece(m_sink.context, it->second, piece.constData(), piece.size())) reply->abort();
    }

    void OnFinished(QNetworkReply* reply) {
        const auto it = m_running.find(reply);
        if (it == m_running.end()) return;
        const int id = it->second;
        // Erased before the sink is called, so an AbortAll from inside finished no longer finds
        // this reply.
        m_running.erase(it);
        const bool failed = reply->error() != QNetworkReply::NoError;
        const QByteArray rest = failed ? QByteArray() : reply->readAll();
        const QByteArray errorText = failed ? reply->errorString().toUtf8() : QByteArray();
        // Without a response the attribute is empty and toInt gives 0. A 404 counts as an error
        // too: failed is 1, status 404 and rest empty.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Deferred, since this runs inside the reply's own signal.
        reply->deleteLater();
        // The text and body pointers belong to locals here and are valid only during the call.
        m_sink.finished(m_sink.context, id, failed ? 1 : 0, errorText.constData(), status, rest.constData(),
                        rest.size());
    }

    VuskNoticeSink m_sink;
    QNetworkAccessManager m_manager;
    std::unordered_map<QNetworkReply*, int> m_running;
};

void* Open(const VuskNoticeSink* sink) {
    // A null context is accepted and handed back as it is.
    if (!sink || !sink->piece || !sink->finished) return nullptr;
    return new Transport(*sink);
}

void Get(void* transport, int id, const char* url, int timeoutMs) {
    static_cast<Transport*>(transport)->Get(id, url, timeoutMs);
}

void AbortAll(void* transport) {
    static_cast<Transport*>(transport)->AbortAll();
}

void Close(void* transport) {
    delete static_cast<Transport*>(transport);
}

// Filled by position, so the order must match VuskNoticeApi.
constexpr VuskNoticeApi kApi = {kVuskNoticeApiVersion, Open, Get, AbortAll, Close};

} // namespace

// C linkage keeps the name unmangled for the lookup by kVuskNoticeApiSymbol.
extern "C" __attribute__((visibility("default"))) const VuskNoticeApi* vusk_notice_api(void) {
    return &kApi;
}

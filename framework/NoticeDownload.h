#pragma once
// The room's notice, fetched from the platform's web host over HTTP with Qt's
// network access on the UI thread: no worker threads and no files. Each
// download keeps its body in memory, so overlapping downloads cannot mix, and
// it is kept only when its first 8 bytes are "<notify>" (any case). The
// result goes to the callback the owner (the frame) sets; destroying the
// downloader aborts whatever still runs, and no callback comes after that.
// UI thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;
class QByteArray;

struct NoticeResult {
    int id = 0;          // what Start returned
    bool ok = false;     // a notice arrived whole
    std::string text;    // UTF-8 (the host serves GBK), the "<notify>" prefix kept
    std::string error;   // why not, for the log
};

class CNoticeDownloader : public QObject {
  public:
    using ResultCallback = std::function<void(const NoticeResult&)>;

    // A notice is a few lines of markup; a body beyond this is not one.
    static constexpr int64_t kMaxBytes = 256 * 1024;
    // A host that stops answering holds no reply open longer than this.
    static constexpr int kTransferTimeoutMs = 30000;

    explicit CNoticeDownloader(QObject* parent = nullptr);
    ~CNoticeDownloader() override;
    CNoticeDownloader(const CNoticeDownloader&) = delete;
    CNoticeDownloader& operator=(const CNoticeDownloader&) = delete;

    void SetResultCallback(ResultCallback callback) { m_callback = std::move(callback); }

    // host: the room's notice host, bare ("web.example", "web.example:8080")
    // or with its http:// or https:// prefix; path: NoticePath(gameId). The
    // two are joined with exactly one '/'. Returns the download's id (> 0), or
    // 0 when they make no http or https address (nothing is started then).
    int Start(const std::string& host, const std::string& path);
    // Stops every running download without reporting it.
    void AbortAll();
    int Running() const { return static_cast<int>(m_running.size()); }

    // "/notify/game/<gameId>.txt"
    static std::string NoticePath(int gameId);
    // The address Start would fetch; empty when there is none.
    static std::string NoticeAddress(const std::string& host, const std::string& path);
    // The repeat interval of the room's notice period (seconds): 0, no repeat,
    // for a period of 0 or less (the download at entry still runs).
    static int RepeatIntervalMs(int periodSeconds);

  private:
    struct Download {
        int id = 0;
        std::string body;
        bool prefixChecked = false;
        std::string failure; // set when the body was refused before its end
    };

    bool Take(Download& d, const QByteArray& piece);
    void OnReadyRead(QNetworkReply* reply);
    void OnFinished(QNetworkReply* reply);

    QNetworkAccessManager* m_manager; // a child of this object
    std::unordered_map<QNetworkReply*, std::unique_ptr<Download>> m_running;
    ResultCallback m_callback;
    int m_nextId = 0;
};

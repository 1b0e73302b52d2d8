#pragma once
// The room's notice, fetched from the platform's web host over HTTP with Qt's
// network access on the UI thread: no worker threads and no files. The
// transfer itself lives in the notice module (framework/notice/), loaded on
// the first Start, so a start that fetches no notice loads no network
// libraries; a module that cannot be loaded fails every download, the first
// with every candidate's reason in its result. Each download keeps its body
// in memory, so overlapping downloads cannot mix, and it is kept only when
// its first 8 bytes are "<notify>" (any case). A download that fails is
// logged here, once, with its result's error. The result goes to the
// callback the owner (the frame) sets; destroying the downloader aborts
// whatever still runs, and no callback comes after that. UI thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <vector>

struct VuskNoticeApi;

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

    // Where the notice module is looked for, first to last: beside the
    // running program (an install, or a copied program folder), in the
    // program folder ($VUSK_PROGRAM_DIR), and in the test programs' folder.
    static std::vector<std::string> ModuleCandidates();
    // Where test programs, which run from other folders of the build tree
    // with program folders of their own, find the build's module. No other
    // program sets it: a copied program folder without its module must not
    // load the build's, nor one that someone planted in a build folder.
    static void SetModuleFolderForTest(std::string folder);
    // The module's table from the first candidate that loads (never unloaded),
    // or nullptr with every candidate's reason in *error. A candidate that
    // anyone but its owner (us or root) may change, or whose folder they may
    // change, is never opened.
    static const VuskNoticeApi* LoadModule(const std::vector<std::string>& candidates, std::string* error);
    // Where this downloader looks for the module in place of
    // ModuleCandidates(); takes effect at the first Start, the one that looks
    // for the module (a failure is kept for the downloader's life).
    void SetModuleCandidates(std::vector<std::string> candidates) { m_moduleCandidates = std::move(candidates); }

  private:
    struct Download {
        int id = 0;
        std::string body;
        bool prefixChecked = false;
        std::string failure; // set when the body was refused before its end
    };

    bool Take(Download& d, const char* data, int64_t size);
    bool OnPiece(int id, const char* data, int64_t size);
    void OnFinished(int id, bool failed, const char* errorText, int status, const char* rest, int64_t restSize);
    void Report(const NoticeResult& result);
    // Loads the module and opens the transport on first use; false (with
    // *error) when the module cannot be had.
    bool OpenTransport(std::string* error);

    std::vector<std::string> m_moduleCandidates; // empty: ModuleCandidates()
    const VuskNoticeApi* m_api = nullptr;
    bool m_loadTried = false;  // the module was looked for
    void* m_transport = nullptr;
    std::unordered_map<int, std::unique_ptr<Download>> m_running;
    ResultCallback m_callback;
    int m_nextId = 0;
};

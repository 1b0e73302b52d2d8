#include "framework/NoticeDownload.h"

#include "framework/UrlPolicy.h"
#include "framework/notice/NoticeTransport.h"
#include "platform/Paths.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/QelUtil.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "<notify>";
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;

// A folder (wantFolder) or a regular file, not a link, owned by us or by
// root, that none but its owner may change (no group or others' write bit).
bool NoneElseMayChange(const std::string& path, bool wantFolder) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (wantFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
}

// The real file of a module candidate, when it and its folder are safe to
// load code from (dlopen runs the module's constructors before any check of
// its table); empty with *why otherwise.
std::string SafeModulePath(const std::string& path, std::string* why) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        *why = path + ": " + strerror(errno);
        return {};
    }
    const std::string file = real;
    const std::string folder = file.substr(0, std::max<size_t>(file.rfind('/'), 1));
    if (!NoneElseMayChange(file, false) || !NoneElseMayChange(folder, true)) {
        *why = path + ": not loaded, others may change it or its folder";
        return {};
    }
    return file;
}

std::string& TestModuleFolder() {
    static std::string folder;
    return folder;
}

bool HasScheme(const std::string& s, const char* scheme) {
    const size_t n = strlen(scheme);
    return s.size() >= n && strncasecmp(s.c_str(), scheme, n) == 0;
}

} // namespace

CNoticeDownloader::CNoticeDownloader(QObject* parent) : QObject(parent) {}

CNoticeDownloader::~CNoticeDownloader() {
    AbortAll();
    if (m_transport) m_api->close(m_transport);
}

std::vector<std::string> CNoticeDownloader::ModuleCandidates() {
    std::vector<std::string> candidates;
    auto add = [&candidates](const std::string& folder) {
        if (folder.empty()) return;
        std::string path = folder;
        if (path.back() != '/') path += '/';
        path += kVuskNoticeModuleName;
        for (const std::string& c : candidates)
            if (c == path) return;
        candidates.push_back(std::move(path));
    };
    add(GetExeFolder());
    add(GetProgramFolder());
    add(TestModuleFolder());
    return candidates;
}

void CNoticeDownloader::SetModuleFolderForTest(std::string folder) {
    TestModuleFolder() = std::move(folder);
}

const VuskNoticeApi* CNoticeDownloader::LoadModule(const std::vector<std::string>& candidates, std::string* error) {
    std::string reasons;
    for (const std::string& path : candidates) {
        if (!reasons.empty()) reasons += "; ";
        std::string unsafe;
        const std::string file = SafeModulePath(path, &unsafe);
        if (file.empty()) {
            reasons += unsafe;
            continue;
        }
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            reasons += why ? why : path + ": cannot be loaded";
            continue;
        }
        using Entry = const VuskNoticeApi* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, kVuskNoticeApiSymbol));
        const VuskNoticeApi* api = entry ? entry() : nullptr;
        if (api && api->version == kVuskNoticeApiVersion) return api;
        reasons += path + (entry ? ": another version of the notice module" : ": not the notice module");
        dlclose(handle);
    }
    if (error) *error = candidates.empty() ? std::string("no place to look for it") : reasons;
    return nullptr;
}

bool CNoticeDownloader::OpenTransport(std::string* error) {
    if (m_transport) return true;
    // Looked for once: a module missing now stays missing for this downloader.
    // Every candidate's reason goes with the download that looked; the later
    // ones only say that the module could not be had, so the log holds the
    // list once.
    if (!m_api && !m_loadTried) {
        m_loadTried = true;
        std::string reasons;
        m_api = LoadModule(m_moduleCandidates.empty() ? ModuleCandidates() : m_moduleCandidates, &reasons);
        if (!m_api) {
            if (error)
                *error = Fmt("the notice module (%s) cannot be loaded: %s", kVuskNoticeModuleName, reasons.c_str());
            return false;
        }
    }
    if (!m_api) {
        if (error) *error = Fmt("the notice module (%s) could not be loaded", kVuskNoticeModuleName);
        return false;
    }
    VuskNoticeSink sink{};
    sink.context = this;
    sink.piece = [](void* self, int id, const char* data, int64_t size) -> int {
        return static_cast<CNoticeDownloader*>(self)->OnPiece(id, data, size) ? 1 : 0;
    };
    sink.finished = [](void* self, int id, int failed, const char* errorText, int status, const char* rest,
                       int64_t restSize) {
        static_cast<CNoticeDownloader*>(self)->OnFinished(id, failed != 0, errorText, status, rest, restSize);
    };
    m_transport = m_api->open(&sink);
    if (!m_transport && error) *error = "the notice module made no transport";
    return m_transport != nullptr;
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
    const int id = ++m_nextId;
    std::string why;
    if (!OpenTransport(&why)) {
        NoticeResult result;
        result.id = id;
        result.error = why;
        LogPrintf("notice %d not shown: %s", id, why.c_str());
        Report(result);
        return id;
    }
    auto download = std::make_unique<Download>();
    download->id = id;
    m_running.emplace(id, std::move(download));
    // The notice may change between downloads: the transport takes it fresh each time.
    m_api->get(m_transport, id, address.c_str(), kTransferTimeoutMs);
    return id;
}

void CNoticeDownloader::AbortAll() {
    m_running.clear();
    if (m_transport) m_api->abortAll(m_transport);
}

// Takes a piece of the body; false once the body is refused.
bool CNoticeDownloader::Take(Download& d, const char* data, int64_t size) {
    if (!d.failure.empty()) return false;
    if (static_cast<int64_t>(d.body.size()) + size > kMaxBytes) {
        d.failure = "longer than a notice may be";
        return false;
    }
    d.body.append(data, static_cast<size_t>(size));
    if (!d.prefixChecked && d.body.size() >= kPrefixLen) {
        d.prefixChecked = true;
        if (strncasecmp(d.body.c_str(), kPrefix, kPrefixLen) != 0) d.failure = "not a notice";
    }
    return d.failure.empty();
}

// false refuses the rest of the body: a refused body is not worth the rest of
// its bytes. The transport then aborts it and reports it finished at once,
// which ends this download.
bool CNoticeDownloader::OnPiece(int id, const char* data, int64_t size) {
    const auto it = m_running.find(id);
    if (it == m_running.end() || !it->second->failure.empty()) return true;
    return Take(*it->second, data, size);
}

void CNoticeDownloader::OnFinished(int id, bool failed, const char* errorText, int status, const char* rest,
                                   int64_t restSize) {
    const auto it = m_running.find(id);
    if (it == m_running.end()) return;
    // What the pieces have not brought yet.
    if (!failed) (void)Take(*it->second, rest, restSize);
    const std::unique_ptr<Download> d = std::move(it->second);
    m_running.erase(it);

    NoticeResult result;
    result.id = d->id;
    if (!d->failure.empty()) {
        result.error = d->failure;
    } else if (failed) {
        result.error = errorText ? errorText : "";
    } else if (status != 200) {
        result.error = Fmt("HTTP status %d", status);
    } else if (d->body.size() < kPrefixLen || strncasecmp(d->body.c_str(), kPrefix, kPrefixLen) != 0) {
        result.error = "not a notice";
    } else {
        result.ok = true;
        result.text = GbkToUtf8(d->body);
    }
    if (!result.ok) LogPrintf("notice %d not shown: %s", result.id, result.error.c_str());
    Report(result);
}

// Reported from the event loop, not from inside the transport's signal: the
// owner may destroy this downloader from its callback. A downloader that goes
// first takes the queued report with it.
void CNoticeDownloader::Report(const NoticeResult& result) {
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

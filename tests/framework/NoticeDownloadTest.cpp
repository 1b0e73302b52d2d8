// The notice download against a small HTTP server on loopback (Python's
// http.server, on a port the system picks), driven by the Qt loop.
#include "framework/NoticeDownload.h"
#include "support/QelLog.h"
#include "support/QelUtil.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether Qt's network library is in the process before any test runs: the
// shell must not bring it in at start, only the notice module at a download.
const bool g_networkAtStart = dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_NOLOAD) != nullptr;

// Paths the server knows; /notify/game/<n>.txt as the shell asks for them.
constexpr const char* kServer = R"PY(
import http.server, socketserver, sys, threading, time

second_arrived = threading.Event()
first_half = threading.Event()
second_done = threading.Event()

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        p = self.path
        if p == "/notify/game/1.txt":
            self.send_body("<NOTIFY><c=255>欢迎光临本房间</c>\r\n".encode("gbk"))
        elif p == "/notify/game/2.txt":
            self.send_body(b"<notify>" + b"x" * 5000 + b"<end>")
        elif p == "/notify/game/3.txt":
            self.send_body(b"<html>not a notice</html>")
        elif p == "/notify/game/4.txt":
            self.send_body(b"<notif")
        elif p == "/notify/game/5.txt":
            self.send_body(b"")
        elif p == "/notify/game/6.txt":
            self.send_body(b"<notify>an error page", status=404)
        elif p == "/notify/game/7.txt":
            # The connection goes after part of the promised body.
            self.send_body(b"<notify>the first part", length=1000)
            self.close_connection = True
        elif p == "/notify/game/8.txt":
            self.send_body(b"<notify>" + b"y" * (300 * 1024))
        elif p == "/overlap/first.txt":
            # Half of this body, then all of the second one, then the rest.
            second_arrived.wait(20)
            self.send_response(200)
            self.send_header("Content-Length", str(len(b"<notify>first")))
            self.end_headers()
            self.wfile.write(b"<notify>fi")
            self.wfile.flush()
            first_half.set()
            second_done.wait(20)
            self.wfile.write(b"rst")
            self.wfile.flush()
        elif p == "/overlap/second.txt":
            second_arrived.set()
            first_half.wait(20)
            self.send_body(b"<notify>second")
            second_done.set()
        elif p == "/hang.txt":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<notify>")
            self.wfile.flush()
            print("HANGING", flush=True)
            try:
                for _ in range(400):
                    time.sleep(0.05)
                    self.wfile.write(b"z")
                    self.wfile.flush()
            except OSError:
                pass
        else:
            self.send_body(b"no such file", status=404)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Runs the Python script as a child process for the life of the object. The script binds port 0,
// so the system picks a free port and the first line printed tells which; parallel test runs
// therefore do not collide.
class LoopbackHttp {
  public:
    // A failure leaves m_port at 0 instead of stopping the test, because a fatal gtest assertion
    // cannot be used in a constructor. The fixture's SetUp checks the port.
    LoopbackHttp() {
        char tmpl[] = "/tmp/vusk-http-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        m_dir = mkdtemp(tmpl) ? tmpl : "";
        const std::string script = m_dir + "/server.py";
        // The temporary stream closes at the end of the statement, so the whole script is on disk
        // before Python is started on it.
        std::ofstream(script) << kServer;
        m_process.start(QStringLiteral("python3"), {QString::fromStdString(script)});
        if (!m_process.waitForStarted(20000)) return;
        const std::string line = ReadLine();
        // For "PORT 40123" the offset 5 skips the word and its space, and atoi yields 40123. An
        // empty line after a timeout does not match and leaves 0.
        if (line.rfind("PORT ", 0) == 0) m_port = atoi(line.c_str() + 5);
    }
    ~LoopbackHttp() {
        // The script serves forever, so it has to be killed. Waiting for it to finish keeps
        // QProcess from being destroyed while running and lets the folder be removed after its
        // user is gone.
        m_process.kill();
        m_process.waitForFinished(10000);
        std::filesystem::remove_all(m_dir);
    }
    int Port() const { return m_port; }
    // Host and port are joined in the form that Start takes as its host argument.
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The next line the server prints; empty when none comes in time.
    std::string ReadLine() {
        QElapsedTimer t;
        t.start();
        // The loop keeps running meanwhile: the request being waited for may
        // need it to go out.
        while (!m_process.canReadLine() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(20);
        }
        // readLine keeps the newline, so it is trimmed off to let callers compare the line
        // exactly.
        return m_process.readLine().trimmed().toStdString();
    }

  private:
    std::string m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The condition is tested between slices of at most about 20 ms and once more at the end, so it
// counts even if it becomes true in the last slice. It is called repeatedly and must have no side
// effects. A false return means that the time ran out.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Used to show that nothing more arrives. There is no condition to wait for, so the full time is
// spent on each call.
void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The process's log in folder while it lives, then where it was.
struct LogInFolder {
    // The folder is set before the log is started under its new name, so that the lines written
    // from then on land in the folder the test reads.
    explicit LogInFolder(const std::string& folder) {
        LogSetFolderForTest(folder);
        LogInit("notice", QEL_LOG_FILE | QEL_LOG_CRLF);
    }
    ~LogInFolder() {
        LogInit("QELLog", QEL_LOG_FILE | QEL_LOG_CRLF);
        LogSetFolderForTest("");
    }
    // A copy would run the destructor twice and restart the log a second time, so copying is ruled
    // out.
    LogInFolder(const LogInFolder&) = delete;
    LogInFolder& operator=(const LogInFolder&) = delete;
};

// The lines of every log file in folder.
std::vector<std::string> LogLines(const std::string& folder) {
    std::vector<std::string> lines;
    // Lines keep their order within a file, but directory_iterator gives files in no particular
    // order. Comparing by index therefore relies on the lines being in one file.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The module the build made, where the tests' programs find it.
std::string BuildModule() {
    // Takes the first existing candidate, in the order the downloader itself would try them. An
    // empty string means that none exists, and copying from it would then throw.
    for (const std::string& c : CNoticeDownloader::ModuleCandidates())
        if (std::filesystem::exists(c)) return c;
    return {};
}

class NoticeDownloadTest : public testing::Test {
  protected:
    // A missing python3 stops the test here, before a request is sent to port 0. The callback
    // stores a copy of each result, so tests may read it after the download is gone.
    void SetUp() override {
        ASSERT_GT(http.Port(), 0) << "python3 http.server did not start";
        downloader = std::make_unique<CNoticeDownloader>();
        downloader->SetResultCallback([this](const NoticeResult& r) { results.push_back(r); });
    }
    // Fetches one path and waits for its one result.
    NoticeResult Fetch(const std::string& path) {
        // Old results are cleared before Start, so whatever is in the vector afterwards belongs to
        // this request. That is what makes the check for exactly one result meaningful.
        results.clear();
        const int id = downloader->Start(http.Host(), path);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results.size(), 1u);
        // The EXPECT checks above do not stop the function, so after a timeout the vector can be
        // empty here. Returning a blank result avoids indexing into it.
        if (results.empty()) return {};
        EXPECT_EQ(results[0].id, id);
        EXPECT_EQ(downloader->Running(), 0);
        return results[0];
    }

    // Members are destroyed in reverse order, so with http declared first the server is still
    // there while the downloader is taken down.
    LoopbackHttp http;
    std::unique_ptr<CNoticeDownloader> downloader;
    std::vector<NoticeResult> results;
};

} // namespace

TEST_F(NoticeDownloadTest, ANoticeIsTakenWholeInAnyCaseAndDecodedFromGbk) {
    NoticeResult r = Fetch(CNoticeDownloader::NoticePath(1));
    EXPECT_TRUE(r.ok) << r.error;
    // The server sends GBK bytes with the prefix in capitals. The text comes back as UTF-8 with
    // tags and line end untouched: decoding changes the encoding, not the content.
    EXPECT_EQ(r.text, "<NOTIFY><c=255>欢迎光临本房间</c>\r\n");
    // Many pieces of the body make one text.
    r = Fetch(CNoticeDownloader::NoticePath(2));
    EXPECT_TRUE(r.ok) << r.error;
    // The body is 8 + 5000 + 5 = 5013 bytes. A lost or repeated piece would change the length and
    // fail the comparison.
    EXPECT_EQ(r.text, "<notify>" + std::string(5000, 'x') + "<end>");
}

TEST_F(NoticeDownloadTest, WhatIsNotAWholeNoticeIsRefused) {
    // Each path breaks one condition. Path 4 sends 6 bytes where the prefix has 8; path 7 sends 22
    // of the 1000 promised; path 8 sends 8 + 307200 = 307208 bytes. Path 6 has a right-looking
    // body, so the status has to be checked separately.
    struct Row {
        int game;
        const char* why;
    } rows[] = {
        {3, "another prefix"},
        {4, "shorter than the prefix"},
        {5, "empty"},
        {6, "an error status, though the body looks right"},
        {7, "interrupted: the connection went before the promised length"},
        {8, "longer than a notice may be"},
        {9, "no such file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const NoticeResult r = Fetch(CNoticeDownloader::NoticePath(row.game));
        EXPECT_FALSE(r.ok);
        // No part of the body may be passed on, even when the beginning was a proper notice, as on
        // paths 7 and 8. The error text has to say why instead.
        EXPECT_TRUE(r.text.empty());
        EXPECT_FALSE(r.error.empty());
    }
    // The downloader is still good for the next one.
    EXPECT_TRUE(Fetch(CNoticeDownloader::NoticePath(1)).ok);
}

TEST_F(NoticeDownloadTest, OverlappingDownloadsKeepTheirOwnBodies) {
    // The server makes the two requests interleave. The first sends "<notify>fi" and stops, the
    // second is sent whole, then the first gets "rst". A buffer shared between downloads would mix
    // them. Both must be in flight together, or the server's waits run to their 20 second limits.
    const int first = downloader->Start(http.Host(), "/overlap/first.txt");
    const int second = downloader->Start(http.Host(), "/overlap/second.txt");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(downloader->Running(), 2);
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
    // The server sent all of the second while the first was half-way (the
    // order of the two reports is the network's); each holds its own text.
    std::map<int, std::string> texts;
    for (const NoticeResult& r : results) {
        EXPECT_TRUE(r.ok) << r.error;
        texts[r.id] = r.text;
    }
    // Keyed by id, the comparison does not depend on which download finished first.
    EXPECT_EQ(texts, (std::map<int, std::string>{{first, "<notify>first"}, {second, "<notify>second"}}));
}

TEST_F(NoticeDownloadTest, DestroyingTheDownloaderAbortsWhatRunsWithoutReporting) {
    ASSERT_GT(downloader->Start(http.Host(), "/hang.txt"), 0);
    ASSERT_GT(downloader->Start(http.Host(), CNoticeDownloader::NoticePath(1)), 0);
    // The server prints this after it has flushed the headers and the first bytes, so the request
    // is truly under way and not merely queued. ReadLine runs the Qt loop meanwhile, without which
    // the request might not go out.
    ASSERT_EQ(http.ReadLine(), "HANGING");
    // The quick one reports; the hanging one is still running when its owner goes.
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(downloader->Running(), 1);
    downloader.reset();
    // The server writes another byte every 50 ms, so 300 ms leaves room for several more to
    // arrive. The results vector belongs to the fixture and outlives the downloader, so a late
    // report would be counted.
    PumpFor(300);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(NoticeDownloadTest, ResultCallbackMayDestroyTheDownloader) {
    // The callback destroys the object that is calling it, so the downloader must not touch its
    // members once the callback returns. The lambda does nothing after the reset either, as its
    // own captures may be gone by then.
    downloader->SetResultCallback([this](const NoticeResult& r) {
        results.push_back(r);
        downloader.reset();
    });
    ASSERT_GT(downloader->Start(http.Host(), CNoticeDownloader::NoticePath(1)), 0);
    // This one is unfinished when the callback destroys the downloader. Its abort must stay
    // silent, which the single result below confirms.
    ASSERT_GT(downloader->Start(http.Host(), "/hang.txt"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !downloader; }));
    PumpFor(300);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
}

TEST_F(NoticeDownloadTest, QtNetworkComesWithTheModuleAtTheFirstDownload) {
    // The flag was taken during static initialisation, so it holds whichever tests ran earlier in
    // the process. Asking for the library here instead would also see what they had loaded.
    EXPECT_FALSE(g_networkAtStart);
    EXPECT_TRUE(Fetch(CNoticeDownloader::NoticePath(1)).ok);
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so the check
    // cannot bring it in by itself.
    EXPECT_NE(dlopen("libQt6Network.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(NoticeModuleTest, AModuleThatCannotBeLoadedFailsTheDownloadWithEveryReason) {
    char tmpl[] = "/tmp/vusk-notice-module-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string missing = dir + "/libvusk_notice.so";
    const std::string notModule = dir + "/not-a-module.so";
    std::ofstream(notModule) << "not a shared object";

    std::string error;
    // Two different failures, a path that does not exist and a file that is no library. Both paths
    // must be in the message, so the search goes on after the first failure and collects the
    // reasons.
    EXPECT_EQ(CNoticeDownloader::LoadModule({missing, notModule}, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find(notModule), std::string::npos) << error;
    // The build's module is found where the program looks first to last.
    const std::vector<std::string> candidates = CNoticeDownloader::ModuleCandidates();
    ASSERT_FALSE(candidates.empty());
    // rfind with position 0 can match only at the start, so this asks whether the first candidate
    // begins with the program's folder.
    EXPECT_EQ(candidates.front().rfind(GetExeFolder(), 0), 0u) << candidates.front();
    EXPECT_NE(CNoticeDownloader::LoadModule(candidates, &error), nullptr) << error;

    // Start still gives the download an id and reports it failed, with why.
    const std::string logs = dir + "/log";
    ASSERT_TRUE(std::filesystem::create_directory(logs));
    // The optional lets the log be closed before the end of the test, so its lines can be read. It
    // is built in place because the type cannot be copied.
    std::optional<LogInFolder> logged(std::in_place, logs);
    CNoticeDownloader downloader;
    std::vector<NoticeResult> results;
    downloader.SetResultCallback([&results](const NoticeResult& r) { results.push_back(r); });
    // The list holds only the path that is missing, so this downloader fails although the static
    // LoadModule call above has just succeeded with the build's module.
    downloader.SetModuleCandidates({missing});
    const int id = downloader.Start("127.0.0.1:9", CNoticeDownloader::NoticePath(1));
    ASSERT_GT(id, 0);
    // Nothing runs when the module cannot be loaded, yet the caller has a real id and gets its
    // result through the same callback as for a network failure.
    EXPECT_EQ(downloader.Running(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].id, id);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("libvusk_notice.so"), std::string::npos) << results[0].error;
    EXPECT_NE(results[0].error.find(missing), std::string::npos) << results[0].error;

    // The failure is kept: a module that turns up later is not looked for
    // again. The reasons went with the first failure; this one only says so.
    std::filesystem::copy_file(BuildModule(), missing);
    results.clear();
    const int again = downloader.Start("127.0.0.1:9", CNoticeDownloader::NoticePath(1));
    // The module now exists at the candidate path, so a second search would succeed. The repeated
    // failure shows that the first outcome was kept, and the absent path shows that no new search
    // was reported.
    ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].id, again);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].error.find(missing), std::string::npos) << results[0].error;
    EXPECT_NE(results[0].error.find("libvusk_notice.so"), std::string::npos) << results[0].error;

    // One log line a failed download; the reasons in the first alone.
    logged.reset();
    const std::vector<std::string> lines = LogLines(logs);
    // Two failed downloads give two lines, each with its own id. The full path appears in the
    // first alone, so repeated downloads do not fill the log with the same reasons.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("notice " + std::to_string(id) + " not shown"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("notice " + std::to_string(again) + " not shown"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(missing), std::string::npos) << lines[1];
    std::filesystem::remove_all(dir);
}

// dlopen runs a module's code before any check of it: a module that others
// may change (or plant) is never loaded.
TEST(NoticeModuleTest, AModuleOthersMayChangeIsRefusedBeforeItIsLoaded) {
    // Each refused row loosens one permission and keeps the other strict, so folder and file are
    // each shown to matter alone. In 0775 the middle 7 gives the group write access; 0755 and 0644
    // leave writing to the owner.
    struct Row {
        unsigned folderMode;
        unsigned fileMode;
        bool loads;
        const char* why;
    } rows[] = {
        {0777, 0644, false, "a folder anyone may write"},
        {0775, 0644, false, "a folder its group may write"},
        {0755, 0666, false, "a file anyone may write"},
        {0755, 0644, true, "ours alone"},
    };
    char tmpl[] = "/tmp/vusk-notice-module-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A folder of its own for each row gives the module a new path each time, so the loader
        // cannot answer for one row with a result from another.
        const std::string folder = dir + "/" + std::to_string(++n);
        const std::string module = folder + "/libvusk_notice.so";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        std::filesystem::copy_file(BuildModule(), module);
        // The modes are set explicitly because those given at creation are cut by the process
        // umask, which could quietly turn 0777 into 0755 and make the row test nothing.
        ASSERT_EQ(chmod(module.c_str(), row.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);
        std::string error;
        const bool loaded = CNoticeDownloader::LoadModule({module}, &error) != nullptr;
        EXPECT_EQ(loaded, row.loads) << error;
        if (row.loads) continue;
        EXPECT_NE(error.find(module), std::string::npos) << error;
        EXPECT_NE(error.find("others may change"), std::string::npos) << error;
        // A null handle shows that the file was not left loaded in the process, beyond LoadModule
        // having returned nothing.
        EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    std::filesystem::remove_all(dir);
}

TEST(NoticeAddressTest, HostAndPathMakeOneHttpAddress) {
    struct Row {
        const char* host;
        const char* want;
    } rows[] = {
        {"web.example", "http://web.example/notify/game/7.txt"},
        {"web.example:8080", "http://web.example:8080/notify/game/7.txt"},
        {"HTTP://web.example/", "http://web.example/notify/game/7.txt"}, // not prefixed again, one '/'
        {"https://web.example", "https://web.example/notify/game/7.txt"},
        {"", ""},
        {"web example", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host);
        EXPECT_EQ(CNoticeDownloader::NoticeAddress(r.host, CNoticeDownloader::NoticePath(7)), r.want);
    }
    CNoticeDownloader downloader;
    // With no usable address Start returns 0 and nothing runs. This differs from a module that
    // cannot be loaded, where an id is given and a failure reported.
    EXPECT_EQ(downloader.Start("", CNoticeDownloader::NoticePath(7)), 0);
    EXPECT_EQ(downloader.Running(), 0);
}

TEST(NoticeAddressTest, APeriodOfZeroOrLessMeansNoRepeat) {
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(0), 0);
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(-30), 0);
    // Seconds become milliseconds: 90 * 1000 = 90000.
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(90), 90000);
    // A period too long for the timer is held to the longest one it takes.
    EXPECT_GT(CNoticeDownloader::RepeatIntervalMs(INT32_MAX), 0);
}

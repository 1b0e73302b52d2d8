// The notice download against a small HTTP server on loopback (Python's
// http.server, on a port the system picks), driven by the Qt loop.
#include "framework/NoticeDownload.h"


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
#include <climits>
#include <unistd.h>

namespace {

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

class LoopbackHttp {
  public:
    LoopbackHttp() {
        char tmpl[] = "/tmp/vusk-http-XXXXXX";
        m_dir = mkdtemp(tmpl) ? tmpl : "";
        const std::string script = m_dir + "/server.py";
        std::ofstream(script) << kServer;
        m_process.start(QStringLiteral("python3"), {QString::fromStdString(script)});
        if (!m_process.waitForStarted(20000)) return;
        const std::string line = ReadLine();
        if (line.rfind("PORT ", 0) == 0) m_port = atoi(line.c_str() + 5);
    }
    ~LoopbackHttp() {
        m_process.kill();
        m_process.waitForFinished(10000);
        std::filesystem::remove_all(m_dir);
    }
    int Port() const { return m_port; }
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
        return m_process.readLine().trimmed().toStdString();
    }

  private:
    std::string m_dir;
    QProcess m_process;
    int m_port = 0;
};

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class NoticeDownloadTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(http.Port(), 0) << "python3 http.server did not start";
        downloader = std::make_unique<CNoticeDownloader>();
        downloader->SetResultCallback([this](const NoticeResult& r) { results.push_back(r); });
    }
    // Fetches one path and waits for its one result.
    NoticeResult Fetch(const std::string& path) {
        results.clear();
        const int id = downloader->Start(http.Host(), path);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results.size(), 1u);
        if (results.empty()) return {};
        EXPECT_EQ(results[0].id, id);
        EXPECT_EQ(downloader->Running(), 0);
        return results[0];
    }

    LoopbackHttp http;
    std::unique_ptr<CNoticeDownloader> downloader;
    std::vector<NoticeResult> results;
};

} // namespace

TEST_F(NoticeDownloadTest, ANoticeIsTakenWholeInAnyCaseAndDecodedFromGbk) {
    NoticeResult r = Fetch(CNoticeDownloader::NoticePath(1));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "<NOTIFY><c=255>欢迎光临本房间</c>\r\n");
    // Many pieces of the body make one text.
    r = Fetch(CNoticeDownloader::NoticePath(2));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "<notify>" + std::string(5000, 'x') + "<end>");
}

TEST_F(NoticeDownloadTest, WhatIsNotAWholeNoticeIsRefused) {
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
        EXPECT_TRUE(r.text.empty());
        EXPECT_FALSE(r.error.empty());
    }
    // The downloader is still good for the next one.
    EXPECT_TRUE(Fetch(CNoticeDownloader::NoticePath(1)).ok);
}

TEST_F(NoticeDownloadTest, OverlappingDownloadsKeepTheirOwnBodies) {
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
    EXPECT_EQ(texts, (std::map<int, std::string>{{first, "<notify>first"}, {second, "<notify>second"}}));
}

TEST_F(NoticeDownloadTest, DestroyingTheDownloaderAbortsWhatRunsWithoutReporting) {
    ASSERT_GT(downloader->Start(http.Host(), "/hang.txt"), 0);
    ASSERT_GT(downloader->Start(http.Host(), CNoticeDownloader::NoticePath(1)), 0);
    ASSERT_EQ(http.ReadLine(), "HANGING");
    // The quick one reports; the hanging one is still running when its owner goes.
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(downloader->Running(), 1);
    downloader.reset();
    PumpFor(300);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(NoticeDownloadTest, ResultCallbackMayDestroyTheDownloader) {
    downloader->SetResultCallback([this](const NoticeResult& r) {
        results.push_back(r);
        downloader.reset();
    });
    ASSERT_GT(downloader->Start(http.Host(), CNoticeDownloader::NoticePath(1)), 0);
    ASSERT_GT(downloader->Start(http.Host(), "/hang.txt"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !downloader; }));
    PumpFor(300);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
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
    EXPECT_EQ(downloader.Start("", CNoticeDownloader::NoticePath(7)), 0);
    EXPECT_EQ(downloader.Running(), 0);
}

TEST(NoticeAddressTest, APeriodOfZeroOrLessMeansNoRepeat) {
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(0), 0);
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(-30), 0);
    EXPECT_EQ(CNoticeDownloader::RepeatIntervalMs(90), 90000);
    // A period too long for the timer is held to the longest one it takes.
    EXPECT_GT(CNoticeDownloader::RepeatIntervalMs(INT32_MAX), 0);
}

// The wait dialog while the UI thread is blocked in a connect to a server that
// accepts the connection and never answers the greeting: the communication
// thread hands the dialog its text, the connect's wait ticks it, and the bar
// moves on screen for the whole time the connect takes.
#include "TestWorld.h"

#include "framework/CommWaitDlg.h"
#include "framework/controls/WaitBar.h"
#include "platform/UiWait.h"

#include <QApplication>
#include <QBackingStore>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A listening socket nobody accepts on: the kernel completes the handshake,
// the greeting lands in the backlog and no answer ever comes.
class SilentServer {
  public:
    SilentServer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~SilentServer() {
        if (m_fd >= 0) close(m_fd);
    }
    int Port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

CCommWaitDlg* FindWaitDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CCommWaitDlg*>(w)) return d;
    return nullptr;
}

// The bar's middle row as the window system has it; empty while there is none.
std::vector<QRgb> BarOnScreen(CCommWaitDlg& dialog) {
    QPaintDevice* device = dialog.backingStore() ? dialog.backingStore()->paintDevice() : nullptr;
    std::vector<QRgb> row;
    if (!dialog.isVisible() || !device || device->devType() != QInternal::Image) return row;
    const QImage& screen = *static_cast<QImage*>(device);
    const QRect bar = CCommWaitDlg::BarRect();
    if (!screen.rect().contains(bar)) return row;
    for (int x = bar.left(); x <= bar.right(); ++x)
        row.push_back(screen.pixel(x, bar.center().y()));
    return row;
}

TEST(WaitDialog, TheBarMovesOnScreenDuringAConnectToAServerThatDoesNotAnswer) {
    TestWorld world;
    SilentServer server;
    ASSERT_GT(server.Port(), 0);

    // What the dialog showed, sampled on every slice of the UI thread's waits.
    struct Sample {
        qint64 at;
        std::string text;
        std::vector<QRgb> bar;
    };
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    const int hook = UiWait::AddSliceHook([&] {
        CCommWaitDlg* dialog = FindWaitDialog();
        if (!dialog) return;
        std::vector<QRgb> bar = BarOnScreen(*dialog);
        if (bar.empty()) return;
        if (samples.empty() || samples.back().bar != bar)
            samples.push_back({clock.elapsed(), dialog->Text().toStdString(), std::move(bar)});
    });

    TestApp app;
    // The start-up connects on the UI thread and gets no answer within its
    // time-outs; the failure's text stays up for a pause, then the game ends.
    EXPECT_FALSE(
        app.InitInstance({"1|127.0.0.1|5|424242|0|1001|3|2|0|0|t|" + std::to_string(server.Port())}));
    UiWait::RemoveSliceHook(hook);
    app.StopCommThread();

    // Only the samples taken while the connect text was up.
    std::vector<Sample> connecting;
    for (const Sample& s : samples)
        if (s.text == "正在连接游戏服务器......") connecting.push_back(s);
    ASSERT_GE(connecting.size(), 2u) << samples.size() << " bar changes in all";
    // The connect held the UI thread for its whole greeting time-out ...
    const qint64 span = connecting.back().at - connecting.front().at;
    EXPECT_GE(span, 8000);
    // ... and the bar kept moving through it: no still stretch of more than a
    // couple of seconds (a step is due every 200 ms).
    for (size_t i = 1; i < connecting.size(); ++i)
        EXPECT_LT(connecting[i].at - connecting[i - 1].at, 3000)
            << "still between samples " << i - 1 << " and " << i;
    EXPECT_GE(connecting.size(), 10u);
    // The failure's text followed, with the bar still moving during the pause.
    size_t failing = 0;
    for (const Sample& s : samples)
        if (s.at > connecting.back().at && s.text != connecting.back().text) ++failing;
    EXPECT_GE(failing, 2u);
}

// A server whose answer to the version check waits (slow) until the user has
// seen the wait dialog: the dialog comes up only for a connect that keeps the
// user waiting, and then shows the connect's text; a quick one leaves no
// dialog behind, not even once the loop runs past the dialog's time. The
// quick case gives the dialog a longer delay, so a loaded machine's slow
// loopback connect does not count as a wait.
TEST(WaitDialog, ShowsOnlyForAConnectThatTakesItsTime) {
    struct Case {
        bool slow;
        int dialogDelayMs;
    } cases[] = {{false, 2000}, {true, CGameApp::kWaitDialogDelayMs}};
    for (const Case& c : cases) {
        TestWorld world;
        CFrameworkAnswerer answers;
        std::atomic<bool> seen{false};
        CPeerServer server{GetGameSettings().packetKey.data(), 128};
        server.SetHandler([&answers, &seen, slow = c.slow, inner = answers.Handler()](CPeerConnection& peer,
                                                                                      const PeerMessage& m) {
            // Bounded, so a dialog that never comes fails the case instead of hanging it.
            for (int waited = 0; slow && m.code == 201001 && !seen && waited < 20000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return inner(peer, m);
        });
        ASSERT_TRUE(server.Start());
        CFakeLobby lobby(424243);
        const int hook = UiWait::AddSliceHook([&] {
            CCommWaitDlg* dialog = FindWaitDialog();
            if (dialog && dialog->isVisible() && dialog->Text() == QString::fromUtf8("正在连接游戏服务器......"))
                seen = true;
        });
        TestApp app;
        app.SetWaitDialogDelayForTest(c.dialogDelayMs);
        EXPECT_TRUE(
            app.InitInstance({"1|127.0.0.1|5|424243|0|1001|3|2|0|0|t|" + std::to_string(server.Port())}));
        UiWait::RemoveSliceHook(hook);
        EXPECT_EQ(seen, c.slow) << c.slow;
        EXPECT_EQ(app.GetWaitDialog() != nullptr, c.slow) << c.slow;
        PumpUntil([] { return false; }, c.dialogDelayMs + 200);
        CCommWaitDlg* dialog = FindWaitDialog();
        EXPECT_EQ(dialog != nullptr, c.slow) << c.slow;
        if (dialog) {
            EXPECT_FALSE(dialog->isVisible()); // hidden with the connect's end
        }
        app.StopCommThread();
        server.Stop();
    }
}

} // namespace

// A request made on the UI thread waits in the one wait primitive on the reply
// slot, with no thread of its own: pushes that arrive meanwhile are handled
// after it returns, in their order, the wait's slices keep ticking, and a push
// during a modal box is handled inside the box's nested loop. The frame ends a
// connection only on a notice of that connection.
#include "TestWorld.h"

#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"
#include "framework/GameMsgBox.h"
#include "platform/UiWait.h"

#include <QApplication>
#include <QPushButton>

#include <atomic>
#include <dirent.h>
#include <thread>

namespace {

constexpr int32_t kAsk = 201300; // 10 s time-out
constexpr int32_t kPush = 230000;

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

class RequestWaitTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(comm.Start());
        PostMessage(comm.ThreadPort(), WM_COMM_SETTARGET, frame.Handle(), 0);
        server.SetHandler([this](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
            if (m.code != kAsk) return std::nullopt;
            threadsDuring = ThreadCount();
            // Pushes first, then the reply a little later: all of it reaches the
            // client while the request waits.
            for (int i = 1; i <= 3; ++i)
                c.Push(kPush + i, PeerBytes(8, static_cast<uint8_t>(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return PeerReply{REPLY_OK, {}};
        });
        ASSERT_TRUE(server.Start());
        connection.SetPacketCipher();
        connection.SetNotifyThread(comm.ThreadPort());
        int proxyFailed = 0;
        ASSERT_TRUE(connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
        peer = server.WaitConnection(std::chrono::seconds(5));
        ASSERT_TRUE(peer);
    }
    void TearDown() override {
        connection.Disconnect();
        EXPECT_TRUE(comm.Stop(1000));
    }
    bool Ask(int32_t& replyCode) {
        std::string text;
        int32_t length = 0;
        std::vector<uint8_t> data;
        return connection.Request(text, kAsk, length, nullptr, replyCode, data, true);
    }

    TestWorld world;
    CGameCommThread comm;
    std::vector<int32_t> pushes; // in the order the frame got them
    bool inModal = false;        // a modal box was open at the last push
    CMsgPort frame{[this](uint32_t m, WPARAM, LPARAM) -> LRESULT {
        const SocketPayload* carried = MsgPayload<SocketPayload>();
        if (m == WM_QEL_SOCKET && carried && (*carried)->head.messageId != 0) {
            pushes.push_back((*carried)->record.code);
            inModal = QApplication::activeModalWidget() != nullptr;
        }
        return 0;
    }};
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    std::atomic<int> threadsDuring{0};
    CGameConnection connection;
    std::shared_ptr<CPeerConnection> peer;
};

TEST_F(RequestWaitTest, PushesDuringARequestFollowItInOrderAndNoThreadIsStarted) {
    std::atomic<int> ticks{0};
    const int hook = UiWait::AddSliceHook([&] { ++ticks; });
    const int threadsBefore = ThreadCount();
    int32_t replyCode = 0;
    EXPECT_TRUE(Ask(replyCode));
    UiWait::RemoveSliceHook(hook);
    EXPECT_EQ(replyCode, REPLY_OK);
    EXPECT_EQ(threadsDuring.load(), threadsBefore); // the request waited on this thread
    EXPECT_GT(ticks.load(), 0);                     // and the wait dialog's slices ran
    EXPECT_TRUE(pushes.empty());                    // nothing was handled during it
    ASSERT_TRUE(PumpUntil([&] { return pushes.size() == 3; }));
    EXPECT_EQ(pushes, (std::vector<int32_t>{kPush + 1, kPush + 2, kPush + 3}));

    // A send without reply does not wait either; the next request still works.
    EXPECT_TRUE(connection.SendTableChat("hi"));
    EXPECT_TRUE(Ask(replyCode));
    EXPECT_EQ(replyCode, REPLY_OK);
}

TEST_F(RequestWaitTest, APushDuringAModalBoxIsHandledInsideItsLoop) {
    QTimer::singleShot(0, [&] { peer->Push(kPush + 9, PeerBytes(4, 0)); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CGameMsgBoxBase*>(QApplication::activeModalWidget());
        if (box && !pushes.empty()) box->Button(CGameMsgBoxBase::IDOK)->click();
    });
    poll.start(20);
    MsgBoxSettings settings;
    settings.text = "等待";
    settings.style = 0;
    settings.countdown = 30;
    int left = 0;
    EXPECT_EQ(CGameMsgBox::Show(settings, "t", nullptr, left), 1);
    poll.stop();
    ASSERT_EQ(pushes, std::vector<int32_t>{kPush + 9});
    EXPECT_TRUE(inModal);
}

// The frame with the test application's connection.
class FrameNoticeTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        app.connection.SetPacketCipher();
        int proxyFailed = 0;
        ASSERT_TRUE(app.connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
        ASSERT_TRUE(app.connection.IsConnected());
    }
    void Post(int32_t socketId, int32_t code, int32_t messageId) {
        auto m = std::make_unique<QelSocketMessage>();
        m->head.socketId = socketId;
        m->head.messageId = messageId;
        m->record.code = code;
        ASSERT_TRUE(
            PostMessage(frame.Handle(), WM_QEL_SOCKET, 0, 0, MakeMsgData<SocketPayload>(std::move(m))));
    }

    TestWorld world;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    TestApp app;
    CGameFrameWnd frame;
};

TEST_F(FrameNoticeTest, OnlyANoticeOfTheCurrentConnectionEndsIt) {
    const int32_t current = app.connection.GetSocketId();
    // An earlier connection's notices and pushes: dropped, the connection stays.
    Post(current - 1, QEL_NOTICE_CLOSED, 0);
    Post(current - 1, QEL_NOTICE_ERROR, 0);
    Post(current - 1, kPush, 1);
    Post(current, kPush + 1, 2); // the current one's push is handled
    ASSERT_TRUE(PumpUntil([&] { return !app.handler.codes.empty(); }));
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(app.connection.IsConnected());
    EXPECT_TRUE(world.boxes.Get().empty());
    EXPECT_EQ(app.handler.codes, std::vector<int32_t>{kPush + 1});

    Post(current, QEL_NOTICE_ERROR, 0);
    ASSERT_TRUE(PumpUntil([&] { return !world.boxes.Get().empty(); }));
    EXPECT_FALSE(app.connection.IsConnected());
    EXPECT_EQ(world.boxes.Get().back().text, "与服务器连接断开。");
}

} // namespace

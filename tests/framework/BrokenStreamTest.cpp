// The UI thread waits in a request while the server breaks the stream or floods
// it: the request ends at once as not connected, one error notice reaches the
// frame once the UI thread is free again, and what waits in the queue meanwhile
// stays within the connection's budget.
#include "TestWorld.h"

#include "framework/GameCommThread.h"
#include "framework/GameMessages.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t kLongRequest = 214000; // 30 s time-out
constexpr int32_t kPush = 210100;

// Stands in for the frame: takes the relayed socket messages and counts them.
struct FrameStandIn {
    int errors = 0, closed = 0, pushes = 0;
    std::unique_ptr<CMsgPort> port = std::make_unique<CMsgPort>([this](uint32_t m, WPARAM, LPARAM) {
        const SocketPayload* payload = MsgPayload<SocketPayload>();
        if (m != WM_QEL_SOCKET || !payload) return LRESULT(0);
        const QelSocketMessage* carried = payload->get();
        if (carried->record.code == QEL_NOTICE_ERROR && carried->head.messageId == 0)
            ++errors;
        else if (carried->record.code == QEL_NOTICE_CLOSED && carried->head.messageId == 0)
            ++closed;
        else if (carried->record.code == kPush)
            ++pushes;
        return LRESULT(0);
    });
};

class BrokenStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(comm.Start());
        PostMessage(comm.ThreadPort(), WM_COMM_SETTARGET, frame.port->Handle(), 0);
        server.SetHandler([this](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
            if (m.code == kLongRequest && onRequest) onRequest(c, m);
            return std::nullopt;
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        connection.Disconnect();
        EXPECT_TRUE(comm.Stop(1000));
    }
    void Connect() {
        connection.SetPacketCipher();
        connection.SetNotifyThread(comm.ThreadPort());
        int proxyFailed = 0;
        ASSERT_TRUE(connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
        peer = server.WaitConnection(std::chrono::seconds(5));
        ASSERT_TRUE(peer);
    }
    // The long request on the UI thread; returns its duration in ms.
    qint64 AskLong(int32_t& replyCode, std::string& text) {
        QElapsedTimer t;
        t.start();
        int32_t length = 0;
        std::vector<uint8_t> data;
        EXPECT_FALSE(connection.Request(text, kLongRequest, length, nullptr, replyCode, data, true));
        return t.elapsed();
    }

    TestWorld world;
    CGameCommThread comm;
    FrameStandIn frame;
    // Compressing, so that a message can inflate past the cap.
    CPeerServer server{GetGameSettings().packetKey.data(), 128, QEL_TRANSFORM_AES, QEL_TRANSFORM_ZLIB};
    std::function<void(CPeerConnection&, const PeerMessage&)> onRequest;
    CGameConnection connection;
    std::shared_ptr<CPeerConnection> peer;
};

TEST_F(BrokenStreamTest, ARequestEndsAtOnceWhenTheStreamBreaks) {
    auto lengthWord = [](uint32_t length) {
        return [length](CPeerConnection& c, const PeerMessage&) {
            PeerBytes b(64, 0);
            memcpy(b.data(), &length, 4);
            c.SendBytes(b);
        };
    };
    struct Row {
        const char* name;
        std::function<void(CPeerConnection&, const PeerMessage&)> send;
    } rows[] = {
        {"a length of 4 GB", lengthWord(0xFFFFFFF0u)},
        {"garbage", [](CPeerConnection& c, const PeerMessage&) { c.SendBytes(PeerBytes(300, 0x80)); }},
        {"a reply for a newer id",
         [](CPeerConnection& c, const PeerMessage& m) {
             for (auto& f : c.BuildFrames(QEL_FRAME_REPLY, m.messageId + 1, 0, 10, {}))
                 c.SendBytes(f);
         }},
        {"a reply over the size cap", [](CPeerConnection& c, const PeerMessage& m) {
             c.Reply(m.messageId, PeerReply{10, PeerBytes(kMaxInflatedSize, 0)});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        onRequest = row.send;
        frame.errors = frame.closed = 0;
        Connect();
        int32_t replyCode = 0;
        std::string text;
        EXPECT_LT(AskLong(replyCode, text), 3000); // of 30 s
        EXPECT_EQ(replyCode, REPLY_NOT_CONNECTED);
        EXPECT_EQ(text, "与服务器连接断开。");
        EXPECT_FALSE(connection.IsConnected());
        // The notice then takes its usual road: once, to the frame.
        ASSERT_TRUE(PumpUntil([&] { return frame.errors > 0; }));
        PumpUntil([] { return false; }, 200);
        EXPECT_EQ(frame.errors, 1);
        EXPECT_EQ(frame.closed, 0);
    }
}

TEST_F(BrokenStreamTest, AFloodWhileTheUiWaitsStaysWithinTheBudget) {
    // Compressed pushes of 200 KiB each, a few hundred bytes on the wire; the
    // server sends them once the request is waiting.
    constexpr size_t kData = 200u << 10;
    PeerBytes flood;
    // Set on the server's thread; the flood may end the wait here before that
    // thread is done storing it, so both take the lock.
    std::mutex senderLock;
    std::thread sender;
    onRequest = [&](CPeerConnection& c, const PeerMessage&) {
        std::lock_guard<std::mutex> guard(senderLock);
        sender = std::thread([&c, &flood] { c.SendBytes(flood); });
    };
    struct Row {
        const char* name;
        bool portGone; // the frame goes before its queue reaches the pushes
    } rows[] = {{"handled", false}, {"the frame's port gone", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Connect();
        PeerBytes one;
        for (auto& f : peer->BuildFrames(QEL_FRAME_MESSAGE, 1, 0, kPush, PeerBytes(kData, 0)))
            one.insert(one.end(), f.begin(), f.end());
        flood.clear();
        for (int i = 0; i < 400; ++i) // a push's id is not compared with the one before
            flood.insert(flood.end(), one.begin(), one.end());

        int32_t replyCode = 0;
        std::string text;
        EXPECT_LT(AskLong(replyCode, text), 15000); // of 30 s
        EXPECT_EQ(replyCode, REPLY_NOT_CONNECTED);
        // What was taken waits for the UI thread, within the bounds and filling them.
        const uint32_t queued = connection.GetQueuedCount();
        EXPECT_GT(queued, 0u);
        EXPECT_LE(connection.GetQueuedBytes(), CDeliveryBudget::kMaxBytes);
        EXPECT_GT(connection.GetQueuedBytes() + CDeliveryBudget::kOverhead + kData, CDeliveryBudget::kMaxBytes);
        if (row.portGone) {
            // Its pending messages are freed with it, and the relay frees the rest.
            frame.port.reset();
            EXPECT_TRUE(PumpUntil([&] { return connection.GetQueuedCount() == 0; }, 5000));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return frame.errors > 0; }));
            PumpUntil([] { return false; }, 200);
            EXPECT_EQ(frame.errors, 1);
            EXPECT_EQ(static_cast<uint32_t>(frame.pushes), queued);
            EXPECT_EQ(connection.GetQueuedCount(), 0u);
        }
        EXPECT_EQ(connection.GetQueuedBytes(), 0u);
        peer->Close(); // ends a send still blocked on the client's closed read side
        std::lock_guard<std::mutex> guard(senderLock);
        sender.join();
    }
}

} // namespace

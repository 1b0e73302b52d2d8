/*
 * Gives each test a running server, one client connected to it and a queue of what that client
 * posts. A test sends with Ask: the request goes to the installed handler, or to a default echo,
 * and the reply comes back to the caller. What the socket posts goes through the inbox's poster
 * instead and is taken out with Next. The server has to start before the client connects, because
 * the client needs its port.
 */
#pragma once
// Shared pieces of the transport tests: a receiver of WM_QEL_SOCKET posts and
// a connected client/server pair on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "support/QelSocket.h"
#include "tools/peer/PeerServer.h"

using namespace std::chrono_literals;

inline const uint8_t kTestKey[16] = {0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb, 0xed, 0x0f,
                                     0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};

// Stands in for the communication thread: keeps what the socket posts.
class CInbox {
  public:
    // The returned function keeps a pointer to this inbox, so the inbox must outlive every socket
    // that holds it.
    QelSocketPoster Poster() {
        return [this](uint32_t id, std::unique_ptr<QelSocketMessage> message) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                ids_.push_back(id);
                messages_.push_back(std::move(message));
            }
            // Notified after the lock is released, so a woken reader does not run straight into a
            // held mutex.
            changed_.notify_all();
            return true;
        };
    }

    // Returns at once if something is already queued, and null when the timeout passes with the
    // queue still empty.
    std::unique_ptr<QelSocketMessage> Next(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!changed_.wait_for(guard, timeout, [&] { return !messages_.empty(); })) return nullptr;
        auto m = std::move(messages_.front());
        messages_.pop_front();
        return m;
    }

    // Everything up to and including the closed notice.
    std::vector<std::unique_ptr<QelSocketMessage>> UntilClosed(std::chrono::milliseconds timeout = 10s) {
        // The timeout applies to each message, not to the whole wait. If it runs out, the list
        // ends without a closed notice, so callers check the last element.
        std::vector<std::unique_ptr<QelSocketMessage>> all;
        while (auto m = Next(timeout)) {
            // Tested before the move below, which leaves m null.
            bool closed = IsNotice(*m, QEL_NOTICE_CLOSED);
            all.push_back(std::move(m));
            if (closed) break;
        }
        return all;
    }

    size_t Pending() {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_.size();
    }

    std::vector<uint32_t> Ids() {
        std::lock_guard<std::mutex> guard(lock_);
        return ids_;
    }

    static bool IsNotice(const QelSocketMessage& m, int32_t code) {
        // The code alone is not enough: a record with the same code but with data or a message id
        // is no notice.
        return m.head.messageId == 0 && m.record.code == code && m.record.length == 0;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<QelSocketMessage>> messages_;
    // Grows with every post and is not reduced by Next, so it holds the full history of ids.
    std::vector<uint32_t> ids_;
};

// Byte i is seed + 7 * i modulo 256, so Bytes(3) is 1, 8, 15. Different seeds give different data
// at every position.
inline PeerBytes Bytes(size_t n, uint8_t seed = 1) {
    PeerBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

inline MSG_RECORD Request(int32_t code, const PeerBytes& data) {
    MSG_RECORD r{};
    r.code = code;
    r.length = static_cast<int32_t>(data.size());
    // The record borrows the vector's storage, so data must stay alive and unresized while the
    // record is in use.
    r.data = const_cast<uint8_t*>(data.data());
    return r;
}

inline MSG_HEAD Head(bool wantReply) {
    MSG_HEAD h{};
    h.replyWanted = wantReply ? 1 : 0;
    return h;
}

// A server and a client connected to it in mode 0.
class TransportTest : public ::testing::Test {
  protected:
    explicit TransportTest(int32_t cipher = QEL_TRANSFORM_AES)
        : server_(kTestKey, 128, cipher), cipher_(cipher) {
        // Codes 1000..1999 are answered with code + 1 and the same data; tests
        // replace the handler for anything else.
        server_.SetHandler([this](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
            CPeerServer::Handler h;
            {
                // The handler is copied under the lock and called outside it, so a slow handler
                // does not block SetHandler.
                std::lock_guard<std::mutex> guard(handlerLock_);
                h = handler_;
            }
            if (h) return h(c, m);
            if (m.code >= 1000 && m.code < 2000) return PeerReply{m.code + 1, m.data};
            return std::nullopt;
        });
    }

    void SetHandler(CPeerServer::Handler h) {
        std::lock_guard<std::mutex> guard(handlerLock_);
        handler_ = std::move(h);
    }

    void StartServer(const PeerServerOptions& options = {}) { ASSERT_TRUE(server_.Start(options)); }

    void ConnectClient() {
        client_ = std::make_unique<CQelSocket>(kTestKey, 128, cipher_, 0, true, 4000);
        ASSERT_TRUE(client_->Connect("127.0.0.1", server_.Port(), 5, inbox_.Poster(), 0, kQelGreeting,
                                     kQelGreetingLength, 10000));
        // Waits for the server's end, so that tests can push through connection_ right away.
        connection_ = server_.WaitConnection(10s);
        ASSERT_TRUE(connection_);
    }

    void SetUp() override {
        StartServer();
        ConnectClient();
    }

    void TearDown() override {
        if (client_) client_->Close();
    }

    // Sends one request and returns the reply code (-1 on failure).
    int32_t Ask(int32_t code, const PeerBytes& data, PeerBytes* replyData = nullptr, int timeoutMs = 10000,
                bool* timedOutOut = nullptr) {
        MSG_RECORD request = Request(code, data);
        MSG_RECORD reply{};
        bool timedOut = false;
        bool ok = client_->SendRequest(Head(true), request, reply, timedOut, timeoutMs);
        // Set before the failure return, so a caller that gets -1 can tell a timeout from another
        // failure.
        if (timedOutOut) *timedOutOut = timedOut;
        if (!ok) return -1;
        if (replyData) replyData->assign(reply.data, reply.data + reply.length);
        FreeMessageData(&reply);
        return reply.code;
    }

    std::mutex handlerLock_;
    CPeerServer::Handler handler_;
    CPeerServer server_;
    int32_t cipher_;
    CInbox inbox_;
    // Declared after inbox_ and so destroyed before it, as the client's poster points into the
    // inbox.
    std::unique_ptr<CQelSocket> client_;
    std::shared_ptr<CPeerConnection> connection_;
};

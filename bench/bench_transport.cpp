// The transport over loopback: round trips of a small request through
// CQelSocket against the scripted server, beside a bare TCP echo of the same
// bytes in the same run, and the throughput of pushes in 4 KB messages.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/QelSocket.h"
#include "tools/peer/PeerServer.h"

namespace {

using namespace std::chrono_literals;

const uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr size_t kRequestData = 32;

// One request frame of kRequestData bytes of data: the length word, header,
// chunk length and the AES stage output (20 + 80).
constexpr size_t kRequestWireBytes = 4 + 52 + 4 + 20 + 80;

void BM_RequestRoundTrip(benchmark::State& state) {
    CPeerServer server(kKey, 128);
    server.SetHandler([](CPeerConnection&, const PeerMessage& m) {
        return std::optional<PeerReply>(PeerReply{m.code + 1, m.data});
    });
    if (!server.Start()) return state.SkipWithError("server did not start");
    CQelSocket client(kKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    if (!client.Connect("127.0.0.1", server.Port(), 5, nullptr, 0, kQelGreeting, kQelGreetingLength, 10000))
        return state.SkipWithError("connect failed");
    std::vector<uint8_t> data(kRequestData, 0x5A);
    MSG_RECORD request{};
    request.code = 1000;
    request.length = static_cast<int32_t>(data.size());
    request.data = data.data();
    MSG_HEAD head{};
    head.replyWanted = 1;
    for (auto _ : state) {
        MSG_RECORD reply{};
        bool timedOut = false;
        if (!client.SendRequest(head, request, reply, timedOut, 10000))
            return state.SkipWithError("request failed");
        FreeMessageData(&reply);
    }
    state.SetItemsProcessed(state.iterations());
    client.Close();
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

// The same number of bytes each way over a plain TCP connection with an echo thread.
void BM_BareTcpEcho(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread echo([listener] {
        int fd = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t buf[kRequestWireBytes];
        for (;;) {
            size_t got = 0;
            while (got < sizeof buf) {
                ssize_t n = recv(fd, buf + got, sizeof buf - got, 0);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            if (send(fd, buf, sizeof buf, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof buf)) break;
        }
        close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    uint8_t out[kRequestWireBytes];
    uint8_t in[kRequestWireBytes];
    std::memset(out, 0x5A, sizeof out);
    for (auto _ : state) {
        send(fd, out, sizeof out, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof in) {
            ssize_t n = recv(fd, in + got, sizeof in - got, 0);
            if (n <= 0) return state.SkipWithError("echo failed");
            got += static_cast<size_t>(n);
        }
    }
    state.SetItemsProcessed(state.iterations());
    shutdown(fd, SHUT_RDWR);
    close(fd);
    echo.join();
    close(listener);
}
BENCHMARK(BM_BareTcpEcho)->UseRealTime();

// 10 MB of pushes in 4 KB messages, from the server's send to the receiver's hand.
void BM_PushThroughput(benchmark::State& state) {
    constexpr size_t kMessage = 4096;
    constexpr size_t kCount = (10u << 20) / kMessage;
    CPeerServer server(kKey, 128);
    if (!server.Start()) return state.SkipWithError("server did not start");
    std::mutex lock;
    std::condition_variable changed;
    size_t received = 0;
    QelSocketPoster poster = [&](uint32_t, std::unique_ptr<QelSocketMessage> m) {
        if (m->head.messageId == 0) return true; // a notice
        {
            std::lock_guard<std::mutex> guard(lock);
            ++received;
        }
        changed.notify_all();
        return true;
    };
    CQelSocket client(kKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    if (!client.Connect("127.0.0.1", server.Port(), 5, poster, 0, kQelGreeting, kQelGreetingLength, 10000))
        return state.SkipWithError("connect failed");
    auto connection = server.WaitConnection(10s);
    if (!connection) return state.SkipWithError("no connection");
    // Built once: the benchmark measures the client, not the scripted server's encoder.
    PeerBytes stream;
    for (size_t i = 0; i < kCount; ++i)
        for (auto& f : connection->BuildFrames(QEL_FRAME_MESSAGE, static_cast<int32_t>(i + 1), 0, 210000,
                                               PeerBytes(kMessage, static_cast<uint8_t>(i))))
            stream.insert(stream.end(), f.begin(), f.end());
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(lock);
            received = 0;
        }
        std::thread sender([&] { connection->SendBytes(stream); });
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, 60s, [&] { return received == kCount; });
        }
        sender.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCount * kMessage));
    client.Close();
}
BENCHMARK(BM_PushThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The transport over loopback: round trips of a small request through
// CQelSocket against the scripted server, beside a bare TCP echo of the same
// bytes in the same run, and the throughput of pushes in 4 KB messages.
//
// Both round trips run unpinned (/0), pinned (/1): the client side on the
// first core this process may use, the server side on the second (start it
// under `taskset -c A,B`), and with both ends on the first core (/2). Each reports its context switches per request
// (voluntary and involuntary, all threads of the process), and the summary
// prints the ratio of request/reply to the bare echo.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench/BenchSummary.h"
#include "support/QelSocket.h"
#include "tools/peer/PeerServer.h"

namespace {

using namespace std::chrono_literals;

const uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr size_t kRequestData = 32;

// One request frame of kRequestData bytes of data: the length word, header,
// chunk length and the AES stage output (20 + 80).
constexpr size_t kRequestWireBytes = 4 + 52 + 4 + 20 + 80;

// The first two cores of the process's mask: the client's and the server's.
struct Cores {
    int client = -1;
    int server = -1;
};

Cores PickCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    Cores c;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return c;
    for (int i = 0; i < CPU_SETSIZE && c.server < 0; ++i) {
        if (!CPU_ISSET(i, &set)) continue;
        (c.client < 0 ? c.client : c.server) = i;
    }
    return c;
}

// Puts the calling thread on one core; threads it starts inherit that.
void PinThisThread(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Keeps the calling thread's mask and gives it back at the end of the scope.
class AffinityScope {
  public:
    AffinityScope() { pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_); }
    ~AffinityScope() { pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_); }
    AffinityScope(const AffinityScope&) = delete;
    AffinityScope& operator=(const AffinityScope&) = delete;

  private:
    cpu_set_t saved_{};
};

long ContextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

void CountSwitches(benchmark::State& state, long before) {
    const double n = static_cast<double>(state.iterations());
    if (n > 0) state.counters["ctxsw_per_req"] = static_cast<double>(ContextSwitches() - before) / n;
}

// range 0 unpinned, 1 the two ends on two cores, 2 both ends on the client's core.
bool WantPinned(benchmark::State& state, Cores& cores) {
    if (state.range(0) == 0) return false;
    cores = PickCores();
    if (state.range(0) == 2 && cores.client >= 0) {
        cores.server = cores.client;
        return true;
    }
    if (cores.server < 0) {
        state.SkipWithError("pinning needs two cores in the mask");
        return false;
    }
    return true;
}

void BM_RequestRoundTrip(benchmark::State& state) {
    AffinityScope affinity;
    Cores cores;
    const bool pinned = WantPinned(state, cores);
    if (state.range(0) != 0 && !pinned) return;
    // The server's acceptor, and the reader it starts, inherit the server core;
    // the socket's worker inherits the client core.
    if (pinned) PinThisThread(cores.server);
    CPeerServer server(kKey, 128);
    server.SetHandler([](CPeerConnection&, const PeerMessage& m) {
        return std::optional<PeerReply>(PeerReply{m.code + 1, m.data});
    });
    if (!server.Start()) return state.SkipWithError("server did not start");
    if (pinned) PinThisThread(cores.client);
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
    const long switches = ContextSwitches();
    for (auto _ : state) {
        MSG_RECORD reply{};
        bool timedOut = false;
        if (!client.SendRequest(head, request, reply, timedOut, 10000))
            return state.SkipWithError("request failed");
        FreeMessageData(&reply);
    }
    CountSwitches(state, switches);
    state.SetItemsProcessed(state.iterations());
    client.Close();
}
BENCHMARK(BM_RequestRoundTrip)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// The same number of bytes each way over a plain TCP connection with an echo thread.
void BM_BareTcpEcho(benchmark::State& state) {
    AffinityScope affinity;
    Cores cores;
    const bool pinned = WantPinned(state, cores);
    if (state.range(0) != 0 && !pinned) return;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread echo([listener, pinned, cores] {
        if (pinned) PinThisThread(cores.server);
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
    if (pinned) PinThisThread(cores.client);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    uint8_t out[kRequestWireBytes];
    uint8_t in[kRequestWireBytes];
    std::memset(out, 0x5A, sizeof out);
    const long switches = ContextSwitches();
    for (auto _ : state) {
        send(fd, out, sizeof out, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof in) {
            ssize_t n = recv(fd, in + got, sizeof in - got, 0);
            if (n <= 0) return state.SkipWithError("echo failed");
            got += static_cast<size_t>(n);
        }
    }
    CountSwitches(state, switches);
    state.SetItemsProcessed(state.iterations());
    shutdown(fd, SHUT_RDWR);
    close(fd);
    echo.join();
    close(listener);
}
BENCHMARK(BM_BareTcpEcho)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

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

// Requests per second against the echo's, with the context switches of each.
void Ratio(const CBenchSummary& s, const char* what, const std::string& ours, const std::string& anchor,
           double goal) {
    PrintRatio(what, s.Counter(ours, "items_per_second"), s.Counter(anchor, "items_per_second"), "/s",
               Better::Higher, goal);
    const double mine = s.Counter(ours, "ctxsw_per_req"), theirs = s.Counter(anchor, "ctxsw_per_req");
    if (mine >= 0 && theirs >= 0) std::printf("%-46s switches/request %.2f against %.2f\n", "", mine, theirs);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CBenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Cores cores = PickCores();
    std::printf("\nratio (request/reply / bare TCP echo, requests per second); pinned to cores %d and %d\n",
                cores.client, cores.server);
    for (const char* arg : {"0", "1", "2"})
        Ratio(reporter,
              arg[0] == '2'   ? "request/reply, both ends on one core"
              : arg[0] == '1' ? "request/reply, pinned"
                              : "request/reply, unpinned",
              std::string("BM_RequestRoundTrip/") + arg + "/real_time",
              std::string("BM_BareTcpEcho/") + arg + "/real_time", 0.9);
    benchmark::Shutdown();
    return 0;
}

#include "platform/LobbyLink.h"
#include "platform/UiWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(LinkPacket, RoundTripsAndRefusesMalformedBytes) {
    LinkPacket p;
    p.type = LINK_SEND;
    p.seq = 9;
    p.target = 0x12345678;
    p.msg = WM_COPYDATA;
    p.wParam = 0xFFFFFFFF;
    p.lParam = -2;
    p.dwData = 14;
    p.data = {1, 2, 3};
    const auto bytes = EncodeLinkPacket(p);
    ASSERT_EQ(bytes.size(), LINK_HEADER_SIZE + 3);
    // The low byte of 0x12345678 is 0x78. It sits at offset 12, after version, type and seq at
    // four bytes each.
    EXPECT_EQ(bytes[12], 0x78); // little-endian target
    LinkPacket q;
    ASSERT_TRUE(DecodeLinkPacket(bytes.data(), bytes.size(), q));
    EXPECT_EQ(q.target, p.target);
    EXPECT_EQ(q.lParam, -2);
    EXPECT_EQ(q.data, p.data);

    EXPECT_FALSE(DecodeLinkPacket(bytes.data(), LINK_HEADER_SIZE - 1, q));
    EXPECT_FALSE(DecodeLinkPacket(bytes.data(), bytes.size() - 1, q)); // cbData says 3, 2 follow
    // Each bad packet starts from a fresh copy of the good bytes, so exactly one changed byte
    // accounts for each refusal.
    auto bad = bytes;
    bad[0] = 2;
    EXPECT_FALSE(DecodeLinkPacket(bad.data(), bad.size(), q));
    bad = bytes;
    bad[4] = 4;
    EXPECT_FALSE(DecodeLinkPacket(bad.data(), bad.size(), q));
}

// The lobby's side for these tests: accepts one client and hands its packets
// to a callback on the reader thread.
class TestLobby {
  public:
    explicit TestLobby(uint32_t handle) : m_handle(handle) {
        m_listen = ListenLinkEndpoint(GetLinkEndpointPath(handle));
        // Started in the constructor body, when every member exists: the thread uses the lock, the
        // condition variable and the channel, which are declared after it.
        m_accept = std::thread([this] {
            pollfd fd{m_listen, POLLIN, 0};
            int waited = 0;
            // The 50 ms slices let Close stop this thread soon even if no client comes. Without a
            // client it gives up on the 201st empty poll, when waited reaches 10050.
            while (!m_stop.load() && poll(&fd, 1, 50) != 1)
                if ((waited += 50) > 10000) return;
            if (m_stop.load()) return;
            const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            // Held until m_channel is set. The reader may get a packet as soon as the channel
            // exists, and a callback that answers at once then waits in Write for the lock instead
            // of finding no channel and losing the reply.
            std::lock_guard<std::mutex> g(m_lock);
            m_peerChecked = PeerIsSameUser(c);
            m_channel = std::make_unique<CLinkChannel>(
                c, [this](LinkPacket&& p) { OnPacket(std::move(p)); }, [] {});
            m_cv.notify_all();
        });
    }
    ~TestLobby() {
        m_stop = true;
        if (m_accept.joinable()) m_accept.join();
        Close();
    }
    void Close() {
        m_stop = true;
        // Joined before the channel is taken, so no client can be accepted and stored behind
        // Close's back. A second call finds nothing to join, no channel and no descriptor, so the
        // destructor may follow an explicit Close.
        if (m_accept.joinable()) m_accept.join();
        std::unique_ptr<CLinkChannel> ch;
        {
            std::lock_guard<std::mutex> g(m_lock);
            ch = std::move(m_channel);
        }
        // Closed outside m_lock, because the reader thread may be inside OnPacket or a callback's
        // Write and needs that lock to finish.
        if (ch) ch->Close();
        if (m_listen >= 0) close(m_listen);
        m_listen = -1;
        unlink(GetLinkEndpointPath(m_handle).c_str());
    }
    // Drops the packet without a word while no client is connected, so a test that writes first
    // must make sure the accept has happened. It takes m_lock and must not be called with it held.
    void Write(const LinkPacket& p) {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_channel) m_channel->Write(p);
    }
    // Returns at once if count packets are already recorded, and false after five seconds
    // otherwise. The count covers everything since construction, replies included.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::seconds(5), [&] { return m_got.size() >= count; });
    }
    std::vector<LinkPacket> Got() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }
    bool PeerChecked() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_peerChecked;
    }
    // Called without m_lock, which lets it use Write. For the same reason it must be assigned
    // while no packet can arrive.
    std::function<void(const LinkPacket&)> onPacket; // before the reply of a send

  private:
    // The callback runs before the packet is recorded, so once WaitFor(n) succeeds, the callback
    // for the nth packet has returned.
    void OnPacket(LinkPacket&& p) {
        if (onPacket) onPacket(p);
        std::lock_guard<std::mutex> g(m_lock);
        m_got.push_back(std::move(p));
        m_cv.notify_all();
    }
    uint32_t m_handle;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::unique_ptr<CLinkChannel> m_channel;
    std::vector<LinkPacket> m_got;
    bool m_peerChecked = false;
};

class LobbyLinkTest : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X's in place. The folder it creates has
        // mode 0700, which the link's folder check requires.
        char tmpl[] = "/tmp/vusk-link-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("VUSK_LINK_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VUSK_LINK_DIR");
        fs::remove_all(m_dir);
    }
    std::string m_dir;
};

// The echoed seq is what ties a reply to the waiting send, and the result travels in lParam.
LinkPacket Reply(const LinkPacket& to, int32_t result) {
    LinkPacket r;
    r.type = LINK_REPLY;
    r.seq = to.seq;
    r.lParam = result;
    return r;
}

TEST_F(LobbyLinkTest, TheFolderMustBeOursAlone) {
    EXPECT_EQ(GetLinkFolder(), m_dir + "/");
    // Read access for others is enough to make the folder unusable, and every endpoint path then
    // comes back empty. The mode is looked at on each call, so going back to 0700 restores the
    // path.
    chmod(m_dir.c_str(), 0755);
    EXPECT_EQ(GetLinkFolder(), "");
    EXPECT_EQ(GetLinkEndpointPath(5), "");
    chmod(m_dir.c_str(), 0700);
    EXPECT_EQ(GetLinkEndpointPath(5), m_dir + "/hwnd-5");
}

TEST_F(LobbyLinkTest, PostsAndTimedSendsReachTheLobbyAndAreAnswered) {
    TestLobby lobby(4242);
    lobby.onPacket = [&](const LinkPacket& p) {
        if (p.type == LINK_SEND && p.msg == 0x9105) lobby.Write(Reply(p, 77));
    };
    CLobbyLink link(4242);
    ASSERT_TRUE(link.IsWindow());
    EXPECT_TRUE(link.Post(0x9107, 0x1234, -5));
    LRESULT result = 0;
    EXPECT_EQ(link.Send(0x9105, 0x4321, 3, 5000, &result), 1);
    EXPECT_EQ(result, 77);
    // Needed even though the send has been answered: the callback writes the reply before OnPacket
    // records the packet, so the list may still hold only the post.
    ASSERT_TRUE(lobby.WaitFor(2));
    const auto got = lobby.Got();
    EXPECT_TRUE(lobby.PeerChecked());
    EXPECT_EQ(got[0].type, LINK_POST);
    EXPECT_EQ(got[0].target, 4242u);
    EXPECT_EQ(got[0].wParam, 0x1234u);
    EXPECT_EQ(got[0].lParam, -5);
    EXPECT_EQ(got[1].type, LINK_SEND);
    EXPECT_EQ(got[1].lParam, 3);
    // Values that do not fit the 32-bit fields are refused, not cut.
    EXPECT_FALSE(link.Post(1, WPARAM(1) << 40, 0));
    // Cut to 32 bits, 1 << 40 would become 0 and pass for an ordinary value.
    EXPECT_FALSE(link.Post(1, 0, LPARAM(1) << 40));
}

TEST_F(LobbyLinkTest, AWithheldReplyTimesOutAndALateOneIsDropped) {
    TestLobby lobby(4243);
    std::vector<LinkPacket> sends;
    CLobbyLink link(4243);
    ASSERT_TRUE(link.IsWindow());
    // A marker value: a send that times out returns 0 and must leave the result as it was.
    LRESULT result = 5;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(link.Send(0x9105, 1, 2, 200, &result), 0);
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_EQ(result, 5);
    ASSERT_TRUE(lobby.WaitFor(1));
    // Carries the seq of the send that was given up. The next send must come back with 10, not
    // with this 9.
    lobby.Write(Reply(lobby.Got()[0], 9)); // late
    lobby.onPacket = [&](const LinkPacket& p) { lobby.Write(Reply(p, 10)); };
    EXPECT_EQ(link.Send(0x9105, 1, 2, 5000, &result), 1);
    EXPECT_EQ(result, 10);
}

TEST_F(LobbyLinkTest, SendsToOurWindowsAreAnsweredWhileWeWaitButPostsWait) {
    std::vector<uint32_t> kinds;
    int posts = 0;
    CMsgPort frame([&](uint32_t m, WPARAM, LPARAM l) -> LRESULT {
        if (m != WM_COPYDATA) return 0;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (cds->dwData == 13) {
            ++posts;
            return 0;
        }
        kinds.push_back(cds->dwData);
        EXPECT_EQ(cds->cbData, 4u);
        return 33;
    });
    TestLobby lobby(4244);
    // The exchange nests: our send of 0x9105 makes the lobby write a post and a send of its own,
    // seq 500. Only when our side has answered that one with 33 does the lobby release the first
    // send. If the link did not serve incoming sends while waiting, both sides would stall until
    // the timeout.
    lobby.onPacket = [&](const LinkPacket& p) {
        if (p.type == LINK_SEND && p.msg == 0x9105) {
            LinkPacket post;
            post.type = LINK_POST;
            post.target = frame.Handle();
            post.msg = WM_COPYDATA;
            post.dwData = 13;
            lobby.Write(post);
            LinkPacket kind1;
            kind1.type = LINK_SEND;
            kind1.seq = 500;
            kind1.target = frame.Handle();
            kind1.msg = WM_COPYDATA;
            kind1.dwData = 1;
            kind1.data = {1, 2, 3, 4};
            lobby.Write(kind1); // the lobby sends before it replies
        }
        if (p.type == LINK_REPLY && p.seq == 500) {
            EXPECT_EQ(p.lParam, 33);
            // The original packet is not at hand here, so its seq is written out: 1, for the first
            // send on this link.
            lobby.Write(Reply(LinkPacket{LINK_VERSION, LINK_SEND, 1, 0, 0, 0, 0, 0, {}}, 1));
        }
    };
    CLobbyLink link(4244);
    LRESULT result = 0;
    EXPECT_EQ(link.Send(0x9105, frame.Handle(), 0, 5000, &result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(kinds, std::vector<uint32_t>{1});
    EXPECT_EQ(posts, 0); // the posted message waits for the loop
    QElapsedTimer t;
    t.start();
    while (posts == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(posts, 1);
}

TEST_F(LobbyLinkTest, OnlyCopyDataRecordsFromTheLobbyReachOurWindows) {
    // Our private messages carry pointers; from the link they would name an
    // address the lobby chose.
    std::vector<uint32_t> seen;
    CMsgPort frame([&](uint32_t m, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(m);
        return 7;
    });
    TestLobby lobby(4246);
    std::vector<LinkPacket> replies;
    std::mutex lock;
    lobby.onPacket = [&](const LinkPacket& p) {
        if (p.type == LINK_REPLY) {
            std::lock_guard<std::mutex> g(lock);
            replies.push_back(p);
        }
    };
    CLobbyLink link(4246);
    ASSERT_TRUE(link.IsWindow());
    ASSERT_TRUE(link.Post(0x9107, 0, 0)); // the connection is up
    // Write drops packets until the client is accepted. One recorded packet proves that the
    // channel is in place.
    ASSERT_TRUE(lobby.WaitFor(1));
    for (uint32_t msg : {0x8679u, 0x8550u, 0x0010u}) {
        LinkPacket post;
        post.type = LINK_POST;
        post.target = frame.Handle();
        post.msg = msg;
        post.wParam = 0x1000;
        post.lParam = 0x2000;
        lobby.Write(post);
    }
    // A refused send is still answered, with 0, so the sender is not left waiting. A refused post
    // simply vanishes.
    LinkPacket send;
    send.type = LINK_SEND;
    send.seq = 71;
    send.target = frame.Handle();
    send.msg = 0x8679;
    send.lParam = 0x2000;
    lobby.Write(send);
    LinkPacket record = send;
    record.seq = 72;
    record.msg = WM_COPYDATA;
    record.dwData = 13;
    record.lParam = 0;
    lobby.Write(record); // comes after the refused ones on the same connection
    QElapsedTimer t;
    t.start();
    // The replies are appended on the lobby's reader thread, hence the lock around the count.
    auto done = [&] {
        std::lock_guard<std::mutex> g(lock);
        return replies.size() >= 2;
    };
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done());
    EXPECT_EQ(seen, std::vector<uint32_t>{WM_COPYDATA});
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(replies[0].seq, 71u);
    EXPECT_EQ(replies[0].lParam, 0);
    EXPECT_EQ(replies[1].seq, 72u);
    EXPECT_EQ(replies[1].lParam, 7);
}

TEST_F(LobbyLinkTest, AnEndpointOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const std::string path = GetLinkEndpointPath(4247);
    ASSERT_FALSE(path.empty());
    // Through ready the child reports that it listens. Through hold the parent keeps it alive:
    // closing the write end gives the child end of file.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound in our folder, then listening as another user: the credentials
        // a client sees are those of the listen call.
        close(ready[0]);
        // The child's own copy of the write end would keep its read from ever seeing end of file.
        close(hold[1]);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, path.c_str(), path.size());
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        char ok = 0;
        // The order matters. The bind needs root, since the 0700 folder shuts out user 65534, and
        // the group goes before the user because the right to change it is lost with root.
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 && listen(fd, 4) == 0)
            ok = 1;
        [[maybe_unused]] ssize_t w = write(ready[1], &ok, 1);
        char c;
        [[maybe_unused]] ssize_t r = read(hold[0], &c, 1); // until the parent is done
        // Leaves without running the test framework's exit work or the destructors copied from the
        // parent.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies early makes the read below return 0 instead
    // of blocking.
    close(ready[1]);
    close(hold[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    errno = 0;
    EXPECT_EQ(ConnectLinkEndpoint(path), -1);
    EXPECT_EQ(errno, EPERM);
    CLobbyLink link(4247);
    EXPECT_FALSE(link.IsWindow());
    EXPECT_FALSE(link.Post(0x9107, 0, 0));
    close(hold[1]); // the child ends
    close(ready[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST_F(LobbyLinkTest, ALobbyThatNeverAcceptsDoesNotHangTheConnect) {
    const std::string path = GetLinkEndpointPath(4248);
    const int listener = ListenLinkEndpoint(path);
    ASSERT_GE(listener, 0);
    // A second listen on the same socket shrinks its backlog, so a few connections fill it.
    ASSERT_EQ(listen(listener, 0), 0);
    // Fill the lobby's queue: it accepts nobody.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size());
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so that a full queue shows as a failed connect instead of hanging the test
        // itself.
        const int c = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
        ASSERT_GE(c, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(c);
            break;
        }
        queued.push_back(c);
    }
    // Fewer than 64 means that a connect was turned away, so the queue really is full when the
    // link tries.
    ASSERT_LT(queued.size(), 64u);
    QElapsedTimer t;
    t.start();
    CLobbyLink link(4248);
    EXPECT_FALSE(link.IsWindow());
    EXPECT_LT(t.elapsed(), 10000);
    for (int c : queued)
        close(c);
    close(listener);
    unlink(path.c_str());
}

TEST_F(LobbyLinkTest, ALobbyThatGoesAwayStaysGone) {
    auto lobby = std::make_unique<TestLobby>(4245);
    CLobbyLink link(4245);
    ASSERT_TRUE(link.IsWindow());
    ASSERT_TRUE(link.Post(1, 0, 0));
    // Makes sure the lobby has accepted the client, so that the reset below cuts a live
    // connection.
    ASSERT_TRUE(lobby->WaitFor(1));
    lobby.reset();
    QElapsedTimer t;
    t.start();
    // The link learns of the loss some time after the lobby closes, so the state is polled for up
    // to five seconds.
    while (link.IsWindow() && t.elapsed() < 5000)
        UiWait::Sleep(20);
    EXPECT_FALSE(link.IsWindow());
    TestLobby again(4245); // a new endpoint of that name is not taken up
    EXPECT_FALSE(link.IsWindow());
    LRESULT r = 0;
    EXPECT_EQ(link.Send(1, 0, 0, 1000, &r), 0);
    EXPECT_FALSE(link.Post(1, 0, 0));
    again.Close();

    CLobbyLink bogus(99999); // no endpoint of that name
    EXPECT_FALSE(bogus.IsWindow());
}

} // namespace

// The proxy connector: handshakes against a scripted proxy (byte for byte, with
// refusals and malformed replies fed one byte at a time) and against real
// Debian proxies started on loopback, each ending in a message round trip
// through CQelSocket to the scripted game server.

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TransportFixture.h"
#include "support/Base64.h"
#include "support/ProxyConnectSocket.h"
#include "support/QelNet.h"
#include "tools/peer/ScriptedProxy.h"

// The tests drive the connector's SOCKS4, SOCKS4A, SOCKS5, HTTP and direct handshakes from both
// ends. Scripted proxies pin the exact request bytes, the error code for each bad reply and the
// single deadline. Three installed proxy programs, started as child processes on loopback, check
// the same handshakes against real peers. A connector that succeeds gives up its descriptor with
// Detach, and the shared RoundTrip sends a request over it to the fixture's echo server, which
// shows that the tunnel is clean of handshake bytes. The daemon tests add their own process and
// directory on top of that fixture and skip when the program cannot be run.
extern char** environ;

namespace {

// Joins the parts in order. The braced lists in the callers become PeerBytes on the way in, so
// literal bytes and Text results mix in one call.
PeerBytes Join(std::initializer_list<PeerBytes> parts) {
    PeerBytes all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The bytes of the string without a terminating zero; a request that needs one adds {0} itself.
PeerBytes Text(const std::string& s) {
    return PeerBytes(s.begin(), s.end());
}

// Network byte order, high byte first: 4000 is 0x0FA0 and gives 0F A0. The cast drops the high
// bits for the second byte.
PeerBytes PortBytes(uint16_t port) {
    return {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
}

// No name resolves on the client side here, so every name goes to the proxy
// (addresses are taken as they are).
class ProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stub fails for every name, so the outcome does not depend on the machine's resolver
        // and a name can only be reached through the proxy.
        SetNameLookup([](const std::string&, uint32_t&) { return false; });
        // The echo behind RoundTrip: the same data comes back under the request's code plus one.
        server_.SetHandler([](CPeerConnection&, const PeerMessage& m) {
            return std::optional<PeerReply>(PeerReply{m.code + 1, m.data});
        });
        // A fatal failure here keeps the test body from running against a server that never
        // started.
        ASSERT_TRUE(server_.Start());
    }
    // The lookup is set through a free function and not on an object of the test, so the stub has
    // to be taken out again before other tests run.
    void TearDown() override { SetNameLookup(nullptr); }

    // Hands the connector's socket to a CQelSocket and makes one round trip.
    void RoundTrip(CProxyConnectSocket& connector) {
        CInbox inbox;
        CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
        // Detach hands the descriptor over: the connector reports -1 from then on, and the client
        // is the one to close it.
        int fd = connector.Detach();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(connector.GetSocket(), -1);
        ASSERT_TRUE(client.Attach(fd, inbox.Poster(), 0, kQelGreeting, kQelGreetingLength, 10000, "", 0, 5));
        // 5000 bytes make the check cover the content of a longer message and not just the reply
        // code; the handler turns 1200 into 1201.
        PeerBytes data = Bytes(5000);
        MSG_RECORD request = Request(1200, data);
        MSG_RECORD reply{};
        bool timedOut = false;
        ASSERT_TRUE(client.SendRequest(Head(true), request, reply, timedOut, 10000));
        EXPECT_EQ(reply.code, 1201);
        EXPECT_EQ(PeerBytes(reply.data, reply.data + reply.length), data);
        // The reply's data was allocated for the caller, so it is freed once it has been compared.
        FreeMessageData(&reply);
        // The server's side is fetched after the round trip, when the connection is sure to exist.
        // Its greeting check is what shows that the tunnel started exactly at the client's first
        // byte.
        auto c = server_.WaitConnection(10s);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->GreetingOk()); // no handshake byte reached the server
        client.Close();
        // Neither a push nor a notice may have been posted, even after Close; the reply itself
        // came back through SendRequest.
        EXPECT_EQ(inbox.Pending(), 0u);
    }

    // Key and key length must match those RoundTrip gives its client, or the two ends could not
    // read each other.
    CPeerServer server_{kTestKey, 128};
};

TEST_F(ProxyTest, Socks4aSendsTheNameAndRelays) {
    CScriptedProxy proxy;
    // [04 01][port][0.0.0.1][empty user id][name][00]: 15 bytes for a 5-character name... here 9.
    PeerBytes request = Join({{4, 1}, PortBytes(server_.Port()), {0, 0, 0, 1, 0}, Text("game.test"), {0}});
    // Here the request is 2 + 2 + 5 + 9 + 1 = 19 bytes. The reply's second byte, 0x5A, is SOCKS4's
    // "granted"; only after it does the proxy start to relay to the game server.
    ASSERT_TRUE(
        proxy.Start({ProxyStep::ExpectBytes(request), ProxyStep::SendSlowlyBytes({0, 0x5A, 0, 0, 0, 0, 0, 0}),
                     ProxyStep::RelayTo(server_.Port())}));
    CProxyConnectSocket connector;
    ASSERT_TRUE(connector.ConnectAndWait("game.test", server_.Port(), QEL_PROXY_SOCKS4A, "127.0.0.1",
                                         proxy.Port(), nullptr, nullptr, 10));
    // Checked before the round trip, so a wrong request shows up as such and not as a later relay
    // failure.
    EXPECT_TRUE(proxy.Matched());
    RoundTrip(connector);
}

// Each proxy compares the client's first message and then closes, so every connect must fail; the
// test is about the bytes sent and not about the result.
TEST_F(ProxyTest, FirstMessagesByteForByte) {
    // 31 + 1 + 31 characters make 63 bytes of credentials, and 63 / 3 * 4 = 84 Base64 characters.
    const std::string user31(31, 'u'), pass31(31, 'p');
    std::vector<uint8_t> basic;
    // The byte-vector form of Encode puts in no line breaks; a break inside a header line would
    // split the header.
    CBase64().Encode(user31 + ":" + pass31, basic);
    const std::string b64(basic.begin(), basic.end());
    ASSERT_EQ(b64.size(), 84u); // longer than one 72-character Base64 line
    const std::string target = "game.test:4000";
    struct Row {
        const char* name;
        int type;
        std::string host;
        bool credentials;
        // The whole first message. Port 4000 appears as 0F A0 in the SOCKS4 rows. A SOCKS5
        // greeting is version, method count, methods: {5, 1, 0} offers only "no authentication",
        // {5, 2, 2, 0} offers password first and then none.
        PeerBytes first;
    } rows[] = {
        {"SOCKS4 to an address", QEL_PROXY_SOCKS4, "10.1.2.3", false, {4, 1, 0x0F, 0xA0, 10, 1, 2, 3, 0}},
        {"SOCKS4A to a 5-character name", QEL_PROXY_SOCKS4A, "abcde", false,
         Join({{4, 1, 0x0F, 0xA0, 0, 0, 0, 1, 0}, Text("abcde"), {0}})},
        {"SOCKS5 without credentials", QEL_PROXY_SOCKS5, "10.1.2.3", false, {5, 1, 0}},
        {"SOCKS5 with credentials", QEL_PROXY_SOCKS5, "10.1.2.3", true, {5, 2, 2, 0}},
        {"HTTP", QEL_PROXY_HTTP, "game.test", false,
         Text("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n")},
        {"HTTP with long credentials on one line each", QEL_PROXY_HTTP, "game.test", true,
         Text("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nAuthorization: Basic " + b64 +
              "\r\nProxy-Authorization: Basic " + b64 + "\r\n\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CScriptedProxy proxy;
        ASSERT_TRUE(proxy.Start({ProxyStep::ExpectBytes(row.first), ProxyStep::CloseNow()}));
        CProxyConnectSocket connector;
        // The password pointer is passed in every row; a null user name alone means that there are
        // no credentials.
        EXPECT_FALSE(connector.ConnectAndWait(row.host, 4000, row.type, "127.0.0.1", proxy.Port(),
                                              row.credentials ? &user31 : nullptr, &pass31, 10));
        // The script has to be over before its findings are read, since the connector can return
        // while the proxy is still finishing.
        ASSERT_TRUE(proxy.WaitDone(10s));
        EXPECT_TRUE(proxy.Matched());
        // Says the same as Matched for the first message, but a failure prints the bytes that
        // differ.
        EXPECT_EQ(proxy.Received(), row.first);
    }
}

// Each row: the proxy reads what the client sends first, answers one byte at a
// time, and the connector ends with the row's result. On success the bytes the
// proxy sends after its reply must still be in the socket, unread.
TEST_F(ProxyTest, RepliesFedOneByteAtATime) {
    // Two and three characters make the SOCKS5 password message 1 + 1 + 2 + 1 + 3 = 8 bytes, the
    // count that the password rows read or spell out.
    const std::string user = "ab", pass = "cde";
    const PeerBytes tail = Text("GAME");
    // Puts version 5, status 0 and the reserved byte before the address and port 0x1234 after it.
    // The address carries its own type byte, so replies differ in length: 10 bytes for IPv4, 3 + 2
    // + 9 + 2 = 16 for the 9-character name, 22 for IPv6. A connector that misjudged the length
    // would eat into the tail or leave reply bytes before it.
    auto socks5Reply = [](PeerBytes address) { return Join({{5, 0, 0}, address, {0x12, 0x34}}); };
    struct Row {
        const char* name;
        int type;
        bool credentials;
        // What the proxy does up to the end of its reply; the loop adds the tail to the rows that
        // succeed.
        std::vector<ProxyStep> script;
        bool ok;
        // The expected GetLastProxyError, 0 on success. In the SOCKS5 rows it tells the stages
        // apart: 3 for a method reply with a wrong version or no method accepted, 4 for a method
        // the client does not know, 5 for a refused password, 6 for a password wanted but not
        // configured, 2 for a bad or refusing final reply. Failed SOCKS4 and HTTP replies give 2
        // as well, and so does the overlong user name.
        int error;
    };
    // The read counts are the request sizes: 9 for SOCKS4 to an address (2 + 2 + 4 + 1), 3 or 4
    // for the SOCKS5 greeting without or with credentials, 10 for the SOCKS5 connect request to an
    // IPv4 address. The HTTP request is 33 bytes of CONNECT line, 22 of Host line and 2 of empty
    // line, 57 in all. A different host or port means counting again.
    std::vector<Row> rows = {
        {"SOCKS4 granted",
         QEL_PROXY_SOCKS4,
         false,
         {ProxyStep::ReadBytes(9), ProxyStep::SendSlowlyBytes({0, 0x5A, 1, 2, 3, 4, 5, 6})},
         true,
         0},
        {"SOCKS4 rejected",
         QEL_PROXY_SOCKS4,
         false,
         {ProxyStep::ReadBytes(9), ProxyStep::SendSlowlyBytes({0, 0x5B, 0, 0, 0, 0, 0, 0})},
         false,
         2},
        {"SOCKS4 reply version 4",
         QEL_PROXY_SOCKS4,
         false,
         {ProxyStep::ReadBytes(9), ProxyStep::SendSlowlyBytes({4, 0x5A, 0, 0, 0, 0, 0, 0})},
         false,
         2},
        {"SOCKS4 reply cut short",
         QEL_PROXY_SOCKS4,
         false,
         {ProxyStep::ReadBytes(9), ProxyStep::SendSlowlyBytes({0, 0x5A, 0}), ProxyStep::CloseNow()},
         false,
         2},
        {"SOCKS5 IPv4 reply",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0}), ProxyStep::ReadBytes(10),
          ProxyStep::SendSlowlyBytes(socks5Reply({1, 127, 0, 0, 1}))},
         true,
         0},
        {"SOCKS5 name reply of 9 characters",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0}), ProxyStep::ReadBytes(10),
          ProxyStep::SendSlowlyBytes(socks5Reply(Join({{3, 9}, Text("proxy.lan")})))},
         true,
         0},
        {"SOCKS5 IPv6 reply",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0}), ProxyStep::ReadBytes(10),
          ProxyStep::SendSlowlyBytes(socks5Reply(Join({{4}, PeerBytes(16, 0xAB)})))},
         true,
         0},
        {"SOCKS5 unknown address type",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0}), ProxyStep::ReadBytes(10),
          ProxyStep::SendSlowlyBytes(socks5Reply({9, 1, 2, 3, 4}))},
         false,
         2},
        {"SOCKS5 request refused",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0}), ProxyStep::ReadBytes(10),
          ProxyStep::SendSlowlyBytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})},
         false,
         2},
        {"SOCKS5 method reply version 4",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({4, 0})},
         false,
         3},
        {"SOCKS5 every method refused",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 0xFF})},
         false,
         3},
        {"SOCKS5 unknown method",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 1})},
         false,
         4},
        {"SOCKS5 wants a password, none configured",
         QEL_PROXY_SOCKS5,
         false,
         {ProxyStep::ReadBytes(3), ProxyStep::SendSlowlyBytes({5, 2})},
         false,
         6},
        {"SOCKS5 password accepted",
         QEL_PROXY_SOCKS5,
         true,
         {ProxyStep::ReadBytes(4), ProxyStep::SendSlowlyBytes({5, 2}),
          ProxyStep::ExpectBytes({1, 2, 'a', 'b', 3, 'c', 'd', 'e'}), ProxyStep::SendSlowlyBytes({1, 0}),
          ProxyStep::ReadBytes(10), ProxyStep::SendSlowlyBytes(socks5Reply({1, 127, 0, 0, 1}))},
         true,
         0},
        {"SOCKS5 password refused",
         QEL_PROXY_SOCKS5,
         true,
         {ProxyStep::ReadBytes(4), ProxyStep::SendSlowlyBytes({5, 2}), ProxyStep::ReadBytes(8),
          ProxyStep::SendSlowlyBytes({1, 1})},
         false,
         5},
        {"SOCKS5 user name too long for its length byte",
         QEL_PROXY_SOCKS5,
         true,
         {ProxyStep::ReadBytes(4), ProxyStep::SendSlowlyBytes({5, 2})},
         false,
         2},
        {"HTTP/1.0 200",
         QEL_PROXY_HTTP,
         false,
         {ProxyStep::ReadBytes(57), ProxyStep::SendSlowlyText("HTTP/1.0 200 Connection established\r\n\r\n")},
         true,
         0},
        {"HTTP with headers",
         QEL_PROXY_HTTP,
         false,
         {ProxyStep::ReadBytes(57), ProxyStep::SendSlowlyText("HTTP/1.1 200 OK\r\nVia: x\r\n\r\n")},
         true,
         0},
        {"HTTP 407",
         QEL_PROXY_HTTP,
         false,
         {ProxyStep::ReadBytes(57),
          ProxyStep::SendSlowlyText("HTTP/1.1 407 Proxy Authentication Required\r\n")},
         false,
         2},
        {"HTTX",
         QEL_PROXY_HTTP,
         false,
         {ProxyStep::ReadBytes(57), ProxyStep::SendSlowlyText("HTTX/1.1 200")},
         false,
         2},
        {"HTTP closed before the empty line",
         QEL_PROXY_HTTP,
         false,
         {ProxyStep::ReadBytes(57), ProxyStep::SendSlowlyText("HTTP/1.1 200 OK\r\n"), ProxyStep::CloseNow()},
         false,
         2},
    };
    // Not const, because a successful row's script grows by one step.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tail follows the reply at once, so it may already be waiting in the socket while the
        // connector still reads; it must take no byte beyond the reply.
        if (row.ok) row.script.push_back(ProxyStep::SendBytes(tail));
        CScriptedProxy proxy;
        ASSERT_TRUE(proxy.Start(row.script));
        CProxyConnectSocket connector;
        // "game.test" for HTTP (57 bytes of request with port 4000), an address otherwise.
        std::string host = row.type == QEL_PROXY_HTTP ? "game.test" : "10.1.2.3";
        // SOCKS5 gives the user name's length in one byte, so 255 is the longest that fits and 256
        // is the first that does not.
        const std::string longUser(256, 'u');
        // The long name is chosen by the row's title, so renaming that row changes what it tests.
        const bool tooLong = std::string(row.name).find("too long") != std::string::npos;
        bool ok =
            connector.ConnectAndWait(host, 4000, row.type, "127.0.0.1", proxy.Port(),
                                     row.credentials ? (tooLong ? &longUser : &user) : nullptr, &pass, 10);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(connector.GetLastProxyError(), row.error);
        // Holds for the failing rows too: the client must have sent what the script waited for
        // before it gave up.
        EXPECT_TRUE(proxy.Matched());
        if (ok) {
            // After Detach the descriptor belongs to the test, which closes it below.
            int fd = connector.Detach();
            int flags = fcntl(fd, F_GETFL);
            // With O_NONBLOCK cleared, recv with MSG_WAITALL waits for all four tail bytes even
            // when they arrive later than the reply.
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            PeerBytes got(tail.size());
            ASSERT_EQ(recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(tail.size()));
            EXPECT_EQ(got, tail);
            close(fd);
        } else {
            // A failed handshake leaves no descriptor behind in the connector.
            EXPECT_EQ(connector.GetSocket(), -1);
        }
        proxy.Stop();
    }
}

TEST_F(ProxyTest, NamesThatCannotBeSentAreRefusedWithoutConnecting) {
    CScriptedProxy proxy;
    // Nothing should ever satisfy this step; it is there so that a byte sent by mistake would be
    // recorded.
    ASSERT_TRUE(proxy.Start({ProxyStep::ReadBytes(1)}));
    // Why each name cannot be sent: CR LF would begin another header line, a space would split the
    // CONNECT line into too many fields, 256 characters overflow the SOCKS5 length byte, and
    // SOCKS4A has no use for an empty name.
    struct Row {
        int type;
        std::string host;
    } rows[] = {{QEL_PROXY_HTTP, "game.test\r\nX-Evil: 1"},
                {QEL_PROXY_HTTP, "game test"},
                {QEL_PROXY_SOCKS5, std::string(256, 'n')},
                {QEL_PROXY_SOCKS4, "game.test"}, // SOCKS4 cannot carry a name
                {QEL_PROXY_SOCKS4A, ""}};
    for (const Row& row : rows) {
        CProxyConnectSocket connector;
        EXPECT_FALSE(connector.ConnectAndWait(row.host, 4000, row.type, "127.0.0.1", proxy.Port(), nullptr,
                                              nullptr, 10));
        EXPECT_EQ(connector.GetLastProxyError(), QEL_PROXY_ERROR_NAME) << row.host.substr(0, 20);
    }
    // Read once after all the rows, since they share this proxy: none of them sent anything.
    EXPECT_TRUE(proxy.Received().empty());
}

TEST_F(ProxyTest, DirectTypeCompletesAndUnreachableProxiesFail) {
    CProxyConnectSocket direct;
    // The direct type takes an empty proxy host and port 0, and its socket goes through the same
    // Detach and round trip as a proxied one.
    ASSERT_TRUE(
        direct.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_DIRECT, "", 0, nullptr, nullptr, 10));
    RoundTrip(direct);

    // A port that was free a moment ago and has no listener, so the connection to the proxy itself
    // fails. That gives the CONNECT code, apart from the REFUSED code of a proxy that answers no.
    uint16_t nobody = FreeLoopbackPort();
    CProxyConnectSocket refused;
    EXPECT_FALSE(refused.ConnectAndWait("127.0.0.1", 4000, QEL_PROXY_SOCKS5, "127.0.0.1", nobody, nullptr,
                                        nullptr, 10));
    EXPECT_EQ(refused.GetLastProxyError(), QEL_PROXY_ERROR_CONNECT);

    // A proxy that accepts and never answers: false at the one deadline.
    CScriptedProxy silent;
    // Takes the 3-byte SOCKS5 greeting and has no step that replies.
    ASSERT_TRUE(silent.Start({ProxyStep::ReadBytes(3)}));
    CProxyConnectSocket waiting;
    EXPECT_FALSE(waiting.ConnectAndWait("127.0.0.1", 4000, QEL_PROXY_SOCKS5, "127.0.0.1", silent.Port(),
                                        nullptr, nullptr, 1));
    // Running out of time sets no proxy error, so 0 together with a false result means the
    // deadline and not success.
    EXPECT_EQ(waiting.GetLastProxyError(), 0);
    // 9 is none of the proxy types used here and is turned down; the connector that just timed out
    // can be called again.
    EXPECT_FALSE(
        waiting.ConnectAndWait("127.0.0.1", 4000, 9, "127.0.0.1", silent.Port(), nullptr, nullptr, 1));
}

TEST_F(ProxyTest, OneDeadlineForTheWholeHandshake) {
    // A proxy that keeps the header coming, a byte every few milliseconds, for far
    // longer than the time-out: bytes arriving never push the deadline back.
    CScriptedProxy trickle;
    // The header has a good status line but no empty line after it, so the handshake can end only
    // by the deadline. The 15,000 extra bytes outlast the one second allowed.
    ASSERT_TRUE(trickle.Start({ProxyStep::ReadBytes(57),
                               ProxyStep::SendSlowlyText("HTTP/1.1 200 OK\r\n" + std::string(15000, 'x'))}));
    CProxyConnectSocket connector;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connector.ConnectAndWait("game.test", 4000, QEL_PROXY_HTTP, "127.0.0.1", trickle.Port(),
                                          nullptr, nullptr, 1));
    // A wide margin over the one-second time-out, so a loaded machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(connector.GetLastProxyError(), 0);
    EXPECT_EQ(connector.GetSocket(), -1);
}

// ---- real proxies

class CDaemon {
  public:
    // A test that leaves early through a fatal assertion or a skip still stops its child.
    ~CDaemon() { Stop(); }
    // Starts args[0], which must be a full path since posix_spawn does not search PATH, with its
    // output going to logPath. True means only that the process was created; whether it serves is
    // for the caller to find out.
    bool Start(const std::vector<std::string>& args, const std::string& logPath) {
        std::vector<char*> argv;
        // The pointers borrow from args, which outlives the spawn call; the cast is needed because
        // the argv type is not const.
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order they were added: standard output is opened on
        // the log first, then standard error is made a copy of it. O_TRUNC leaves just the latest
        // attempt in the log.
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP); // its own group, so its children go with it
        // Group 0 means a new group whose number is the child's pid, which is what lets Stop
        // signal -pid_.
        posix_spawnattr_setpgroup(&attr, 0);
        int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // posix_spawn leaves the pid unspecified on failure, and Stop must not signal a stray
        // number.
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }
    // Does nothing without a child, so calling it twice, or from both TearDown and the destructor,
    // is fine. The guard also matters because kill with 0 would signal the test's own group.
    void Stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        int status = 0;
        // Waits until the child has really exited, so its port and files are released before a
        // retry or the removal of the directory.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // waitpid with WNOHANG returns 0 while the child lives. For one that has exited it returns the
    // pid, which gives false and also reaps it.
    bool Running() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }

  private:
    pid_t pid_ = -1;
};

// mkdtemp writes the chosen name over the X's, hence the local array and not a literal. An empty
// string means failure, which TearDown checks for.
std::string TempDir() {
    char pattern[] = "/tmp/vusk-proxy-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// daemon is started on it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as empty text, so the skip message can be built even without
// a log.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RealProxyTest : public ProxyTest {
  protected:
    void TearDown() override {
        // The daemon goes first because its configuration and logs live in the directory removed
        // next; the base class then clears the name lookup.
        daemon_.Stop();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
        ProxyTest::TearDown();
    }
    // Starts the daemon on a free port (prepare writes its configuration and
    // gives its arguments) and waits for the port. A port taken meanwhile by
    // another test gets a second and third try.
    bool Launch(const std::string& program, const std::function<std::vector<std::string>(uint16_t)>& prepare,
                uint16_t& port) {
        // A program that is not there is a reason to skip and not a failure, so the suite runs on
        // machines without the proxies.
        if (access(program.c_str(), X_OK) != 0) {
            skipReason_ =
                program + " is not installed (dante-server, microsocks, tinyproxy in scripts/packages.txt)";
            return false;
        }
        const std::string log = dir_ + "/daemon.out";
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = FreeLoopbackPort();
            // The arguments are made anew for each attempt, since the port is written into them or
            // into the configuration file.
            std::vector<std::string> args = prepare(port);
            args.insert(args.begin(), program);
            // An open port is not proof enough, as another process may have taken it; the child
            // must also still be alive. This needs daemons that stay in the foreground, because
            // one that forks away would look as if it had exited.
            if (daemon_.Start(args, log) && WaitListening(port, 10s) && daemon_.Running()) return true;
            daemon_.Stop();
        }
        // The start of the last attempt's output tells whoever reads the skip why the daemon
        // failed.
        skipReason_ = program + " did not start: " + ReadFile(log).substr(0, 400);
        return false;
    }

    std::string dir_ = TempDir();
    CDaemon daemon_;
    // Filled by Launch whenever it returns false and printed by LAUNCH_OR_SKIP.
    std::string skipReason_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. The do-while makes it one statement.
#define LAUNCH_OR_SKIP(program, prepare, port)                                                               \
    do {                                                                                                     \
        if (!Launch(program, prepare, port)) GTEST_SKIP() << skipReason_;                                    \
    } while (0)

TEST_F(RealProxyTest, DanteSocks4AndSocks5) {
    auto prepare = [this](uint16_t port) {
        std::string conf = "logoutput: " + dir_ +
                           "/danted.log\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                           "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n";
        // The user lines are written just for root, as an ordinary user could not switch accounts.
        if (geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
        // Dante checks twice: the client rule admits the connection, the socks rule the request in
        // it. Both are limited to loopback clients, and the second to TCP connects.
        conf += "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n  protocol: tcp\n}\n";
        WriteFile(dir_ + "/danted.conf", conf);
        return std::vector<std::string>{"-f", dir_ + "/danted.conf", "-p", dir_ + "/danted.pid", "-N", "1"};
    };
    uint16_t port = 0;
    LAUNCH_OR_SKIP("/usr/sbin/danted", prepare, port);

    // One daemon serves both versions, so each type must be recognised from the client's first
    // byte.
    for (int type : {QEL_PROXY_SOCKS4, QEL_PROXY_SOCKS5}) {
        SCOPED_TRACE(type);
        CProxyConnectSocket connector;
        ASSERT_TRUE(connector.ConnectAndWait("127.0.0.1", server_.Port(), type, "127.0.0.1", port, nullptr,
                                             nullptr, 10))
            << connector.GetLastProxyError();
        RoundTrip(connector);
    }
    // A target the client cannot resolve goes to dante as a name.
    CProxyConnectSocket byName;
    // The fixture's lookup fails for "localhost", so the name travels in the SOCKS5 request and
    // dante resolves it.
    ASSERT_TRUE(byName.ConnectAndWait("localhost", server_.Port(), QEL_PROXY_SOCKS5, "127.0.0.1", port,
                                      nullptr, nullptr, 10))
        << byName.GetLastProxyError();
    RoundTrip(byName);
    // A closed target port: dante's refusal.
    CProxyConnectSocket refused;
    EXPECT_FALSE(refused.ConnectAndWait("127.0.0.1", FreeLoopbackPort(), QEL_PROXY_SOCKS5, "127.0.0.1", port,
                                        nullptr, nullptr, 10));
    // The proxy was reached and answered no, so the code is REFUSED and not CONNECT.
    EXPECT_EQ(refused.GetLastProxyError(), QEL_PROXY_ERROR_REFUSED);
}

TEST_F(RealProxyTest, MicrosocksSocks5WithUserAndPassword) {
    // The password has a space in it, which needs no quoting: each argument reaches the program as
    // its own string without a shell.
    auto prepare = [](uint16_t port) {
        return std::vector<std::string>{"-i", "127.0.0.1", "-p", std::to_string(port),
                                        "-u", "vuskuser",  "-P", "s3cret pass"};
    };
    uint16_t port = 0;
    LAUNCH_OR_SKIP("/usr/bin/microsocks", prepare, port);
    const std::string user = "vuskuser", good = "s3cret pass", bad = "wrong";
    CProxyConnectSocket connector;
    ASSERT_TRUE(connector.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_SOCKS5, "127.0.0.1", port,
                                         &user, &good, 10))
        << connector.GetLastProxyError();
    RoundTrip(connector);

    CProxyConnectSocket wrong;
    EXPECT_FALSE(wrong.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_SOCKS5, "127.0.0.1", port, &user,
                                      &bad, 10));
    // The password exchange has a code of its own, apart from a refused connect request.
    EXPECT_EQ(wrong.GetLastProxyError(), QEL_PROXY_ERROR_AUTH);

    CProxyConnectSocket none;
    EXPECT_FALSE(none.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_SOCKS5, "127.0.0.1", port,
                                     nullptr, nullptr, 10));
    EXPECT_EQ(none.GetLastProxyError(), QEL_PROXY_ERROR_METHOD); // it refuses the only method offered
}

TEST_F(RealProxyTest, TinyproxyHttpConnectWithBasicCredentials) {
    auto prepare = [this](uint16_t port) {
        // ConnectPort limits CONNECT to the game server's port, which the last case below relies
        // on.
        std::string conf = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\nAllow 127.0.0.1\nConnectPort " +
                           std::to_string(server_.Port()) + "\nBasicAuth vuskuser s3cretpass\nLogFile \"" +
                           dir_ + "/tinyproxy.log\"\nLogLevel Info\n";
        if (geteuid() == 0) conf += "User root\nGroup root\n";
        WriteFile(dir_ + "/tinyproxy.conf", conf);
        // The -d option keeps tinyproxy in the foreground, as Launch needs.
        return std::vector<std::string>{"-d", "-c", dir_ + "/tinyproxy.conf"};
    };
    uint16_t port = 0;
    LAUNCH_OR_SKIP("/usr/bin/tinyproxy", prepare, port);

    const std::string user = "vuskuser", good = "s3cretpass", bad = "wrong";
    CProxyConnectSocket connector;
    ASSERT_TRUE(connector.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_HTTP, "127.0.0.1", port,
                                         &user, &good, 10))
        << connector.GetLastProxyError();
    RoundTrip(connector);

    CProxyConnectSocket wrong;
    EXPECT_FALSE(wrong.ConnectAndWait("127.0.0.1", server_.Port(), QEL_PROXY_HTTP, "127.0.0.1", port, &user,
                                      &bad, 10));
    // HTTP has no separate login step: bad credentials come back as an error status to the CONNECT
    // itself, so the code is REFUSED where SOCKS5 gives AUTH.
    EXPECT_EQ(wrong.GetLastProxyError(), QEL_PROXY_ERROR_REFUSED);

    // A port the proxy does not allow for CONNECT.
    CProxyConnectSocket forbidden;
    // The credentials are the good ones, so only the port can be the reason for the refusal.
    EXPECT_FALSE(forbidden.ConnectAndWait("127.0.0.1", FreeLoopbackPort(), QEL_PROXY_HTTP, "127.0.0.1", port,
                                          &user, &good, 10));
    EXPECT_EQ(forbidden.GetLastProxyError(), QEL_PROXY_ERROR_REFUSED);
}

} // namespace

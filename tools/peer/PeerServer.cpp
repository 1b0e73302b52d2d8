/*
 * Runs a loopback server with one accept thread and one reader thread per connection. A reader
 * takes the greeting, then cuts the stream into frames by their length words and feeds them to the
 * assembler; a complete message goes to the handler, and if that gives no reply, to the queue
 * behind WaitMessage. Each connection has two locks: sendLock_ for the sending codec, the serials
 * and the socket writes, and lock_ for what the reader records. The handler must be set before
 * clients connect, and Stop ends the accept thread before it takes the connections down.
 */
#include "tools/peer/PeerServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/MessageRecord.h"
#include "support/QelSocket.h"

// ---- connection

CPeerConnection::CPeerConnection(CPeerServer& server, int fd)
    : server_(server), fd_(fd),
      assembler_(server.key_, server.keyBits_, server.cipherFlags_, server.compressFlags_,
                 static_cast<uint32_t>(server.options_.maxFragment)) {
    // Sending has its own codec, apart from the assembler that the reader thread uses, so the two
    // directions share no codec object here.
    sendCodec_.Init(server.key_, server.keyBits_, server.cipherFlags_, server.compressFlags_);
}

CPeerConnection::~CPeerConnection() {
    // The order matters: shutdown wakes a reader blocked in recv, join waits until it has left
    // Run, and only then is the descriptor closed. Closing earlier could let the system give the
    // same number to another socket while the reader still uses it.
    shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(fd_);
}

void CPeerConnection::Close() {
    std::lock_guard<std::mutex> guard(sendLock_);
    // Only shuts the stream down; the descriptor stays valid for the reader until the destructor
    // closes it.
    shutdown(fd_, SHUT_RDWR);
}

bool CPeerConnection::SendBytes(const void* data, size_t n) {
    // Held for the whole buffer, since send may take only part of it and another thread's bytes
    // must not land in between.
    std::lock_guard<std::mutex> guard(sendLock_);
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        ssize_t rc = send(fd_, p, n, MSG_NOSIGNAL);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        p += rc;
        n -= static_cast<size_t>(rc);
    }
    return true;
}

bool CPeerConnection::SendBytesSlowly(const PeerBytes& bytes) {
    int one = 1;
    // Without TCP_NODELAY the kernel could gather the single bytes into larger segments.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (uint8_t b : bytes) {
        if (!SendBytes(&b, 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // pacing, so the bytes arrive apart
    }
    return true;
}

std::vector<PeerBytes> CPeerConnection::BuildFrames(int32_t kind, int32_t messageId, int32_t replyWanted,
                                                    int32_t code, const PeerBytes& data) {
    // The codec and serials_ are shared by all senders. The lock is released on return, which
    // Reply and Push need because SendBytes takes the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(sendLock_);
    return BuildServerFrames(sendCodec_, serials_, kind, messageId, replyWanted, code, data.data(),
                             data.size(), static_cast<uint32_t>(server_.options_.maxFragment),
                             server_.options_.crc);
}

bool CPeerConnection::Reply(int32_t messageId, const PeerReply& reply) {
    PeerBytes all;
    // The frames are joined so that a fragmented message goes out in one SendBytes call. An empty
    // result means that no frame was built, and is reported as a failure.
    for (auto& f : BuildFrames(QEL_FRAME_REPLY, messageId, 0, reply.code, reply.data))
        all.insert(all.end(), f.begin(), f.end());
    return !all.empty() && SendBytes(all);
}

bool CPeerConnection::Push(int32_t code, const PeerBytes& data, int32_t replyWanted) {
    PeerBytes all;
    for (auto& f : BuildFrames(QEL_FRAME_MESSAGE, NextMessageId(), replyWanted, code, data))
        all.insert(all.end(), f.begin(), f.end());
    return !all.empty() && SendBytes(all);
}

std::optional<PeerMessage> CPeerConnection::WaitMessage(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // Only a queued message ends the wait early; a closed connection does not, so the caller then
    // waits out the timeout.
    if (!changed_.wait_for(guard, timeout, [&] { return !messages_.empty(); })) return std::nullopt;
    PeerMessage m = std::move(messages_.front());
    messages_.pop_front();
    return m;
}

bool CPeerConnection::WaitClosed(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return closed_; });
}

std::string CPeerConnection::Greeting() {
    std::lock_guard<std::mutex> guard(lock_);
    return greeting_;
}

std::vector<FRAME_HEADER> CPeerConnection::FrameLog() {
    std::lock_guard<std::mutex> guard(lock_);
    return frameLog_;
}

std::vector<uint32_t> CPeerConnection::FrameLengths() {
    std::lock_guard<std::mutex> guard(lock_);
    return frameLengths_;
}

bool CPeerConnection::ReadExactly(void* dst, size_t n) {
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
        // Refill only when the buffer is used up. If recv brings 104 bytes while 4 were asked for,
        // the other 100 stay between inPos_ and inEnd_ for the next call. The buffer has no lock,
        // as only the reader thread comes here.
        if (inPos_ == inEnd_) {
            ssize_t rc = recv(fd_, in_.data(), in_.size(), 0);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false;
            inPos_ = 0;
            inEnd_ = static_cast<size_t>(rc);
        }
        const size_t take = std::min(n, inEnd_ - inPos_);
        std::memcpy(p, in_.data() + inPos_, take);
        inPos_ += take;
        p += take;
        n -= take;
    }
    return true;
}

void CPeerConnection::Run() {
    const PeerServerOptions& options = server_.options_;
    if (!options.sendOnAccept.empty()) SendBytes(options.sendOnAccept);
    bool ok = true;
    if (options.expectGreeting) {
        uint32_t n = 0;
        // The length is checked before the text is allocated, so a wild value cannot ask for a
        // huge string. A greeting above 4096 bytes or cut short skips the frame loop.
        ok = ReadExactly(&n, 4) && n <= 4096;
        std::string text(ok ? n : 0, '\0');
        ok = ok && ReadExactly(text.data(), n);
        if (ok) {
            std::lock_guard<std::mutex> guard(lock_);
            greeting_ = text;
        }
        // A wrong text only leaves greetingOk_ false; the frames are still read. The length is
        // compared first, which keeps memcmp inside both texts.
        greetingOk_ = ok && n == kQelGreetingLength && std::memcmp(text.data(), kQelGreeting, n) == 0;
    }
    const uint32_t maxLength = static_cast<uint32_t>(options.maxFragment) + kFrameLengthBase;
    while (ok) {
        uint32_t length = 0;
        if (!ReadExactly(&length, 4)) break;
        // A length equal to the base is refused as well as a smaller one, and the upper limit
        // bounds the allocation below.
        if (length <= static_cast<uint32_t>(kFrameLengthBase) || length > maxLength) {
            ++badFrames_; // a client that sends this has lost its framing: nothing more can be read
            break;
        }
        // The length word does not count itself, so a frame of length L needs L + 4 bytes, with
        // the word kept in front for the assembler.
        PeerBytes frame(length + 4);
        std::memcpy(frame.data(), &length, 4);
        if (!ReadExactly(frame.data() + 4, length)) break;
        OnFrame(frame);
    }
    {
        // Set on every way out of the loop, including a refused length, so WaitClosed also returns
        // true when reading stopped on this side.
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
    }
    changed_.notify_all();
}

void CPeerConnection::OnFrame(PeerBytes& frame) {
    // The header is copied out before the assembler gets the writable buffer, and logged even if
    // the frame then proves bad.
    FRAME_HEADER h = ReadFrameHeader(frame.data());
    const uint32_t length = static_cast<uint32_t>(frame.size() - 4);
    {
        std::lock_guard<std::mutex> guard(lock_);
        frameLog_.push_back(h);
        frameLengths_.push_back(length);
    }
    PeerMessage m;
    switch (assembler_.OnFrame(frame.data(), static_cast<uint32_t>(frame.size()), m)) {
    case CServerMessageAssembler::Result::Bad:
        // Unlike a bad length word, this does not end the connection: the frame was read in full,
        // so the next one starts at a known place.
        ++badFrames_;
        return;
    case CServerMessageAssembler::Result::Partial:
        return;
    case CServerMessageAssembler::Result::Complete:
        break;
    }

    if (server_.handler_) {
        // Called without lock_ or sendLock_ held, so the handler may itself push messages or read
        // the logs of this connection.
        std::optional<PeerReply> reply = server_.handler_(*this, m);
        if (reply) {
            Reply(m.messageId, *reply);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(std::move(m));
    }
    changed_.notify_all();
}

// ---- server

CPeerServer::CPeerServer(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags)
    : keyBits_(keyBits), cipherFlags_(cipherFlags), compressFlags_(compressFlags) {
    // The size is in bits: 128 copies 16 bytes, and the limit of 256 copies 32, which just fills
    // key_.
    if (key && keyBits > 0 && keyBits <= 256) std::memcpy(key_, key, static_cast<size_t>(keyBits) / 8);
}

CPeerServer::~CPeerServer() {
    Stop();
}

void CPeerServer::SetHandler(Handler handler) {
    handler_ = std::move(handler);
}

bool CPeerServer::Start(const PeerServerOptions& options, uint16_t port) {
    // Stored before the accept thread exists, because the connections read the options without a
    // lock.
    options_ = options;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t len = sizeof address;
    // With port 0 the system picks a free port at bind, and getsockname reads back which one it
    // was.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void CPeerServer::Stop() {
    if (stopFd_ >= 0) {
        // The eventfd is never read, so it stays readable and the accept loop's poll sees it
        // whenever it gets there. Joining next ensures that no connection is added after the swap
        // below.
        uint64_t one = 1;
        ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::shared_ptr<CPeerConnection>> all;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Swapped out so that the connections are destroyed without lock_ held, as their
        // destructors wait for reader threads.
        all.swap(all_);
        fresh_.clear();
    }
    // All are shut down first, so the readers wind down together, and a connection still held
    // elsewhere is ended too.
    for (auto& c : all)
        c->Close();
    all.clear(); // joins the readers (unless a test still holds a connection)
    if (listenFd_ >= 0) close(listenFd_);
    if (stopFd_ >= 0) close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void CPeerServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is looked at first, so a client waiting at that moment is not accepted.
        if (fds[0].revents) return;
        if (!fds[1].revents) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The constructor is private and open to this class as a friend, which std::make_shared
        // could not use.
        std::shared_ptr<CPeerConnection> connection(new CPeerConnection(*this, fd));
        // The thread gets a plain pointer: a shared one would keep the connection alive from its
        // own reader, and the last release there would make the thread join itself. The handler
        // can run before WaitConnection hands the connection out.
        connection->reader_ = std::thread([c = connection.get()] { c->Run(); });
        {
            std::lock_guard<std::mutex> guard(lock_);
            // fresh_ hands each connection out once, in order of arrival, while all_ keeps it
            // alive until Stop, even if the caller drops it.
            fresh_.push_back(connection);
            all_.push_back(connection);
        }
        changed_.notify_all();
    }
}

std::shared_ptr<CPeerConnection> CPeerServer::WaitConnection(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, timeout, [&] { return !fresh_.empty(); })) return nullptr;
    auto c = fresh_.front();
    fresh_.pop_front();
    return c;
}

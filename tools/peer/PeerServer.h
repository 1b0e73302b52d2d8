#pragma once
// The server side of the game-server transport on loopback, for tests, the
// benchmark and the table server: accepts on 127.0.0.1, reads the greeting,
// reads and checks frames, reassembles fragments, decodes messages, answers
// requests with the same message id (through a handler hook) and pushes
// messages. It can also misbehave on purpose: every frame it would send can be
// built as bytes, changed, and sent raw, and the connection closed at any point.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FrameReceiver.h"
#include "support/PacketCodec.h"
#include "tools/peer/ServerWire.h"

// What a handler answers: the reply record's code and data.
struct PeerReply {
    int32_t code = 10;
    PeerBytes data;
};

struct PeerServerOptions {
    bool expectGreeting = true; // read [u32 21]["Hello! Tide Outpost.\0"] first
    PeerBytes sendOnAccept;     // raw bytes sent at once (the server's first data)
    int maxFragment = 4000;
    bool crc = true; // CRC on the frames the server sends
};

class CPeerServer;

class CPeerConnection {
  public:
    ~CPeerConnection();
    CPeerConnection(const CPeerConnection&) = delete;
    CPeerConnection& operator=(const CPeerConnection&) = delete;

    // Frames of one message as separate byte strings (for sending as they are or
    // after changing them). kind 1 message, 2 reply.
    std::vector<PeerBytes> BuildFrames(int32_t kind, int32_t messageId, int32_t replyWanted, int32_t code,
                                       const PeerBytes& data);
    // The next message id of the server's own messages (pushes).
    int32_t NextMessageId() { return ++messageIds_; }

    bool Reply(int32_t messageId, const PeerReply& reply);
    bool Push(int32_t code, const PeerBytes& data, int32_t replyWanted = 0);
    bool SendBytes(const void* data, size_t n);
    bool SendBytes(const PeerBytes& bytes) { return SendBytes(bytes.data(), bytes.size()); }
    // Sends one byte per send call, for a client that must reassemble across reads.
    bool SendBytesSlowly(const PeerBytes& bytes);
    // Closes the connection (the client sees the end of the stream).
    void Close();

    // Waits for the next message that the handler did not answer.
    std::optional<PeerMessage> WaitMessage(std::chrono::milliseconds timeout);
    // Waits until the client closed its end (or the connection failed).
    bool WaitClosed(std::chrono::milliseconds timeout);

    std::string Greeting();               // the greeting as read (empty when none)
    std::vector<FRAME_HEADER> FrameLog(); // headers of the frames received, in order (CRC fields as sent)
    std::vector<uint32_t> FrameLengths(); // their length words L
    int BadFrames() const { return badFrames_.load(); } // failed CRC, lengths, kind, id or fragment order
    bool GreetingOk() const { return greetingOk_.load(); }

  private:
    friend class CPeerServer;
    CPeerConnection(CPeerServer& server, int fd);
    void Run();
    bool ReadExactly(void* dst, size_t n);
    void OnFrame(PeerBytes& frame);

    CPeerServer& server_;
    int fd_;
    // What recv brought beyond the bytes asked for: a frame and its length
    // word usually come in one call.
    std::vector<uint8_t> in_ = std::vector<uint8_t>(64 * 1024);
    size_t inPos_ = 0, inEnd_ = 0;
    std::thread reader_;
    std::mutex sendLock_;
    CPacketCodec sendCodec_;
    int32_t serials_ = 0; // under sendLock_
    std::atomic<int32_t> messageIds_{0};

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<PeerMessage> messages_;
    std::vector<FRAME_HEADER> frameLog_;
    std::vector<uint32_t> frameLengths_;
    std::string greeting_;
    bool closed_ = false;
    std::atomic<int> badFrames_{0};
    std::atomic<bool> greetingOk_{false};

    // Reassembly of the client's message in progress (reader thread only).
    CServerMessageAssembler assembler_;
};

class CPeerServer {
  public:
    // Called on the connection's reader thread for every message. A reply it
    // returns is sent at once with the message's id (whatever the reply-wanted
    // flag said); nullopt leaves the message for WaitMessage.
    using Handler = std::function<std::optional<PeerReply>(CPeerConnection&, const PeerMessage&)>;

    CPeerServer(const uint8_t* key, int keyBits, int32_t cipherFlags = QEL_TRANSFORM_AES,
                int32_t compressFlags = 0);
    ~CPeerServer();
    CPeerServer(const CPeerServer&) = delete;
    CPeerServer& operator=(const CPeerServer&) = delete;

    // Listens on 127.0.0.1 at a free port (or the given one).
    bool Start(const PeerServerOptions& options = {}, uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Set before clients connect (read by reader threads without a lock afterwards).
    void SetHandler(Handler handler);

    std::shared_ptr<CPeerConnection> WaitConnection(std::chrono::milliseconds timeout);

  private:
    friend class CPeerConnection;
    void AcceptLoop();

    uint8_t key_[32] = {};
    int keyBits_;
    int32_t cipherFlags_;
    int32_t compressFlags_;
    PeerServerOptions options_;
    Handler handler_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<CPeerConnection>> fresh_;
    std::vector<std::shared_ptr<CPeerConnection>> all_;
};

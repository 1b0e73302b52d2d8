#pragma once
// The server's half of the wire, without threads or sockets: building the frames
// of a reply or a push, and taking the client's frames apart into messages. The
// scripted peer drives it with blocking reads; the table server feeds it from a
// poll loop.

#include <cstdint>
#include <vector>

#include "support/ByteBuffer.h"
#include "support/FrameReceiver.h"
#include "support/PacketCodec.h"

using PeerBytes = std::vector<uint8_t>;

// One decoded message from the client.
struct PeerMessage {
    int32_t messageId = 0;
    int32_t replyWanted = 0;
    int32_t reserved = 0; // the record's head, as sent
    int32_t code = 0;
    int32_t reserved2[4] = {};
    PeerBytes data;
};

// Frames of one message, each a separate byte string. kind 1 message, 2 reply;
// serial is the connection's frame counter (raised per frame). Empty when the
// message cannot be encoded.
std::vector<PeerBytes> BuildServerFrames(CPacketCodec& codec, int32_t& serial, int32_t kind,
                                         int32_t messageId, int32_t replyWanted, int32_t code,
                                         const uint8_t* data, size_t size, uint32_t maxFragment, bool crc);

// The two halves of BuildServerFrames, for a message that goes to many connections. The chunks of a message
// are the same for every connection (the cipher keeps no state between messages), so they are encoded once;
// only the frame headers (serial, message id) and their CRCs belong to one connection.
// Encodes the message into its length-prefixed chunks (replaced); false when it cannot be encoded.
bool EncodeServerChunks(CPacketCodec& codec, int32_t code, const uint8_t* data, size_t size,
                        uint32_t maxFragment, CByteBuffer& chunks);
// Appends the frames of encoded chunks for one connection to out, raising serial per frame.
void AppendServerFrames(const CByteBuffer& chunks, int32_t& serial, int32_t kind, int32_t messageId,
                        int32_t replyWanted, bool crc, PeerBytes& out);

// Reassembles the client's kind-1 frames into messages.
class CServerMessageAssembler {
  public:
    enum class Result { Partial, Complete, Bad };

    CServerMessageAssembler(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags,
                            uint32_t maxFragment);

    // frame: [u32 L][header][u32 n][chunk], L + 4 bytes (the CRC fields are zeroed
    // in place). Complete fills out.
    Result OnFrame(uint8_t* frame, uint32_t size, PeerMessage& out);
    // A message is half reassembled (a fragment came, the last one did not yet).
    bool InMessage() const { return messageId_ != 0; }
    // Bytes of the half-reassembled message (0 between messages).
    size_t Held() const { return InMessage() ? message_.GetSize() : 0; }
    // Bytes the reassembly keeps allocated between messages.
    size_t Capacity() const { return message_.GetCapacity(); }

  private:
    // Leaves the message (if any) and gives back a reassembly block grown past the kept capacity.
    void EndMessage();

    CPacketCodec codec_;
    uint32_t maxFragment_;
    CByteBuffer message_;
    int32_t messageId_ = 0;
    int32_t fragment_ = 0;
};

// The client's byte stream as it arrives, in reads of any size: the greeting first (when
// expected), then frames. A length word outside 57..maxFragment + 56 loses the
// framing for good; so does a greeting that is not the client's.
class CServerStream {
  public:
    CServerStream(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags,
                  uint32_t maxFragment, bool expectGreeting);

    enum class Status { Ok, Lost };
    // Takes n bytes; whole messages are appended to out. badFrames counts frames
    // dropped (bad CRC, kind, id, fragment order or message).
    Status Feed(const uint8_t* data, size_t n, std::vector<PeerMessage>& out);
    // Bytes held that do not make a whole frame yet (or a message between fragments).
    bool Pending() const;
    // Whole units taken so far: the greeting and every frame, good or bad. A peer that sends bytes without
    // completing any makes no progress.
    uint64_t Units() const { return units_; }
    // Bytes held of what is not whole yet: a frame's part and a half-reassembled message.
    size_t Held() const { return buffer_.size() + assembler_.Held(); }
    int BadFrames() const { return badFrames_; }
    // Bytes kept allocated for reading and reassembly. Between messages it stays small whatever came before:
    // a connection that once sent a large message and then idles holds no more than one that never did.
    size_t Capacity() const { return buffer_.capacity() + assembler_.Capacity(); }
    // A client's requests are a few hundred bytes each (a chat line, a relay, the enter): a couple of frames
    // of them fit, the rest of a large read is given back.
    static constexpr size_t kKeptCapacity = 8 * 1024;
    bool GreetingDone() const { return !expectGreeting_; }

  private:
    CServerMessageAssembler assembler_;
    uint32_t maxFragment_;
    bool expectGreeting_;
    bool lost_ = false;
    int badFrames_ = 0;
    uint64_t units_ = 0;
    std::vector<uint8_t> buffer_;
};

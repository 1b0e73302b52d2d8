/*
 * Turns an outgoing message into framed bytes and incoming bytes back into messages. Outgoing data
 * is first encoded into length-prefixed chunks, and a shared walk then puts a header on each, so
 * one encoding can serve several connections. In the other direction the stream buffers reads,
 * checks the greeting and cuts out whole frames, and the assembler joins their chunks and decodes
 * the result. Bytes must be fed in arrival order, since a partial frame and the fragment count
 * carry over between calls.
 */
#include "tools/peer/ServerWire.h"

#include <cstddef>
#include <cstring>

#include "support/MessageRecord.h"
#include "support/QelSocket.h"

namespace {

// Copies the bytes because p may point at an unaligned place in a buffer. The value is read in the
// host's byte order, and four bytes must be there.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

namespace {

// The header of each frame of a message: raised serial and fragment, the last flag on the last chunk.
template <typename F>
void ForEachChunk(const CByteBuffer& chunks, int32_t& serial, int32_t kind, int32_t messageId,
                  int32_t replyWanted, F frame) {
    FRAME_HEADER header{};
    header.kind = kind;
    header.messageId = messageId;
    header.replyWanted = replyWanted;
    uint32_t offset = 0;
    const uint32_t total = chunks.GetSize();
    // Each chunk is a four-byte length n followed by n bytes. Chunks of 100 and 20 bytes make
    // total 128: the first leaves 128 - 0 - 4 - 100 = 24, so more follow; the second starts at 104
    // and leaves 0, so it is the last. A rest of four bytes or fewer cannot hold a chunk with data
    // and ends the walk.
    while (total - offset > 4) {
        const uint32_t n = ReadU32(chunks.GetAt(offset));
        header.serial = ++serial;
        header.fragment += 1;
        header.lastFragment = (total - offset - 4 - n <= 4) ? 1 : 0;
        frame(header, chunks.GetAt(offset + 4), n);
        offset += 4 + n;
    }
}

} // namespace

std::vector<PeerBytes> BuildServerFrames(CPacketCodec& codec, int32_t& serial, int32_t kind,
                                         int32_t messageId, int32_t replyWanted, int32_t code,
                                         const uint8_t* data, size_t size, uint32_t maxFragment, bool crc) {
    std::vector<PeerBytes> frames;
    CByteBuffer chunks;
    // A failed encoding returns before the walk, so serial keeps its value and no number is
    // skipped.
    if (!EncodeServerChunks(codec, code, data, size, maxFragment, chunks)) return frames;
    ForEachChunk(chunks, serial, kind, messageId, replyWanted,
                 [&](const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n) {
                     CByteBuffer frame;
                     AppendFrame(frame, header, chunk, n, crc);
                     frames.emplace_back(frame.GetAt(0), frame.GetAt(0) + frame.GetSize());
                 });
    return frames;
}

bool EncodeServerChunks(CPacketCodec& codec, int32_t code, const uint8_t* data, size_t size,
                        uint32_t maxFragment, CByteBuffer& chunks) {
    MSG_RECORD record{};
    record.code = code;
    record.length = static_cast<int32_t>(size);
    record.data = const_cast<uint8_t*>(data);
    chunks.Clear();
    return EncodeMessage(record, codec, chunks, maxFragment) > 0;
}

// Written in place behind what out holds: this runs once per recipient of every push, so it neither
// allocates a frame of its own nor copies one.
void AppendServerFrames(const CByteBuffer& chunks, int32_t& serial, int32_t kind, int32_t messageId,
                        int32_t replyWanted, bool crc, PeerBytes& out) {
    ForEachChunk(chunks, serial, kind, messageId, replyWanted,
                 [&](const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n) {
                     const size_t start = out.size();
                     // start is an offset, not a pointer, because resize may move the block; the
                     // address is taken afresh afterwards.
                     out.resize(start + FrameSize(n));
                     WriteFrame(out.data() + start, header, chunk, n, crc);
                 });
}

// ---- assembler

CServerMessageAssembler::CServerMessageAssembler(const uint8_t* key, int keyBits, int32_t cipherFlags,
                                                 int32_t compressFlags, uint32_t maxFragment)
    : maxFragment_(maxFragment) {
    codec_.Init(key, keyBits, cipherFlags, compressFlags);
}

CServerMessageAssembler::Result CServerMessageAssembler::OnFrame(uint8_t* frame, uint32_t size,
                                                                 PeerMessage& out) {
    if (size < 4 + kFrameHeaderSize + 4) return Result::Bad;
    FRAME_HEADER h = ReadFrameHeader(frame);
    const uint32_t length = size - 4;
    uint32_t n = ReadU32(frame + 4 + kFrameHeaderSize);
    // A frame refused here leaves the message in progress alone: after fragment 2, a damaged frame
    // is dropped and fragment 3 still fits. Ids must be positive because messageId_ 0 means that
    // no message is open.
    if (!CheckFrameCrc(frame, size) || n != length - kFrameLengthBase || h.kind != QEL_FRAME_MESSAGE ||
        h.messageId <= 0 || h.fragment <= 0)
        return Result::Bad;
    if (h.fragment == 1) {
        EndMessage(); // a restart drops what the unfinished one grew, as any other end does
        messageId_ = h.messageId;
        fragment_ = 0;
    } else if (h.messageId != messageId_ || h.fragment != fragment_ + 1) {
        // This also catches a later fragment with no message open, since messageId_ is then 0 and
        // cannot equal a positive id. The message under way is given up, so its remaining
        // fragments are refused too.
        EndMessage();
        return Result::Bad;
    }
    fragment_ = h.fragment;
    MSG_HEAD head{};
    head.messageId = h.messageId;
    head.replyWanted = h.replyWanted;
    if (!AppendFragment(message_, h, frame + kFrameChunkOffset, n, head)) {
        EndMessage();
        return Result::Bad;
    }
    if (!h.lastFragment) return Result::Partial;
    MSG_HEAD decodedHead{};
    MSG_RECORD record{};
    bool ok = DecodeMessage(message_.GetAt(0), message_.GetSize(), decodedHead, record, codec_, maxFragment_);
    if (!ok) {
        EndMessage();
        return Result::Bad;
    }
    out = PeerMessage{};
    out.messageId = h.messageId;
    out.replyWanted = h.replyWanted;
    out.reserved = record.reserved;
    out.code = record.code;
    std::memcpy(out.reserved2, record.reserved2, sizeof out.reserved2);
    // The bytes are copied before FreeMessageData releases the record's own.
    if (record.length > 0) out.data.assign(record.data, record.data + record.length);
    FreeMessageData(&record);
    EndMessage();
    return Result::Complete;
}

// Every way a message ends comes here, well or badly: once it has ended, Held() counts it as nothing and no
// stall deadline watches it, so the bytes it grew must not stay behind either.
void CServerMessageAssembler::EndMessage() {
    messageId_ = 0;
    if (message_.GetCapacity() > CServerStream::kKeptCapacity) message_ = CByteBuffer();
}

// ---- stream

CServerStream::CServerStream(const uint8_t* key, int keyBits, int32_t cipherFlags, int32_t compressFlags,
                             uint32_t maxFragment, bool expectGreeting)
    : assembler_(key, keyBits, cipherFlags, compressFlags, maxFragment), maxFragment_(maxFragment),
      expectGreeting_(expectGreeting) {}

bool CServerStream::Pending() const {
    return !buffer_.empty() || assembler_.InMessage() || expectGreeting_;
}

CServerStream::Status CServerStream::Feed(const uint8_t* data, size_t n, std::vector<PeerMessage>& out) {
    if (lost_) return Status::Lost;
    buffer_.insert(buffer_.end(), data, data + n);
    size_t pos = 0;
    if (expectGreeting_) {
        if (buffer_.size() < 4) return Status::Ok;
        uint32_t len = ReadU32(buffer_.data());
        // The length is judged as soon as four bytes are in, without waiting for the body that a
        // wrong length would announce.
        if (len != static_cast<uint32_t>(kQelGreetingLength)) {
            lost_ = true;
            return Status::Lost;
        }
        if (buffer_.size() < 4 + len) return Status::Ok;
        if (std::memcmp(buffer_.data() + 4, kQelGreeting, len) != 0) {
            lost_ = true;
            return Status::Lost;
        }
        pos = 4 + len;
        expectGreeting_ = false;
        ++units_;
    }
    const uint32_t maxLength = maxFragment_ + static_cast<uint32_t>(kFrameLengthBase);
    while (buffer_.size() - pos >= 4) {
        uint32_t length = ReadU32(buffer_.data() + pos);
        // A frame must carry at least one chunk byte. With maxFragment 1000 the range is 57 to
        // 1056, so a whole frame takes at most 1060 bytes.
        if (length <= static_cast<uint32_t>(kFrameLengthBase) || length > maxLength) {
            lost_ = true; // nothing after a wrong length word can be read as frames
            buffer_.clear();
            return Status::Lost;
        }
        if (buffer_.size() - pos < 4u + length) break;
        PeerMessage m;
        CServerMessageAssembler::Result r = assembler_.OnFrame(buffer_.data() + pos, 4 + length, m);
        // A frame the assembler calls bad is stepped over like a good one, because its length word
        // still tells where the next begins.
        pos += 4 + length;
        ++units_;
        if (r == CServerMessageAssembler::Result::Bad)
            ++badFrames_;
        else if (r == CServerMessageAssembler::Result::Complete)
            out.push_back(std::move(m));
    }
    // Erased once after the loop, so the tail is moved a single time however many frames the read
    // held.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    // What stays is at most one frame's part (maxFragment + 60 bytes), below the kept capacity, so a large
    // read's block is always given back.
    if (buffer_.capacity() > kKeptCapacity) buffer_.shrink_to_fit();
    return Status::Ok;
}

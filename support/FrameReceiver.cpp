/*
 * Builds frames for sending and turns received bytes back into whole messages and replies. OnBytes
 * buffers the stream, checks each whole frame and passes it to OnFrame, which collects pushed
 * messages itself and sends reply fragments to the CReplySlot; both use AppendFragment. A complete
 * buffer goes to the Delivery. For a reply the order is Arm, then its frames, then Store with the
 * decoded record, which releases the thread in Wait. The slot's state is shared between threads
 * under its lock, while the receiver's own buffers have none.
 */
#include "support/FrameReceiver.h"

#include <bit>
#include <cstring>
#include <utility>

#include "support/Crc32.h"

static_assert(std::endian::native == std::endian::little, "frames are copied as little-endian memory");

namespace {

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

} // namespace

void WriteFrame(uint8_t* dst, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n, bool crc) {
    FRAME_HEADER h = header;
    // The CRC is defined over a frame whose flag and CRC field are 0, so both are written as 0
    // first and filled in only after the sum is taken.
    h.crcFlag = 0;
    h.crc = 0;
    const uint32_t length = static_cast<uint32_t>(kFrameLengthBase) + n;
    std::memcpy(dst, &length, 4);
    std::memcpy(dst + 4, &h, sizeof h);
    std::memcpy(dst + 4 + kFrameHeaderSize, &n, 4);
    if (n) std::memcpy(dst + kFrameChunkOffset, chunk, n);
    if (crc) {
        // The sum includes the length word: a 10-byte chunk gives length 66 and a CRC over 70
        // bytes.
        const uint32_t value = ComputeCrc(dst, length + 4);
        WriteU32(dst + 4 + offsetof(FRAME_HEADER, crc), value);
        WriteU32(dst + 4 + offsetof(FRAME_HEADER, crcFlag), 1);
    }
}

bool AppendFrame(CByteBuffer& out, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n, bool crc) {
    uint8_t* dst = out.Extend(static_cast<uint32_t>(FrameSize(n)));
    if (!dst) return false;
    WriteFrame(dst, header, chunk, n, crc);
    return true;
}

FRAME_HEADER ReadFrameHeader(const uint8_t* frame) {
    FRAME_HEADER h;
    std::memcpy(&h, frame + 4, sizeof h);
    return h;
}

bool CheckFrameCrc(uint8_t* frame, uint32_t frameLen) {
    uint8_t* flag = frame + 4 + offsetof(FRAME_HEADER, crcFlag);
    uint8_t* field = frame + 4 + offsetof(FRAME_HEADER, crc);
    if (ReadU32(flag) == 0) return true;
    uint32_t expected = ReadU32(field);
    // The sender summed the frame with these two fields at 0. Once they are cleared the frame no
    // longer carries its checksum, so it can be verified only once.
    WriteU32(flag, 0);
    WriteU32(field, 0);
    return ComputeCrc(frame, frameLen) == expected;
}

bool AppendFragment(CByteBuffer& buffer, const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n,
                    const MSG_HEAD& head) {
    if (header.fragment == 1) {
        // Fragment 1 restarts the buffer, so leftovers of an abandoned message cannot get in front
        // of the new one.
        buffer.Clear();
        if (buffer.Append(&head, sizeof head) != sizeof head) return false;
    } else if (buffer.GetSize() < sizeof head) {
        return false;
    }
    // Summed in 64 bits so that a huge n cannot wrap round and pass the limit.
    const uint64_t needed = static_cast<uint64_t>(buffer.GetSize()) + 4 + n;
    if (needed > kMaxReassembledSize) return false;
    // The buffer itself grows to exact sizes; doubling here keeps a long message's
    // reassembly linear instead of copying it again for every fragment.
    if (needed > buffer.GetCapacity()) {
        // With capacity 1000 and 1500 needed the target is 2000; from 200 KiB it is capped at 320
        // KiB. The last test covers an empty buffer, whose doubled capacity is still 0.
        uint64_t target = static_cast<uint64_t>(buffer.GetCapacity()) * 2;
        if (target > kMaxReassembledSize) target = kMaxReassembledSize;
        if (target < needed) target = needed;
        buffer.Grow(static_cast<uint32_t>(target));
    }
    if (buffer.Append(&n, 4) != 4) return false;
    return n == 0 || buffer.Append(chunk, n) == n;
}

CReplySlot::~CReplySlot() {
    FreeMessageData(&reply_);
}

void CReplySlot::Arm(int32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    awaitedId_ = id;
    lastFragment_ = 0;
    buffer_.Clear();
    // A stored reply to the same id survives arming again; one for another id would never be asked
    // for, so its data is freed here.
    if (hasReply_ && replyId_ != id) {
        FreeMessageData(&reply_);
        reply_ = MSG_RECORD{};
        hasReply_ = false;
    }
}

int32_t CReplySlot::AwaitedId() {
    std::lock_guard<std::mutex> guard(lock_);
    return awaitedId_;
}

int CReplySlot::Wait(int32_t id, std::chrono::steady_clock::time_point deadline, MSG_RECORD& out) {
    std::unique_lock<std::mutex> guard(lock_);
    // A deadline already past is a take: no futex call only to hear it has passed.
    const auto done = [&] { return stopped_ || (hasReply_ && replyId_ == id); };
    if (!done() && deadline > std::chrono::steady_clock::now()) changed_.wait_until(guard, deadline, done);
    // Tested before stopped_, so a reply that is already stored is still handed out after a stop
    // or a timeout.
    if (hasReply_ && replyId_ == id) {
        out = reply_;
        // Ownership of the data has passed to out; without this reset the destructor or the next
        // Store would free it a second time. Whatever out held before is overwritten, not freed.
        reply_ = MSG_RECORD{};
        hasReply_ = false;
        return 1;
    }
    return stopped_ ? -1 : 0;
}

void CReplySlot::Store(int32_t id, MSG_RECORD& decoded) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An earlier reply that was not collected is freed before its pointer is overwritten.
        FreeMessageData(&reply_);
        reply_ = decoded;
        replyId_ = id;
        hasReply_ = true;
    }
    // The slot owns the block now, so the caller's record must not free it.
    decoded.data = nullptr;
    decoded.length = 0;
    changed_.notify_all();
}

void CReplySlot::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
    }
    changed_.notify_all();
}

CReplySlot::Frame CReplySlot::OnReplyFrame(const FRAME_HEADER& header, const uint8_t* chunk, uint32_t n,
                                           const MSG_HEAD& head, CByteBuffer& taken) {
    std::lock_guard<std::mutex> guard(lock_);
    auto disarm = [&] {
        awaitedId_ = 0;
        lastFragment_ = 0;
        buffer_.Clear();
    };
    // OnFrame turns Refused into a broken stream, so Arm has to run before the reply can arrive.
    if (awaitedId_ == 0) return Frame::Refused;
    if (header.messageId < awaitedId_) return Frame::Ignored; // a late reply to an earlier request
    if (header.messageId > awaitedId_) {
        disarm();
        return Frame::Refused;
    }
    // After fragments 1 and 2, another 2 is ignored, 3 is appended and 4 is refused because of the
    // gap.
    if (header.fragment <= lastFragment_) return Frame::Ignored; // a repeat
    if (header.fragment != lastFragment_ + 1 || !AppendFragment(buffer_, header, chunk, n, head)) {
        disarm();
        return Frame::Refused;
    }
    lastFragment_ = header.fragment;
    if (!header.lastFragment) return Frame::Appended;
    // The swap leaves taken's former content in buffer_, which is why it is cleared below.
    std::swap(taken, buffer_);
    awaitedId_ = 0;
    lastFragment_ = 0;
    buffer_.Clear();
    return Frame::Complete;
}

CFrameReceiver::CFrameReceiver(CReplySlot& replies, uint32_t maxFragment)
    : replies_(replies), maxFragment_(maxFragment < 1 ? 1 : (maxFragment > 4000 ? 4000 : maxFragment)) {}

void CFrameReceiver::SetHeadValues(int32_t socket, int32_t socketId) {
    headValues_ = MSG_HEAD{};
    headValues_.socket = socket;
    headValues_.socketId = socketId;
}

// Only raw bytes go; a message already partly reassembled keeps its fragments and its place.
void CFrameReceiver::DropBuffered() {
    recv_.Clear();
}

bool CFrameReceiver::OnBytes(const uint8_t* data, size_t n, Delivery& delivery) {
    if (broken_) return true; // already reported; nothing after it is read
    auto breakStream = [&] {
        broken_ = true;
        recv_.Clear();
        return false;
    };
    if (n > 0 && recv_.Append(data, static_cast<uint32_t>(n)) != n) return breakStream();
    uint32_t offset = 0;
    // With maxFragment_ 1000 the accepted lengths are 57 to 1056. The length is read as signed, so
    // a word with its top bit set is negative and refused.
    const int32_t maxLength = static_cast<int32_t>(maxFragment_) + kFrameLengthBase;
    while (recv_.GetSize() - offset > 4) {
        int32_t length = static_cast<int32_t>(ReadU32(recv_.GetAt(offset)));
        if (length != kShortFrameLength && (length <= kFrameLengthBase || length > maxLength))
            return breakStream();
        uint32_t whole = static_cast<uint32_t>(length) + 4;
        // The rest of this frame has not arrived; its bytes stay buffered for the next call.
        if (recv_.GetSize() - offset < whole) break;
        uint8_t* frame = recv_.GetAt(offset);
        // Advanced before handling, so the frame after which GoOn says stop still counts as
        // consumed.
        offset += whole;
        if (length == kShortFrameLength) continue; // too short for a header: dropped unread
        if (!CheckFrameCrc(frame, whole) || !OnFrame(frame, length, delivery)) return breakStream();
        if (!delivery.GoOn()) break;
    }
    recv_.Consume(offset);
    return true;
}

bool CFrameReceiver::OnFrame(uint8_t* frame, int32_t length, Delivery& delivery) {
    FRAME_HEADER h = ReadFrameHeader(frame);
    uint32_t n = ReadU32(frame + 4 + kFrameHeaderSize);
    // The two lengths must agree, for example 66 and 10; this also keeps the chunk inside the
    // frame.
    if (n != static_cast<uint32_t>(length - kFrameLengthBase)) return false;
    if ((h.kind != QEL_FRAME_MESSAGE && h.kind != QEL_FRAME_REPLY) || h.messageId <= 0 || h.fragment <= 0)
        return false;
    const uint8_t* chunk = frame + kFrameChunkOffset;
    MSG_HEAD head = headValues_;
    // AppendFragment writes the head only for fragment 1, so the reply-wanted flag of the first
    // fragment is the one that counts.
    head.messageId = h.messageId;
    head.replyWanted = h.replyWanted;

    if (h.kind == QEL_FRAME_MESSAGE) {
        // Ids of 0 or below were refused above, so 0 can stand for no message in progress.
        if (messageId_ == 0) {
            if (h.fragment != 1) return true; // the middle of a message we never saw the start of
            messageId_ = h.messageId;
            messageFragment_ = 0;
        } else if (h.messageId != messageId_ || h.fragment != messageFragment_ + 1) {
            // If fragment 1 of message 6 interrupts message 5, both are lost: the later fragments
            // of 6 then find no message in progress and are skipped. The stream itself goes on.
            messageId_ = 0; // an interrupted message: it and this frame are dropped
            message_.Clear();
            return true;
        }
        messageFragment_ = h.fragment;
        if (!AppendFragment(message_, h, chunk, n, head)) {
            messageId_ = 0;
            message_.Clear();
            return false;
        }
        if (h.lastFragment) {
            messageId_ = 0;
            delivery.DeliverMessage(message_);
            message_.Clear();
        }
        return true;
    }

    // The slot's lock is released again when this returns, so DeliverReply may call Store, which
    // takes the same lock.
    switch (replies_.OnReplyFrame(h, chunk, n, head, takenReply_)) {
    case CReplySlot::Frame::Refused:
        return false;
    case CReplySlot::Frame::Complete:
        delivery.DeliverReply(takenReply_, h.messageId);
        takenReply_.Clear();
        return true;
    default:
        return true;
    }
}

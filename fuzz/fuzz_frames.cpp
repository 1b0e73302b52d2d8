// Feeds the receive side of the game-server connection arbitrary bytes: frame
// cutting and checks, push and reply reassembly, and the decoding of every
// completed message. Input: [awaited reply id][piece size][stream bytes...];
// the stream is handed over in pieces of that size, as reads would.

#include <cstddef>
#include <cstdint>

#include "support/FrameReceiver.h"
#include "support/PacketCodec.h"

namespace {

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class CDecodingDelivery : public CFrameReceiver::Delivery {
  public:
    explicit CDecodingDelivery(CReplySlot& slot) : slot_(slot), codec_(kKey, 128, QEL_TRANSFORM_AES, 0) {}
    void DeliverMessage(CByteBuffer& message) override { Decode(message, 0); }
    void DeliverReply(CByteBuffer& reply, int32_t id) override { Decode(reply, id); }

  private:
    void Decode(CByteBuffer& buffer, int32_t replyId) {
        MSG_HEAD head{};
        MSG_RECORD record{};
        if (!DecodeMessage(buffer.GetAt(0), buffer.GetSize(), head, record, codec_, kMaxFragment)) return;
        if (replyId) slot_.Store(replyId, record);
        FreeMessageData(&record);
    }
    CReplySlot& slot_;
    CPacketCodec codec_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CReplySlot slot;
    if (data[0]) slot.Arm(data[0]);
    size_t piece = data[1] ? data[1] * 32u : size;
    CFrameReceiver receiver(slot, kMaxFragment);
    receiver.SetHeadValues(7, 1);
    CDecodingDelivery delivery(slot);
    for (size_t at = 2; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        receiver.OnBytes(data + at, n, delivery);
    }
    return 0;
}

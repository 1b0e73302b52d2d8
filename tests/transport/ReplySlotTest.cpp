// The reply slot that the sending thread and the worker share.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "support/FrameReceiver.h"

namespace {

using namespace std::chrono_literals;

MSG_RECORD Record(int32_t code) {
    MSG_RECORD r{};
    r.code = code;
    SetMessageData(&r, "abc", 3);
    return r;
}

FRAME_HEADER Reply(int32_t id, int32_t fragment, bool last) {
    FRAME_HEADER h{};
    h.kind = QEL_FRAME_REPLY;
    h.messageId = id;
    h.fragment = fragment;
    h.lastFragment = last ? 1 : 0;
    return h;
}

TEST(ReplySlotTest, ALateReplyIsNeverTakenForTheNextRequest) {
    CReplySlot slot;
    slot.Arm(1);
    // Reply 1 completes on the worker, which is slow to store it: request 2 is
    // armed in between, as after a timed-out play followed at once by a snapshot.
    CByteBuffer taken;
    const uint8_t chunk[4] = {1, 2, 3, 4};
    ASSERT_EQ(slot.OnReplyFrame(Reply(1, 1, true), chunk, 4, MSG_HEAD{}, taken), CReplySlot::Frame::Complete);
    slot.Arm(2);
    MSG_RECORD late = Record(111);
    slot.Store(1, late);
    MSG_RECORD out{};
    EXPECT_EQ(slot.Wait(2, std::chrono::steady_clock::now() + 50ms, out), 0);
    EXPECT_EQ(slot.AwaitedId(), 2); // still armed: request 2's real reply is welcome
    EXPECT_EQ(slot.OnReplyFrame(Reply(1, 1, true), chunk, 4, MSG_HEAD{}, taken), CReplySlot::Frame::Ignored);
    ASSERT_EQ(slot.OnReplyFrame(Reply(2, 1, true), chunk, 4, MSG_HEAD{}, taken), CReplySlot::Frame::Complete);
    MSG_RECORD mine = Record(222);
    slot.Store(2, mine);
    ASSERT_EQ(slot.Wait(2, std::chrono::steady_clock::now() + 5s, out), 1);
    EXPECT_EQ(out.code, 222);
    FreeMessageData(&out);
    slot.Stop();
    EXPECT_EQ(slot.Wait(3, std::chrono::steady_clock::now() + 5s, out), -1);
}

TEST(ReplySlotTest, ReassemblyRules) {
    CReplySlot slot;
    CByteBuffer taken;
    const uint8_t chunk[2] = {7, 8};
    EXPECT_EQ(slot.OnReplyFrame(Reply(1, 1, true), chunk, 2, MSG_HEAD{}, taken), CReplySlot::Frame::Refused);
    slot.Arm(5);
    EXPECT_EQ(slot.OnReplyFrame(Reply(5, 1, false), chunk, 2, MSG_HEAD{}, taken),
              CReplySlot::Frame::Appended);
    EXPECT_EQ(slot.OnReplyFrame(Reply(5, 1, false), chunk, 2, MSG_HEAD{}, taken), CReplySlot::Frame::Ignored);
    EXPECT_EQ(slot.OnReplyFrame(Reply(5, 2, true), chunk, 2, MSG_HEAD{}, taken), CReplySlot::Frame::Complete);
    // MSG_HEAD, then [u32 2][7 8] twice.
    ASSERT_EQ(taken.GetSize(), 24u + 12u);
    EXPECT_EQ(slot.AwaitedId(), 0);
    slot.Arm(6);
    EXPECT_EQ(slot.OnReplyFrame(Reply(6, 2, true), chunk, 2, MSG_HEAD{}, taken), CReplySlot::Frame::Refused);
    EXPECT_EQ(slot.AwaitedId(), 0); // a gap disarms
    slot.Arm(7);
    EXPECT_EQ(slot.OnReplyFrame(Reply(8, 1, true), chunk, 2, MSG_HEAD{}, taken), CReplySlot::Frame::Refused);
    EXPECT_EQ(slot.AwaitedId(), 0); // so does a newer id
}

} // namespace

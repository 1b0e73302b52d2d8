// The message socket against the scripted server on 127.0.0.1.

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "TransportFixture.h"
#include "support/Crc32.h"
#include "support/QelNet.h"

namespace {

// Two echo requests on one connection. The server sees message ids 1 and 2, and each request fits
// one frame, so the log holds exactly two entries, both flagged as last fragment.
TEST_F(TransportTest, GreetsThenAnswersRequestsWithTheirOwnIds) {
    PeerBytes got;
    EXPECT_EQ(Ask(1000, Bytes(33), &got), 1001);
    EXPECT_EQ(got, Bytes(33));
    EXPECT_EQ(Ask(1010, {}), 1011);
    EXPECT_TRUE(connection_->GreetingOk());
    // The text has 20 characters and the greeting goes out with its terminating NUL. The explicit
    // length 21 keeps that NUL in the comparison, where a plain string literal would stop at 20.
    EXPECT_EQ(connection_->Greeting(), std::string("Hello! Tide Outpost.", 21));

    auto log = connection_->FrameLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].serial, 1);
    EXPECT_EQ(log[0].messageId, 1);
    EXPECT_EQ(log[1].messageId, 2);
    for (auto& h : log) {
        EXPECT_EQ(h.kind, QEL_FRAME_MESSAGE);
        EXPECT_EQ(h.crcFlag, 1);
        EXPECT_EQ(h.replyWanted, 1);
        EXPECT_EQ(h.lastFragment, 1);
    }
    EXPECT_EQ(connection_->BadFrames(), 0);
    EXPECT_TRUE(client_->IsConnected());
    EXPECT_GT(client_->GetSocketId(), 0);
}

// A message that wants no reply must leave the caller's variables in a known state. The code 4242
// shows that the reply record is not written, and timedOut starts as true so that the false
// checked afterwards must come from SendRequest.
TEST_F(TransportTest, WithoutReplyWantedReturnsAtOnceAndLeavesTheReplyRecord) {
    PeerBytes data = Bytes(10);
    MSG_RECORD request = Request(77, data);
    MSG_RECORD reply{};
    reply.code = 4242;
    bool timedOut = true;
    ASSERT_TRUE(client_->SendRequest(Head(false), request, reply, timedOut, 10000));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(reply.code, 4242);
    auto m = connection_->WaitMessage(10s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, 77);
    EXPECT_EQ(m->replyWanted, 0);
    EXPECT_EQ(m->data, Bytes(10));
    // Three earlier messages: the next one carries id 4.
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_EQ(connection_->FrameLog().back().messageId, 4);
}

TEST_F(TransportTest, PushesArriveOnceWithTheCurrentSocketId) {
    PeerBytes big = Bytes(10000, 5); // three fragments
    ASSERT_TRUE(connection_->Push(210100, big));
    ASSERT_TRUE(connection_->Push(210101, {}));
    auto first = inbox_.Next();
    auto second = inbox_.Next();
    ASSERT_TRUE(first && second);
    // Message ids count messages, not frames: the three-fragment push is id 1 and the empty one
    // after it is id 2. An empty message is still delivered, with length 0.
    EXPECT_EQ(first->record.code, 210100);
    ASSERT_EQ(first->record.length, 10000);
    EXPECT_EQ(PeerBytes(first->record.data, first->record.data + 10000), big);
    EXPECT_EQ(first->head.socketId, client_->GetSocketId());
    EXPECT_EQ(first->head.socket, client_->GetSocket());
    EXPECT_EQ(first->head.messageId, 1);
    EXPECT_EQ(second->record.code, 210101);
    EXPECT_EQ(second->record.length, 0);
    EXPECT_EQ(second->head.messageId, 2);
    for (uint32_t id : inbox_.Ids())
        EXPECT_EQ(id, WM_QEL_SOCKET);
    EXPECT_EQ(inbox_.Pending(), 0u);
}

// TCP keeps no message borders, so a read may end inside the length word, the header or the chunk.
// The worker has to collect bytes until a frame is whole. Id 9 on the first push also shows that
// the client takes the server's id as sent and does not expect it to start at 1.
TEST_F(TransportTest, PushSentOneByteAtATimeIsReassembled) {
    PeerBytes all;
    for (auto& f : connection_->BuildFrames(QEL_FRAME_MESSAGE, 9, 0, 300, Bytes(50)))
        all.insert(all.end(), f.begin(), f.end());
    ASSERT_TRUE(connection_->SendBytesSlowly(all));
    auto m = inbox_.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->record.code, 300);
    EXPECT_EQ(m->head.messageId, 9);
}

TEST_F(TransportTest, RequestTimesOutAndItsLateReplyIsNotTakenForTheNext) {
    SetHandler([](CPeerConnection&, const PeerMessage& m) -> std::optional<PeerReply> {
        if (m.code == 1000) return PeerReply{1001, m.data};
        return std::nullopt; // 500 goes unanswered
    });
    bool timedOut = false;
    EXPECT_EQ(Ask(500, Bytes(4), nullptr, 300, &timedOut), -1);
    EXPECT_TRUE(timedOut);
    auto slow = connection_->WaitMessage(10s);
    ASSERT_TRUE(slow);
    // The late reply comes after the time-out, right before the next request's own.
    ASSERT_TRUE(connection_->Reply(slow->messageId, PeerReply{666, Bytes(3)}));
    PeerBytes got;
    EXPECT_EQ(Ask(1000, Bytes(8), &got), 1001);
    EXPECT_EQ(got, Bytes(8));
    // And when the late reply arrives while the next request is already armed.
    EXPECT_EQ(Ask(500, {}, nullptr, 300, &timedOut), -1);
    auto slow2 = connection_->WaitMessage(10s);
    ASSERT_TRUE(slow2);
    // The stale reply is sent inside the handler, before the handler returns the real one, so the
    // client reads code 666 first while the new request is waiting. The id is captured by value
    // because it belongs to the earlier, timed-out request.
    SetHandler([id = slow2->messageId](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
        c.Reply(id, PeerReply{666, {}});
        return PeerReply{m.code + 1, {}};
    });
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_EQ(inbox_.Pending(), 0u); // an old reply is no error
}

// The request may wait 120 s but the test allows 60 s, so finishing in time proves that Close
// ended the wait and not the time-out. Waiting for the message on the server first makes sure the
// request has gone out before Close is called.
TEST_F(TransportTest, CloseDuringAWaitEndsItAsATimeOut) {
    SetHandler([](CPeerConnection&, const PeerMessage&) { return std::optional<PeerReply>(); });
    auto pending = std::async(std::launch::async, [&] {
        bool timedOut = false;
        int32_t code = Ask(500, {}, nullptr, 120000, &timedOut);
        return std::make_pair(code, timedOut);
    });
    ASSERT_TRUE(connection_->WaitMessage(10s));
    client_->Close();
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto [code, timedOut] = pending.get();
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(client_->GetSocketId(), 0);
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(client_->GetSocket(), -1);
    // Starts as true so that the false below is a real result: a request on a closed socket fails
    // at once and is not reported as a time-out, unlike the one that Close interrupted.
    bool t = true;
    EXPECT_EQ(Ask(1000, {}, nullptr, 10000, &t), -1);
    EXPECT_FALSE(t);
    EXPECT_TRUE(connection_->WaitClosed(10s));
}

// A connection lost during a wait is reported twice in different ways: the waiting caller gets -1
// with timedOut set, and the inbox gets a single closed notice. A later request fails with
// timedOut false, because it never starts to wait.
TEST_F(TransportTest, ServerCloseMidRequestGivesClosedNoticeAndEndsTheWait) {
    SetHandler([](CPeerConnection& c, const PeerMessage&) {
        c.Close();
        return std::optional<PeerReply>();
    });
    bool timedOut = false;
    EXPECT_EQ(Ask(500, {}, nullptr, 120000, &timedOut), -1);
    EXPECT_TRUE(timedOut);
    auto all = inbox_.UntilClosed();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(CInbox::IsNotice(*all[0], QEL_NOTICE_CLOSED));
    EXPECT_EQ(all[0]->head.socketId, client_->GetSocketId());
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(Ask(1000, {}, nullptr, 10000, &timedOut), -1);
    EXPECT_FALSE(timedOut);
}

TEST_F(TransportTest, ServerCloseMidFrameGivesOnlyTheClosedNotice) {
    // Half a frame, then the end of the stream: the half is never handed up.
    PeerBytes half = connection_->BuildFrames(QEL_FRAME_MESSAGE, 5, 0, 300, Bytes(100))[0];
    half.resize(half.size() / 2);
    ASSERT_TRUE(connection_->SendBytes(half));
    // Half a frame is not an error by itself, since the rest could still come. The client stays
    // connected until the stream really ends.
    EXPECT_TRUE(client_->IsConnected());
    connection_->Close();
    auto all = inbox_.UntilClosed();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(CInbox::IsNotice(*all[0], QEL_NOTICE_CLOSED));
    // The end of the stream, read by the worker with no request running, is what
    // IsConnected reports.
    EXPECT_FALSE(client_->IsConnected());
}

// The same client object is used again after Close. Its new socket id is larger than the old one,
// so messages of the two connections can be told apart, while message ids restart at 1.
TEST_F(TransportTest, ReconnectGetsANewSocketId) {
    int32_t first = client_->GetSocketId();
    client_->Close();
    ASSERT_TRUE(client_->Connect("127.0.0.1", server_.Port(), 5, inbox_.Poster(), 0, kQelGreeting,
                                 kQelGreetingLength, 10000));
    EXPECT_GT(client_->GetSocketId(), first);
    // The earlier connection_ belongs to the closed socket, so the server's new one has to be
    // fetched before anything is checked through it.
    connection_ = server_.WaitConnection(10s);
    ASSERT_TRUE(connection_);
    EXPECT_EQ(Ask(1000, {}), 1001);
    EXPECT_EQ(connection_->FrameLog().front().messageId, 1); // ids start again per connection
}

// Frames of one message of exactly the maximum fragment and of one byte more:
// stored stages, so that the stage output is 68 + data bytes.
class StoredTransportTest : public TransportTest {
  protected:
    StoredTransportTest() : TransportTest(0) {}
};

TEST_F(StoredTransportTest, FragmentsAtTheMaximumSize) {
    // A fragment carries up to 4000 bytes of stage output and its length word counts 56 more. Data
    // of 3932 gives 3932 + 68 = 4000, one frame of 4056. One byte more gives 4001, so a second
    // frame of 1 + 56 = 57. Data of 11932 gives 12000, exactly three full frames, with no empty
    // frame after them.
    struct Row {
        size_t data;
        std::vector<uint32_t> lengths;
    } rows[] = {{3932, {4056}}, {3933, {4056, 57}}, {3932 + 8000, {4056, 4056, 4056}}};
    // The frame log grows over the whole connection, so this is the index of the first frame of
    // the current row.
    size_t seen = 0;
    for (const Row& row : rows) {
        PeerBytes got;
        EXPECT_EQ(Ask(1000, Bytes(row.data), &got), 1001);
        EXPECT_EQ(got, Bytes(row.data));
        auto log = connection_->FrameLog();
        auto lengths = connection_->FrameLengths();
        ASSERT_EQ(lengths.size(), seen + row.lengths.size());
        for (size_t i = 0; i < row.lengths.size(); ++i) {
            const FRAME_HEADER& h = log[seen + i];
            EXPECT_EQ(lengths[seen + i], row.lengths[i]) << row.data;
            EXPECT_EQ(h.fragment, static_cast<int32_t>(i + 1));
            EXPECT_EQ(h.lastFragment, i + 1 == row.lengths.size() ? 1 : 0);
            // All fragments of a message share its id, while the serial goes up by one with every
            // frame.
            EXPECT_EQ(h.messageId, log[seen].messageId);
            EXPECT_EQ(h.serial, log[seen].serial + static_cast<int32_t>(i));
        }
        seen = lengths.size();
    }
    EXPECT_EQ(connection_->BadFrames(), 0);
}

// Each message needs two frames, so two senders that mixed their frames would break the server's
// reassembly. The test expects all 4 * 50 = 200 messages whole, with 200 different ids, which also
// shows that no id is handed out twice. No replies are wanted, so the threads compete for nothing
// but sending.
TEST_F(TransportTest, ConcurrentSendersNeverInterleaveFrames) {
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                PeerBytes data = Bytes(5000, static_cast<uint8_t>(i)); // two fragments each
                MSG_RECORD request = Request(100 + t, data);
                MSG_RECORD reply{};
                bool timedOut = false;
                EXPECT_TRUE(client_->SendRequest(Head(false), request, reply, timedOut, 1000));
            }
        });
    }
    for (auto& s : senders)
        s.join();
    std::set<int32_t> ids;
    for (int i = 0; i < 200; ++i) {
        auto m = connection_->WaitMessage(10s);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->data.size(), 5000u);
        ids.insert(m->messageId);
    }
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(connection_->BadFrames(), 0);
}

TEST_F(TransportTest, PartlySentMessageBreaksTheConnection) {
    // The server stops reading; a message far bigger than the socket buffers can
    // only go out in part, and the connection must not carry anything after it.
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on by more than one call, which a
    // plain future does not allow.
    std::shared_future<void> released = release.get_future().share();
    // Sets the promise when the test ends, also when an ASSERT returns early. Without it the
    // handler would stay blocked on the server's side. It is declared after the promise and so is
    // destroyed before it, while the reference is still valid.
    struct Releaser {
        std::promise<void>& p;
        ~Releaser() { p.set_value(); }
    } releaser{release};
    SetHandler([released](CPeerConnection&, const PeerMessage&) {
        released.wait();
        return std::optional<PeerReply>();
    });
    MSG_RECORD first = Request(5, {});
    MSG_RECORD reply{};
    bool timedOut = false;
    // This small message puts the server into its blocked handler, so from here on nothing is read
    // and the socket buffers can fill up.
    ASSERT_TRUE(client_->SendRequest(Head(false), first, reply, timedOut, 1000));
    // A small send buffer leaves less room for the kernel to swallow the 24 MiB message that
    // follows.
    int small = 4096;
    setsockopt(client_->GetSocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    PeerBytes huge = Bytes(24 << 20);
    MSG_RECORD big = Request(6, huge);
    // The send gives up after its 1000 ms. The call fails with timedOut false, because that flag
    // speaks of a missing reply and this message asked for none. The receiver would take whatever
    // was sent next for the rest of the cut message, so the connection is given up and the last
    // send below is refused.
    EXPECT_FALSE(client_->SendRequest(Head(false), big, reply, timedOut, 1000));
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(client_->IsConnected());
    auto notice = inbox_.Next();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(CInbox::IsNotice(*notice, QEL_NOTICE_ERROR));
    EXPECT_FALSE(client_->SendRequest(Head(false), first, reply, timedOut, 1000));
}

// No request on this connection has ever waited for a reply, so this one cannot be a late answer.
// That makes it an error, whereas a late reply to a timed-out request is dropped without a notice.
TEST_F(TransportTest, ReplyToAMessageSentWithoutReplyWantedIsAnError) {
    MSG_RECORD request = Request(77, {});
    MSG_RECORD reply{};
    bool timedOut = false;
    ASSERT_TRUE(client_->SendRequest(Head(false), request, reply, timedOut, 1000));
    auto m = connection_->WaitMessage(10s);
    ASSERT_TRUE(m);
    ASSERT_TRUE(connection_->Reply(m->messageId, PeerReply{10, Bytes(20)}));
    auto notice = inbox_.Next();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(CInbox::IsNotice(*notice, QEL_NOTICE_ERROR));
    EXPECT_EQ(notice->head.socketId, client_->GetSocketId());
}

// Replies whose fragments come out of order.
TEST_F(TransportTest, ReplyFragmentRepeatIsIgnoredAndAGapIsAnError) {
    // A repeated fragment is dropped and the reply still completes. With {0, 2} fragment 3 follows
    // fragment 1, which breaks the stream. The gap row has to stay last, because all rows share
    // one connection and it does not survive that row.
    struct Row {
        const char* name;
        std::vector<int> order; // indexes of the reply's three frames as sent
        bool answered;
    } rows[] = {{"in order", {0, 1, 2}, true}, {"repeat", {0, 0, 1, 1, 2}, true}, {"gap", {0, 2}, false}};
    for (const Row& row : rows) {
        SetHandler([&row](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
            auto frames = c.BuildFrames(QEL_FRAME_REPLY, m.messageId, 0, 10, Bytes(9000));
            for (int i : row.order)
                c.SendBytes(frames[static_cast<size_t>(i)]);
            return std::nullopt;
        });
        PeerBytes got;
        bool timedOut = false;
        int32_t code = Ask(500, {}, &got, row.answered ? 10000 : 300, &timedOut);
        if (row.answered) {
            EXPECT_EQ(code, 10) << row.name;
            EXPECT_EQ(got, Bytes(9000)) << row.name;
            EXPECT_EQ(inbox_.Pending(), 0u) << row.name;
        } else {
            EXPECT_TRUE(timedOut) << row.name;
            auto notice = inbox_.Next();
            ASSERT_TRUE(notice) << row.name;
            EXPECT_TRUE(CInbox::IsNotice(*notice, QEL_NOTICE_ERROR)) << row.name;
        }
        ASSERT_TRUE(connection_->WaitMessage(10s)); // the request itself stays queued
    }
}

// The first request has id 1 and the reply claims id 6, a message the client has not sent yet. An
// older id could be a late reply, but a newer one cannot, so it is an error and the request ends
// without an answer.
TEST_F(TransportTest, ReplyWithANewerIdIsAnError) {
    SetHandler([](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
        for (auto& f : c.BuildFrames(QEL_FRAME_REPLY, m.messageId + 5, 0, 10, {}))
            c.SendBytes(f);
        return std::nullopt;
    });
    bool timedOut = false;
    EXPECT_EQ(Ask(500, {}, nullptr, 300, &timedOut), -1);
    EXPECT_TRUE(timedOut);
    auto notice = inbox_.Next();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(CInbox::IsNotice(*notice, QEL_NOTICE_ERROR));
}

// Bad bytes from the server. Each row starts on a fresh connection; after the
// row's bytes the server pushes a good message and closes. A bad frame breaks
// the stream: one error notice and nothing after it, not even the closed
// notice. Bytes that are only dropped leave the stream in step, and the good
// push arrives before the closed notice.
class BadInputTest : public TransportTest {};

struct BadRow {
    const char* name;
    // Called after the row's connection is up, because the frames are built by that connection.
    std::function<PeerBytes(CPeerConnection&)> bytes;
    bool error; // one QEL_NOTICE_ERROR ends the connection
};

PeerBytes Frame(CPeerConnection& c, int32_t id = 50, size_t data = 10) {
    return c.BuildFrames(QEL_FRAME_MESSAGE, id, 0, 400, Bytes(data))[0];
}

// Offsets count from the start of the frame, whose first 4 bytes are the length word, so a header
// field at offset n is passed as 4 + n. The size is not checked: offset + 4 must lie within the
// buffer.
void Put32(PeerBytes& b, size_t offset, uint32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
}

// Recomputes the CRC after a change, so that only the change itself is wrong.
void Reseal(PeerBytes& f) {
    // The CRC covers the whole frame with its own flag and value fields taken as zero, so both are
    // cleared before it is computed. Writing either of them back earlier would give a different
    // sum.
    Put32(f, 4 + 8, 0);
    Put32(f, 4 + 12, 0);
    uint32_t crc = ComputeCrc(f.data(), f.size());
    Put32(f, 4 + 8, 1);
    Put32(f, 4 + 12, crc);
}

TEST_F(BadInputTest, Table) {
    // Resealing is the default so that the frame gets past the CRC check and is judged by the
    // changed field. The bad CRC row turns it off, as resealing would repair the very value it
    // spoils.
    auto changed = [](size_t offset, uint32_t value, bool reseal = true) {
        return [=](CPeerConnection& c) {
            PeerBytes f = Frame(c);
            Put32(f, offset, value);
            if (reseal) Reseal(f);
            return f;
        };
    };
    // Leaves the CRC alone, because the length word decides how many bytes are read before a CRC
    // can be checked at all.
    auto lengthWord = [](uint32_t value) {
        return [=](CPeerConnection& c) {
            PeerBytes f = Frame(c);
            Put32(f, 0, value);
            return f;
        };
    };
    // The length word counts what follows it. The largest valid value is 4000 + 56 = 4056, so 4057
    // is one too many, and 0xffffffff reads as -1. The frame of 24 is too short to be a message,
    // but its 4 + 24 = 28 bytes are all there, so it can be skipped and the next frame still
    // starts where it should.
    std::vector<BadRow> rows = {
        {"good frame", [](CPeerConnection& c) { return Frame(c); }, false},
        {"bad CRC", changed(4 + 12, 0x12345678, false), true},
        {"length word 0", lengthWord(0), true},
        {"negative length word", lengthWord(0xffffffffu), true},
        {"length word 100000", lengthWord(100000), true},
        {"length word 30", lengthWord(30), true},
        {"length word 4057", lengthWord(4057), true},
        {"short frame of 24",
         [](CPeerConnection&) {
             PeerBytes b(28, 0xEE);
             Put32(b, 0, 24);
             return b;
         },
         false},
        {"chunk length not L - 56", changed(56, 9), true},
        {"kind 3", changed(4 + 0, 3), true},
        {"message id 0", changed(4 + 24, 0), true},
        {"fragment 0", changed(4 + 28, 0), true},
        {"fragment 2 with nothing in progress", changed(4 + 28, 2), false},
        {"interrupted message",
         [](CPeerConnection& c) {
             // Message 61 starts while 60 is unfinished. Neither may reach the inbox: the check
             // below accepts codes 400 and 999, so a 401 or a 402 would fail the row.
             auto a = c.BuildFrames(QEL_FRAME_MESSAGE, 60, 0, 401, Bytes(6000));
             auto b = c.BuildFrames(QEL_FRAME_MESSAGE, 61, 0, 402, Bytes(6000));
             PeerBytes all = a[0];
             all.insert(all.end(), b[0].begin(), b[0].end());
             all.insert(all.end(), b[1].begin(), b[1].end());
             return all;
         },
         false},
        {"reply while none awaited",
         [](CPeerConnection& c) { return c.BuildFrames(QEL_FRAME_REPLY, 3, 0, 10, {})[0]; }, true},
        {"undecodable message",
         [](CPeerConnection&) {
             // The frame itself is well formed and just its payload cannot be decoded. The frame
             // borders are still known, so the message is dropped and the stream goes on.
             CByteBuffer f;
             FRAME_HEADER h{};
             h.kind = QEL_FRAME_MESSAGE;
             h.messageId = 70;
             h.fragment = 1;
             h.lastFragment = 1;
             PeerBytes junk = Bytes(40, 9);
             AppendFrame(f, h, junk.data(), 40, true);
             return PeerBytes(f.GetAt(0), f.GetAt(0) + f.GetSize());
         },
         false},
        {"garbage", [](CPeerConnection&) { return Bytes(300, 0x80); }, true},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectClient();
        ASSERT_TRUE(connection_->SendBytes(row.bytes(*connection_)));
        ASSERT_TRUE(connection_->Push(999, Bytes(12)));
        connection_->Close();
        std::vector<std::unique_ptr<QelSocketMessage>> all;
        // Stops at the first closed or error notice, or when Next gives nothing. Whatever comes
        // after that notice stays in the inbox and is caught by the Pending check. That check also
        // matters for the next row, which uses the same inbox.
        while (auto m = inbox_.Next()) {
            const bool last =
                CInbox::IsNotice(*m, QEL_NOTICE_CLOSED) || CInbox::IsNotice(*m, QEL_NOTICE_ERROR);
            all.push_back(std::move(m));
            if (last) break;
        }
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(client_->StreamBroken(), row.error);
        client_->Close(); // joins the worker: anything it posted after the end is in the inbox now
        EXPECT_EQ(inbox_.Pending(), 0u);
        int pushes = 0;
        for (auto& m : all) {
            // Notices carry message id 0, which is why a frame with that id counts as bad input.
            if (m->head.messageId == 0) continue;
            EXPECT_TRUE(m->record.code == 999 || m->record.code == 400);
            if (m->record.code == 999) ++pushes;
        }
        EXPECT_TRUE(CInbox::IsNotice(*all.back(), row.error ? QEL_NOTICE_ERROR : QEL_NOTICE_CLOSED));
        EXPECT_EQ(pushes, row.error ? 0 : 1);
    }
}

TEST_F(TransportTest, EndlessFragmentsStopAtTheReassemblyCap) {
    // A message that never ends cannot grow memory without bound: past the cap it
    // is a bad frame, which breaks the stream.
    PeerBytes stream;
    PeerBytes chunk = Bytes(4000);
    FRAME_HEADER h{};
    h.kind = QEL_FRAME_MESSAGE;
    h.messageId = 80;
    CByteBuffer frame;
    // Each chunk counts with its 4-byte length, so 4000 bytes add 4004. The loop sends one more
    // frame as long as the total so far is within the cap, so the last one passes it: a cap of
    // 10000 would take three frames, 12012 bytes. The lastFragment field stays 0, so the message
    // never completes.
    for (uint32_t total = 0; total <= kMaxReassembledSize; total += 4004) {
        ++h.fragment;
        frame.Clear();
        AppendFrame(frame, h, chunk.data(), 4000, true);
        stream.insert(stream.end(), frame.GetAt(0), frame.GetAt(0) + frame.GetSize());
    }
    ASSERT_TRUE(connection_->SendBytes(stream));
    ASSERT_TRUE(connection_->Push(999, {}));
    connection_->Close();
    auto notice = inbox_.Next();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(CInbox::IsNotice(*notice, QEL_NOTICE_ERROR));
    client_->Close();
    EXPECT_EQ(inbox_.Pending(), 0u); // neither the push after it nor the closed notice
}

TEST(SocketPosterTest, AReceiverThatIsGoneLeavesNothingBehind) {
    // The poster refuses: the socket frees what it carried (the leak checker watches).
    std::atomic<int> refused{0};
    QelSocketPoster gone = [&](uint32_t, std::unique_ptr<QelSocketMessage>) {
        ++refused;
        return false;
    };
    CPeerServer server(kTestKey, 128);
    ASSERT_TRUE(server.Start());
    CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    ASSERT_TRUE(
        client.Connect("127.0.0.1", server.Port(), 5, gone, 0, kQelGreeting, kQelGreetingLength, 1000));
    auto c = server.WaitConnection(10s);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Push(210000, Bytes(9000)));
    c->Close();
    for (int i = 0; i < 1000 && refused.load() < 2; ++i)
        std::this_thread::sleep_for(10ms); // push, then closed
    // One call for the whole push, however many fragments it took, and one for the closed notice.
    // A refused push does not stop the worker from posting the notice.
    EXPECT_EQ(refused.load(), 2);
}

TEST(SocketCloseTest, CloseReturnsWhileTheServerKeepsSending) {
    // The worker looks at the stop signal between messages: a server that sends
    // faster than the receiver takes its pushes must not keep Close waiting.
    CPeerServer server(kTestKey, 128);
    ASSERT_TRUE(server.Start());
    std::atomic<int> posted{0};
    QelSocketPoster slow = [&](uint32_t, std::unique_ptr<QelSocketMessage>) {
        ++posted;
        std::this_thread::sleep_for(200us); // a receiver slower than the flood
        return true;
    };
    CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    ASSERT_TRUE(
        client.Connect("127.0.0.1", server.Port(), 5, slow, 0, kQelGreeting, kQelGreetingLength, 1000));
    auto c = server.WaitConnection(10s);
    ASSERT_TRUE(c);
    PeerBytes block;
    for (int i = 1; i <= 1000; ++i)
        for (auto& f : c->BuildFrames(QEL_FRAME_MESSAGE, i, 0, 210000, Bytes(8)))
            block.insert(block.end(), f.begin(), f.end());
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop.load() && c->SendBytes(block)) {
        }
    });
    // Waits up to 10 s for 100 posts, so that Close is called while the worker is in the middle of
    // the flood.
    for (int i = 0; i < 1000 && posted.load() < 100; ++i)
        std::this_thread::sleep_for(10ms);
    // This check and the next must not be ASSERTs: returning with the flood thread still joinable
    // would end the whole program in its destructor.
    EXPECT_GE(posted.load(), 100);
    // Close runs on its own thread so that a hang shows up as a failed check after 30 s. The test
    // can then still end the flood and let Close finish.
    auto closing = std::async(std::launch::async, [&] { client.Close(); });
    EXPECT_EQ(closing.wait_for(30s), std::future_status::ready);
    stop.store(true);
    c->Close(); // ends the flood, and a worker that is still reading sees the end
    closing.wait();
    flood.join();
    EXPECT_EQ(client.GetSocketId(), 0);
}

TEST(SocketConnectTest, FailuresAndTheNameLookupHook) {
    CInbox inbox;
    CPeerServer server(kTestKey, 128);
    ASSERT_TRUE(server.Start());
    CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);

    // A port nobody listens on: refused, which also makes the socket writable.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    int closedPort = ntohs(a.sin_port);
    close(probe);
    EXPECT_FALSE(client.Connect("127.0.0.1", closedPort, 5, inbox.Poster(), 0, kQelGreeting, 21, 1000));
    EXPECT_EQ(client.GetSocketId(), 0);

    // The hook gives the address in network byte order and returns false for a name it does not
    // know, which makes Connect fail. The same client connects later, so failed attempts leave it
    // usable.
    SetNameLookup([](const std::string& host, uint32_t& address) {
        if (host != "game.test") return false;
        address = htonl(INADDR_LOOPBACK);
        return true;
    });
    EXPECT_FALSE(client.Connect("nowhere.test", server.Port(), 5, inbox.Poster(), 0, kQelGreeting, 21, 1000));
    EXPECT_FALSE(
        client.Connect(std::string(128, 'a'), server.Port(), 5, inbox.Poster(), 0, kQelGreeting, 21, 1000));
    EXPECT_TRUE(client.Connect("game.test", server.Port(), 5, inbox.Poster(), 0, kQelGreeting, 21, 1000));
    // The hook is not tied to the client, so it is removed before the first ASSERT that could
    // leave the test early. The checks made while it is set are EXPECTs for the same reason.
    SetNameLookup(nullptr);
    auto c = server.WaitConnection(10s);
    ASSERT_TRUE(c);
    EXPECT_TRUE(client.IsConnected());
    client.Close();
    EXPECT_TRUE(c->WaitClosed(10s));
    EXPECT_EQ(inbox.Pending(), 0u); // connect failures post nothing
}

TEST(SocketConnectTest, ModeWithoutGreetingWaitsForTheServersFirstData) {
    CInbox inbox;
    PeerServerOptions speaks;
    speaks.expectGreeting = false;
    speaks.sendOnAccept = Bytes(7); // dropped by the client: not a frame, yet no error
    CPeerServer server(kTestKey, 128);
    server.SetHandler([](CPeerConnection&, const PeerMessage& m) {
        return std::optional<PeerReply>(PeerReply{m.code, {}});
    });
    ASSERT_TRUE(server.Start(speaks));
    CQelSocket client(kTestKey, 128, QEL_TRANSFORM_AES, 0, true, 4000);
    // Mode 1 sends no greeting, and Connect returns once the server has sent something. If the 7
    // bytes were kept, they would be read as the start of a frame and nothing after them would
    // line up. The answered request below shows that they were dropped.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, inbox.Poster(), 1, nullptr, 0, 10000));
    MSG_RECORD request = Request(31, {});
    MSG_RECORD reply{};
    bool timedOut = false;
    ASSERT_TRUE(client.SendRequest(Head(true), request, reply, timedOut, 10000));
    EXPECT_EQ(reply.code, 31);
    FreeMessageData(&reply);
    EXPECT_EQ(inbox.Pending(), 0u);
    client.Close();

    PeerServerOptions silent;
    silent.expectGreeting = false;
    CPeerServer quiet(kTestKey, 128);
    ASSERT_TRUE(quiet.Start(silent));
    // The server accepts but says nothing, so Connect gives up after its 300 ms and leaves the
    // socket id at 0.
    EXPECT_FALSE(client.Connect("127.0.0.1", quiet.Port(), 5, inbox.Poster(), 1, nullptr, 0, 300));
    EXPECT_EQ(client.GetSocketId(), 0);
}

} // namespace

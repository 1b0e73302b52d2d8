// The table server's parsers of outside input: the client's byte stream cut into reads of any size, and the
// request bodies of an entered player in whatever phase the table has reached. Nothing a client sends may
// crash the server or lose a card.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/QelLog.h"
#include "tools/tableserver/LogLimiter.h"
#include "tools/tableserver/ServerTable.h"

namespace {

class CNullOutput : public ITableOutput {
  public:
    void Reply(int, int32_t, int32_t, const proto::Bytes&) override {}
    void Push(int, int32_t, const proto::Bytes&) override {}
};

// The request codes a player sends; the fuzzer picks among them so most inputs reach a handler.
const int32_t kCodes[] = {
    REQ_READY,      REQ_BID,           REQ_CALL_TRUMP,  REQ_BURY,        REQ_PLAY,
    REQ_SNAPSHOT,   REQ_TABLE_CHAT,    REQ_TABLE_CHAT2, REQ_RELAY,       REQ_GAME_IN_PROGRESS,
    REQ_USER_QUIT,  REQ_LEAVE_GAME,    REQ_EXIT_ASK,    REQ_EXIT_ANSWER, REQ_LOOK_ASK,
    REQ_LOOK_GRANT, REQ_TIMEOUT_CLAIM, REQ_VERSION,     REQ_NET_STATS};

void FuzzStream(const uint8_t* data, size_t size) {
    const std::array<uint8_t, 16> key = DefaultPacketKey();
    CServerStream stream(key.data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, data[0] & 2);
    std::vector<PeerMessage> out;
    size_t pos = 1;
    while (pos < size) {
        const size_t n = std::min<size_t>(size - pos, 1 + data[pos] % 97);
        if (stream.Feed(data + pos, n, out) == CServerStream::Status::Lost) break;
        pos += n;
    }
}

void FuzzRequests(const uint8_t* data, size_t size) {
    static TableSettings settings = [] {
        TableSettings s;
        s.robots = 3;
        s.robotDelayMs = s.dealDelayMs = s.trickDelayMs = 0;
        s.log = false;
        s.seed = 7;
        return s;
    }();
    uint32_t clock = 100000;
    int64_t ms = 0;
    CNullOutput out;
    CLogLimiter refusals("refusals");
    CLogLimiter seats("seat changes");
    CServerTable table(
        0, settings, out, refusals, seats, [&] { return clock; }, [&] { return ms; });
    TableSession session;
    session.id = 1;
    ENTER_GAME_USER enter{};
    enter.userId = 100;
    enter.tableNo = settings.firstTableNo;
    enter.chair = 0;
    int32_t code = 0;
    proto::Bytes reply;
    table.Enter(session, enter, nullptr, code, reply);
    // Each request: [code index][length][flags] then length bytes. Time moves on between requests, so the
    // robots act and the time-outs fire: the bodies meet every phase.
    size_t pos = 1;
    while (pos + 3 <= size) {
        PeerMessage m;
        m.code = kCodes[data[pos] % (sizeof kCodes / sizeof kCodes[0])];
        const size_t len = std::min<size_t>(data[pos + 1] * 4u, size - pos - 3);
        m.replyWanted = data[pos + 2] & 1;
        m.messageId = static_cast<int32_t>(pos);
        m.data.assign(data + pos + 3, data + pos + 3 + len);
        table.OnRequest(session, m);
        const int step = (data[pos + 2] >> 1) * 250;
        clock += static_cast<uint32_t>(step);
        ms += step;
        for (int i = 0; i < 8 && table.Tick(2000) > 0; ++i) {
        }
        pos += 3 + len;
    }
    table.OnDisconnect(session);
    for (int i = 0; i < 400 && table.Tick(2000) > 0; ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        FuzzStream(data, size);
    else
        FuzzRequests(data, size);
    return 0;
}

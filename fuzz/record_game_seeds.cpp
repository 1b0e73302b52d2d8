// Writes the seed corpora of fuzz_gamepushes and fuzz_gamereplies from a
// real round: the table server with three robots plays it against one
// silent person in chair 0 (the server acts for him when his waits run out),
// and what the person's session is pushed and answered becomes the seeds:
// the round cut at its phases, the table image of a snapshot and of an
// enter made mid-round, and the replies to the person's requests.
//   record_game_seeds <pushes corpus folder> <replies corpus folder> [seed]
#include "GameFuzzInput.h"

#include "protocol/GameBodies.h"
#include "tools/tableserver/LogLimiter.h"
#include "tools/tableserver/ServerTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace gamefuzz;

struct Message {
    int32_t code;
    proto::Bytes body;
};

class Recorder : public ITableOutput {
  public:
    void Reply(int session, int32_t, int32_t code, const proto::Bytes& data) override {
        if (session == 1) replies.push_back({code, data});
    }
    void Push(int session, int32_t code, const proto::Bytes& data) override {
        if (session == 1) pushes.push_back({code, data});
    }
    std::vector<Message> pushes, replies;
};

void Put16(std::vector<uint8_t>& out, size_t n) {
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
}

// One push record: the code's selector (or 0x80 and the code itself), the length, the body.
void AddPush(std::vector<uint8_t>& out, const Message& m) {
    size_t index = kPushCodeCount;
    for (size_t i = 0; i < kPushCodeCount; ++i)
        if (kPushCodes[i] == m.code) index = i;
    const size_t n = std::min<size_t>(m.body.size(), 0xFFFF);
    out.push_back(index < kPushCodeCount ? static_cast<uint8_t>(index) : 0x80);
    Put16(out, n);
    if (index >= kPushCodeCount)
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(m.code) >> s) & 0xFF));
    out.insert(out.end(), m.body.begin(), m.body.begin() + static_cast<std::ptrdiff_t>(n));
}

void AddImage(std::vector<uint8_t>& out, int32_t which, const proto::Bytes& image) {
    AddPush(out, {which, image});
}

// One reply record: the operation, the reply code's selector (or 0x80 and the code), the length, the body.
void AddReply(std::vector<uint8_t>& out, Op op, int32_t code, const proto::Bytes& body) {
    size_t index = kReplyCodeCount;
    for (size_t i = 0; i < kReplyCodeCount; ++i)
        if (kReplyCodes[i] == code) index = i;
    out.push_back(op);
    out.push_back(index < kReplyCodeCount ? static_cast<uint8_t>(index) : 0x80);
    const size_t n = std::min<size_t>(body.size(), 0xFFFF);
    Put16(out, n);
    if (index >= kReplyCodeCount)
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(code) >> s) & 0xFF));
    out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
}

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(folder + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The pushes from the first one with this code on, up to (and with) the first after it with `last`.
std::vector<uint8_t> Piece(const std::vector<Message>& pushes, uint8_t flags, int32_t first, int32_t last) {
    std::vector<uint8_t> out{flags};
    bool on = first == 0;
    for (const Message& m : pushes) {
        if (!on && m.code == first) on = true;
        if (!on) continue;
        AddPush(out, m);
        if (m.code == last) break;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pushes folder> <replies folder> [seed]\n", argv[0]);
        return 2;
    }
    const std::string pushDir = argv[1], replyDir = argv[2];
    TableSettings settings;
    settings.robots = 3;
    settings.robotDelayMs = settings.dealDelayMs = settings.trickDelayMs = 0;
    settings.log = false;
    settings.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 11;
    uint32_t clock = 100000;
    int64_t ms = 0;
    Recorder out;
    CLogLimiter refusals("refusals");
    CLogLimiter seats("seat changes");
    CServerTable table(
        0, settings, out, refusals, seats, [&] { return clock; }, [&] { return ms; });

    TableSession me;
    me.id = 1;
    ENTER_GAME_USER enter{};
    enter.userId = 100;
    enter.tableNo = settings.firstTableNo;
    enter.chair = 0;
    int32_t enterCode = 0;
    proto::Bytes enterReply;
    table.Enter(me, enter, nullptr, enterCode, enterReply);
    const proto::Head head{100, 0, settings.firstTableNo, 0};
    int messageId = 1;
    auto request = [&](int32_t code, const proto::Bytes& body) {
        PeerMessage m;
        m.code = code;
        m.replyWanted = 1;
        m.messageId = messageId++;
        m.data.assign(body.begin(), body.end());
        table.OnRequest(me, m);
    };
    request(REQ_READY, proto::HeadOnlyBody(head));

    // The round, with a snapshot in each phase and a looker-on's enter in the middle of it.
    std::vector<proto::Bytes> snapshots;
    proto::Bytes lookerEnter;
    for (int step = 0; step < 4000 && table.GetStats().rounds < 1; ++step) {
        clock += 500;
        ms += 500;
        for (int i = 0; i < 16 && table.Tick(2000) > 0; ++i) {
        }
        if (step % 40 == 20 && table.RoundRunning()) {
            const size_t before = out.replies.size();
            request(REQ_SNAPSHOT, proto::HeadOnlyBody(head));
            if (out.replies.size() > before) snapshots.push_back(out.replies.back().body);
            if (lookerEnter.empty()) {
                TableSession looker;
                looker.id = 2;
                ENTER_GAME_USER e = enter;
                e.userId = 200;
                e.lookOn = 1;
                int32_t code = 0;
                table.Enter(looker, e, nullptr, code, lookerEnter);
            }
        }
    }
    std::fprintf(stderr, "%zu pushes, %zu replies, %zu snapshots, rounds %ld\n", out.pushes.size(),
                 out.replies.size(), snapshots.size(), table.GetStats().rounds);

    // ---- pushes
    Write(pushDir, "round_whole", Piece(out.pushes, 0, 0, 0));
    Write(pushDir, "round_looking_on", Piece(out.pushes, 4, 0, 0));
    Write(pushDir, "round_bidding", Piece(out.pushes, 0, EV_GAME_START, EV_BIDDING_DONE));
    Write(pushDir, "round_to_burying", Piece(out.pushes, 0, EV_GAME_START, EV_BOTTOM_BURIED));
    Write(pushDir, "round_face_up_bottom", Piece(out.pushes, 8, EV_GAME_START, EV_BOTTOM_BURIED));
    Write(pushDir, "round_from_first_play", Piece(out.pushes, 0, EV_CARDS_PLAYED, 0));
    Write(pushDir, "round_result", Piece(out.pushes, 0, EV_GAME_RESULT, 0));
    // Four snapshots spread over the round's phases.
    for (size_t i = 0; i < snapshots.size() && i < 4; ++i) {
        std::vector<uint8_t> s{0};
        AddImage(s, kSnapshotImage, snapshots[i * snapshots.size() / 4]);
        Write(pushDir, "snapshot_" + std::to_string(i), s);
    }
    if (!lookerEnter.empty()) {
        // The enter reply: the chairs' records, then the image.
        std::vector<uint8_t> s{4};
        const size_t records = 4 * sizeof(NET_USER);
        AddImage(s, kEnterImage,
                 lookerEnter.size() > records ? proto::Bytes(lookerEnter.begin() + records, lookerEnter.end())
                                              : lookerEnter);
        Write(pushDir, "enter_image", s);
    }

    // A server that floods: bids from one chair without end, then system lines without end.
    for (const Message& m : out.pushes) {
        if (m.code != EV_GAME_START) continue;
        std::vector<uint8_t> flood{0};
        AddPush(flood, m);
        for (int i = 0; i < 300; ++i) {
            proto::Bytes bid(16, 0);
            proto::BodyWriter w(bid);
            w.PutI32(4, 1);
            w.PutI32(12, 100 + i);
            AddPush(flood, {EV_BID, bid});
        }
        for (int i = 0; i < 300; ++i) {
            proto::Bytes line(48, 0);
            proto::BodyWriter(line).PutI32(8, 2); // kind 2: a line as it stands
            const std::string text = "line " + std::to_string(i) + "\r\n";
            std::copy(text.begin(), text.end(), line.begin() + 36);
            AddPush(flood, {EV_SYSTEM_CHAT, line});
        }
        Write(pushDir, "floods", flood);
        break;
    }

    // ---- replies
    std::vector<uint8_t> r{0};
    AddReply(r, kEnter, enterCode, enterReply);
    AddReply(r, kEnter, REPLY_ENTERED, lookerEnter);
    for (size_t i = 0; i < snapshots.size() && i < 4; ++i)
        AddReply(r, kSnapshot, REPLY_OK, snapshots[i * snapshots.size() / 4]);
    Write(replyDir, "enter_and_snapshots", r);
    for (size_t i = 0; i < snapshots.size() && i < 3; ++i) {
        std::vector<uint8_t> one{static_cast<uint8_t>(i)};
        AddReply(one, kSnapshot, REPLY_OK, snapshots[i * snapshots.size() / 3]);
        AddReply(one, kPlay, REPLY_OK, proto::PlayReplyBody({static_cast<int32_t>((i + 1) % 4), 1}));
        Write(replyDir, "snapshot_then_play_" + std::to_string(i), one);
    }
    const int wanted[3] = {5, 6, 7};
    std::vector<uint8_t> plays{0};
    AddReply(plays, kPlay, REPLY_OK, proto::PlayReplyBody({1, 0}));
    AddReply(plays, kPlay, REPLY_PLAY_CORRECTION, proto::PlayCorrectionBody(wanted, 3));
    AddReply(plays, kPlay, REPLY_REFUSED, {});
    Write(replyDir, "plays", plays);
    std::vector<uint8_t> acts{0};
    for (Op op : {kCallTrump,       kBury,        kBid,        kRelay,
                  kExitAsk,         kTableData,   kInProgress, kVersion,
                  kOpenSafeBox,     kToSafeBox,   kToGame,     kChallenge,
                  kAllowanceConfig, kAllowance,   kAllowance2, kReward,
                  kStart,           kChangeTable, kSeat,       kLeave})
        AddReply(acts, op, REPLY_OK, proto::Bytes(op == kAllowanceConfig ? 124 : 32, 0));
    Write(replyDir, "every_request_ok", acts);
    return 0;
}

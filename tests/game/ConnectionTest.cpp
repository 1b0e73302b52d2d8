// The game's requests against the scripted server: every body byte for byte,
// the looker-on guard, and what each reply (good, short, long, refused) does.
#include "ModelFixture.h"
#include "tests/common/Bodies.h"

#include "support/TextCodec.h"

namespace {
using namespace model;

// Me: user 1000 in chair 0 at table 3, room 77, game 55; users 1000 + chair around.
constexpr int32_t kMe = 1000, kRoom = 77, kTable = 3, kGame = 55;

// Expected bytes: a zeroed body with ints at offsets.
struct Bytes {
    // Round brackets are needed: they ask for size zero bytes, while braces would make a
    // two-element list.
    explicit Bytes(size_t size) : b(size, 0) {}
    // The int is copied in the machine's own byte order, and memcpy allows offsets that are not
    // aligned. The offset is not checked, so off + 4 must stay within the size. Returning the
    // object lets the fields be chained.
    Bytes& I(size_t off, int32_t v) {
        memcpy(b.data() + off, &v, 4);
        return *this;
    }
    // The 16 bytes that open the request bodies below: user, room, table and chair. The user and
    // chair are parameters because some requests are sent on behalf of another player.
    Bytes& Head(int32_t user, int32_t chair) { return I(0, user).I(4, kRoom).I(8, kTable).I(12, chair); }
    // No terminator is copied; the zeroed body supplies it when the text ends before its field
    // does.
    Bytes& Text(size_t off, const std::string& t) {
        memcpy(b.data() + off, t.data(), t.size());
        return *this;
    }
    PeerBytes b;
};

// Runs the real connection against a server in the same process. The answerer records each message
// and replies from the script, so a test can check both what was sent and how a reply is taken.
class ConnectionTest : public testing::Test {
  protected:
    void SetUp() override {
        // The handler is in place before the server starts, so no message can arrive without one.
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
        // The session line supplies the values of the constants above: game 55, room 77, user 1000
        // and table 3.
        ASSERT_TRUE(app.Session().Parse("55|127.0.0.1|77|0|0|1000|3|0|0"));
        app.Seat(0);
        app.state.Info().bottomSize = 10;
        app.state.Info().trumpSuit = 3;
        app.state.Info().levelRank = 9;
        // The cipher is set before connecting, and the server below is built with the same packet
        // key; otherwise neither side could read the other.
        app.connection.SetPacketCipher();
        int proxyFailed = 0;
        // A fatal failure here makes gtest skip the test body, so the tests may rely on a live
        // connection.
        ASSERT_TRUE(app.connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
    }
    void TearDown() override { app.SetMainFrame(nullptr); }
    // The n-th message of code (1-based) as the server received it.
    PeerMessage Sent(int32_t code, int nth = 1) {
        // Requests that do not wait for a reply may return before the server has read them, so
        // this pumps for up to five seconds until the n-th one is there.
        EXPECT_TRUE(PumpUntil([&] { return answers.Count(code) >= nth; }, 5000)) << code;
        int seen = 0;
        for (const auto& m : answers.Received())
            if (m.code == code && ++seen == nth) return m;
        // After a timeout an empty message comes back, and the caller's size check then fails
        // instead of reading missing bytes.
        return PeerMessage{};
    }
    // The script is a member and keeps earlier replies: setting a reply for one code leaves those
    // of the others in force.
    void Script(int32_t code, int32_t reply, PeerBytes data = {}) {
        script.replies[code] = PeerReply{reply, std::move(data)};
        answers.SetScript(script);
    }
    // A play answered by the script; the outs start as the caller sets them.
    struct PlayResult {
        bool ok;
        int next, over;
        std::vector<int> wanted;
        PLAY_INFO play;
    };
    // The outs get values that the call would not produce by chance, -1, -7 and a record of 0x5A
    // bytes, so a test can tell an out left alone from one that was written.
    PlayResult Play(std::vector<int> ids) {
        PlayResult r{};
        r.next = -1;
        r.over = -7;
        r.wanted.assign(48, -1);
        memset(&r.play, 0x5A, sizeof r.play);
        r.ok = app.connection.SendPlayCards(ids.data(), r.wanted.data(), r.next, r.over, r.play);
        return r;
    }

    TestWorld world;
    FrameworkScript script;
    // Members are destroyed in reverse order: first the app with its connection, then the server,
    // and last the answerer whose handler the server calls.
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    ModelTestApp app;
};

// Each row sends one request and gives the exact body the server must receive. The server relies
// on sizes and offsets, so a moved or resized field shows here as the first differing byte.
TEST_F(ConnectionTest, EveryRequestBodyIsByteExact) {
    const std::string machine = GetMachineId();
    // In the play body the machine id starts at 32, and the claim's starts at 52. The expected
    // bodies rely on its fixed length of 31.
    ASSERT_EQ(machine.size(), 31u);
    std::vector<int> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(100 + i);
    std::string text;
    // The exit reason starts at 16 of an 80-byte body, so 60 characters end at 76 and still leave
    // room for the terminator.
    std::string reason60(60, 'r');
    // More than the 256 bytes a relay can carry, and with differing neighbours, so a shifted copy
    // would be noticed.
    uint8_t relayData[300];
    for (int i = 0; i < 300; ++i)
        relayData[i] = static_cast<uint8_t>(i);
    // The ready request sends the caller's 32 bytes as they are; the odd value at 16 shows that
    // they are not rebuilt on the way.
    Bytes ready(32);
    ready.Head(kMe, 0).I(16, 0x11223344);

    // The send is stored as a function, so it runs when the loop reaches its row and not while the
    // table is being built. The wanted flag is 1 for requests that wait for their reply.
    struct Row {
        const char* what;
        std::function<void()> send;
        int32_t code;
        int32_t replyWanted;
        PeerBytes body;
    } rows[] = {
        {"call", [&] { app.connection.SendCallTrump(Card(2, 9), 1, -1); }, REQ_CALL_TRUMP, 1,
         Bytes(48)
             .Head(kMe, 0)
             .I(16, Card(2, 9))
             .I(20, 2)
             .I(24, 9)
             .I(28, 1)
             .I(32, -1)
             .I(36, kTable)
             .I(40, 0)
             .I(44, kMe)
             .b},
        // The suit of a two-card call is the second card's.
        {"call two", [&] { app.connection.SendCallTrump(156, 2, 157); }, REQ_CALL_TRUMP, 1,
         Bytes(48)
             .Head(kMe, 0)
             .I(16, 156)
             .I(20, 4)
             .I(24, 1)
             .I(28, 2)
             .I(32, 157)
             .I(36, kTable)
             .I(40, 0)
             .I(44, kMe)
             .b},
        {"call pass", [&] { app.connection.SendCallTrump(0, 0, -1); }, REQ_CALL_TRUMP, 1,
         Bytes(48).Head(kMe, 0).I(20, 0).I(24, 1).I(32, -1).I(36, kTable).I(44, kMe).b},
        {"call for", [&] { EXPECT_TRUE(app.connection.SendCallTrumpFor(2)); }, REQ_CALL_TRUMP, 0,
         Bytes(48)
             .Head(1002, 2)
             .I(16, 0)
             .I(20, 0)
             .I(24, 1)
             .I(28, 1)
             .I(32, -1)
             .I(36, kTable)
             .I(40, 0)
             .I(44, kMe)
             .b},
        {"bury", [&] { app.connection.SendBuryBottom(text, ten.data()); }, REQ_BURY, 1,
         [&] {
             // The bury body has a fixed size. Ten ids fill offsets 16 to 55, and the fields from
             // 144 on stay put however many ids there are.
             Bytes b(160);
             b.Head(kMe, 0);
             for (int i = 0; i < 10; ++i)
                 b.I(16 + 4 * i, 100 + i);
             return b.I(144, kTable).I(148, 0).I(152, kMe).b;
         }()},
        {"bury six",
         [&] {
             // The size changes just for this call and goes back to 10 afterwards, since the rows
             // share one state.
             app.state.Info().bottomSize = 6;
             app.connection.SendBuryBottom(text, ten.data());
             app.state.Info().bottomSize = 10;
         },
         REQ_BURY, 1,
         [&] {
             // The list passed in still has ten ids, but six are sent: offsets 16 to 39 are filled
             // and the bytes from 40 on must be zero.
             Bytes b(160);
             b.Head(kMe, 0);
             for (int i = 0; i < 6; ++i)
                 b.I(16 + 4 * i, 100 + i);
             return b.I(144, kTable).I(148, 0).I(152, kMe).b;
         }()},
        {"bury for", [&] { EXPECT_TRUE(app.connection.SendBuryBottomFor(3)); }, REQ_BURY, 0,
         Bytes(160).Head(1003, 3).I(144, kTable).I(148, 0).I(152, kMe).b},
        {"play one", [&] { Play(List48({Card(1, 5)})); }, REQ_PLAY, 1,
         Bytes(108)
             .Head(kMe, 0)
             .I(20, kTable)
             .I(24, 0)
             .I(28, kMe)
             .Text(32, machine)
             .I(80, 1)
             .I(100, 1)
             .I(104, Card(1, 5))
             .b},
        // Twelve cards among 48 places, typed as the rules classify them.
        {"play twelve",
         [&] {
             // The connection gets 48 places with -1 behind the cards, the form in which the card
             // set hands over a selection.
             std::vector<int> l(48, -1);
             for (int i = 0; i < 12; ++i)
                 l[static_cast<size_t>(i)] = Card(0, 2 + i);
             Play(l);
         },
         REQ_PLAY, 1,
         [&] {
             // A play body grows with its cards: 104 bytes plus 4 for each id, so 104 + 12 * 4 =
             // 152. The single card above gives 108.
             Bytes b(152);
             b.Head(kMe, 0).I(20, kTable).I(24, 0).I(28, kMe).Text(32, machine);
             std::vector<int> l(48, -1);
             for (int i = 0; i < 12; ++i)
                 l[static_cast<size_t>(i)] = Card(0, 2 + i);
             // The expected type comes from the same rules, with the trump suit 3 and level 9 of
             // SetUp, so this checks that the type is sent and not how it is found.
             b.I(80, Rules().GetCardType(l.data(), 48, 3, 9)).I(100, 12);
             for (int i = 0; i < 12; ++i)
                 b.I(104 + 4 * i, Card(0, 2 + i));
             return b.b;
         }()},
        {"play for", [&] { app.connection.SendPlayFor(1, 5); }, REQ_PLAY, 0,
         Bytes(104).Head(1001, 1).I(20, kTable).I(24, 0).I(28, kMe).Text(32, machine).I(80, 5).b},
        {"timeout claim", [&] { app.connection.SendTimeoutClaim(); }, REQ_TIMEOUT_CLAIM, 0,
         Bytes(100).Head(1003, 3).I(16, 1).I(40, kTable).I(44, 0).I(48, kMe).Text(52, machine).b},
        {"bid", [&] { app.connection.SendBid(0, 135); }, REQ_BID, 1,
         Bytes(40).Head(kMe, 0).I(16, 0).I(20, 135).b},
        {"pass", [&] { app.connection.SendBid(1, 0); }, REQ_BID, 1, Bytes(40).Head(kMe, 0).I(16, 1).b},
        {"look ask", [&] { app.connection.SendLookCardsAsk(); }, REQ_LOOK_ASK, 0, Bytes(32).Head(kMe, 0).b},
        {"look grant", [&] { app.connection.SendLookCardsGrant(5005, 1); }, REQ_LOOK_GRANT, 0,
         Bytes(40).Head(kMe, 0).I(16, 5005).I(20, 1).b},
        {"snapshot", [&] { app.connection.GetTableInfo(); }, REQ_SNAPSHOT, 1, Bytes(32).Head(kMe, 0).b},
        {"ready", [&] { app.connection.SendReady(text, ready.b.data()); }, REQ_READY, 0, ready.b},
        {"exit empty", [&] { app.connection.SendExitRequest(""); }, REQ_EXIT_ASK, 0,
         Bytes(80).Head(kMe, 0).b},
        {"exit 60", [&] { app.connection.SendExitRequest(reason60); }, REQ_EXIT_ASK, 0,
         Bytes(80).Head(kMe, 0).Text(16, reason60).b},
        // A reason too long for its field keeps its terminator and whole characters.
        {"exit long",
         [&] { app.connection.SendExitRequest(std::string(40, 'x') + "中文中文中文中文中文中文"); },
         REQ_EXIT_ASK, 0,
         Bytes(80).Head(kMe, 0).Text(16, std::string(40, 'x') + Utf8ToGbk("中文中文中文中文中文中")).b},
        {"exit answer", [&] { app.connection.SendExitAnswer(1002, 0); }, REQ_EXIT_ANSWER, 0,
         Bytes(40).Head(kMe, 0).I(16, 1002).I(20, 0).b},
        {"relay 300", [&] { app.connection.SendTableRelay(RELAY_PROBE, 300, relayData, false); }, REQ_RELAY,
         0,
         [&] {
             // The data starts at 38 and is cut to 256 bytes, which ends at 294; the size is
             // rounded up to a multiple of four, 296. In the same way an empty relay has 40 bytes
             // and not 38.
             Bytes b(296);
             b.Head(kMe, 0).I(16, -1).I(20, kGame).I(24, RELAY_PROBE).I(32, 0);
             // The length takes two bytes with the low one first, so 256 is 0x00, 0x01.
             b.b[36] = 0x00;
             b.b[37] = 0x01; // 256
             memcpy(b.b.data() + 38, relayData, 256);
             return b.b;
         }()},
        {"relay none", [&] { app.connection.SendTableRelay(RELAY_PROBE_END, 0, relayData, true); }, REQ_RELAY,
         1, Bytes(40).Head(kMe, 0).I(16, -1).I(20, kGame).I(24, RELAY_PROBE_END).I(32, 1).b},
        {"relay negative", [&] { app.connection.SendTableRelay(RELAY_PROBE_ANSWER, -9, relayData, false); },
         REQ_RELAY, 0, Bytes(40).Head(kMe, 0).I(16, -1).I(20, kGame).I(24, RELAY_PROBE_ANSWER).b},
    };
    // Several rows share a request code, so the count per code says which of the received messages
    // belongs to the row. A new entry starts at 0.
    std::map<int32_t, int> counts;
    for (const Row& r : rows) {
        r.send();
        const PeerMessage m = Sent(r.code, ++counts[r.code]);
        EXPECT_EQ(m.replyWanted, r.replyWanted) << r.what;
        // The sizes must agree before the bytes are compared, as the loop indexes both bodies with
        // one limit.
        ASSERT_EQ(m.data.size(), r.body.size()) << r.what;
        for (size_t i = 0; i < r.body.size(); ++i)
            if (m.data[i] != r.body[i]) {
                // Only the first difference is reported, because one shifted field would make
                // many. The casts print numbers; a uint8_t would be written as a character.
                ADD_FAILURE() << r.what << ": byte " << i << " is " << int(m.data[i]) << ", want "
                              << int(r.body[i]);
                break;
            }
    }
}

// Here the seat is taken as a looker-on. The guarded requests must return false and put nothing on
// the wire; a false result alone would not prove the second part.
TEST_F(ConnectionTest, ALookerOnSendsNoneOfTheGuardedRequests) {
    app.Seat(0, true);
    std::string text = "old";
    uint8_t head[32] = {};
    int ids[48];
    CCardList::Clear(ids);
    ids[0] = Card(1, 5);
    int wanted[48], next = -1, over = 0;
    PLAY_INFO play{};
    EXPECT_FALSE(app.connection.SendReady(text, head));
    EXPECT_FALSE(app.connection.SendCallTrumpFor(1));
    EXPECT_FALSE(app.connection.SendBuryBottom(text, ids));
    EXPECT_FALSE(app.connection.SendBuryBottomFor(1));
    EXPECT_FALSE(app.connection.SendPlayCards(ids, wanted, next, over, play));
    EXPECT_FALSE(app.connection.SendPlayFor(1, 0));
    EXPECT_FALSE(app.connection.SendTimeoutClaim());
    // The unguarded bid goes out and is the first thing the server sees.
    EXPECT_TRUE(app.connection.SendBid(1, 0));
    // Messages on one connection arrive in order. Once the bid is there, a request sent before it
    // would have been received too, so a total of one rules that out.
    ASSERT_TRUE(PumpUntil([&] { return answers.Count(REQ_BID) == 1; }));
    EXPECT_EQ(answers.Received().size(), 1u);
}

// The reply carries two ints, the next chair and whether the trick is over. The rest of the play
// record is filled in by the client from its own seat and the cards it sent.
TEST_F(ConnectionTest, AcceptedPlayFillsTheOwnPlayRecordWithTheIdsSent) {
    Script(REQ_PLAY, 10, proto::IntsBody({2, 1}));
    const PlayResult r = Play(List48({Card(1, 5), Card(1, 5, 1)}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.next, 2);
    EXPECT_EQ(r.over, 1);
    EXPECT_EQ(r.play.userId, kMe);
    EXPECT_EQ(r.play.chair, 0);
    EXPECT_EQ(r.play.nextChair, 2);
    EXPECT_EQ(r.play.trickOver, 1);
    EXPECT_EQ(r.play.type, CT_PAIR);
    EXPECT_EQ(r.play.count, 2);
    EXPECT_EQ(r.play.ids[0], Card(1, 5));
    EXPECT_EQ(r.play.ids[1], Card(1, 5, 1));
    // The record was full of 0x5A before the call, so zeros here show that it is cleared before it
    // is filled.
    for (int i = 2; i < 64; ++i)
        EXPECT_EQ(r.play.ids[i], 0) << i;
    EXPECT_EQ(r.play.cardsLeft, 0);
    EXPECT_EQ(r.play.position, 0);
    EXPECT_EQ(r.play.unused16, 0);
    // An accepted play asks for no other cards, so the wanted list keeps its -1s.
    EXPECT_EQ(r.wanted, std::vector<int>(48, -1));
    // A reply longer than its two ints is read for them only.
    PeerBytes longer = proto::IntsBody({3, 0});
    // The first eight bytes are the two ints, and the other 392 are filler that must not disturb
    // them.
    longer.resize(400, 0xAB);
    Script(REQ_PLAY, 10, longer);
    const PlayResult l = Play(List48({Card(1, 6)}));
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.next, 3);
    EXPECT_EQ(l.over, 0);
}

// The outs are written only after the whole reply has been checked, so a caller that gets false
// can go on with its old values.
TEST_F(ConnectionTest, PlayRepliesThatCannotBeReadFailAndLeaveTheOuts) {
    // Builds a correction: four ints the client skips, the count at offset 16 and the ids from 20.
    // A given size fills the body up with zeros, and 276 is 20 + 64 * 4, the full record.
    auto correction = [](int32_t count, std::vector<int32_t> ids, size_t size = 0) {
        PeerBytes b = proto::IntsBody({9, 9, 9, 9, count});
        for (int32_t id : ids)
            testbody::AppendI32(b, id);
        if (size) b.resize(size, 0);
        return b;
    };
    // The counts 49 and -1 come with a full-size body, so the count itself has to be refused: 49
    // would fit the record's 64 places but not the 48 of the wanted list. The row with three ids
    // claimed and two present has 28 bytes where 32 are needed.
    struct Row {
        const char* what;
        int32_t code;
        PeerBytes data;
    } rows[] = {
        {"ok without a body", 10, {}},
        {"ok of one int", 10, proto::IntsBody({2})},
        {"ok of seven bytes", 10, PeerBytes(7, 1)},
        {"ok naming no chair", 10, proto::IntsBody({4, 0})},
        {"ok naming a negative chair", 10, proto::IntsBody({-1, 1})},
        {"correction of 19 bytes", 221100, PeerBytes(19, 0)},
        {"correction count 49", 221100, correction(49, {}, 276)},
        {"correction count 65", 221100, correction(65, {}, 276)},
        {"correction count -1", 221100, correction(-1, {}, 276)},
        {"correction ids beyond the body", 221100, correction(3, {Card(1, 5), Card(1, 6)})},
        {"correction naming no card", 221100, correction(2, {Card(1, 5), 162})},
        {"correction naming -1", 221100, correction(1, {-1})},
        {"server text", 60031, PeerBytes{'n', 'o', 0}},
        {"another code", 10100, proto::IntsBody({2, 1})},
    };
    for (const Row& r : rows) {
        Script(REQ_PLAY, r.code, r.data);
        const PlayResult p = Play(List48({Card(1, 5)}));
        EXPECT_FALSE(p.ok) << r.what;
        EXPECT_EQ(p.next, -1) << r.what;
        EXPECT_EQ(p.over, -7) << r.what;
        // This also covers the correction whose second id is 162: its first id is sound, yet it
        // must not be written.
        EXPECT_EQ(p.wanted, std::vector<int>(48, -1)) << r.what;
        // Four bytes of the 0x5A fill read as one int, so the record was not touched.
        EXPECT_EQ(p.play.userId, 0x5A5A5A5A) << r.what;
    }
}

// The play counts as refused, so the result is false and the next chair stays as it was, but the
// wanted list names the cards the server expects instead.
TEST_F(ConnectionTest, APlayCorrectionNamesTheWantedCards) {
    PeerBytes b = proto::IntsBody({0, 0, 0, 0, 2, Card(1, 5), Card(1, 5, 1)});
    Script(REQ_PLAY, REPLY_PLAY_CORRECTION, b);
    PlayResult p = Play(List48({Card(1, 5)}));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.next, -1);
    EXPECT_EQ(p.wanted, List48({Card(1, 5), Card(1, 5, 1)}));
    // The full record of 64 places with n within my hand's 48.
    b = proto::IntsBody({0, 0, 0, 0, 48});
    // All 64 places hold an id, while the count says 48. The last wanted place must then be id 47,
    // and the ids behind it must not be written.
    for (int i = 0; i < 64; ++i)
        testbody::AppendI32(b, i);
    Script(REQ_PLAY, REPLY_PLAY_CORRECTION, b);
    p = Play(List48({Card(1, 5)}));
    EXPECT_EQ(p.wanted[47], 47);
    // n = 0 leaves all -1: the caller resynchronises.
    Script(REQ_PLAY, REPLY_PLAY_CORRECTION, proto::IntsBody({0, 0, 0, 0, 0}));
    p = Play(List48({Card(1, 5)}));
    EXPECT_FALSE(p.ok);
    // This looks the same to the caller as a reply that could not be read, so both lead to the
    // same handling.
    EXPECT_EQ(p.wanted, std::vector<int>(48, -1));
}

// The reply is copied over the whole table state, so it has to have exactly the size of the image
// and come with code 10. A refused one must leave the old state as it is.
TEST_F(ConnectionTest, TheSnapshotMustBeExactlyTheImage) {
    GAME_TABLE_INFO image{};
    image.roundNumber = 12;
    image.status = 0x101;
    image.turnSeconds = 99;
    PeerBytes good(sizeof image);
    memcpy(good.data(), &image, sizeof image);
    // The old round number is 5 and the image says 12, so one getter tells which of the two is in
    // place.
    app.state.Info().roundNumber = 5;
    // 4335 and 4337 lie one byte to either side of the image's size; the others are empty, far too
    // short and far too long.
    for (size_t bad : {0u, 8u, 4335u, 4337u, 8480u}) {
        PeerBytes b = good;
        // Resizing cuts the good image or extends it with 0x7F, so the bytes that remain are sound
        // and the size is the one thing wrong.
        b.resize(bad, 0x7F);
        Script(REQ_SNAPSHOT, 10, b);
        EXPECT_FALSE(app.connection.GetTableInfo()) << bad;
        EXPECT_EQ(app.state.GetRoundNumber(), 5) << bad;
    }
    // Here the body is right and the code is not, which shows that the code is checked as well as
    // the size.
    Script(REQ_SNAPSHOT, 60031, good);
    EXPECT_FALSE(app.connection.GetTableInfo());
    Script(REQ_SNAPSHOT, 1000, good);
    EXPECT_FALSE(app.connection.GetTableInfo());
    EXPECT_EQ(app.state.GetRoundNumber(), 5);
    Script(REQ_SNAPSHOT, 10, good);
    EXPECT_TRUE(app.connection.GetTableInfo());
    EXPECT_EQ(app.state.GetRoundNumber(), 12);
    EXPECT_EQ(app.state.GetStatus(), 0x101);
    EXPECT_EQ(app.state.Info().turnSeconds, 99);
}

// Success means code 10 and nothing else, for the bid, the trump call and the bury alike.
TEST_F(ConnectionTest, WaitedRequestsAreTrueOnlyForReplyTen) {
    struct Row {
        int32_t code;
        bool want;
    } rows[] = {{10, true}, {10100, false}, {1000, false}, {60031, false}};
    std::string text;
    std::vector<int> ten(10, 5);
    for (const Row& r : rows) {
        // Code 60031 carries a text for the player, so its reply needs a body that ends in a zero
        // byte; the other codes go without one.
        Script(REQ_BID, r.code, r.code == 60031 ? PeerBytes{'x', 0} : PeerBytes{});
        Script(REQ_CALL_TRUMP, r.code, r.code == 60031 ? PeerBytes{'x', 0} : PeerBytes{});
        Script(REQ_BURY, r.code, r.code == 60031 ? PeerBytes{'x', 0} : PeerBytes{});
        EXPECT_EQ(app.connection.SendBid(0, 100), r.want) << r.code;
        EXPECT_EQ(app.connection.SendCallTrump(Card(2, 9), 1, -1), r.want) << r.code;
        // Cleared each time, so the text checked below must come from this bury reply.
        text.clear();
        EXPECT_EQ(app.connection.SendBuryBottom(text, ten.data()), r.want) << r.code;
        if (r.code == 60031) {
            EXPECT_EQ(text, "x"); // the server's own text reaches the caller
        }
    }
    // Not awaited: the code reads 0, so these report false.
    EXPECT_FALSE(app.connection.SendPlayFor(1, 0));
    EXPECT_FALSE(app.connection.SendTimeoutClaim());
    // This request is not awaited either, but it reports whether it was sent, so its result must
    // not be read like those of the two above.
    EXPECT_TRUE(app.connection.SendLookCardsAsk());
    // Play requests use the game's own limit of 10; a code the game does not list falls back to a
    // longer one.
    EXPECT_EQ(app.connection.GetRequestTimeout(REQ_PLAY), 10);
    EXPECT_EQ(app.connection.GetRequestTimeout(200110), 30); // the framework's
}

// Unlike the requests that return a bool, the relay hands the server's code to the caller
// unchanged, so even 4242 comes through. RELAY_FAILED stands for the cases without a usable code.
TEST_F(ConnectionTest, TheRelayReturnsTheReplyCode) {
    Script(REQ_RELAY, 10);
    EXPECT_EQ(app.connection.SendTableRelay(RELAY_PROBE, 4, "abcd", true), 10);
    Script(REQ_RELAY, 4242);
    EXPECT_EQ(app.connection.SendTableRelay(RELAY_PROBE, 4, "abcd", true), 4242);
    // Without waiting there is no code to return, and 0 means that the relay was sent.
    EXPECT_EQ(app.connection.SendTableRelay(RELAY_PROBE, 4, "abcd", false), 0);
    Script(REQ_RELAY, 60031, PeerBytes{'x', 0});
    // A server text counts as a failure, so the caller does not see 60031 itself.
    EXPECT_EQ(app.connection.SendTableRelay(RELAY_PROBE, 4, "abcd", true), RELAY_FAILED);
    app.connection.Disconnect();
    // On a closed connection even a relay that does not wait reports the failure, which keeps it
    // apart from the 0 above.
    EXPECT_EQ(app.connection.SendTableRelay(RELAY_PROBE, 4, "abcd", false), RELAY_FAILED);
    EXPECT_FALSE(app.connection.SendBid(0, 100));
    EXPECT_FALSE(app.connection.GetTableInfo());
}

// Rebuilt in the trump-calling phase, a player's client sends a pass on the
// call (the server takes only the banker's one-card call).
TEST_F(ConnectionTest, ARebuildWhileCallingSendsATrumpCallPass) {
    app.state.Info().status = 0x5;
    app.state.Info().fullHandSize = 48;
    // This card set has no view but does have the connection, so the rebuild itself can send a
    // request.
    CCardSet cards(app.state, app.context, nullptr, &app.connection);
    cards.ResetForGame();
    const PeerMessage m = Sent(REQ_CALL_TRUMP);
    // No card and no count: the ints at 16, 20 and 28 stay zero, 24 holds 1 and 32 holds -1, the
    // same body as the pass in the table of requests.
    EXPECT_EQ(m.data, Bytes(48).Head(kMe, 0).I(24, 1).I(32, -1).I(36, kTable).I(44, kMe).b);
    // The same rebuild as a looker-on must stay silent.
    app.Seat(0, true);
    cards.ResetForGame();
    Script(REQ_BID, 10);
    EXPECT_TRUE(app.connection.SendBid(1, 0)); // a marker: no second call went before it
    // Waits until the marker has reached the server; counting the calls earlier could miss one
    // still on its way.
    Sent(REQ_BID);
    EXPECT_EQ(answers.Count(REQ_CALL_TRUMP), 1);
}

} // namespace

// What a careful server refuses: each row is sent by the chair whose turn it is (or should be), must be
// refused with a code the client understands, and must leave the table as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tableserver/ServerFixture.h"
#include "tests/common/Bodies.h"

namespace {

using proto::Bytes;
using testbody::PutI32;

// Checks run in one cycle: a snapshot of the table is taken, one bad request is sent, and a second
// snapshot must equal the first. The rows of a table supply the bad requests, grouped by the phase
// in which they are sent, and the body builders lay out their bytes. After a phase's rows, one
// valid act moves the round on to the next phase, so phases run in playing order on a single
// server. A second test sends requests on a connection whose enter was refused.
struct Fingerprint {
    std::vector<int> cards; // id, state, owner of every record
    int status = 0, current = 0, auctionCount = 0, winningBid = 0, banker = 0, caller = 0, position = 0;
    std::vector<int> bottom;
    bool operator==(const Fingerprint&) const = default;
};

// Reads the rules object directly, so while the server runs it must be called on the loop, through
// server.Call. A field added to Fingerprint needs a line here too, or it compares equal by default
// and checks nothing.
Fingerprint Take(CTableServer& server) {
    CVuSkRule& r = server.Table(0).Rules();
    Fingerprint f;
    for (const CARD& c : r.GetCards())
        f.cards.insert(f.cards.end(), {c.id, c.state, c.owner});
    f.status = r.GetStatus();
    f.current = r.GetCurrentChair();
    f.auctionCount = r.GetAuctionCount();
    f.winningBid = r.GetWinningBid();
    f.banker = r.GetBankerChair();
    f.caller = r.GetTrumpCaller();
    f.position = r.GetTrickPosition();
    f.bottom.assign(r.GetBottom(), r.GetBottom() + 10);
    return f;
}

// The values index phaseBits in the test, so the two must keep the same order.
enum Phase { AUCTION, CALLING, BOTTOM, TRICKS };

struct Row {
    const char* name;
    Phase phase;
    int32_t code;
    // Builds the body from chair 0's hand (record order) and a card it does not hold.
    std::function<Bytes(const CRobotClient&, const std::vector<int>& hand, int foreign)> body;
    // The bury rows override this with REPLY_SERVER_TEXT; the others are refused with the plain
    // code.
    int32_t expectCode = REPLY_REFUSED;
};

// Puts the pass flag at byte 16 and the bid at 20. The short row's 36 bytes still hold both, with
// the same 300 the valid bid uses, so only its length is wrong.
Bytes BidBody(const CRobotClient& c, int chair, int passed, int bid, size_t size = kTwoValueBody) {
    Bytes b = c.HeadBody(size, chair);
    if (size >= 24) {
        PutI32(b, 16, passed);
        PutI32(b, 20, bid);
    }
    return b;
}

// Writes up to byte 36 before cutting to size, so size must be at least 36. The 44-byte row keeps
// every field written here.
Bytes CallBody(const CRobotClient& c, int card, int suit, int count, size_t size = kCallTrumpBody) {
    Bytes b = c.HeadBody(size);
    PutI32(b, 16, card);
    PutI32(b, 20, suit);
    // The rank is taken from the card, so a row that gives a wrong suit or count does not also
    // send a rank at odds with its card.
    PutI32(b, 24, CardRank(card));
    PutI32(b, 28, count);
    PutI32(b, 32, -1);
    b.resize(size);
    return b;
}

// Built at full length and cut last, so a short body loses only its tail. Ten ids fill bytes 16 to
// 55; an eleventh lands at 56, in the padding.
Bytes BuryBody(const CRobotClient& c, const std::vector<int>& ids, size_t size = kBuryBody) {
    Bytes b = c.HeadBody(kBuryBody);
    for (size_t i = 0; i < ids.size(); ++i)
        PutI32(b, 16 + 4 * i, ids[i]);
    b.resize(size);
    return b;
}

// The count n is separate from ids, so a body can announce more cards than it carries. With two
// ids, n = 2 and size 108, the first id fills 104 to 107 and the second, which would end at 112,
// is left out.
Bytes PlayBody(const CRobotClient& c, const std::vector<int>& ids, int n, size_t size, int chair = -1) {
    Bytes b = c.HeadBody(size, chair);
    // Makes room for the count at byte 100 even when size is smaller; the last resize cuts back to
    // the size asked for.
    b.resize(std::max<size_t>(size, 104));
    PutI32(b, 100, n);
    for (size_t i = 0; i < ids.size() && 104 + 4 * i + 4 <= size; ++i)
        PutI32(b, 104 + 4 * i, ids[i]);
    b.resize(size);
    return b;
}

// The first n cards in record order, not by rank. It clamps to the hand: asked for 49 of a 38-card
// hand it returns 38, while the "too many cards" row still announces 49.
std::vector<int> Lowest(const std::vector<int>& hand, size_t n) {
    return std::vector<int>(hand.begin(),
                            hand.begin() + static_cast<std::ptrdiff_t>(std::min(n, hand.size())));
}

// A refused row leaves the table unchanged, so rows of one phase share the same position and their
// order does not matter. Each row needs a phase the test visits, as the total run is checked at
// the end.
const Row kRows[] = {
    {"bid for another chair", AUCTION, REQ_BID, [](auto& c, auto&, int) { return BidBody(c, 1, 0, 300); }},
    {"short bid body", AUCTION, REQ_BID, [](auto& c, auto&, int) { return BidBody(c, 0, 0, 300, 36); }},
    {"a bid that does not rise", AUCTION, REQ_BID,
     [](auto& c, auto&, int) { return BidBody(c, 0, 0, 75); }},
    {"a bid off the step", AUCTION, REQ_BID, [](auto& c, auto&, int) { return BidBody(c, 0, 0, 297); }},
    {"a bid above the top", AUCTION, REQ_BID, [](auto& c, auto&, int) { return BidBody(c, 0, 0, 305); }},
    {"a pass flag that is neither", AUCTION, REQ_BID,
     [](auto& c, auto&, int) { return BidBody(c, 0, 2, 0); }},
    {"a play in the auction", AUCTION, REQ_PLAY,
     [](auto& c, auto& hand, int) { return PlayBody(c, Lowest(hand, 1), 1, 108); }},
    {"a bury in the auction", AUCTION, REQ_BURY,
     [](auto& c, auto& hand, int) { return BuryBody(c, Lowest(hand, 10)); }, REPLY_SERVER_TEXT},
    {"a call in the auction", AUCTION, REQ_CALL_TRUMP,
     [](auto& c, auto&, int) { return CallBody(c, 8, 0, 1); }},
    {"a suit the card does not show", CALLING, REQ_CALL_TRUMP,
     [](auto& c, auto&, int) { return CallBody(c, 8, 2, 1); }},
    {"a joker call the table does not allow", CALLING, REQ_CALL_TRUMP,
     [](auto& c, auto&, int) { return CallBody(c, 157, 4, 1); }},
    {"two cards shown", CALLING, REQ_CALL_TRUMP, [](auto& c, auto&, int) { return CallBody(c, 8, 0, 2); }},
    {"not a card", CALLING, REQ_CALL_TRUMP, [](auto& c, auto&, int) { return CallBody(c, 170, 4, 1); }},
    {"short call body", CALLING, REQ_CALL_TRUMP,
     [](auto& c, auto&, int) { return CallBody(c, 8, 0, 1, 44); }},
    {"burying a card not held", BOTTOM, REQ_BURY,
     [](auto& c, auto& hand, int foreign) {
         std::vector<int> ids = Lowest(hand, 10);
         // The other nine cards are held, so a check of only the first or last card would miss
         // this one.
         ids[3] = foreign;
         return BuryBody(c, ids);
     },
     REPLY_SERVER_TEXT},
    {"bury padding", BOTTOM, REQ_BURY,
     [](auto& c, auto& hand, int) {
         std::vector<int> ids = Lowest(hand, 11); // an eleventh card where the client pads with 0
         return BuryBody(c, ids);
     },
     REPLY_SERVER_TEXT},
    {"the same card buried twice", BOTTOM, REQ_BURY,
     [](auto& c, auto& hand, int) {
         std::vector<int> ids = Lowest(hand, 10);
         // Ten entries but nine different cards: each is held, and only the repeat is wrong.
         ids[9] = ids[0];
         return BuryBody(c, ids);
     },
     REPLY_SERVER_TEXT},
    {"short bury body", BOTTOM, REQ_BURY,
     [](auto& c, auto& hand, int) { return BuryBody(c, Lowest(hand, 10), 156); }, REPLY_SERVER_TEXT},
    {"playing a card not held", TRICKS, REQ_PLAY,
     [](auto& c, auto&, int foreign) { return PlayBody(c, {foreign}, 1, 108); }},
    {"too many cards", TRICKS, REQ_PLAY,
     [](auto& c, auto& hand, int) { return PlayBody(c, Lowest(hand, 49), 49, 104 + 4 * 49); }},
    {"short play body", TRICKS, REQ_PLAY,
     [](auto& c, auto& hand, int) { return PlayBody(c, Lowest(hand, 2), 2, 108); }},
    {"not a card id", TRICKS, REQ_PLAY, [](auto& c, auto&, int) { return PlayBody(c, {170}, 1, 108); }},
    {"the same card twice", TRICKS, REQ_PLAY,
     [](auto& c, auto& hand, int) {
         return PlayBody(c, {hand[0], hand[0]}, 2, 112);
     }},
    {"a play for a chair whose turn it is not", TRICKS, REQ_PLAY,
     [](auto& c, auto&, int) { return PlayBody(c, {}, 0, 104, 1); }},
    {"cards for another chair", TRICKS, REQ_PLAY,
     [](auto& c, auto& hand, int) { return PlayBody(c, Lowest(hand, 1), 1, 108, 2); }},
    {"a bid in the tricks", TRICKS, REQ_BID, [](auto& c, auto&, int) { return BidBody(c, 0, 0, 300); }},
};

// Tries seeds 1 to 39 until chair 0 gets an auction turn, then runs all four phases on that server
// and returns.
TEST(RequestValidation, EveryBadRequestIsRefusedAndChangesNothing) {
    // A seed where chair 0 gets an auction turn before a robot ends the auction.
    for (uint64_t seed = 1; seed < 40; ++seed) {
        CRunningServer server(QuickSettings(3, seed));
        // The client is told not to act, so the turn stays with chair 0 until the test sends a
        // request itself.
        CRobotClient client(server.Client(0, false));
        std::string error;
        ASSERT_TRUE(client.Join(&error)) << error;
        client.SendReady();
        // Builds a predicate for WaitFor, which runs it on the server's loop. The status is tested
        // as a bit mask, and bits is captured by value because the predicate outlives this call.
        auto myTurn = [](int bits) {
            return [bits](CTableServer& s) {
                CVuSkRule& r = s.Table(0).Rules();
                return (r.GetStatus() & bits) && r.GetCurrentChair() == 0;
            };
        };
        ASSERT_TRUE(server.WaitFor([](CTableServer& s) { return s.Table(0).RoundRunning(); }));
        // Half a second without a turn means this seed does not serve; the next one starts with a
        // new server and client.
        if (!server.WaitFor(myTurn(TS_AUCTION), 500)) continue;

        const int phaseBits[] = {TS_AUCTION, TS_CALLING, TS_BOTTOM, TS_TRICKS};
        size_t ran = 0;
        for (Phase phase : {AUCTION, CALLING, BOTTOM, TRICKS}) {
            // The previous phase's valid act may leave robots to move first, so wait until the
            // turn is back at chair 0.
            ASSERT_TRUE(server.WaitFor(myTurn(phaseBits[phase]))) << "phase " << phase;
            for (const Row& row : kRows) {
                if (row.phase != phase) continue;
                ++ran;
                std::vector<int> hand;
                int foreign = -1;
                Fingerprint before;
                long refused = 0;
                // Hand, foreign card, snapshot and counter are read in one call, so they describe
                // the same moment.
                server.Call([&] {
                    CVuSkRule& r = server.Server().Table(0).Rules();
                    int ids[PLAY_SLOTS];
                    int n = r.GetHand(0, ids, PLAY_SLOTS);
                    hand.assign(ids, ids + n);
                    // Takes the lowest id whose owner is not chair 0, whoever has it.
                    for (int id = 0; id < CARD_IDS && foreign < 0; ++id)
                        if (r.OwnerOf(id) != 0) foreign = id;
                    before = Take(server.Server());
                    refused = server.Server().Table(0).GetStats().refused;
                });
                int32_t code = 0;
                ASSERT_TRUE(client.Request(row.code, row.body(client, hand, foreign), true, &code, nullptr));
                EXPECT_EQ(code, row.expectCode) << row.name;
                Fingerprint after;
                long refusedAfter = 0;
                server.Call([&] {
                    after = Take(server.Server());
                    refusedAfter = server.Server().Table(0).GetStats().refused;
                });
                EXPECT_TRUE(before == after) << row.name << ": the table changed";
                // Exactly one more: the refusal must be counted, and counted once.
                EXPECT_EQ(refusedAfter, refused + 1) << row.name;
            }
            // The valid act moves the table on: chair 0 becomes the banker and plays.
            std::vector<int> hand;
            int level = 0;
            server.Call([&] {
                CVuSkRule& r = server.Server().Table(0).Rules();
                int ids[PLAY_SLOTS];
                int n = r.GetHand(0, ids, PLAY_SLOTS);
                hand.assign(ids, ids + n);
                level = r.GetLevelRankValue();
            });
            int32_t code = 0;
            if (phase == AUCTION) {
                // The same 300 that the wrong-chair and short-body rows sent, now accepted, which
                // shows the amount was not why they failed.
                ASSERT_TRUE(client.Request(REQ_BID, BidBody(client, 0, 0, 300), true, &code, nullptr));
            }
            if (phase == CALLING) {
                CVuSkRule model;
                // The card is worked out from suit 3 and the table's current level; the fresh
                // rules object serves only to compute the id.
                int card = model.CardIdOf(3, level);
                ASSERT_TRUE(
                    client.Request(REQ_CALL_TRUMP, CallBody(client, card, 3, 1), true, &code, nullptr));
            }
            if (phase == BOTTOM) {
                ASSERT_TRUE(
                    client.Request(REQ_BURY, BuryBody(client, Lowest(hand, 10)), true, &code, nullptr));
            }
            if (phase == TRICKS) {
                ASSERT_TRUE(client.Request(REQ_PLAY, PlayBody(client, Lowest(hand, 1), 1, 108), true,
                                           &code, nullptr));
            }
            EXPECT_EQ(code, REPLY_OK) << "the valid act of phase " << phase;
        }
        // Catches a row that was skipped, which would otherwise pass unnoticed.
        EXPECT_EQ(ran, std::size(kRows));
        return;
    }
    FAIL() << "no seed gave chair 0 an auction turn";
}

TEST(RequestValidation, RequestsBeforeTheEnterAreRefused) {
    CRunningServer server(QuickSettings(3, 1));
    RobotClientOptions o = server.Client(0, false);
    // Stays joined to the end of the test, keeping chair 0 taken while the second connection tries
    // it.
    CRobotClient client(o);
    std::string error;
    ASSERT_TRUE(client.Join(&error)) << error;
    // A second connection to the same chair is refused its enter; then it asks for the table and bids.
    int32_t code = 0;
    CRobotClient late(server.Client(0, false));
    ASSERT_FALSE(late.Join(&error)) << "a second enter to a taken chair";
    // Join reports failure as text, so the reply code is looked for as digits inside it.
    EXPECT_NE(error.find(std::to_string(REPLY_EXISTS)), std::string::npos) << error;
    ASSERT_TRUE(late.Request(REQ_SNAPSHOT, late.HeadBody(kHeadOnlyBody), true, &code, nullptr));
    EXPECT_EQ(code, REPLY_NOT_ENTERED);
    // The bid is well formed, so the missing enter is what refuses it, just as it refused the
    // read-only snapshot request.
    ASSERT_TRUE(late.Request(REQ_BID, BidBody(late, 0, 0, 300), true, &code, nullptr));
    EXPECT_EQ(code, REPLY_NOT_ENTERED);
}

} // namespace

/*
 * Checks the byte layout of the records that carry the table state, and what the rules write into
 * them for a given chair. Places are given as plain byte offsets instead of field names, so a
 * field that is moved, added or resized fails here even though the code still compiles. The layout
 * test writes through the struct fields and compares whole images; the others set up a
 * RecordRules, let it fill a buffer or record, and read the result back. Byte buffers start out as
 * 0xAB, so a checked place that was not written does not pass for a zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RulesTestUtil.h"

namespace {

// Copied with memcpy because a byte buffer promises no alignment for an int. Nothing checks the
// range: offset + 4 must lie within the buffer.
int32_t At(const std::vector<unsigned char>& buf, int offset) {
    int32_t v;
    std::memcpy(&v, buf.data() + offset, 4);
    return v;
}

// Uses the machine's own byte order, as At and Bytes do, so the expected and the actual image
// agree.
void Put(std::vector<unsigned char>& buf, int offset, int32_t v) {
    std::memcpy(buf.data() + offset, &v, 4);
}

// Takes the object as it lies in memory, padding included, so T must be trivially copyable.
template <class T> std::vector<unsigned char> Bytes(const T& rec) {
    std::vector<unsigned char> b(sizeof(T));
    std::memcpy(b.data(), &rec, sizeof(T));
    return b;
}

// Writes the engine's state directly, without playing a round to get there. No rule is checked on
// the way, so a test can set up states that do not fit together.
class RecordRules : public TestRules {
  public:
    // Entries past the new list keep their old values; the count is what ends the list. The ids
    // must fit the chair's row, as there is no check.
    void SetPointCards(int chair, const std::vector<int>& ids) {
        for (size_t i = 0; i < ids.size(); ++i)
            m_pointCards[chair][i] = ids[i];
        m_pointCardCount[chair] = (int)ids.size();
    }
    void SetBottom(const std::vector<int>& ids) {
        for (size_t i = 0; i < ids.size(); ++i)
            m_bottom[i] = ids[i];
    }
    void SetTrump(int t, int L) {
        m_trumpSuit = t;
        m_levelRank = L;
    }
    void SetBanker(int chair) { m_banker = chair; }
};

} // namespace

// A field written through each record lands at its wire offset.
TEST(Records, GoldenOffsets) {
    {
        // All fields start at zero and each one set gets its own number, so two swapped fields
        // cannot cancel out.
        GAME_TABLE_INFO g{};
        g.roundNumber = 11;
        g.currentChair = 12;
        // The last element of an array is used where possible, since its offset depends on both
        // the start of the array and its length.
        g.auction[31].bid = 13;
        g.winningBid = 14;
        g.trumpCallCount = 15;
        g.trickPlays[3][47] = 16;
        g.bottom[9] = 17;
        g.pointCards[3][35] = 18;
        g.hand[47] = 19;
        g.bottomSize = 20;
        g.history[3][99] = 21;
        g.exitRequests[3] = 22;
        g.turnSeconds = 23;
        std::vector<unsigned char> want(4336, 0);
        Put(want, 0, 11);
        Put(want, 24, 12);
        // An auction entry takes 28 bytes with the bid 8 bytes in: 84 + 868 + 8 = 960. The 32
        // entries end at 980, just where the winning bid follows.
        Put(want, 84 + 31 * 28 + 8, 13);
        Put(want, 980, 14);
        Put(want, 996, 15);
        // A row is 48 ints, or 192 bytes, for each chair: 1036 + 576 + 188 = 1800, the last int
        // before the bottom at 1804.
        Put(want, 1036 + 3 * 192 + 47 * 4, 16);
        Put(want, 1804 + 36, 17);
        Put(want, 1844 + 3 * 144 + 35 * 4, 18);
        Put(want, 2500 + 47 * 4, 19);
        Put(want, 2696, 20);
        Put(want, 2700 + (3 * 100 + 99) * 4, 21);
        Put(want, 4316 + 12, 22);
        Put(want, 4332, 23);
        // Comparing the vectors also compares their lengths, so the size of the record is fixed at
        // 4336 bytes.
        EXPECT_EQ(Bytes(g), want);
    }
    {
        START_INFO s{};
        s.currentChair = 1;
        s.dealStartChair = 2;
        s.auction[3].chair = 3;
        s.winningBid = 4;
        s.hand[0] = 5;
        s.bottomSize = 6;
        s.bottom[9] = 7;
        std::vector<unsigned char> want(440, 0);
        Put(want, 24, 1);
        Put(want, 28, 2);
        // Only four auction entries fit in this record: 80 + 4 * 28 = 192, where the winning bid
        // starts.
        Put(want, 80 + 3 * 28, 3);
        Put(want, 192, 4);
        Put(want, 200, 5);
        Put(want, 396, 6);
        Put(want, 436, 7);
        EXPECT_EQ(Bytes(s), want);
    }
    {
        GAME_RESULT r{};
        r.resultFlags = 1;
        r.bankerMadeBid = 2;
        r.scoreChange[7] = 3;
        r.titles[7][15] = 'x';
        r.nextRate = 4;
        r.levelAdvance = 5;
        r.bottomPoints = 6;
        r.bottom[31] = 7;
        r.nextBanker = 8;
        r.roundMultiplier = 9;
        std::vector<unsigned char> want(796, 0);
        Put(want, 4, 1);
        Put(want, 52, 2);
        Put(want, 288 + 28, 3);
        // A title is text, so one byte is set instead of an int. 416 + 112 + 15 = 543 is the last
        // byte of the eighth 16-byte slot; the next field starts at 544.
        want[416 + 7 * 16 + 15] = 'x';
        Put(want, 544, 4);
        Put(want, 560, 5);
        Put(want, 592, 6);
        Put(want, 596 + 124, 7);
        Put(want, 756, 8);
        Put(want, 776, 9);
        EXPECT_EQ(Bytes(r), want);
    }
    {
        TABLE_SNAPSHOT_LEVEL s{};
        // The records are nested, but the offsets count from the start of the outermost one.
        s.card.base.turnMs = 1;
        s.card.hands[7][63] = 2;
        s.card.trickPlayCount = 3;
        s.leadSuit = 4;
        s.trickPlays[7][63] = 5;
        std::vector<unsigned char> want(8480, 0);
        Put(want, 424, 1);
        // A hand row is 64 ints, so the last of eight rows ends the array: 696 + 511 * 4 = 2740.
        Put(want, 696 + (7 * 64 + 63) * 4, 2);
        Put(want, 5744, 3);
        Put(want, 6092, 4);
        Put(want, 6416 + (7 * 64 + 63) * 4, 5);
        EXPECT_EQ(Bytes(s), want);
    }
}

TEST(Records, TableImageForOneChair) {
    RecordRules r;
    r.SetTrump(2, 9);
    r.GiveHand(1, {Id(S, R7), Id(H, R5), Id(J, 2)});
    r.GiveHand(2, {Id(D, R4)});
    r.SetPointCards(1, {Id(S, RK), Id(C, R5)});
    r.SetBottom({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<unsigned char> buf(4336, 0xAB);
    ASSERT_EQ(r.FillTableInfo(buf.data(), 4336, 1, 0), 1);
    EXPECT_EQ(At(buf, 16), 0x35440);
    EXPECT_EQ(At(buf, 40), 2);
    EXPECT_EQ(At(buf, 44), 9);
    EXPECT_EQ(At(buf, 52), 30);
    EXPECT_EQ(At(buf, 60), 60);
    EXPECT_EQ(At(buf, 64), 4);
    EXPECT_EQ(At(buf, 68), 2);
    EXPECT_EQ(At(buf, 72), 300);
    EXPECT_EQ(At(buf, 76), 80);
    EXPECT_EQ(At(buf, 980), 80);
    EXPECT_EQ(At(buf, 988), -1); // no deciding caller: 992 and 996 stay 0
    EXPECT_EQ(At(buf, 992), 0);
    EXPECT_EQ(At(buf, 996), 0);
    EXPECT_EQ(At(buf, 1004), -1);
    EXPECT_EQ(At(buf, 1036), -1);
    EXPECT_EQ(At(buf, 1804), 1);
    EXPECT_EQ(At(buf, 1840), 10);
    // Chair 1's row starts 144 bytes, or 36 ints, after chair 0's.
    EXPECT_EQ(At(buf, 1844 + 144), Id(S, RK));
    EXPECT_EQ(At(buf, 1844 + 144 + 8), 0); // beyond the count: 0, not -1
    EXPECT_EQ(At(buf, 2420 + 4), 2);
    // Hand counts are one int per chair and are given for other chairs too: chair 2's single card
    // is counted although chair 1 asked.
    EXPECT_EQ(At(buf, 2484 + 4), 3);
    EXPECT_EQ(At(buf, 2484 + 8), 1);
    EXPECT_EQ(At(buf, 2500), Id(S, R7));
    EXPECT_EQ(At(buf, 2508), Id(J, 2));
    // The first slot after the three cards. Empty hand slots are -1, unlike the point cards above,
    // where unused places are 0.
    EXPECT_EQ(At(buf, 2512), -1);
    EXPECT_EQ(At(buf, 2692), 48);
    EXPECT_EQ(At(buf, 2696), 10);
    EXPECT_EQ(At(buf, 4332), 0); // no turn stamped
    // Omitting the hand keeps the per-chair counts.
    ASSERT_EQ(r.FillTableInfo(buf.data(), 4336, 1, 1), 1);
    // The same buffer is filled again, so the cards of the first call must be overwritten with -1
    // in all 48 slots.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(At(buf, 2500 + 4 * i), -1);
    EXPECT_EQ(At(buf, 2484 + 4), 3);
    // A buffer smaller than the record is refused untouched.
    std::vector<unsigned char> small(100, 0xCD);
    EXPECT_EQ(r.FillTableInfo(small.data(), 100, 1, 0), 0);
    EXPECT_EQ(small[0], 0xCD);
}

// Anyone at the table may ask for the image, looker-ons included: while the round runs the bottom is the
// banker's own; during the auction nobody's; once the round is over everyone's.
TEST(Records, TableImageBottomWhileTheRoundRunsOnlyForTheBanker) {
    RecordRules r;
    r.SetBottom({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    r.SetBanker(2);
    struct Case {
        const char* name;
        // A looker-on asks with the chair he watches and omitHand set, so having the banker's
        // chair number is not enough to see the bottom.
        int status, chair, omitHand;
        bool shown;
    } cases[] = {
        {"auction, the banker of the last round", TS_PLAYING | TS_AUCTION, 2, 0, false},
        {"calling, banker", TS_PLAYING | TS_CALLING, 2, 0, true},
        {"calling, another chair", TS_PLAYING | TS_CALLING, 1, 0, false},
        {"bury, banker", TS_PLAYING | TS_BOTTOM, 2, 0, true},
        {"bury, the banker's looker-on", TS_PLAYING | TS_BOTTOM, 2, 1, false},
        {"tricks, banker", TS_PLAYING | TS_TRICKS | TS_TRICK_OPEN, 2, 0, true},
        {"tricks, another chair", TS_PLAYING | TS_TRICKS, 0, 0, false},
        {"tricks, another chair's looker-on", TS_PLAYING | TS_TRICKS, 3, 1, false},
        {"round over, another chair", 0, 1, 0, true},
        {"round over, a looker-on", 0, 3, 1, true},
    };
    for (const Case& c : cases) {
        r.SetStatus(c.status);
        // Left uninitialised: what is compared below has to come from FillTableInfo.
        GAME_TABLE_INFO g;
        ASSERT_EQ(r.FillTableInfo(&g, sizeof g, c.chair, c.omitHand), 1);
        // The bottom was set to the ids 1 to 10, so place i holds i + 1 when shown and -1 when
        // hidden.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(g.bottom[i], c.shown ? i + 1 : -1) << c.name << ", place " << i;
    }
}

TEST(Records, StartRecordBottomOnlyWhenEveryChairAllowsIt) {
    RecordRules r;
    r.GiveHand(0, {Id(S, R7)});
    r.SetBottom({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<unsigned char> buf(440, 0xAB);
    for (int c = 0; c < 3; ++c)
        r.SetChairFlags(c, 0x20);
    // The 0 does not mean failure here: it says the bottom is withheld because chair 3 lacks the
    // 0x20 flag. The hand is still written, as the checks below show.
    EXPECT_EQ(r.FillStartInfo(buf.data(), 440, 0, 0), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(At(buf, 400 + 4 * i), -1);
    EXPECT_EQ(At(buf, 200), Id(S, R7));
    EXPECT_EQ(At(buf, 204), -1);
    EXPECT_EQ(At(buf, 392), 48);
    // The extra 0x4000 bit must not disturb the test for 0x20.
    r.SetChairFlags(3, 0x20 | 0x4000);
    EXPECT_EQ(r.FillStartInfo(buf.data(), 440, 0, 0), 1);
    EXPECT_EQ(At(buf, 400), 1);
    EXPECT_EQ(At(buf, 436), 10);
    // The record carries the same yes or no as the return value.
    EXPECT_EQ(At(buf, 196), 1);
}

TEST(Records, SnapshotOfTheCardAndLevelRules) {
    RecordRules r;
    r.SetTrump(3, 9);
    r.GiveHand(2, {Id(S, R7), Id(D, R2)});
    std::vector<unsigned char> buf(8480, 0xAB);
    EXPECT_EQ(r.GetSnapshotSize(), 8480);
    ASSERT_EQ(r.FillSnapshot(buf.data(), 8480, 2, 0), 1);
    EXPECT_EQ(At(buf, 8), 4);
    EXPECT_EQ(At(buf, 444), 162);
    EXPECT_EQ(At(buf, 468), 17);
    // Hand counts are one int per chair, so chair 2's lies 8 bytes in.
    EXPECT_EQ(At(buf, 472 + 8), 2);
    EXPECT_EQ(At(buf, 556), 80);
    EXPECT_EQ(At(buf, 568), -1); // not the banker's snapshot
    EXPECT_EQ(At(buf, 696), -1);
    // Each hand row takes 64 ints, or 256 bytes, which puts chair 2's first card at 696 + 512 =
    // 1208.
    EXPECT_EQ(At(buf, 696 + 2 * 256), Id(S, R7));
    EXPECT_EQ(At(buf, 696 + 2 * 256 + 8), -1);
    EXPECT_EQ(At(buf, 3652), 81);
    EXPECT_EQ(At(buf, 5748), 0);
    // The trump suit and level rank given to SetTrump come back in neighbouring ints.
    EXPECT_EQ(At(buf, 5776), 3);
    EXPECT_EQ(At(buf, 5780), 9);
    EXPECT_EQ(At(buf, 5820), -1);
    EXPECT_EQ(At(buf, 6096), 0);
    EXPECT_EQ(At(buf, 6352), -1);
    EXPECT_EQ(At(buf, 6416), -1);
    EXPECT_EQ(At(buf, 8476), 0);
    // A size below the 8480 bytes of the record is refused with 0, although the buffer behind it
    // is large enough.
    EXPECT_EQ(r.FillSnapshot(buf.data(), 5000, 2, 0), 0);
}

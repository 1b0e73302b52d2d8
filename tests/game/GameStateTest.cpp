// The client's game state: accessors on the image, phase tests, the start
// record's merge, the status word across rounds, the time-out counter, the
// status box and the chair-to-seat mapping.
#include "HostileImage.h"
#include "ModelFixture.h"

#include "game/paint/CardPictures.h"
#include "game/paint/StatusPainter.h"
#include "game/table/TableView.h"

#include <functional>

namespace {
using namespace model;

class GameStateTest : public testing::Test {
  protected:
    // Chair 0 is the default seat; tests that need another chair or a looker-on call Seat again.
    void SetUp() override { app.Seat(0); }
    void TearDown() override { app.SetMainFrame(nullptr); }
    // Puts the status word as a server image would and answers the four tests.
    std::string Phases(int32_t status) {
        // Offset 28 is the status word, the same offset the accessor test checks through
        // GetStatus.
        PutImageI32(app.state, 28, status);
        const CGameState& s = app.state;
        // Each letter stands for one test that answered true and a dash for false, so "--C-" also
        // proves that the other three answered false.
        return std::string(s.IsIdle() ? "I" : "-") + (s.IsBiddingPhase() ? "B" : "-") +
               (s.IsCallingPhase() ? "C" : "-") + (s.IsBuryingPhase() ? "Y" : "-");
    }

    TestWorld world;
    ModelTestApp app;
};

TEST_F(GameStateTest, AccessorsReadAndWriteTheirImageFields) {
    CGameState& s = app.state;
    // The offsets are those of the raw image the server sends, so a field that moves in the record
    // fails here. A row without a setter is only read.
    struct Row {
        size_t offset;
        std::function<int()> get;
        std::function<void(int)> set;
    } rows[] = {
        {0, [&] { return s.GetRoundNumber(); }, nullptr},
        {12, [&] { return s.GetScoreBase(); }, nullptr},
        {20, [&] { return s.GetBankerChair(); }, [&](int v) { s.SetBankerChair(v); }},
        {24, [&] { return s.GetCurrentChair(); }, nullptr},
        {28, [&] { return s.GetStatus(); }, nullptr},
        {32, [&] { return s.GetDealStartChair(); }, nullptr},
        {40, [&] { return s.GetTrumpSuit(); }, [&](int v) { s.SetTrumpSuit(v); }},
        {44, [&] { return s.GetLevelRank(); }, [&](int v) { s.SetLevelRank(v); }},
        {48, [&] { return s.GetAuctionWait(); }, nullptr},
        {52, [&] { return s.GetTurnWait(); }, nullptr},
        {56, [&] { return s.GetCallWait(); }, nullptr},
        {60, [&] { return s.GetBottomWait(); }, nullptr},
        {64, [&] { return s.GetTimeoutSwitch(); }, nullptr},
        {68, [&] { return s.GetTrickShowTime(); }, nullptr},
        {72, [&] { return s.GetTopBid(); }, nullptr},
        {76, [&] { return s.GetLowestBid(); }, nullptr},
        {980, [&] { return s.GetBid(); }, [&](int v) { s.SetBid(v); }},
        {984, [&] { return s.GetFlag4000Any(); }, nullptr},
        {988, [&] { return s.GetCaller(); }, [&](int v) { s.SetCaller(v); }},
        {992, [&] { return s.GetCallCard(); }, [&](int v) { s.SetCallCard(v); }},
        {996, [&] { return s.GetCallCount(); }, [&](int v) { s.SetCallCount(v); }},
        {2692, [&] { return s.GetHandSize(); }, nullptr},
        {2696, [&] { return s.GetBottomCount(); }, nullptr},
    };
    // The value grows by one per row. The third row, for instance, puts 7003 at offset 20 and
    // reads it through the getter, then sets 7004 and finds it in the raw image.
    int value = 7001;
    for (const Row& r : rows) {
        PutImageI32(s, r.offset, value);
        EXPECT_EQ(r.get(), value) << r.offset;
        if (r.set) {
            r.set(value + 1);
            EXPECT_EQ(ImageI32(s, r.offset), value + 1) << r.offset;
        }
        ++value;
    }
    // Offset 1000 has only a yes-or-no accessor, so it is tested apart from the table: 0 is an
    // empty trick, 2 is not.
    PutImageI32(s, 1000, 0);
    EXPECT_TRUE(s.IsTrickEmpty());
    PutImageI32(s, 1000, 2);
    EXPECT_FALSE(s.IsTrickEmpty());
}

TEST_F(GameStateTest, SetBottomCardsCopiesTheBottomSizeAtMostTen) {
    CGameState& s = app.state;
    // Two more ids than the bottom can hold, so the source never runs short and only the limit of
    // ten stops the copy.
    int32_t ids[12];
    for (int i = 0; i < 12; ++i)
        ids[i] = 100 + i;
    // The mark -5 shows which slots a copy left alone.
    for (int i = 0; i < 10; ++i)
        s.Info().bottom[i] = -5;
    // With a size of 6 the slots 0 to 5 receive 100 to 105, and slot 6 keeps its mark.
    s.Info().bottomSize = 6;
    s.SetBottomCards(ids);
    EXPECT_EQ(s.Info().bottom[5], 105);
    EXPECT_EQ(s.Info().bottom[6], -5);
    s.Info().bottomSize = 5000; // the next field must stay untouched
    s.Info().pointCards[0][0] = 77;
    s.SetBottomCards(ids);
    EXPECT_EQ(s.Info().bottom[9], 109);
    EXPECT_EQ(s.Info().pointCards[0][0], 77);
    // A negative size must count as no cards and not turn into a huge length.
    s.Info().bottomSize = -3;
    s.SetBottomCards(ids); // nothing
    EXPECT_EQ(s.Info().bottom[0], 100);
}

// Bit 2 is bidding, 4 calling, 8 burying and 0x100 the tricks. Idle means the whole word is 0, so
// bit 1 alone is neither idle nor a phase, and 0x109 is no longer burying although bit 8 is still
// set.
TEST_F(GameStateTest, PhaseTestsFollowTheStatusBits) {
    EXPECT_EQ(Phases(0), "I---");
    EXPECT_EQ(Phases(0x3), "-B--");
    EXPECT_EQ(Phases(0x7), "--C-"); // bit 4 ends the auction even with 2 left set
    EXPECT_EQ(Phases(0x5), "--C-");
    EXPECT_EQ(Phases(0x9), "---Y");
    EXPECT_EQ(Phases(0x109), "----"); // tricks running
    EXPECT_EQ(Phases(0x101), "----");
    EXPECT_EQ(Phases(0x1), "----");
}

TEST_F(GameStateTest, LoadStartInfoMergesTheStartRecordAndLeavesTheRest) {
    CGameState& s = app.state;
    GAME_TABLE_INFO& t = s.Info();
    // Every field set here gets a value the start record must either leave alone or, for the
    // winning bid and the call count, reset to 0.
    t.status = 0x101;
    t.auctionCount = 3;
    t.auction[0].bid = 95;
    t.trickPlayCount = 2;
    t.trickChairs[0] = 1;
    t.winningBid = 120;
    t.trumpCallCount = 2;
    t.history[0][0] = 40;
    START_INFO st{};
    int32_t* f = reinterpret_cast<int32_t*>(&st);
    // The record is filled as a run of 32-bit values, 500, 501, 502 and so on, so that each field
    // differs and a copy from the wrong field shows up.
    for (size_t i = 0; i < sizeof st / 4; ++i)
        f[i] = 500 + static_cast<int32_t>(i);
    s.LoadStartInfo(st);
    EXPECT_EQ(t.roundNumber, st.roundNumber);
    EXPECT_EQ(t.seriesEndLevel, st.seriesEndLevel);
    EXPECT_EQ(t.silverRate, st.silverRate);
    EXPECT_EQ(t.scoreBase, st.scoreBase);
    EXPECT_EQ(t.options, st.options);
    EXPECT_EQ(t.banker, st.banker);
    EXPECT_EQ(t.currentChair, st.currentChair);
    EXPECT_EQ(t.dealStartChair, st.dealStartChair);
    EXPECT_EQ(t.dealBanker, st.dealBanker);
    EXPECT_EQ(t.trumpSuit, st.trumpSuit);
    EXPECT_EQ(t.levelRank, st.levelRank);
    EXPECT_EQ(t.auctionWait, st.auctionWait);
    EXPECT_EQ(t.turnWait, st.turnWait);
    EXPECT_EQ(t.callWait, st.callWait);
    EXPECT_EQ(t.bottomWait, st.bottomWait);
    EXPECT_EQ(t.trustSwitch, st.trustSwitch);
    EXPECT_EQ(t.trickShowSecs, st.trickShowSecs);
    EXPECT_EQ(t.topBid, st.topBid);
    EXPECT_EQ(t.lowestBid, st.lowestBid);
    EXPECT_EQ(t.anyFlag4000, st.anyFlag4000);
    // Whole arrays are compared byte by byte, which catches a copy that stops early.
    EXPECT_EQ(0, memcmp(t.hand, st.hand, sizeof t.hand));
    EXPECT_EQ(t.fullHandSize, st.fullHandSize);
    EXPECT_EQ(t.bottomSize, st.bottomSize);
    EXPECT_EQ(0, memcmp(t.bottom, st.bottom, sizeof t.bottom));
    // Left alone: the status, the auction, the trick and the history.
    EXPECT_EQ(t.status, 0x101);
    EXPECT_EQ(t.auctionCount, 3);
    EXPECT_EQ(t.auction[0].bid, 95);
    EXPECT_EQ(t.trickPlayCount, 2);
    EXPECT_EQ(t.trickChairs[0], 1);
    EXPECT_EQ(t.history[0][0], 40);
    // Reset for the new round.
    EXPECT_EQ(t.winningBid, 0);
    EXPECT_EQ(t.trumpCallCount, 0);
}

// A client that entered during the tricks holds 0x101 from the server's
// image; the next round's burying phase must still be recognised.
TEST_F(GameStateTest, AGameStartClearsTheLastRoundsPhaseBits) {
    // The old words cover idle, bidding, burying and the tricks; the start must lead to the same
    // result from each of them.
    for (int32_t stale : {0x0, 0x101, 0x301, 0x109, 0x3}) {
        CGameState& s = app.state;
        s.Info().status = stale;
        // The word is replaced and not added to. Were 0x100 left over from 0x101, the burying
        // phase further down would not be recognised.
        s.OnGameStart(START_INFO{});
        EXPECT_EQ(s.GetStatus(), 0x3) << stale;
        EXPECT_TRUE(s.IsBiddingPhase()) << stale;
        // What the event handlers do through the round: the auction ends
        // (clear 2, set 4), the bottom goes to the banker (clear 4, set 8).
        s.Info().status = (s.Info().status & ~STATUS_BIDDING) | STATUS_CALLING;
        EXPECT_TRUE(s.IsCallingPhase()) << stale;
        s.Info().status = (s.Info().status & ~STATUS_CALLING) | STATUS_BURYING;
        EXPECT_TRUE(s.IsBuryingPhase()) << stale;
        // The round is taken as far as the tricks, so that the result has a phase bit to clear.
        s.Info().status = (s.Info().status & ~STATUS_BURYING) | STATUS_TRICKS;
        s.OnGameResult();
        // Four dashes and not "I---": the result removes the phase bits but the word does not
        // become 0, so the state is not idle. Phases writes the same word back and changes
        // nothing.
        EXPECT_EQ(Phases(s.GetStatus()), "----") << stale;
        EXPECT_EQ(s.GetStatus() & (STATUS_PHASE_BITS | STATUS_BIDDING), 0) << stale;
    }
}

TEST_F(GameStateTest, FixFlagsMakesAReplacedImageConsistent) {
    // The first four values go into the image, the last three are expected after the fix; the
    // status itself is only an input.
    struct Row {
        int32_t status, level, count, bid;
        int32_t wantLevel, wantCount, wantBid;
    } rows[] = {
        {0x0, 0, 0, 120, 1, 0, 0},                                  // idle: level 1, bid 0
        {0x3, 5, 0, 120, 5, 0, 0},                                  // bidding: bid 0
        {0x9, 9, 0, 120, 9, 1, 120},                                // burying without a call count: 1
        {0x9, 9, 3, 120, 9, 3, 120}, {0x101, 9, 0, 120, 9, 0, 120}, // tricks: as it is
    };
    // All four inputs are set again for each row, because the fix has changed some of them in the
    // row before.
    for (const Row& r : rows) {
        GAME_TABLE_INFO& t = app.state.Info();
        t.status = r.status;
        t.levelRank = r.level;
        t.trumpCallCount = r.count;
        t.winningBid = r.bid;
        app.state.FixFlags();
        EXPECT_EQ(t.levelRank, r.wantLevel) << r.status;
        EXPECT_EQ(t.trumpCallCount, r.wantCount) << r.status;
        EXPECT_EQ(t.winningBid, r.wantBid) << r.status;
    }
}

// The sanitiser bounds every field it names and leaves an image in range as it is.
TEST_F(GameStateTest, SanitiseBoundsEveryIndexedFieldAndLeavesASoundImage) {
    GAME_TABLE_INFO base{};
    base.status = 0x101;
    base.winningBid = 1 << 30; // not an index: left as the server sent it
    app.state.Info() = HostileImage(base);
    // Proves that the image is bad to begin with; otherwise the check after the sanitiser would
    // say nothing.
    ASSERT_NE(OutOfRange(app.state.Info()), "");
    // The return value is above 0 when something was changed and 0 for an image already in range,
    // as the second half shows.
    EXPECT_GT(app.state.Sanitise(), 0);
    EXPECT_EQ(OutOfRange(app.state.Info()), "");
    const GAME_TABLE_INFO& t = app.state.Info();
    // A bad card id becomes -1, no card, whichever side it was on: 5000 here and 1 << 30 in the
    // hand. Pulling it to the nearest limit would invent a real card.
    EXPECT_EQ(t.trumpCallCard, -1);
    EXPECT_EQ(t.hand[0], -1);
    // Counts are pulled to the nearest limit instead: 77 trick plays become 4, a hand count of -3
    // becomes 0 and one of 1000 becomes 48.
    EXPECT_EQ(t.trickPlayCount, 4);
    EXPECT_EQ(t.handCounts[0], 0);
    EXPECT_EQ(t.handCounts[1], 48);
    EXPECT_EQ(t.pointCardCount[1], 36);
    EXPECT_EQ(t.redFivesTaken[1], 32);
    EXPECT_EQ(t.roundNumber, 99);
    // Chairs follow the rule for cards: 4 becomes -1, no chair, and not 3, which would name a real
    // player.
    EXPECT_EQ(t.banker, -1);
    EXPECT_EQ(t.auctionCount, 32);
    EXPECT_EQ(t.fullHandSize, 48);
    EXPECT_EQ(t.bottomSize, 0);
    EXPECT_EQ(t.status, 0x101);
    EXPECT_EQ(t.winningBid, 1 << 30);

    // The edges of every range are in it.
    GAME_TABLE_INFO sound{};
    // Card ids run from -1 to 161, and the limits used here are the same ones OutOfRange checks,
    // so the two must change together.
    sound.trumpCallCard = 161;
    sound.trickPlays[3][47] = -1;
    sound.bottom[9] = 0;
    sound.trickPlayCount = 4;
    sound.handCounts[2] = 48;
    sound.pointCardCount[3] = 36;
    sound.redFivesTaken[0] = 32;
    sound.redFivesLost[1] = 32;
    sound.roundNumber = 99;
    sound.banker = 3;
    sound.trumpCaller = -1;
    sound.trickChairs[0] = -1;
    sound.auctionCount = 32;
    sound.fullHandSize = 48;
    sound.bottomSize = 10;
    app.state.Info() = sound;
    EXPECT_EQ(app.state.Sanitise(), 0);
    // Comparing the bytes shows that no field moved, even one the return value did not count.
    EXPECT_EQ(std::memcmp(&app.state.Info(), &sound, sizeof sound), 0);
}

TEST_F(GameStateTest, GetTrumpCardTakesNoTrumpSuitAsSpades) {
    CGameState& s = app.state;
    s.SetLevelRank(9);
    s.SetTrumpSuit(1);
    EXPECT_EQ(s.GetTrumpCard(), Card(1, 9));
    // Suit 4 stands for no trump suit; the card then falls back to suit 3, spades, and keeps the
    // level rank.
    s.SetTrumpSuit(4);
    EXPECT_EQ(s.GetTrumpCard(), Card(3, 9));
}

TEST_F(GameStateTest, TheThirdOwnTimeoutOfARoundStartsTrusteeship) {
    RecordingTableView view;
    app.state.SetTrusteeship(&view);
    CGameState& s = app.state;
    // Any time-out counts only while this switch is not 0; 4 serves as the switched-on value in
    // these tests.
    s.Info().trustSwitch = 4;
    s.CountTimeout();
    s.CountTimeout();
    EXPECT_TRUE(view.calls.empty());
    s.CountTimeout();
    // The third time-out makes two calls on the view, first stop and then start, so later sizes
    // grow in twos.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"stop", "start"}));
    s.CountTimeout(); // already in trusteeship: nothing
    EXPECT_EQ(view.calls.size(), 2u);
    // The count is not reset when the user takes over, so the very next time-out is already past
    // the third and starts trusteeship again.
    view.trustee = false; // the user took over again
    s.CountTimeout();
    EXPECT_EQ(view.calls.size(), 4u);
    EXPECT_TRUE(view.trustee);

    // A new round counts from 0.
    view.trustee = false;
    view.calls.clear();
    s.LoadStartInfo(START_INFO{});
    // The empty start record also copied a switch of 0 into the image, so it has to be set again
    // before counting.
    s.Info().trustSwitch = 4;
    s.CountTimeout();
    s.CountTimeout();
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(s.GetTimeoutCount(), 2);

    // With the switch off nothing counts.
    s.ResetTimeoutCount();
    s.Info().trustSwitch = 0;
    for (int i = 0; i < 5; ++i)
        s.CountTimeout();
    EXPECT_EQ(s.GetTimeoutCount(), 0);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(GameStateTest, ALookerOnNeverEntersTrusteeshipByTimeouts) {
    RecordingTableView view;
    app.state.SetTrusteeship(&view);
    // Looking on stops the counting itself and not just the start, so the count stays at 0 after
    // six time-outs.
    app.Seat(1, true);
    app.state.Info().trustSwitch = 4;
    for (int i = 0; i < 6; ++i)
        app.state.CountTimeout();
    EXPECT_EQ(app.state.GetTimeoutCount(), 0);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(GameStateTest, WithoutATableViewTheStateAsksNothing) {
    // No view was given to the state here, so the count runs to 4, past the point where
    // trusteeship would start, without a call.
    app.state.Info().trustSwitch = 4;
    app.state.Info().trumpCallCount = 3;
    for (int i = 0; i < 4; ++i)
        app.state.CountTimeout(); // would start trusteeship: nobody to ask
    EXPECT_EQ(app.state.GetTimeoutCount(), 4);
    // A null image and a null picture set are both accepted by the painter.
    QImage none;
    DrawStatus(none, app.state, nullptr, QFont(), "p1"); // no surface: nothing drawn
    EXPECT_EQ(CTableObject::GetPanelWidth(app.context), 220);
    CTableContext small;
    small.smallScreen = true;
    EXPECT_EQ(CTableObject::GetPanelWidth(small), 200);
}

TEST_F(GameStateTest, ChairsMapToSeatsAroundTheOwnChair) {
    // The seat is (chair - me + 3) % 4. For me = 2, chair 2 is seat 3, chair 3 is seat 0, chair 0
    // is seat 1 and chair 1 is seat 2.
    for (int me = 0; me < 4; ++me) {
        app.Seat(me);
        const ITableContext& c = app.context;
        EXPECT_EQ(CTableObject::ChairToSeat(c, me), 3);
        EXPECT_EQ(CTableObject::ChairToSeat(c, (me + 1) % 4), 0);
        EXPECT_EQ(CTableObject::ChairToSeat(c, (me + 2) % 4), 1);
        EXPECT_EQ(CTableObject::ChairToSeat(c, (me + 3) % 4), 2);
        // Both directions must undo each other, since one turns a chair into a place on screen and
        // the other turns it back.
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(c.ChairToSeat(c.SeatToChair(seat)), seat);
        // A chair or seat outside 0 to 3 gives -1 and is not wrapped round; a plain remainder
        // would turn 4 into a valid place.
        for (int bad : {-1, 4, 100, -100})
            EXPECT_EQ(c.ChairToSeat(bad), -1);
        for (int bad : {-1, 4, 7})
            EXPECT_EQ(c.SeatToChair(bad), -1);
    }
    // The 9s show whether the call wrote its results. Both are checked as one number: 13 is a = 1
    // and b = 3, 2 is a = 0 and b = 2, and 99 means that seat 4 left them alone.
    int a = 9, b = 9;
    CTableObject::SeatOrientation(0, a, b);
    EXPECT_EQ(a * 10 + b, 13);
    CTableObject::SeatOrientation(3, a, b);
    EXPECT_EQ(a * 10 + b, 2);
    a = b = 9;
    CTableObject::SeatOrientation(4, a, b);
    EXPECT_EQ(a * 10 + b, 99);
    EXPECT_EQ(CTableObject::PrevChair(0), 3);
    EXPECT_EQ(CTableObject::NextChair(3), 0);
}

// The status box with the card set's pictures: faces pure blue, the mask
// opaque. The called card and its count come from a push.
class StatusBoxTest : public GameStateTest {
  protected:
    // The base runs first because it seats the player; the pictures are added on top.
    void SetUp() override {
        GameStateTest::SetUp();
        GiveBlueCards(pictures);
    }
    static void GiveBlueCards(CCardPictures& to) {
        // All 54 faces are plain blue, so a blue pixel can only come from a card picture and not
        // from text or background.
        std::vector<QImage> faces(54, QImage(71, 96, QImage::Format_RGB32));
        for (auto& f : faces)
            f.fill(QColor(0, 0, 255));
        QImage mask(71, 96, QImage::Format_RGB32);
        mask.fill(Qt::black);
        to.SetPictures(std::move(faces), std::move(mask));
    }
    // Sets the image fields and paints on a fresh black surface, so two calls never mix. The
    // banker is always chair 1, matching the name passed to the painter.
    QImage Draw(int count, int card, int bid, QSize size = QSize(132, 100)) {
        GAME_TABLE_INFO& t = app.state.Info();
        t.trumpCallCount = count;
        t.trumpCallCard = card;
        t.winningBid = bid;
        t.banker = 1;
        QImage dc(size, QImage::Format_RGB32);
        dc.fill(Qt::black);
        DrawStatus(dc, app.state, &pictures, QFont(), "p1");
        return dc;
    }
    // Counts pure blue pixels in the columns from x0 up to but not including x1, cut off at the
    // image's width so that a small image is not read outside.
    static int BluePixels(const QImage& img, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < std::min(x1, img.width()); ++x)
                n += img.pixel(x, y) == qRgb(0, 0, 255);
        return n;
    }
    CCardPictures pictures;
};

TEST_F(StatusBoxTest, NothingIsDrawnWithoutACallOrABid) {
    const QImage dc = Draw(0, 40, 0);
    QImage black(dc.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(dc, black);
}

TEST_F(StatusBoxTest, TheCalledCardsAreDrawnOnlyAsFarAsTheBoxHoldsThem) {
    // One picture: 16 columns at x 22.
    EXPECT_EQ(BluePixels(Draw(1, 40, 0), 22, 38), 16 * 30);
    EXPECT_EQ(BluePixels(Draw(1, 40, 0), 38, 132), 0);
    // A count far beyond the box: seven pictures, the last ending at 22 + 14 x 6 + 16 = 122.
    const QImage many = Draw(1 << 30, 40, 0);
    // The seventh picture begins at 22 + 14 x 6 = 106. Blue from there to 122 and none after it
    // shows that the count of 1 << 30 was cut to what fits.
    EXPECT_GT(BluePixels(many, 106, 122), 0);
    EXPECT_EQ(BluePixels(many, 122, 132), 0);
    // A card that is not a card: no picture, the text still drawn.
    for (int bad : {-1, 162, 5000, -70000}) {
        // 162 is the first id past the last card, 161, so it tests the limit itself; the others
        // lie far out or below 0.
        const QImage dc = Draw(3, bad, 0);
        EXPECT_EQ(BluePixels(dc, 0, 132), 0) << bad;
    }
    // A box smaller than the pictures: clipped, no write outside it.
    const QImage tiny = Draw(7, 40, 150, QSize(10, 10));
    EXPECT_EQ(tiny.size(), QSize(10, 10));
}

TEST_F(StatusBoxTest, TheBidLineAppearsWithABid) {
    // A count of 0 keeps the card pictures away, so any lit pixel from row 30 down comes from the
    // text.
    const QImage dc = Draw(0, 40, 150);
    int lit = 0;
    for (int y = 30; y < 100; ++y)
        for (int x = 0; x < 132; ++x)
            lit += dc.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(lit, 0);
}

TEST_F(StatusBoxTest, RepaintStatusDrawsOntoTheTableView) {
    // The view gets only the state and the context; the other parts stay null or empty, as the
    // status box needs none of them.
    TableParts parts{app.state, app.context, nullptr, nullptr, nullptr, {}, {}, nullptr, {}, {}};
    CTableView view(parts);
    view.resize(400, 300);
    GiveBlueCards(view.Pictures());
    app.state.Info().trumpCallCount = 2;
    app.state.Info().trumpCallCard = 40;
    view.RepaintStatus();
    const QImage& surface = view.Surface();
    ASSERT_FALSE(surface.isNull());
    // x 23 lies inside the first picture, which starts at 22. Two pictures end at 22 + 14 + 16 =
    // 52, so the corner at 130 must not be blue.
    EXPECT_EQ(surface.pixel(23, 10), qRgb(0, 0, 255));
    EXPECT_NE(surface.pixel(130, 98), qRgb(0, 0, 255));
}

} // namespace

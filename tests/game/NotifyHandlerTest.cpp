// The game's pushes, each with a good, a short and a hostile body: a good body
// changes the state, a short one is dropped before its handler, a hostile one
// (chairs, counts, card ids out of range) is dropped or bounded. The bodies
// lie on the heap at their exact size, so a read past one fails under ASan.
#include "GameFixture.h"

#include "game/net/PaneEvents.h"
#include "game/net/TableEvents.h"
#include "game/panes/TableView2.h"
#include "support/Fmt.h"

#include <functional>
#include <optional>
#include <utility>

namespace {

// One row of the push table. Setup must leave applied false, because the same predicate shows that
// a bad body was dropped and that the good one took effect. The functions take the fixture as an
// argument, so rows can share them.
struct PushCase {
    const char* name;
    int32_t code;
    std::function<void(GameClientTest&)> setup; // before each body
    Bytes good;
    std::vector<Bytes> hostile;
    std::function<bool(GameClientTest&)> applied;
};

// The user id lies at offset 0 and the chair at 12. Head(7) therefore names user 1007 in a chair
// the table does not have.
Bytes Head(int chair) {
    Bytes b(32, 0);
    PutI32(b, 0, 1000 + chair);
    PutI32(b, 12, chair);
    return b;
}

// The declared length is passed apart from the data, so a body can lie about its size: declared
// 300 with no data gives 40 bytes that claim 300.
Bytes Relay(int sub, uint16_t declared, const Bytes& data) {
    // Head of 38 bytes, the data, two bytes of tail; sized once.
    Bytes b(std::max<size_t>(38 + data.size() + 2, 40), 0);
    PutI32(b, 16, -1);
    PutI32(b, 24, sub);
    // The length is little-endian: 300 is 0x012C, so byte 36 holds 0x2C and byte 37 holds 0x01.
    b[36] = static_cast<uint8_t>(declared & 0xFF);
    b[37] = static_cast<uint8_t>(declared >> 8);
    std::copy(data.begin(), data.end(), b.begin() + 38);
    return b;
}

// The data of an offline relay, one chair number. A declared length of 2 cuts it in half and has
// to be refused although all four bytes are there.
Bytes Chair4(int chair) {
    Bytes b(4, 0);
    PutI32(b, 0, chair);
    return b;
}

// Puts state and view into the tricks without playing through bidding, calling and burying. The
// status is written last because a start brings its own phase, the bidding, which would overwrite
// it.
void InTricks(GameClientTest& t) {
    t.State().Info() = GAME_TABLE_INFO{};
    const START_INFO s = MakeStart(0, 30);
    t.State().OnGameStart(s);
    t.view->OnGameStart();
    t.State().Info().status = STATUS_PLAYING | STATUS_TRICKS;
}

TEST_F(GameClientTest, EveryGamePushTakesAGoodBodyAndDropsAShortOrHostileOne) {
    const START_INFO start = MakeStart(0, 30);
    // The three bad starts differ from the good one in a single field, so a drop can be put down
    // to that field: a banker outside 0..3, a card id that is none, and a bottom of 11 where the
    // table has ten places.
    START_INFO badChair = start;
    badChair.banker = 9;
    START_INFO badCard = start;
    badCard.hand[3] = 500;
    START_INFO badSize = start;
    badSize.bottomSize = 11;

    // The chair lies at offset 4 and the bid at 12, which the bid log shows as 1:100. The hostile
    // body changes just the chair, to -1.
    Bytes bid(16, 0);
    PutI32(bid, 4, 1);
    PutI32(bid, 12, 100);
    Bytes bidHostile = bid;
    PutI32(bidHostile, 4, -1);

    // The winner comes first, then the points by chair: those of chair 1 lie at 4 + 4 * 1 = 8. The
    // hostile winner 4 is the first number past the last chair and would index behind the seats.
    Bytes score(72, 0);
    PutI32(score, 0, 1);
    PutI32(score, 4 + 4 * 1, 35);
    Bytes scoreHostile = score;
    PutI32(scoreHostile, 0, 4);

    // Chair at offset 4, card at 8, number of cards at 20. The hostile body keeps chair and count
    // and names card 162, which must be refused.
    Bytes trump(24, 0);
    PutI32(trump, 4, 1);
    PutI32(trump, 8, 40);
    PutI32(trump, 20, 1);
    Bytes trumpHostile = trump;
    PutI32(trumpHostile, 8, 162);

    // Ten card ids fill offsets 4 to 43, the last one at 4 + 4 * 9 = 40. The hostile body spoils
    // the second, so checking the first card alone would not be enough.
    Bytes buried(44, 0);
    for (int i = 0; i < 10; ++i)
        PutI32(buried, 4 + 4 * static_cast<size_t>(i), 38 + i);
    Bytes buriedHostile = buried;
    PutI32(buriedHostile, 8, 999);

    // A play's body cut or grown to the 84 bytes of head plus two card ids. The count lies at
    // offset 80; the hostile 1000 would need 84 + 4000 bytes where the body has 92.
    Bytes shown = PlayPush(0, 1, 1, {1, 2}, 36);
    shown.resize(84 + 8);
    Bytes shownHostile = shown;
    PutI32(shownHostile, 80, 1000); // far beyond its body

    // The count at offset 8 matches the two ids behind the 12-byte head. The hostile 49 is one
    // more than a full hand of 48 and would need 208 bytes.
    Bytes watched(12 + 8, 0);
    PutI32(watched, 4, 2);
    PutI32(watched, 8, 2);
    Bytes watchedHostile = watched;
    PutI32(watchedHostile, 8, 49);

    // One number for each of the four chairs; the 2 in the place of chair 1 marks that chair as
    // ready.
    Bytes flags(16, 0);
    PutI32(flags, 4 * 1, 2);

    Bytes delayed(28, 0);
    PutI32(delayed, 16, 1);
    PutI32(delayed, 24, -1);

    Bytes gameData(64, 0); // a table assignment naming no players, then the start record
    const Bytes startBytes = BytesOf(start);
    gameData.insert(gameData.end(), startBytes.begin(), startBytes.end());
    // The number at offset 8 is 0 in the good body. With 200 there the whole push must be dropped,
    // including the start record behind the assignment, which is valid by itself.
    Bytes gameDataHostile = gameData;
    PutI32(gameDataHostile, 8, 200);

    // Ready flags survive from one body to the next, so they are cleared here; otherwise a dropped
    // body would look applied. The round is marked as not running because ready flags are ignored
    // during a round.
    const auto idle = [](GameClientTest& t) {
        t.State().Info() = GAME_TABLE_INFO{};
        t.app->SetRoundRunning(false);
        t.view->SetWaitAnimation(true); // which clears the ready flags
        t.view->SetWaitAnimation(false);
    };
    // The start record is captured by value, so the setup stays usable in the rows that store it.
    const auto bidding = [start](GameClientTest& t) {
        t.State().Info() = GAME_TABLE_INFO{};
        t.State().OnGameStart(start);
    };
    // The timer is started on top of the phase because a delayed play-for is passed on only while
    // the table is playing.
    const auto playing = [](GameClientTest& t) {
        InTricks(t);
        t.view->StartGameTimer();
    };
    // Panel, seats and played cards are indexed by seat, while the pushes carry chairs, so the
    // checks have to translate through the context.
    const int seat1 = app->Context().ChairToSeat(1);
    const int seat0 = app->Context().ChairToSeat(0);

    // The rows are independent of one another, since setup runs again before each body. An empty
    // hostile list means that the row tests just the short and the good body.
    const std::vector<PushCase> cases = {
        {"ready",
         EV_PLAYER_READY,
         idle,
         Head(1),
         {Head(7), Head(-1)},
         [seat1](GameClientTest& t) { return t.view->Panel().IsReady(seat1); }},
        {"ready flags",
         EV_READY_FLAGS,
         idle,
         flags,
         {},
         [seat1](GameClientTest& t) { return t.view->Panel().IsReady(seat1); }},
        {"game start",
         EV_GAME_START,
         idle,
         BytesOf(start),
         {BytesOf(badChair), BytesOf(badCard), BytesOf(badSize)},
         [](GameClientTest& t) { return t.State().GetStatus() == (STATUS_PLAYING | STATUS_BIDDING); }},
        {"table game data",
         EV_TABLE_STATE,
         idle,
         gameData,
         {gameDataHostile},
         [](GameClientTest& t) { return t.State().GetStatus() == (STATUS_PLAYING | STATUS_BIDDING); }},
        {"bid",
         EV_BID,
         bidding,
         bid,
         {bidHostile},
         [](GameClientTest& t) {
             // After a dropped bid there may be no dialog at all, so the pointer is tested before
             // the log is read.
             return t.view->BidDialog() && t.view->BidDialog()->BidLog().find("1:100") != std::string::npos;
         }},
        {"bidding done",
         EV_BIDDING_DONE,
         bidding,
         BiddingDone(1, 100, 38),
         {BiddingDone(4, 100, 38), BiddingDone(1, 100, 155)},
         [](GameClientTest& t) { return t.State().GetBankerChair() == 1 && t.State().IsCallingPhase(); }},
        {"trump called",
         EV_TRUMP_CALLED,
         bidding,
         trump,
         {trumpHostile},
         [](GameClientTest& t) { return t.State().GetCallCard() == 40; }},
        {"bottom cards",
         EV_BOTTOM_CARDS,
         bidding,
         BottomCards(1, 40, 3, 38),
         {BottomCards(8, 40, 3, 38), BottomCards(1, 40, 7, 38), BottomCards(1, 40, 3, 160)},
         [](GameClientTest& t) { return (t.State().GetStatus() & STATUS_BURYING) != 0; }},
        {"bottom buried",
         EV_BOTTOM_BURIED,
         [start](GameClientTest& t) {
             // The push is recognised by the burying bit going away, so the bit is set by hand
             // after the start; without it applied would be true before the push came.
             t.State().Info() = GAME_TABLE_INFO{};
             t.State().OnGameStart(start);
             t.State().Info().status = STATUS_PLAYING | STATUS_BURYING;
         },
         buried,
         {buriedHostile},
         [](GameClientTest& t) { return (t.State().GetStatus() & STATUS_BURYING) == 0; }},
        {"cards played",
         EV_CARDS_PLAYED,
         playing,
         PlayPush(1, 2, 1, {60}, 37),
         {PlayPush(5, 2, 1, {60}, 37), PlayPush(1, 2, 1, {300}, 37), PlayPush(1, -3, 9, {60}, 37),
          [] {
              // The body is built for one card and then claims 65, so the count must be checked
              // before the cards are read or copied.
              Bytes b = PlayPush(1, 2, 1, {60}, 37);
              PutI32(b, 80, 65);
              return b;
          }()},
         [seat1](GameClientTest& t) { return t.view->Cards().CountPlayed(seat1) == 1; }},
        {"cards shown",
         EV_SHOW_CARDS,
         playing,
         shown,
         {shownHostile},
         [seat0](GameClientTest& t) { return t.view->Cards().CountPlayed(seat0) == 2; }},
        {"trick score",
         EV_TRICK_SCORE,
         playing,
         score,
         {scoreHostile},
         [seat1](GameClientTest& t) { return t.view->Seat(seat1).points == 35; }},
        {"relay offline",
         EV_TABLE_RELAY,
         playing,
         Relay(RELAY_PLAYER_OFFLINE, 4, Chair4(1)),
         {Relay(RELAY_PLAYER_OFFLINE, 300, {}), Relay(RELAY_PLAYER_OFFLINE, 4, Chair4(9)),
          Relay(RELAY_PLAYER_OFFLINE, 2, Chair4(1))},
         [seat1](GameClientTest& t) { return t.view->Seat(seat1).offline; }},
        {"delayed play for",
         EV_DELAYED_PLAY_FOR,
         playing,
         delayed,
         {},
         [](GameClientTest& t) { return t.view->DelayedPlayForChair() == 1; }},
        // A looker-on's pushes: a player shows nothing, whatever the body.
        {"watched hand",
         EV_WATCHED_HAND,
         playing,
         watched,
         {watchedHostile},
         [](GameClientTest&) { return true; }},
    };

    // The good body comes last. Its success shows that the setup was right, and so that the bad
    // bodies before it were dropped for what they hold and not for a wrong phase.
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Short: one byte less than the table's minimum, and nothing at all.
        const int32_t min = app->GetNotifyHandler()->Events().MinLength(c.code);
        // With a minimum of 0 the short body would end at begin() - 1, an invalid range. The good
        // body must also hold at least min - 1 bytes.
        ASSERT_GT(min, 0);
        for (const Bytes& body : {Bytes(c.good.begin(), c.good.begin() + (min - 1)), Bytes{}}) {
            c.setup(*this);
            Push(c.code, body);
            // The watched hand is exempt because its predicate returns true whatever happens; in
            // that row the bodies only have to be handled without a read past their end.
            EXPECT_FALSE(c.applied(*this) && c.code != EV_WATCHED_HAND) << "short body of " << body.size();
        }
        for (size_t i = 0; i < c.hostile.size(); ++i) {
            c.setup(*this);
            Push(c.code, c.hostile[i]);
            EXPECT_FALSE(c.applied(*this) && c.code != EV_WATCHED_HAND) << "hostile body " << i;
        }
        c.setup(*this);
        Push(c.code, c.good);
        EXPECT_TRUE(c.applied(*this)) << "good body";
    }
}

// The same bid and flags are taken in the right phase by the table of pushes above; here only the
// phase is wrong. The bid arrives during the tricks, the ready flags while the game timer runs.
TEST_F(GameClientTest, ABidOutsideTheBiddingAndReadyFlagsDuringARoundAreDropped) {
    Bytes bid(16, 0);
    PutI32(bid, 4, 1);
    PutI32(bid, 12, 100);
    InTricks(*this);
    Push(EV_BID, bid);
    EXPECT_TRUE(!view->BidDialog() || view->BidDialog()->BidLog().empty());

    view->StartGameTimer();
    Bytes flags(16, 0);
    PutI32(flags, 4, 2);
    Push(EV_READY_FLAGS, flags);
    EXPECT_FALSE(view->Panel().IsReady(app->Context().ChairToSeat(1)));
}

// Each push has to replace the phase bits rather than add its own to them. The tricks bit is set
// from outside first, as a snapshot would set it, and must not show through the bidding, calling
// or burying.
TEST_F(GameClientTest, PhaseBitsOfAResynchronisedRoundDoNotOutliveItsResult) {
    // A client that resynchronised during the tricks holds the server's 0x101.
    State().Info().status = STATUS_PLAYING | STATUS_TRICKS;
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30)));
    EXPECT_TRUE(State().IsBiddingPhase());
    Push(EV_BIDDING_DONE, BiddingDone(1, 100, 38));
    EXPECT_TRUE(State().IsCallingPhase());
    Push(EV_BOTTOM_CARDS, BottomCards(1, 40, 3, -1));
    EXPECT_TRUE(State().IsBuryingPhase());

    // Both tricks bits are set, so the result has to clear the whole phase mask and not just one
    // bit.
    State().Info().status = STATUS_PLAYING | STATUS_TRICKS | STATUS_TRICKS2;
    GAME_RESULT result{};
    result.endKind = 1;
    // The new level is the next banker's own: chair 2 follows, and chairLevels[2] is 3, so the
    // level rank becomes 3.
    result.nextBanker = 2;
    result.chairLevels[2] = 3;
    Push(EV_GAME_RESULT, BytesOf(result));
    EXPECT_EQ(State().GetStatus() & STATUS_PHASE_BITS, 0);
    EXPECT_FALSE(app->IsRoundRunning());
    EXPECT_EQ(State().GetLevelRank(), 3);
}

TEST_F(GameClientTest, AHostileResultTouchesNoHistoryOutsideItsRoundsAndNoLevelOfAnUnknownChair) {
    // The valid ends 1 and 99, their neighbours 0 and 100, a negative round and a huge one. Used
    // as an index unchecked, the last two would reach far outside the history.
    const std::vector<int> rounds = {0, 1, 99, 100, -5, 1 << 30};
    for (int round : rounds) {
        SCOPED_TRACE(round);
        InTricks(*this);
        State().Info().roundNumber = round;
        // Level 4 is a marker: next banker 1000 has no entry in chairLevels, so the level must
        // still be 4 after the result.
        State().SetLevelRank(4);
        GAME_RESULT result{};
        result.endKind = 1;
        result.banker = 7;        // not a chair
        result.nextBanker = 1000; // no level to take
        result.roundMultiplier = 99;
        for (int c = 0; c < 8; ++c)
            result.scoreChange[c] = 10;
        for (int& id : result.bottom)
            id = 4000;
        // The score board keeps its totals through the loop, so each round is measured against the
        // total just before it. Rounds 1 and 99 add 10 each, the others nothing.
        const int32_t before = frame->GetScoreBoard()->Scores().Total(0);
        Push(EV_GAME_RESULT, BytesOf(result));
        // As the server keeps them: only rounds 1..99 count, in history and totals.
        const bool recorded = round >= 1 && round <= 99;
        EXPECT_EQ(frame->GetScoreBoard()->Scores().Total(0), before + (recorded ? 10 : 0));
        // The test itself indexes the history by the round, so it may look only where the round is
        // inside it.
        if (recorded) {
            EXPECT_EQ(frame->GetScoreBoard()->Scores().History(0)[round], 10);
        }
        EXPECT_EQ(State().GetLevelRank(), 4);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(view->Cards().BottomSlot(i).card == 4000, false);
    }
}

// In a room with a silver rate the history holds the silver change, as the
// server's image does, so a snapshot later shows the same list.
TEST_F(GameClientTest, TheHistoryHoldsTheSilverChangeWhereSilverIsAtStake) {
    for (int rate : {0, 5}) {
        SCOPED_TRACE(rate);
        InTricks(*this);
        // The round number is set after InTricks, which clears the whole table record.
        State().Info().roundNumber = 3;
        GAME_RESULT result{};
        result.endKind = 1;
        result.silverRate = rate;
        for (int c = 0; c < 4; ++c) {
            result.scoreChange[c] = 2 + c;
            result.silverChange[c] = 100 * (c + 1);
        }
        Push(EV_GAME_RESULT, BytesOf(result));
        // Chair 2 in round 3: its score change is 2 + 2 = 4 and its silver change 100 * 3 = 300.
        // Rate 0 stores the 4, rate 5 the 300.
        EXPECT_EQ(frame->GetScoreBoard()->Scores().History(2)[3], rate ? 300 : 4);
    }
}

// The count of a call decides how many pictures are drawn, so it is bounded when the push is
// taken: 1 << 30 becomes kMaxStatusPictures, and a missing count becomes 1.
TEST_F(GameClientTest, ATrumpCallOfAnyCountShowsAtMostTheBoxsPictures) {
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30)));
    Bytes trump(24, 0);
    PutI32(trump, 4, 1);
    PutI32(trump, 8, 40);
    PutI32(trump, 20, 1 << 30);
    Push(EV_TRUMP_CALLED, trump);
    EXPECT_EQ(State().GetCallCount(), CGameState::kMaxStatusPictures);
    Push(EV_BOTTOM_CARDS, [] {
        Bytes b = BottomCards(1, 40, 3, -1);
        PutI32(b, 20, 0); // no count is one card
        return b;
    }());
    EXPECT_EQ(State().GetCallCount(), 1);
    QImage surface(400, 300, QImage::Format_RGB32);
    // Nothing is compared here; the drawing has to finish with the count the pushes left in the
    // state.
    DrawStatus(surface, State(), &view->Pictures(), QFont(), "");
}

} // namespace

namespace {

TEST_F(GameClientTest, TheGameStopsOnAnyBodyAndNamesOnlyAChairOfTheTable) {
    struct Row {
        Bytes body;
        std::string text;
    };
    // Score and silver lie at offsets 20 and 24. The box shows them negated, so 12 and 300 appear
    // as -12 and -300.
    Bytes forced(28, 0);
    PutI32(forced, 4, 77); // no such chair: no name is looked up
    PutI32(forced, 8, 1);
    PutI32(forced, 20, 12);
    PutI32(forced, 24, 300);
    // INT32_MIN has no positive counterpart in 32 bits, so the negation has to be done in a wider
    // type to print 2147483648.
    Bytes extreme = forced; // the costs at the ends of an int, negated for the box
    PutI32(extreme, 20, INT32_MIN);
    PutI32(extreme, 24, INT32_MIN);
    // A body too short to tell anything still stops the game, with an empty name and the text for
    // a player who simply left.
    const std::vector<Row> rows = {
        {Bytes{}, " 已经离开，游戏结束。"},
        {Bytes(8, 0), " 已经离开，游戏结束。"},
        {forced, " 已经强行退出，游戏结束。(扣除-300两,-12分)"},
        {extreme, " 已经强行退出，游戏结束。(扣除2147483648两,2147483648分)"},
    };
    for (const Row& r : rows) {
        Push(EV_GAME_STOPPED, r.body);
        const auto boxes = world.boxes.Get();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, r.text);
        EXPECT_EQ(boxes.back().countdown, 10);
        EXPECT_EQ(boxes.back().style, 0x41);
    }
}

TEST_F(GameClientTest, ALookerOnEnteringDuringTheBiddingSeesItRebuiltAndNeverGetsTheTrumpDialog) {
    // The last argument makes this client a looker-on, here at chair 2 of table 1.
    app->Roster().SetPosition(1001, 1, 2, 1);
    int trumpDialogs = 0;
    // The hook counts the dialogs and also confirms them, so a dialog that wrongly opens fails the
    // count below instead of waiting for an answer.
    CCallTrumpDlg::SetAnswerHook([&](CCallTrumpDlg& d) {
        ++trumpDialogs;
        d.OnOK();
    });
    // A reference into the state itself: the fields written below are the snapshot that
    // OnEnterGame rebuilds the table from, with no push involved.
    GAME_TABLE_INFO& t = State().Info();
    t = GAME_TABLE_INFO{};
    t.status = STATUS_PLAYING | STATUS_BIDDING;
    t.banker = 1;
    t.currentChair = 3;
    t.fullHandSize = 48;
    t.bottomSize = 10;
    t.lowestBid = 80;
    t.topBid = 300;
    t.auctionCount = 2;
    // The first entry shows as 1:85. The second, whose second field is 1 and whose bid is 0, is a
    // pass and shows as 2:- in the log.
    t.auction[0] = AUCTION_ENTRY{1, 0, 85, {}};
    t.auction[1] = AUCTION_ENTRY{2, 1, 0, {}};
    t.auction[2] = AUCTION_ENTRY{9, 0, 999, {}}; // beyond the count: not read
    view->OnEnterGame();
    ASSERT_NE(view->BidDialog(), nullptr);
    EXPECT_EQ(view->BidDialog()->BidLog(), "1:85  2:-  ");
    EXPECT_FALSE(view->BidDialog()->IsMyTurn());

    // The calling phase with the watched chair as banker is where a player would be asked for the
    // trump; a looker-on must only watch.
    t.status = STATUS_PLAYING | STATUS_CALLING;
    t.banker = 2; // the watched chair
    view->OnEnterGame();
    EXPECT_EQ(trumpDialogs, 0);
}

} // namespace

// The dispatch on its own, without an application or a table view: it checks
// each push, changes the state by its named operations and tells a recording
// fake of the table's and the panes' events what followed, in order.
namespace {

// One object takes both interfaces and writes into one list, so the order between table events and
// chat or popup events can be checked too. A text holds just the arguments a test compares.
class RecordingEvents : public ITableEvents, public IPaneEvents {
  public:
    void ShowRoundInfo() override { Add("chat round"); }
    void ShowGameStarted(int userId) override { Add("chat started " + std::to_string(userId)); }
    void ShowBankerAndBid() override { Add("chat banker"); }
    void ShowTrumpCaller() override { Add("chat caller"); }
    void ShowLookPermission(int granter, int looker, bool allow) override {
        Add(Fmt("chat look %d %d %d", granter, looker, allow ? 1 : 0));
    }
    void ShowExitRequestPopup(int asker, const std::string& reason) override {
        Add(Fmt("popup %d %s", asker, reason.c_str()));
    }
    // The one answer the dispatch gets back from the table; a test sets the flag to play either
    // side.
    bool IsPlaying() const override { return playing; }
    void PlaySound(int id, uint32_t) override { Add("sound " + std::to_string(id)); }
    void OnPlayerReady(const uint8_t* head, int32_t) override {
        Add("ready " + std::to_string(GetI32At(head, 12)));
    }
    void OnReadyFlags(const int32_t*) override { Add("flags"); }
    void SetWaitAnimation(bool on) override { Add(on ? "wait on" : "wait off"); }
    void OnGameStart() override { Add("start"); }
    void OnResultScores(const uint8_t*, int32_t length) override { Add("scores " + std::to_string(length)); }
    void OnGameResult(const GAME_RESULT& r) override { Add("result " + std::to_string(r.endKind)); }
    void OnScoreUpdate(int winner, const int32_t*, int) override { Add("score " + std::to_string(winner)); }
    void OnLookCardsAsked(int asker) override { Add("look ask " + std::to_string(asker)); }
    void OnLookCardsAnswer(int, int) override { Add("look answer"); }
    void OnBid(int, int chair, int, int bid) override { Add(Fmt("bid %d %d", chair, bid)); }
    void OnBiddingDone() override { Add("bidding done"); }
    void OnCardsPlayed(const PLAY_INFO& p) override { Add(Fmt("played %d n=%d", p.chair, p.count)); }
    void OnShowCards(int chair, const int*) override { Add("shown " + std::to_string(chair)); }
    void OnWatchedHand(int chair, int n, const int32_t*) override { Add(Fmt("watched %d n=%d", chair, n)); }
    void OnTrumpCalled() override { Add("trump"); }
    void OnBottomCards() override { Add("bottom"); }
    void OnBottomBuried() override { Add("buried"); }
    void OnExitRequest(int asker, const std::string& reason) override {
        Add(Fmt("exit %d %s", asker, reason.c_str()));
    }
    void OnExitAnswer(int, int, int agree) override { Add("exit answer " + std::to_string(agree)); }
    void OnTableRelay(int sub, const uint8_t*, int length) override { Add(Fmt("relay %d %d", sub, length)); }
    void OnDelayedPlayFor(int chair, int) override { Add("delayed " + std::to_string(chair)); }
    void OnGameStopped(int chair, bool forced, int silver, int score) override {
        Add(Fmt("stopped %d %d %d %d", chair, forced ? 1 : 0, silver, score));
    }
    // Hands out the list and leaves it empty, so an expectation covers exactly what happened since
    // the last Take.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    bool playing = false;

  private:
    // Copied with memcpy, since the head is a plain byte pointer with no promise of alignment.
    static int32_t GetI32At(const uint8_t* p, size_t offset) {
        int32_t v;
        std::memcpy(&v, p + offset, 4);
        return v;
    }
    void Add(std::string s) { calls.push_back(std::move(s)); }
    std::vector<std::string> calls;
};

class DispatchTest : public testing::Test {
  protected:
    void SetUp() override {
        // The own chair is 2; the bottom cards in the first test below become mine because chair 2
        // wins the bidding.
        context.ownChair = 2;
        dispatch.SetEvents(&events);
        dispatch.SetPaneEvents(&events);
    }
    void Push(int32_t code, const Bytes& body) {
        // The copy has the body's exact size, so ASan catches a read past its end. An empty body
        // gets a block of one byte and length 0, and memcpy is skipped because data() may then be
        // null.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[body.size() + (body.empty() ? 1 : 0)]);
        if (!body.empty()) std::memcpy(copy.get(), body.data(), body.size());
        dispatch.OnServerEvent(code, copy.get(), static_cast<int32_t>(body.size()));
    }
    // The order of these members matters: state takes the context, and the dispatch takes both, so
    // they must be constructed in this order.
    CTableContext context;
    CGameState state{context};
    CNotifyHandler dispatch{state, context};
    RecordingEvents events;
};

// A whole round in its natural order, each step relying on the phase the last one left. The bad
// pushes in between must give no event and leave the phase as it was.
TEST_F(DispatchTest, EachPushChangesThePhaseByNameAndTellsTheTableWhatFollowed) {
    Push(EV_GAME_START, BytesOf(MakeStart(1, 30)));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"chat round", "start"}));
    EXPECT_TRUE(state.IsBiddingPhase());
    EXPECT_TRUE(state.IsRoundRunning());

    Bytes bid(16, 0);
    PutI32(bid, 4, 1);
    PutI32(bid, 12, 100);
    Push(EV_BID, bid);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"bid 1 100"}));

    Push(EV_BIDDING_DONE, BiddingDone(4, 100, 38)); // no such chair: nothing at all
    EXPECT_TRUE(events.Take().empty());
    EXPECT_TRUE(state.IsBiddingPhase());
    Push(EV_BIDDING_DONE, BiddingDone(2, 100, 38));
    // The sound comes before the table's event and the chat line after it; the list compares that
    // order as well.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"sound 2008", "bidding done", "chat banker"}));
    EXPECT_TRUE(state.IsCallingPhase());
    EXPECT_EQ(state.GetBankerChair(), 2);

    Bytes trump(24, 0);
    PutI32(trump, 4, 2);
    PutI32(trump, 8, 40);
    PutI32(trump, 20, 1 << 30);
    Push(EV_TRUMP_CALLED, trump);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"sound 2006", "trump"}));
    EXPECT_EQ(state.GetCallCount(), CGameState::kMaxStatusPictures);

    // My chair is the banker: the bottom of the push becomes mine. A caller of
    // -1 is the system's call; any other chair outside the table drops it.
    Push(EV_BOTTOM_CARDS, BottomCards(4, 40, 3, 100));
    EXPECT_TRUE(events.Take().empty());
    Push(EV_BOTTOM_CARDS, BottomCards(-1, 40, 3, 100));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"bottom", "chat caller"}));
    EXPECT_TRUE(state.IsBuryingPhase());
    EXPECT_EQ(state.Info().bottom[0], 100);

    Bytes buried(44, 0);
    // The cards are 60 to 69, so the last place of the bottom, index 9, holds 69 and shows that
    // all ten were taken over.
    for (int i = 0; i < 10; ++i)
        PutI32(buried, 4 + 4 * static_cast<size_t>(i), 60 + i);
    Push(EV_BOTTOM_BURIED, buried);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"buried"}));
    EXPECT_FALSE(state.IsBuryingPhase());
    EXPECT_EQ(state.Info().bottom[9], 69);

    Push(EV_CARDS_PLAYED, PlayPush(3, 0, 1, {1, 2}, 36));
    Push(EV_CARDS_PLAYED, PlayPush(3, 0, 1, {1, 400}, 36)); // a card that is none: dropped
    // Both plays are read with one Take: a single entry means that the second, with card 400, left
    // no event.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"played 3 n=2"}));

    GAME_RESULT result{};
    result.endKind = 1;
    Push(EV_GAME_RESULT, BytesOf(result));
    // 796 is the length of the whole result record, handed on with its bytes. The scores are told
    // before the result itself.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"scores 796", "result 1"}));
    EXPECT_FALSE(state.IsRoundRunning());
    EXPECT_FALSE(state.IsBuryingPhase() || state.IsCallingPhase());
}

TEST_F(DispatchTest, WhatTheTableShowsOfOtherPushesComesCheckedThroughTheEvents) {
    Bytes ask(80, 0);
    PutI32(ask, 0, 1003);
    const std::string reason = "bye";
    // The reason starts at offset 16; the zeros of the body behind it end the text.
    std::memcpy(ask.data() + 16, reason.data(), reason.size());
    Push(EV_EXIT_REQUEST, ask);
    Bytes look(4, 0);
    PutI32(look, 0, 1005);
    Push(EV_LOOK_ASK, look);
    Bytes stopped(28, 0);
    PutI32(stopped, 4, 77); // no chair of the table
    PutI32(stopped, 8, 1);
    PutI32(stopped, 20, 12);
    PutI32(stopped, 24, 300);
    Push(EV_GAME_STOPPED, stopped);
    Push(EV_GAME_STOPPED, Bytes{});
    // A chair outside the table is passed on as -1, while the costs stay: silver 300 from offset
    // 24, score 12 from offset 20. The empty body gives -1 and zeros. The exit request goes to the
    // popup first, then to the table.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"popup 1003 bye", "exit 1003 bye", "look ask 1005",
                                                       "stopped -1 1 300 12", "stopped -1 0 0 0"}));
    // A ready head and a look answer tell the chat who, by value.
    Bytes ready(16, 0);
    PutI32(ready, 0, 1004);
    PutI32(ready, 12, 1);
    Push(EV_PLAYER_READY, ready);
    Bytes answer(24, 0);
    PutI32(answer, 0, 1001);
    PutI32(answer, 16, 1009);
    PutI32(answer, 20, 1);
    Push(EV_LOOK_ANSWER, answer);
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"chat started 1004", "ready 1", "look answer", "chat look 1001 1009 1"}));
    // The blink and a delayed play-for depend on whether the table plays.
    Bytes delayed(28, 0);
    PutI32(delayed, 16, 1);
    // The two pushes are opposites: while the table is idle the blink starts the wait animation
    // and the play-for is dropped, while it plays the blink is dropped and the play-for passed on.
    Push(EV_BLINK_READY, Bytes{});
    Push(EV_DELAYED_PLAY_FOR, delayed);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"wait on"}));
    events.playing = true;
    Push(EV_BLINK_READY, Bytes{});
    Push(EV_DELAYED_PLAY_FOR, delayed);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"delayed 1"}));
    // Without a table the state still follows.
    dispatch.SetEvents(nullptr);
    // The dispatch has to check for a table before telling it anything, and the change of state
    // must not depend on that check.
    Push(EV_GAME_START, BytesOf(MakeStart(0, 30)));
    EXPECT_TRUE(state.IsBiddingPhase());
}

} // namespace

// The game's client in this process against the scripted server on loopback
// and the fake lobby on its link: the requests the table view sends (bodies
// byte for byte), the state after each push, a time-out at each phase with
// trusteeship after the third, the one correction of a play, and the snapshot
// that a failed play falls back to (and the relaunch when it fails too).
#include "tests/common/Bodies.h"
#include "GameFixture.h"
#include "HostileImage.h"

#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"

#include <deque>
#include <map>
#include <mutex>

namespace {

constexpr uint32_t kHall = 77301;
constexpr int kUser = 1001, kRoom = 5, kTable = 3, kChair = 2;

// A head-first body of size bytes: {user, room, table, chair}.
Bytes OwnHead(size_t size) {
    Bytes b(size, 0);
    PutI32(b, 0, kUser);
    PutI32(b, 4, kRoom);
    PutI32(b, 8, kTable);
    PutI32(b, 12, kChair);
    return b;
}

// A round in its tricks with my chair to lead: 37 cards in my hand.
GAME_TABLE_INFO TricksImage() {
    GAME_TABLE_INFO t{};
    t.roundNumber = 1;
    t.banker = 0;
    t.currentChair = kChair;
    t.status = STATUS_PLAYING | STATUS_TRICKS;
    t.trumpSuit = 3;
    t.levelRank = 1;
    t.auctionWait = t.turnWait = t.callWait = t.bottomWait = 30;
    t.trustSwitch = 4;
    t.winningBid = 100;
    for (int c = 0; c < 4; ++c)
        t.handCounts[c] = 37;
    for (int i = 0; i < 48; ++i)
        t.hand[i] = i < 37 ? 39 + i : -1; // clubs and hearts
    t.fullHandSize = 48;
    t.bottomSize = 10;
    for (int i = 0; i < 10; ++i)
        t.bottom[i] = i;
    return t;
}

class ScriptedRoundTest : public testing::Test {
  protected:
    void SetUp() override {
        SetPauseFactor(0); // every step of the table, no waiting
        CPeerServer::Handler framework = answers.Handler();
        server.SetHandler(
            [this, framework](CPeerConnection& c, const PeerMessage& m) -> std::optional<PeerReply> {
                if (m.code < 221000 && m.code != 201160 && m.code != 201140 && m.code != 19840336)
                    return framework(c, m);
                std::lock_guard<std::mutex> g(lock);
                got.push_back(m);
                if (!m.replyWanted) return std::nullopt;
                auto& q = queued[m.code];
                if (q.empty()) return PeerReply{10, {}};
                PeerReply r = q.front();
                q.pop_front();
                return r;
            });
        ASSERT_TRUE(server.Start());
        lobby = std::make_unique<CFakeLobby>(kHall);
        ASSERT_TRUE(lobby->Listening());
        SetRoomOption(0);
        lobby->SetAnswer([this](CFakeLobby& l, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) l.SendRecord(p.wParam, COPYDATA_ENTER_INFO, enter);
            return 1;
        });
    }
    void TearDown() override {
        CCallTrumpDlg::SetAnswerHook(nullptr);
        app.reset();
        lobby.reset();
        server.Stop();
        SetPauseFactor(1);
    }
    void SetRoomOption(int option) {
        EnterFixture f;
        f.room.roomOption = option;
        f.table.tableNo = kTable;
        f.players = {MakeUser(kUser, kChair, "me"), MakeUser(1002, 0, "west"), MakeUser(1003, 1, "north"),
                     MakeUser(1004, 3, "east")};
        enter = BuildEnterInfo(f);
        PadTo16(enter);
    }
    // Starts the client; with an image the enter reply carries it (a round in
    // progress): as its game data (200500), or behind an empty player list (200510).
    void Start(const GAME_TABLE_INFO* image = nullptr, int32_t enterCode = 200500) {
        if (image) {
            FrameworkScript s;
            s.enterCode = enterCode;
            s.enterData = BytesOf(*image);
            if (enterCode == 200510) s.enterData.insert(s.enterData.begin(), 60, 0);
            answers.SetScript(s);
        }
        app = std::make_unique<CVuSkApp>();
        const std::string line = LaunchLine(kRoom, kHall, kUser, kTable, kChair, server.Port());
        ASSERT_TRUE(app->InitInstance({line}));
        ASSERT_TRUE(RunUntil([&] { return app->Frame() && app->Frame()->Entered(); }));
        view = app->TableView();
        connection = server.WaitConnection(std::chrono::seconds(5));
        ASSERT_NE(connection, nullptr);
    }
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
        return RunAppUntil(*app, pred, timeoutMs, 10);
    }
    void Queue(int32_t code, PeerReply reply) {
        std::lock_guard<std::mutex> g(lock);
        queued[code].push_back(std::move(reply));
    }
    size_t Count(int32_t code) {
        std::lock_guard<std::mutex> g(lock);
        return static_cast<size_t>(
            std::count_if(got.begin(), got.end(), [code](const PeerMessage& m) { return m.code == code; }));
    }
    // The n-th (from 0) request of that code, waiting for it.
    Bytes Request(int32_t code, size_t n = 0) {
        EXPECT_TRUE(RunUntil([&] { return Count(code) > n; })) << "request " << code << " #" << n;
        std::lock_guard<std::mutex> g(lock);
        size_t seen = 0;
        for (const PeerMessage& m : got)
            if (m.code == code && seen++ == n) return m.data;
        return {};
    }
    void Push(int32_t code, const Bytes& body) { ASSERT_TRUE(connection->Push(code, body)); }
    CGameState& State() { return app->State(); }
    CCardSet& Cards() { return view->Cards(); }
    // What a click on my last card does; its id.
    int ClickLastCard() {
        const int slot = Cards().LastCardSlot(3);
        view->ToggleCard(slot);
        return Cards().HandSlot(3, slot).card;
    }
    Bytes PlayBody(int id, int type) {
        Bytes b = OwnHead(108);
        PutI32(b, 20, kTable);
        PutI32(b, 24, kChair);
        PutI32(b, 28, kUser);
        const std::string machine = GetMachineId();
        std::memcpy(b.data() + 32, machine.data(), machine.size());
        PutI32(b, 80, type);
        PutI32(b, 100, 1);
        PutI32(b, 104, id);
        return b;
    }

    TestWorld world;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    std::unique_ptr<CFakeLobby> lobby;
    std::unique_ptr<CVuSkApp> app;
    CTableView* view = nullptr;
    std::shared_ptr<CPeerConnection> connection;
    Bytes enter;
    std::mutex lock;
    std::vector<PeerMessage> got;
    std::map<int32_t, std::deque<PeerReply>> queued;
};

TEST_F(ScriptedRoundTest, ARoundFromReadyToTheFirstPlayCarriesEveryBodyAndFollowsEveryPush) {
    Start();
    ASSERT_TRUE(view->IsControlShown(ID_START));
    view->OnCommand(ID_START);
    EXPECT_EQ(Request(201160), OwnHead(32));
    EXPECT_FALSE(view->IsControlShown(ID_START));
    EXPECT_TRUE(view->Panel().IsReady(3));

    // The deal: my 38 cards, the bidding with me first.
    Push(EV_GAME_START, BytesOf(MakeStart(kChair, 30, 39)));
    ASSERT_TRUE(RunUntil([&] { return view->BidDialog() && view->BidDialog()->IsMyTurn(); }));
    EXPECT_EQ(State().GetStatus(), STATUS_PLAYING | STATUS_BIDDING);
    EXPECT_EQ(Cards().CountHand(3), 38);
    EXPECT_EQ(Cards().CountHand(0), 38);
    EXPECT_TRUE(app->IsPlaying());

    view->BidDialog()->SetBidText("85");
    view->BidDialog()->OnOK();
    Bytes bid = OwnHead(40);
    PutI32(bid, 16, 0);
    PutI32(bid, 20, 85);
    EXPECT_EQ(Request(221070), bid);
    EXPECT_FALSE(view->BidDialog()->IsMyTurn());
    EXPECT_EQ(view->BidDialog()->CurrentMinimum(), 90);

    // Everyone else passes; I am the banker and call hearts.
    for (int chair : {3, 0, 1}) {
        Bytes pass(16, 0);
        PutI32(pass, 0, 1000 + chair);
        PutI32(pass, 4, chair);
        PutI32(pass, 8, 1);
        Push(EV_BID, pass);
    }
    int shownSuit = -1;
    CCallTrumpDlg::SetAnswerHook([&](CCallTrumpDlg& d) {
        d.OnSuit2();
        shownSuit = State().GetTrumpSuit(); // the preview is on the table while the dialog runs
        d.OnOK();
    });
    Push(EV_BIDDING_DONE, BiddingDone(kChair, 85, 0));
    const int hearts2 = CTableObject::GetCardId(2, 1);
    Bytes call(48, 0);
    for (auto [off, v] : std::initializer_list<std::pair<size_t, int32_t>>{{0, kUser},
                                                                           {4, kRoom},
                                                                           {8, kTable},
                                                                           {12, kChair},
                                                                           {16, hearts2},
                                                                           {20, 2},
                                                                           {24, 1},
                                                                           {28, 1},
                                                                           {32, -1},
                                                                           {36, kTable},
                                                                           {40, kChair},
                                                                           {44, kUser}})
        PutI32(call, off, v);
    EXPECT_EQ(Request(225000), call);
    EXPECT_EQ(shownSuit, 2);
    EXPECT_TRUE(RunUntil([&] { return State().GetCallCard() == hearts2; }));
    EXPECT_EQ(State().GetBankerChair(), kChair);
    EXPECT_TRUE(State().IsCallingPhase());

    // The bottom comes to me: 48 cards; ten raised make the bury button work.
    Push(EV_BOTTOM_CARDS, BottomCards(kChair, hearts2, 2, 0));
    ASSERT_TRUE(RunUntil([&] { return Cards().CountHand(3) == 48; }));
    EXPECT_TRUE(State().IsBuryingPhase());
    EXPECT_TRUE(view->IsControlShown(ID_BURY));
    EXPECT_FALSE(view->IsControlEnabled(ID_BURY));
    std::vector<int> buried;
    for (int slot = 47; slot >= 0 && buried.size() < 10; --slot)
        if (Cards().HandSlot(3, slot).present) {
            view->ToggleCard(slot);
            buried.push_back(Cards().HandSlot(3, slot).card);
        }
    EXPECT_TRUE(view->IsControlEnabled(ID_BURY));
    view->OnCommand(ID_BURY);
    const Bytes bury = Request(225005);
    ASSERT_EQ(bury.size(), 160u);
    EXPECT_EQ(Bytes(bury.begin(), bury.begin() + 16), Bytes(OwnHead(16)));
    std::vector<int> sent;
    for (int i = 0; i < 10; ++i)
        sent.push_back(GetI32(bury, 16 + 4 * static_cast<size_t>(i)));
    std::sort(sent.begin(), sent.end());
    std::sort(buried.begin(), buried.end());
    EXPECT_EQ(sent, buried);
    for (size_t off = 56; off < 144; off += 4)
        EXPECT_EQ(GetI32(bury, off), 0) << off;
    EXPECT_EQ(GetI32(bury, 144), kTable);
    EXPECT_EQ(GetI32(bury, 148), kChair);
    EXPECT_EQ(GetI32(bury, 152), kUser);
    EXPECT_EQ(Cards().CountHand(3), 38);

    Bytes buriedPush(44, 0);
    for (int i = 0; i < 10; ++i)
        PutI32(buriedPush, 4 + 4 * static_cast<size_t>(i), buried[static_cast<size_t>(i)]);
    Push(EV_BOTTOM_BURIED, buriedPush);
    ASSERT_TRUE(RunUntil([&] { return view->IsControlShown(ID_PLAY); }));
    EXPECT_FALSE(State().IsBuryingPhase());
    EXPECT_EQ(view->Clock().seat, 3);
    EXPECT_TRUE(view->Clock().newTrick);

    // My lead: one card; the server names chair 3 next.
    Queue(221080, {10, proto::IntsBody({3, 0})});
    const int led = ClickLastCard();
    EXPECT_TRUE(view->IsControlEnabled(ID_PLAY));
    view->OnCommand(ID_PLAY);
    const Bytes play = Request(221080);
    EXPECT_GT(GetI32(play, 80), 0); // the rules' type of a single
    EXPECT_EQ(play, PlayBody(led, GetI32(play, 80)));
    EXPECT_EQ(Cards().CountHand(3), 37);
    EXPECT_EQ(Cards().CountPlayed(3), 1);
    EXPECT_EQ(view->Clock().seat, app->Context().ChairToSeat(3));
    EXPECT_FALSE(view->IsControlShown(ID_PLAY));

    // The others follow; the trick goes to chair 1, whose seat gets the next clock.
    Push(EV_CARDS_PLAYED, PlayPush(3, 0, 2, {120}, 37));
    Push(EV_CARDS_PLAYED, PlayPush(0, 1, 3, {121}, 37));
    Push(EV_CARDS_PLAYED, PlayPush(1, 1, 4, {122}, 37, 1));
    ASSERT_TRUE(RunUntil([&] { return Cards().CountPlayed(app->Context().ChairToSeat(1)) == 1; }));
    EXPECT_EQ(view->Clock().seat, app->Context().ChairToSeat(1));
    EXPECT_TRUE(view->Clock().newTrick);
    EXPECT_EQ(Cards().CountHand(app->Context().ChairToSeat(3)), 37);
    EXPECT_EQ(Count(201140), 0u); // nothing went wrong
}

TEST_F(ScriptedRoundTest, EachPhaseTimesOutAndTheThirdOwnTimeOutStartsTrusteeship) {
    Start();
    view->OnCommand(ID_START);
    Request(201160);
    // Every wait is one second; nobody answers for me.
    Push(EV_GAME_START, BytesOf(MakeStart(kChair, 1, 39)));
    Bytes pass = OwnHead(40);
    PutI32(pass, 16, 1);
    PutI32(pass, 20, 0);
    EXPECT_EQ(Request(221070), pass);

    // The trump dialog left alone calls diamonds.
    Push(EV_BIDDING_DONE, BiddingDone(kChair, 80, 0));
    const Bytes call = Request(225000);
    EXPECT_EQ(GetI32(call, 16), CTableObject::GetCardId(0, 1));
    EXPECT_EQ(GetI32(call, 20), 0);

    // The bury clock runs out: my last ten cards go.
    Push(EV_BOTTOM_CARDS, BottomCards(kChair, CTableObject::GetCardId(0, 1), 0, 0));
    ASSERT_TRUE(RunUntil([&] { return Cards().CountHand(3) == 48; }));
    std::vector<int> last;
    for (int slot = 47; slot >= 0 && last.size() < 10; --slot)
        if (Cards().HandSlot(3, slot).present) last.push_back(Cards().HandSlot(3, slot).card);
    const Bytes bury = Request(225005);
    std::vector<int> sent;
    for (int i = 0; i < 10; ++i)
        sent.push_back(GetI32(bury, 16 + 4 * static_cast<size_t>(i)));
    std::sort(sent.begin(), sent.end());
    std::sort(last.begin(), last.end());
    EXPECT_EQ(sent, last);
    EXPECT_EQ(State().GetTimeoutCount(), 1);

    Bytes buriedPush(44, 0);
    for (int i = 0; i < 10; ++i)
        PutI32(buriedPush, 4 + 4 * static_cast<size_t>(i), last[static_cast<size_t>(i)]);
    Push(EV_BOTTOM_BURIED, buriedPush);

    // The play clock runs out on a new trick: my last card is led.
    Queue(221080, {10, proto::IntsBody({3, 0})});
    const Bytes first = Request(221080);
    EXPECT_EQ(GetI32(first, 100), 1);
    EXPECT_EQ(State().GetTimeoutCount(), 2);
    EXPECT_FALSE(view->IsTrustee());

    // The trick comes back to me; the third time-out hands my chair to trusteeship.
    Queue(221080, {10, proto::IntsBody({3, 0})});
    Push(EV_CARDS_PLAYED, PlayPush(3, 0, 2, {GetI32(first, 104) + 1}, 37));
    Push(EV_CARDS_PLAYED, PlayPush(0, 1, 3, {GetI32(first, 104) + 2}, 37));
    Push(EV_CARDS_PLAYED, PlayPush(1, kChair, 4, {GetI32(first, 104) + 3}, 37, 1));
    Request(221080, 1);
    EXPECT_EQ(State().GetTimeoutCount(), 3);
    EXPECT_TRUE(view->IsTrustee());
    EXPECT_TRUE(view->IsControlShown(ID_CANCEL_TRUSTEE));
    view->OnCommand(ID_CANCEL_TRUSTEE);
    EXPECT_FALSE(view->IsTrustee());
    EXPECT_TRUE(view->IsControlShown(ID_TRUSTEE));
}

TEST_F(ScriptedRoundTest, ASilentChairIsPlayedForProbedOncePerStallAndDelayedPlayForsNameTheirChair) {
    const GAME_TABLE_INFO image = [] {
        GAME_TABLE_INFO t = TricksImage();
        t.currentChair = 3; // the chair after me is to play
        t.turnWait = 1;
        return t;
    }();
    Start(&image);
    EXPECT_EQ(view->Clock().seat, app->Context().ChairToSeat(3));
    const Bytes playFor = Request(221080);
    ASSERT_EQ(playFor.size(), 104u);
    EXPECT_EQ(GetI32(playFor, 12), 3); // the head names the silent chair
    EXPECT_EQ(GetI32(playFor, 80), -1);
    EXPECT_EQ(GetI32(playFor, 100), 0);
    EXPECT_EQ(GetI32(playFor, 24), kChair);

    // The clock stands at 0 and nobody plays: one probe on the third idle
    // tick, its end five seconds later, and no more for this stall.
    const Bytes probe = Request(402010, 0);
    EXPECT_EQ(GetI32(probe, 24), RELAY_PROBE);
    const Bytes probeEnd = Request(402010, 1);
    EXPECT_EQ(GetI32(probeEnd, 24), RELAY_PROBE_END);
    RunUntil([] { return false; }, 2500);
    EXPECT_EQ(Count(402010), 2u);

    // A delayed play-for names its chair: one outside the table sends nothing.
    Bytes delayed(28, 0);
    PutI32(delayed, 16, 5);
    Push(EV_DELAYED_PLAY_FOR, delayed);
    RunUntil([] { return false; }, 6000);
    EXPECT_EQ(Count(221080), 1u);
    PutI32(delayed, 16, 1);
    PutI32(delayed, 24, 7);
    Push(EV_DELAYED_PLAY_FOR, delayed);
    const Bytes forOne = Request(221080, 1);
    EXPECT_EQ(GetI32(forOne, 12), 1);
    EXPECT_EQ(GetI32(forOne, 80), 7);
}

TEST_F(ScriptedRoundTest, APlayIsCorrectedOnceAndASecondCorrectionFallsBackToTheSnapshot) {
    const GAME_TABLE_INFO image = TricksImage();
    Start(&image);
    ASSERT_TRUE(view->IsControlShown(ID_PLAY));
    EXPECT_EQ(Cards().CountHand(3), 37);

    // The server wants two cards of mine (a pair of clubs 7s) in place of the one I raised.
    const int w1 = 44, w2 = 57;
    Bytes correction(28, 0);
    PutI32(correction, 16, 2);
    PutI32(correction, 20, w1);
    PutI32(correction, 24, w2);
    Queue(221080, {221100, correction});
    Queue(221080, {10, proto::IntsBody({3, 0})});
    const int mine = ClickLastCard();
    view->OnCommand(ID_PLAY);
    EXPECT_EQ(GetI32(Request(221080, 0), 104), mine);
    const Bytes second = Request(221080, 1);
    EXPECT_EQ(GetI32(second, 100), 2);
    std::vector<int> ids = {GetI32(second, 104), GetI32(second, 108)};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{w1, w2}));
    EXPECT_EQ(Cards().CountHand(3), 35);
    EXPECT_EQ(view->SnapshotsAsked(), 0);

    // Next lead: corrected, and corrected again: the snapshot, which rebuilds the table.
    GAME_TABLE_INFO after = TricksImage();
    after.hand[36] = -1;
    after.handCounts[kChair] = 36;
    after.trickPoints[0] = 25;
    Bytes want42(24, 0), want43(24, 0);
    PutI32(want42, 16, 1);
    PutI32(want42, 20, 42);
    PutI32(want43, 16, 1);
    PutI32(want43, 20, 43);
    Queue(221080, {221100, want42});
    Queue(221080, {221100, want43});
    Queue(201140, {10, BytesOf(after)});
    Push(EV_CARDS_PLAYED, PlayPush(3, 0, 2, {120, 121}, 35));
    Push(EV_CARDS_PLAYED, PlayPush(0, 1, 3, {122, 123}, 35));
    Push(EV_CARDS_PLAYED, PlayPush(1, kChair, 4, {124, 125}, 35, 1));
    ASSERT_TRUE(RunUntil([&] { return view->IsControlShown(ID_PLAY); }));
    ClickLastCard();
    view->OnCommand(ID_PLAY);
    EXPECT_EQ(Request(201140), OwnHead(32));
    EXPECT_EQ(GetI32(Request(221080, 3), 104), 42); // the one correction, sent
    EXPECT_EQ(Count(221080), 4u);                   // and no second
    EXPECT_EQ(view->SnapshotsAsked(), 1);
    EXPECT_EQ(std::memcmp(&State().Info(), &after, sizeof after), 0);
    EXPECT_EQ(Cards().CountHand(3), 36);
    EXPECT_TRUE(view->IsControlShown(ID_PLAY));
    EXPECT_EQ(view->Seat(app->Context().ChairToSeat(0)).points, 25);
    EXPECT_TRUE(app->IsPlaying());
    EXPECT_FALSE(app->GetRelaunchOnExit());
}

TEST_F(ScriptedRoundTest, AFailedPlayWhoseSnapshotFailsTooRelaunchesTheProgram) {
    const GAME_TABLE_INFO image = TricksImage();
    Start(&image);
    Queue(221080, {10100, {}});
    Queue(201140, {10, Bytes(100, 0)}); // not a table image
    ClickLastCard();
    view->OnCommand(ID_PLAY);
    Request(201140);
    EXPECT_TRUE(app->GetRelaunchOnExit());
    EXPECT_FALSE(app->GetConnection()->IsConnected());
    // The close the snapshot posted takes the window away.
    EXPECT_TRUE(RunUntil([&] { return !app->Frame()->isVisible(); }));
    app.reset();
    const auto started = world.Started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0].empty());
}

TEST_F(ScriptedRoundTest, AChangeOfTableIsAskedOncePerClickAndAReadyPlayerShortensTheKickOff) {
    SetRoomOption((1 << 6) | (1 << 7));
    Start();
    ASSERT_TRUE(view->IsControlShown(ID_CHANGE_TABLE));
    view->OnCommand(ID_CHANGE_TABLE); // the request waits for its answer
    EXPECT_EQ(answers.Count(201300), 1);
    EXPECT_TRUE(view->IsControlShown(ID_START));
    EXPECT_EQ(view->StartCountdown(), 0); // entering and changing tables start no kick-off

    // Four players, one of them ready: 15 seconds.
    Bytes flags(16, 0);
    PutI32(flags, 0, 2);
    Push(EV_READY_FLAGS, flags);
    ASSERT_TRUE(RunUntil([&] { return view->StartCountdown() == 15; }));
    EXPECT_TRUE(view->Panel().IsReady(app->Context().ChairToSeat(0)));
    EXPECT_EQ(app->Frame()->GetTableView()->GetStartLimitTimerId(), TIMER_START_LIMIT_ID);
    // Another ready chair gives no shorter limit: the count-down goes on.
    ASSERT_TRUE(RunUntil([&] { return view->StartCountdown() <= 14; }));
    Bytes ready = OwnHead(32);
    PutI32(ready, 0, 1003);
    PutI32(ready, 12, 1);
    Push(EV_PLAYER_READY, ready);
    ASSERT_TRUE(RunUntil([&] { return view->Panel().IsReady(app->Context().ChairToSeat(1)); }));
    EXPECT_LE(view->StartCountdown(), 14);
}

// A server image with every field the client indexes or counts by out of
// range comes through each door that copies a whole image; the client bounds
// it at once and plays the next round (the sanitizer build checks the memory).
class HostileImageTest : public ScriptedRoundTest {
  protected:
    void PlaysOn() {
        EXPECT_EQ(OutOfRange(State().Info()), "");
        Push(EV_GAME_START, BytesOf(MakeStart(kChair, 30, 39)));
        ASSERT_TRUE(RunUntil([&] { return view->BidDialog() && view->BidDialog()->IsMyTurn(); }));
        EXPECT_EQ(State().GetStatus(), STATUS_PLAYING | STATUS_BIDDING);
        EXPECT_EQ(Cards().CountHand(3), 38);
    }
    const GAME_TABLE_INFO hostile = HostileImage(TricksImage());
};

TEST_F(HostileImageTest, TheEnterRepliesGameDataIsBounded) {
    Start(&hostile, 200500);
    PlaysOn();
}

TEST_F(HostileImageTest, TheTablePlayersReplysImageIsBounded) {
    Start(&hostile, 200510);
    PlaysOn();
}

TEST_F(HostileImageTest, TheSnapshotIsBounded) {
    const GAME_TABLE_INFO image = TricksImage();
    Start(&image);
    Queue(201140, {10, BytesOf(hostile)});
    view->RequestTableSnapshot();
    EXPECT_EQ(Request(201140), OwnHead(32));
    EXPECT_EQ(view->SnapshotsAsked(), 1);
    PlaysOn();
}

} // namespace

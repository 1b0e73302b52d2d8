// The round in motion at pause factor 0 (every frame drawn, no waiting): the
// deal from the pile into each seat's rows with my hand sorted as it grows,
// point cards flying to the score board only from the defenders' tricks and
// only where a suit row has room, the short views restored by their timers,
// and the sound each play makes.
#include "GameFixture.h"

#include "game/panes/TableView2.h"
#include "platform/SoundPlayer.h"
#include "rules/CardRule.h"

#include <vector>

namespace {

// suit 0 diamonds .. 3 spades; rank 1 the '2' .. 13 the 'A'; copy 0..2 of three decks.
int Card(int suit, int rank, int copy = 0) {
    return suit * 39 + copy * 13 + rank - 1;
}

class CardAnimationTest : public GameClientTest {
  public:
    void SetUp() override {
        GameClientTest::SetUp();
        CSoundPlayer::Get().SetRecorder([this](const SoundEvent& e) { sounds.push_back(e.id); });
        frame->resize(1400, 900);
        frame->show();
        GAME_TABLE_INFO& t = State().Info();
        t.fullHandSize = 48;
        t.bottomSize = 10;
        t.trumpSuit = 3;
        t.levelRank = 1;
        t.banker = 2; // my chair
    }
    void TearDown() override {
        CSoundPlayer::Get().SetRecorder({});
        GameClientTest::TearDown();
    }
    int Heard(int id) const {
        int n = 0;
        for (int s : sounds)
            n += s == id;
        return n;
    }
    std::vector<int> sounds;
};

TEST_F(CardAnimationTest, TheDealFillsEverySeatsRowsFromThePileAndSortsMyHandAsItGrows) {
    struct Case {
        int bottom, perSeat, firstRow;
    } const cases[] = {{10, 38, 5}, {6, 39, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottom);
        sounds.clear();
        GAME_TABLE_INFO& t = State().Info();
        t.bottomSize = c.bottom;
        t.dealStartChair = 1;
        for (int i = 0; i < 48; ++i)
            t.hand[i] = i < c.perSeat ? (i * 7) % 156 : -1;
        view->StartDeal();
        const CCardSet& cards = view->Cards();
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_EQ(cards.CountHand(seat), c.perSeat) << seat;
            EXPECT_EQ(cards.FirstCardSlot(seat), c.firstRow) << seat;
            EXPECT_EQ(cards.LastCardSlot(seat), c.firstRow + c.perSeat - 1) << seat;
        }
        // My hand in display order, higher cards first.
        for (int i = c.firstRow + 1; i < c.firstRow + c.perSeat; ++i)
            EXPECT_NE(CompareCardOrder(cards.HandSlot(3, i - 1).card, cards.HandSlot(3, i).card,
                                       State().GetTrumpCard()),
                      1)
                << i;
        // The pile keeps exactly its last bottom-size cards: the bottom.
        for (int i = 0; i < kPileSlots; ++i)
            ASSERT_EQ(cards.PileSlot(i).present, i >= kPileSlots - c.bottom ? 1 : 0) << i;
        EXPECT_EQ(Heard(2000), c.perSeat); // one for each of my cards
        EXPECT_EQ(cards.Dealt(), 0);
    }
}

TEST_F(CardAnimationTest, PointCardsFlyToFreeSlotsOfTheirSuitRowsOnlyFromTheDefendersTricks) {
    CTableView2* board = frame->GetScoreBoard();
    ASSERT_NE(board, nullptr);
    CCardSet& cards = view->Cards();
    const int tenHearts = Card(2, 9), tenHearts2 = Card(2, 9, 1), fiveClubs = Card(1, 4), threeSpades = Card(3, 2);
    auto playTrick = [&] {
        const int plays[4][1] = {{tenHearts}, {tenHearts2}, {fiveClubs}, {threeSpades}};
        for (int seat = 0; seat < 4; ++seat) {
            const CCardList one = CCardList::Of(plays[seat], 1);
            cards.SetPlayed(seat, 1, one.data());
        }
    };
    // The banker (my chair, seat 3) wins: nothing flies.
    board->ClearPointCards();
    playTrick();
    view->CapturePointCards(3);
    EXPECT_EQ(board->FindPointCard(tenHearts), -1);
    EXPECT_EQ(Heard(2007), 0);

    // A defender wins: the two tens and the five fly, one after another.
    view->CapturePointCards(0);
    for (int id : {tenHearts, tenHearts2, fiveClubs})
        EXPECT_GE(board->FindPointCard(id), 0) << id;
    EXPECT_EQ(board->FindPointCard(threeSpades), -1);
    EXPECT_EQ(Heard(2007), 3);

    // A card the board already shows, and a suit row without room, fly no more.
    board->ClearPointCards();
    std::vector<int> hearts;
    for (int copy = 0; copy < 3; ++copy)
        for (int rank : {4, 9, 12})
            hearts.push_back(Card(2, rank, copy));
    board->AddPointCards(static_cast<int>(hearts.size()), hearts.data());
    sounds.clear();
    view->CapturePointCards(0);
    EXPECT_EQ(Heard(2007), 1); // the five of clubs only
}

TEST_F(CardAnimationTest, TheViewsShowTheirBlockUntilTheirTimersEnd) {
    CCardSet& cards = view->Cards();
    const int a = Card(3, 13), b = Card(0, 5);
    const CCardList last = CCardList::Of(&a, 1), now = CCardList::Of(&b, 1);
    cards.SetPlayed(1, 1, last.data());
    cards.CopyPlayedToLastTrick();
    cards.SetPlayed(1, 1, now.data());
    view->OnShowLastTrick();
    EXPECT_EQ(view->ShownTrickView(), CTableView::TrickView::LastTrick);
    // The played block itself is the current trick all along.
    EXPECT_EQ(cards.PlayedSlot(1, cards.PlayedSlot(1, 23).present ? 23 : 24).card, b);
    EXPECT_TRUE(PumpUntil([&] { return view->ShownTrickView() == CTableView::TrickView::None; }, 4000));

    State().SetBankerChair(2);
    view->OnShowBottom();
    EXPECT_TRUE(view->IsBottomShown());
    EXPECT_EQ(cards.BottomSlot(0).faceUp, 0); // laid out face down again at once
    EXPECT_TRUE(PumpUntil([&] { return !view->IsBottomShown(); }, 5000));
}

TEST_F(CardAnimationTest, APlaySoundsByItsCombination) {
    const CCardSet& cards = view->Cards();
    auto sound = [&](std::vector<int> ids) {
        ids.resize(48, -1);
        return cards.SoundForPlay(ids.data());
    };
    EXPECT_EQ(sound({Card(0, 7)}), 2001);
    EXPECT_EQ(sound({Card(2, 4)}), 2016); // the five of hearts
    EXPECT_EQ(sound({Card(0, 7), Card(0, 7, 1), Card(0, 7, 2)}), 2017);
    EXPECT_EQ(sound({Card(0, 7), Card(0, 7, 1), Card(0, 8), Card(0, 8, 1)}), 2018);
    EXPECT_EQ(sound({Card(0, 7), Card(0, 7, 1), Card(0, 7, 2), Card(0, 8), Card(0, 8, 1), Card(0, 8, 2)}), 2019);
}

TEST_F(CardAnimationTest, CapturedPointsKeepAtMostTheSeatsSlots) {
    CCardSet& cards = view->Cards();
    // Every seat's played block full of tens: far more point cards than a seat's 48 slots.
    for (int seat = 0; seat < 4; ++seat) {
        std::vector<int> tens(48);
        for (int i = 0; i < 48; ++i)
            tens[static_cast<size_t>(i)] = Card(i % 4, 9, (i / 4) % 3);
        cards.SetPlayed(seat, 48, tens.data());
    }
    cards.CopyPlayedToLastTrick();
    cards.AddCapturedPoints(0);
    cards.AddCapturedPoints(0);
    int present = 0;
    for (int i = 0; i < 48; ++i)
        present += cards.PointSlot(view->Context().ChairToSeat(0), i).present;
    EXPECT_EQ(present, 48);
}

TEST_F(CardAnimationTest, ACallButtonEnablesOnlyForASingleLevelCardBeforeAnyCardIsShown) {
    GAME_TABLE_INFO& t = State().Info();
    t.levelRank = 4; // the '5': the five of hearts' button can enable too
    t.trumpCallCount = 0;
    struct Case {
        int card, n, want;
    } const cases[] = {
        {Card(3, 4), 1, 1}, {Card(3, 4), 2, 0}, {Card(3, 4), 0, 0}, {81, 1, 1}, {Card(3, 5), 1, 0}, {156, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->CallButtonState(c.card, c.n), c.want) << c.card << " x" << c.n;
    t.trumpCallCount = 1;
    for (const Case& c : cases)
        EXPECT_EQ(view->CallButtonState(c.card, c.n), 0) << c.card;
}

} // namespace

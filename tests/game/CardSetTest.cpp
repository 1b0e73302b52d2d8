// The card set: display order, hand placement and selection, the trick record
// and the trick image from the server, the bottom, the rules checks and the
// rebuild from the state.
#include "ModelFixture.h"

#include "game/paint/CardPictures.h"

namespace {
using namespace model;

class CardSetTest : public testing::Test {
  protected:
    // Both layouts run before a test body, because the tests compare slot coordinates as well as
    // cards.
    void SetUp() override {
        app.Seat(0);
        GAME_TABLE_INFO& t = app.state.Info();
        t.fullHandSize = 48;
        t.bottomSize = 10;
        t.trumpSuit = 3;
        t.levelRank = 9;
        cards.LayoutHandSlots();
        cards.LayoutPlayedSlots();
    }
    // gtest calls this before it destroys the fixture's members, so the app lets go of its frame
    // while everything still exists.
    void TearDown() override { app.SetMainFrame(nullptr); }
    // Slots of a seat's hand that are present, as "first..last" (or "none").
    std::string Present(int seat) const {
        // The count is printed beside the range, so a gap inside the range shows up: "5..42/38" is
        // a full run, since 42 - 5 + 1 = 38.
        const int f = cards.FirstCardSlot(seat), l = cards.LastCardSlot(seat);
        if (f < 0) return "none";
        return std::to_string(f) + ".." + std::to_string(l) + "/" + std::to_string(cards.CountHand(seat));
    }
    // The hand's count is the number of ids given, and that count decides where the centred hand
    // starts. Four ids start at slot (48 - 4) / 2 = 22.
    void Hand(std::initializer_list<int> ids) {
        std::vector<int> l = List48(ids);
        cards.SetHand(kMySeat, static_cast<int>(ids.size()), l.data());
    }
    // RaiseCards replaces the selection: cards that were up but are not in the list go down again,
    // so a test can call this repeatedly without lowering first.
    void RaiseOnly(std::initializer_list<int> ids) {
        std::vector<int> l = List48(ids);
        cards.RaiseCards(kMySeat, l.data());
    }
    // The vector starts as zeros, and 0 is a real card id. Comparing the result with a List48
    // therefore also proves that the raised cards are packed at the front and the unused places
    // are set to -1.
    std::vector<int> Raised() const {
        std::vector<int> l(48);
        cards.GetRaisedCards(kMySeat, l.data());
        return l;
    }
    // The record is zeroed first, so ids behind the count read 0. The type is fixed because these
    // tests look at positions, chairs and counts; the ids must fit the record's 64 places.
    static PLAY_INFO PlayAt(int position, int chair, std::initializer_list<int> ids) {
        PLAY_INFO p{};
        p.position = position;
        p.chair = chair;
        p.type = CT_SINGLE;
        p.count = static_cast<int>(ids.size());
        int i = 0;
        for (int id : ids)
            p.ids[i++] = id;
        return p;
    }

    // Declaration order matters: the card set takes references to the app's state and context, so
    // the app must be built before it and destroyed after it.
    TestWorld world;
    ModelTestApp app;
    CCardSet cards{app.state, app.context};
};

TEST_F(CardSetTest, TheDisplayOrderPutsPermanentTrumpsFirst) {
    // Ranks count from 1 for the '2' to 13 for the ace, so Card(2, 4) is the five of hearts. The
    // jokers follow the suits, with 157 a big one and 156 a small one.
    const int fiveH = Card(2, 4), bigJoker = 157, threeS = Card(3, 2), threeC = Card(1, 2), twoH = Card(2, 1),
              aceS = Card(3, 13);
    // Key card 117: the spades '2'.
    EXPECT_EQ(cards.CardOrderKey(fiveH), 167);
    EXPECT_EQ(cards.CardOrderKey(bigJoker), 165);
    EXPECT_EQ(cards.CardOrderKey(156), 164);
    // The black threes outrank the twos although the key card's level is '2': spades get 163 and
    // clubs 162, against 161 for the best two.
    EXPECT_EQ(cards.CardOrderKey(threeS), 163);
    EXPECT_EQ(cards.CardOrderKey(threeC), 162);
    // The twos are the level cards here. The one in the trump suit leads with 161, then hearts
    // with 160, and diamonds come at 158.
    EXPECT_EQ(cards.CardOrderKey(twoH), 160);
    EXPECT_EQ(cards.CardOrderKey(Card(0, 1)), 158);
    EXPECT_EQ(cards.CardOrderKey(Card(3, 1)), 161);
    // An ordinary card's key is its rank plus 13 for each suit row below it. Spades are the top
    // row by default, so the ace gives 13 + 3 * 13 = 52.
    EXPECT_EQ(cards.CardOrderKey(aceS), 52);
    Hand({aceS, twoH, threeC, fiveH, threeS, bigJoker});
    cards.SortHand(kMySeat);
    std::vector<int> got(48);
    cards.GetHandCards(kMySeat, got.data());
    std::vector<int> order;
    // Empty places read -1 and are dropped, so the comparison is about the order of the six cards
    // and not about where they sit in the hand.
    for (int id : got)
        if (id != -1) order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{fiveH, bigJoker, threeS, threeC, twoH, aceS}));

    // Level rank '3' with spades trump: the threes still rank by colour first.
    cards.SetSortKeyCard(Card(3, 2));
    // The two black threes keep the keys they had above, while the red ones now take the 160 and
    // 158 that the red twos had as level cards.
    EXPECT_EQ(cards.CardOrderKey(Card(3, 2)), 163);
    EXPECT_EQ(cards.CardOrderKey(Card(1, 2)), 162);
    EXPECT_EQ(cards.CardOrderKey(Card(0, 2)), 158);
    EXPECT_EQ(cards.CardOrderKey(Card(2, 2)), 160);
    // Rows by trump suit: with diamonds trump, clubs are the bottom row and diamonds the top.
    cards.SetSortKeyCard(Card(0, 9));
    // The key is the card set's own: another one still orders by the default.
    const CCardSet other(app.state, app.context);
    EXPECT_EQ(other.GetSortKeyCard(), kDefaultSortKeyCard);
    // Clubs are the second row under the default key card, so the ace has 13 + 13 = 26. With a
    // diamond key card they drop to the bottom row and the same ace has 13.
    EXPECT_EQ(other.CardOrderKey(Card(1, 13)), 26);
    EXPECT_EQ(cards.CardOrderKey(Card(1, 13)), 13);
    EXPECT_EQ(cards.CardOrderKey(Card(0, 13)), 13 + 39);
    // The higher key sorts first, so 52 against 13 compares as -1.
    EXPECT_EQ(CompareCardOrder(Card(0, 13), Card(1, 13), cards.GetSortKeyCard()), -1);
    // The third argument of Card picks the copy from another deck. Copies share one key and
    // compare as equal.
    EXPECT_EQ(CompareCardOrder(Card(1, 13), Card(1, 13, 2), cards.GetSortKeyCard()), 0);
    // An empty place gets a key below those of the cards checked here.
    EXPECT_EQ(cards.CardOrderKey(-1), -1);
}

// The first slot is half of what the count leaves free of the full hand size, and it must stay
// within 0 to 47 whatever the count, the list or the hand size says.
TEST_F(CardSetTest, SetHandCentresTheCardsAndClampsTheCount) {
    std::vector<int> l(48, -1);
    for (int i = 0; i < 38; ++i)
        l[static_cast<size_t>(i)] = i;
    cards.SetHand(kMySeat, 38, l.data());
    // (48 - 38) / 2 = 5, so 38 cards fill slots 5 to 42.
    EXPECT_EQ(Present(kMySeat), "5..42/38");
    app.state.Info().fullHandSize = 45;
    l[38] = 38;
    cards.SetHand(kMySeat, 39, l.data());
    // The smaller hand size moves the start: (45 - 39) / 2 = 3.
    EXPECT_EQ(Present(kMySeat), "3..41/39");
    app.state.Info().fullHandSize = 48;
    // A count from the peer above the hand size starts at slot 0, never before it.
    cards.SetHand(1, 1000, l.data());
    // The claimed 1000 sets the start, but the 39 ids really in the list decide how many slots are
    // filled.
    EXPECT_EQ(Present(1), "0..38/39");
    // More cards in the list than the count says: the slots end at 47.
    std::vector<int> full(48);
    for (int i = 0; i < 48; ++i)
        full[static_cast<size_t>(i)] = i;
    cards.SetHand(2, 4, full.data());
    // A count of 4 starts at (48 - 4) / 2 = 22, which leaves room for 26 of the 48 ids; the other
    // 22 are dropped.
    EXPECT_EQ(Present(2), "22..47/26");
    // A negative count is taken as 0, giving slot 24. Used as it stands, -50 would give (48 + 50)
    // / 2 = 49, past the last slot.
    cards.SetHand(0, -50, full.data());
    EXPECT_EQ(Present(0), "24..47/24");
    // A hand size from the image beyond 48 reads 48 places only.
    app.state.Info().fullHandSize = 4000;
    cards.SetHand(kMySeat, 48, full.data());
    EXPECT_EQ(Present(kMySeat), "0..47/48");
}

// Seats 0 to 3 exist. Calls that change something must do nothing for another seat, and queries
// must answer with their empty value: 0 for counts, -1 for a search.
TEST_F(CardSetTest, BySeatOperationsIgnoreSeatsOutsideTheTable) {
    std::vector<int> l = List48({1, 2, 3});
    for (int seat : {-1, 4, 1000}) {
        cards.SetHand(seat, 3, l.data());
        cards.SetPlayed(seat, 3, l.data());
        cards.SetWatchedHand(seat, l.data());
        cards.RaiseCards(seat, l.data());
        cards.SetCardUp(seat, 0, 1);
        cards.SetAllUp(seat, 1);
        cards.SortHand(seat);
        cards.ClearPlayed(seat);
        cards.SetFaceDown(seat, 1);
        cards.RaiseLastCard(seat);
        EXPECT_EQ(cards.CountHand(seat), 0);
        EXPECT_EQ(cards.GetHandCards(seat, l.data()), 0);
        EXPECT_EQ(cards.FindHandCard(seat, 1), -1);
        EXPECT_EQ(cards.CountPlayed(seat), 0);
    }
    // The real seats are checked afterwards, so a bad seat that was wrapped or clamped onto one of
    // them would be noticed.
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_EQ(cards.CountHand(seat) + cards.CountPlayed(seat), 0) << seat;
    // Slots 48 and -1 lie one step outside either end of a hand.
    cards.SetCardUp(kMySeat, 48, 1);
    cards.SetCardUp(kMySeat, -1, 1);
    EXPECT_EQ(cards.IsRaised(kMySeat, 48), 0);
}

// A raised card is a selected one, and its slot's y shows it: 0 when up, kLoweredY when down. The
// steps build on one another, so their order matters for the counts expected later.
TEST_F(CardSetTest, RaisedCardsAreMySelection) {
    Hand({Card(0, 3), Card(0, 4), Card(0, 5), Card(1, 6)});
    const int first = cards.FirstCardSlot(kMySeat);
    EXPECT_EQ(cards.HandSlot(kMySeat, first).y, kLoweredY);
    RaiseOnly({Card(0, 4), Card(1, 6), 150}); // 150 is not in my hand
    EXPECT_EQ(cards.CountRaised(kMySeat), 2);
    // The id 150 from the request is missing because a card that is not in the hand cannot be
    // raised.
    EXPECT_EQ(Raised(), List48({Card(0, 4), Card(1, 6)}));
    EXPECT_EQ(cards.HandSlot(kMySeat, first + 1).y, 0);
    std::vector<int> low(48);
    EXPECT_EQ(cards.GetLoweredCards(kMySeat, low.data()), 2);
    EXPECT_EQ(low, List48({Card(0, 3), Card(0, 5)}));
    std::vector<int> rest(48);
    std::vector<int> gone = List48({Card(0, 3)});
    // The return value counts the cards left, 4 - 1 = 3. The removed card leaves a -1 in its own
    // place instead of moving the others up.
    EXPECT_EQ(cards.HandWithout(kMySeat, rest.data(), gone.data()), 3);
    EXPECT_EQ(rest[static_cast<size_t>(first)], -1); // positions kept
    // Raising the last card lowers the two that were up before.
    cards.RaiseLastCard(kMySeat);
    EXPECT_EQ(Raised(), List48({Card(1, 6)}));
    std::vector<int> played = List48({1, 2});
    std::vector<int> backs(48);
    // One back is made for each played card. A back is written as card 0, which is also a real id,
    // so such a list only tells how many cards there are.
    EXPECT_EQ(cards.MakeBackList(kMySeat, backs.data(), played.data()), 2);
    EXPECT_EQ(backs, List48({0, 0}));
    // The question names the third copy while the hand holds the first, and still finds one:
    // copies match by suit and rank, not by id.
    EXPECT_EQ(cards.CountSameCards(kMySeat, Card(0, 4, 2)), 1);
    // The temporary list lives until the end of the full statement, so its data pointer is valid
    // during the call.
    cards.RemoveFromMyHand(List48({Card(0, 4)}).data(), 1);
    EXPECT_EQ(cards.FindHandCard(kMySeat, Card(0, 4)), -1);
    // The -1 is skipped although the count of 2 includes it. One card left and one came, so the
    // hand is back at 4.
    cards.AddToMyHand(List48({-1, Card(2, 7)}).data(), 2);
    EXPECT_GE(cards.FindHandCard(kMySeat, Card(2, 7)), 0);
    EXPECT_EQ(cards.CountHand(kMySeat), 4);
}

// Neighbouring cards overlap: each starts 15 to the right of the one before and is 71 wide, so
// most of a card lies under its right-hand neighbours.
TEST_F(CardSetTest, HitTestingFindsTheTopmostCard) {
    Hand({Card(0, 3), Card(0, 4), Card(0, 5)});
    const int first = cards.FirstCardSlot(kMySeat);
    const CardSlot& a = cards.HandSlot(kMySeat, first);
    // A point on the second card's left edge lies on the first one too: the second is on top.
    EXPECT_EQ(cards.HitTestCard(a.x + 15, a.y + 20), first + 1);
    EXPECT_EQ(cards.HitTestCard(a.x + 2, a.y + 20), first);
    // The third card starts at 30 and covers x offsets 0 to 70 of its own; offset 71 is the first
    // point outside.
    EXPECT_EQ(cards.HitTestCard(a.x + 30 + 70, a.y + 20), first + 2);
    EXPECT_EQ(cards.HitTestCard(a.x + 30 + 71, a.y + 20), -1);
    EXPECT_EQ(cards.HitTestCard(a.x - 1, a.y), -1);
}

// A play at position 1 opens the trick and the later positions extend it. An entry with chair -1
// is unused.
TEST_F(CardSetTest, TheTrickRecordTakesOnlyPositionsOneToFour) {
    cards.AddTrickPlay(PlayAt(2, 1, {5})); // no opening play yet: nothing
    EXPECT_EQ(cards.GetTrickPlay(1).chair, -1);
    cards.AddTrickPlay(PlayAt(1, 0, {7}));
    EXPECT_EQ(cards.GetTrickPlayCount(), 1);
    // Positions come from outside, so 0, negative, just too large and huge values must all leave
    // the count as it was.
    for (int bad : {0, -1, 5, 9, 1 << 30})
        cards.AddTrickPlay(PlayAt(bad, 1, {8}));
    EXPECT_EQ(cards.GetTrickPlayCount(), 1);
    cards.AddTrickPlay(PlayAt(2, 1, {8}));
    EXPECT_EQ(cards.GetTrickPlay(1).chair, 1);
    EXPECT_EQ(cards.GetTrickPlay(1).ids[0], 8);
    // A position that jumps to the end leaves no room behind it: the next play is dropped, not written past.
    cards.AddTrickPlay(PlayAt(4, 2, {9}));
    // The count follows the position, so position 4 takes it from 2 straight to 4.
    EXPECT_EQ(cards.GetTrickPlayCount(), 4);
    cards.AddTrickPlay(PlayAt(3, 3, {10}));
    EXPECT_EQ(cards.GetTrickPlayCount(), 4);
    // A bad chair or a huge count is not recorded beyond its places.
    cards.AddTrickPlay(PlayAt(1, 7, {1}));
    // Chair 7 does not exist, and the play is refused before it can open a new trick: the old
    // opening by chair 0 is still there.
    EXPECT_EQ(cards.GetTrickPlay(0).chair, 0);
    PLAY_INFO big = PlayAt(1, 2, {});
    big.count = 100000;
    cards.AddTrickPlay(big);
    // The count is cut to the 64 ids a record can hold.
    EXPECT_EQ(cards.GetTrickPlay(0).count, 64);
    // The new opening play wiped the rest of the trick; this entry still held chair 1 before it.
    EXPECT_EQ(cards.GetTrickPlay(1).chair, -1);
}

TEST_F(CardSetTest, LoadTrickTakesOnlySoundCountsAndChairs) {
    GAME_TABLE_INFO& t = app.state.Info();
    // All 48 places are reset before the ids go in, because 0 would count as a card.
    auto setPlay = [&](int i, int chair, std::initializer_list<int> ids) {
        t.trickChairs[i] = chair;
        for (int k = 0; k < 48; ++k)
            t.trickPlays[i][k] = -1;
        int k = 0;
        for (int id : ids)
            t.trickPlays[i][k++] = id;
    };
    // Entries with chairs 7 and -1 stand between two sound ones, so the test shows that a bad
    // entry is skipped and does not end the loading.
    setPlay(0, 1, {Card(0, 5), Card(0, 5, 1)});
    setPlay(1, 7, {Card(0, 6), Card(0, 7)});
    setPlay(2, -1, {Card(0, 8), Card(0, 9)});
    setPlay(3, 2, {Card(0, 10), Card(0, 11)});
    t.trickPlayCount = 4;
    cards.LoadTrick();
    EXPECT_EQ(cards.CountPlayed(app.context.ChairToSeat(1)), 2);
    EXPECT_EQ(cards.CountPlayed(app.context.ChairToSeat(2)), 2);
    EXPECT_EQ(cards.CountPlayed(app.context.ChairToSeat(0)) + cards.CountPlayed(app.context.ChairToSeat(3)),
              0);
    // The led cards are those of the first entry, the pair of chair 1.
    EXPECT_EQ(CCardList::Count(cards.GetLedCards()), 2);
    // Seats 1 and 3 centre their cards; the left seat starts at 0.
    EXPECT_TRUE(cards.PlayedSlot(app.context.ChairToSeat(1), 0).present);
    // Two centred cards start at (48 - 2) / 2 = 23, which is why slot 22 is empty.
    EXPECT_TRUE(cards.PlayedSlot(app.context.ChairToSeat(2), 23).present);
    EXPECT_FALSE(cards.PlayedSlot(app.context.ChairToSeat(2), 22).present);
    cards.LayoutPlayedSlots();
    // The four entries still hold two sound plays. A count outside the trick is thus not cut to 4
    // but makes the whole trick empty.
    for (int32_t bad : {5, 9, -1, 1 << 30}) {
        t.trickPlayCount = bad;
        cards.LoadTrick();
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(cards.CountPlayed(seat), 0) << bad;
    }
}

// The state's size decides how many ids are read from the list and how many slots are shown: with
// 6, the last four of the ten ids are ignored.
TEST_F(CardSetTest, TheBottomUsesTheStatesBottomSize) {
    std::vector<int> ids = {Card(3, 13), Card(2, 4), Card(0, 3), Card(1, 2), 157, Card(0, 4), 1, 2, 3, 4};
    app.state.Info().bottomSize = 6;
    cards.ClearBottomCards();
    cards.SetBottomCards(ids.data());
    cards.ShowBottomSlots(1);
    EXPECT_EQ(cards.BottomSlot(0).card, Card(2, 4)); // sorted: the five of hearts first
    EXPECT_EQ(cards.BottomSlot(1).card, 157);
    EXPECT_TRUE(cards.BottomSlot(5).present);
    EXPECT_FALSE(cards.BottomSlot(6).present);
    // An unused slot holds 0, which is a card id as well, so it is the present flag that tells
    // whether a card lies there.
    EXPECT_EQ(cards.BottomSlot(6).card, 0);
    // Integer division gives 58 for the first slot, and the next one lies 6 to its right.
    EXPECT_EQ(cards.BottomSlot(0).x, (153 - 36) / 2);
    EXPECT_EQ(cards.BottomSlot(1).x - cards.BottomSlot(0).x, 6);
    cards.LayoutBottom(1);
    EXPECT_EQ(cards.BottomSlot(2).x, 28);
    EXPECT_TRUE(cards.BottomSlot(2).large);
    // The list has ten ids, so the claimed size must be cut before it is used as a length;
    // otherwise the read would run past the vector.
    app.state.Info().bottomSize = 1 << 20; // from a server image
    cards.SetBottomCards(ids.data());
    cards.ShowBottomSlots(1);
    EXPECT_TRUE(cards.BottomSlot(9).present);
}

// With a second argument of 1 the selection is checked as a lead and the card type comes back.
// With 0 it is checked against the led cards and the answer is 1 or 0.
TEST_F(CardSetTest, TheSelectionIsCheckedByTheRules) {
    // Spades trump, level '10'. My hand: a diamond pair, another diamond, a club.
    const int d6 = Card(0, 5), d6b = Card(0, 5, 1), d8 = Card(0, 7), c8 = Card(1, 7);
    Hand({d6, d6b, d8, c8});
    EXPECT_EQ(cards.CheckSelection(kMySeat, 1), 0); // nothing raised
    RaiseOnly({d8});
    EXPECT_EQ(cards.CheckSelection(kMySeat, 1), CT_SINGLE);
    // Nothing is raised at seat 1, so there is nothing to classify.
    EXPECT_EQ(cards.CheckSelection(1, 1), 0);
    RaiseOnly({d6, d6b});
    EXPECT_EQ(cards.CheckSelection(kMySeat, 1), CT_PAIR);
    // Following a diamond pair.
    std::vector<int> led = List48({Card(0, 8), Card(0, 8, 2)});
    cards.SetLedCards(led.data());
    EXPECT_EQ(cards.CheckSelection(kMySeat, 0), 1);
    RaiseOnly({d6});
    EXPECT_EQ(cards.CheckSelection(kMySeat, 0), 0); // fewer than led
    RaiseOnly({d8, c8});
    EXPECT_EQ(cards.CheckSelection(kMySeat, 0), 0); // a pair was due
    std::vector<int> follow(48);
    // The diamond pair has to be followed, so a choice of two cards exists even though the
    // player's own selection was just refused.
    EXPECT_EQ(cards.ChooseFollowCards(follow.data()), 1);
    EXPECT_EQ(CCardList::Count(follow.data()), 2);
    // Three diamonds against two led: nothing is raised for me.
    cards.SetAllUp(kMySeat, 0);
    cards.AutoSelectFollow();
    EXPECT_EQ(cards.CountRaised(kMySeat), 0);
    // One diamond only: it is raised.
    Hand({d8, c8, Card(1, 9), Card(1, 10)});
    cards.AutoSelectFollow();
    // Two cards were led but one diamond is held. That one is forced and gets raised; the second
    // card is left to the player.
    EXPECT_EQ(Raised(), List48({d8}));
    // No lead: nothing to check or choose.
    cards.SetLedCards(nullptr);
    EXPECT_EQ(cards.ChooseFollowCards(follow.data()), 0);
    // The list still held two cards from the earlier call, so this also shows that it is cleared
    // when there is no lead.
    EXPECT_EQ(follow, std::vector<int>(48, -1));
    EXPECT_EQ(cards.CheckSelection(kMySeat, 0), 0);
}

// Trump suit and level rank come from the state set in SetUp, so the '10' of diamonds is a trump
// here although its suit is not.
TEST_F(CardSetTest, TrumpsComeFromTheRules) {
    EXPECT_TRUE(cards.IsTrumpCard(Card(2, 4))); // five of hearts
    EXPECT_TRUE(cards.IsTrumpCard(156));
    EXPECT_TRUE(cards.IsTrumpCard(Card(0, 9))); // a level card
    EXPECT_TRUE(cards.IsTrumpCard(Card(3, 6))); // trump suit
    EXPECT_FALSE(cards.IsTrumpCard(Card(0, 6)));
    // Card ids run from 0 to 161. The values just outside must answer false instead of reaching
    // the rules as cards.
    EXPECT_FALSE(cards.IsTrumpCard(-1));
    EXPECT_FALSE(cards.IsTrumpCard(162));
    Hand({Card(2, 4), Card(0, 6), Card(3, 6)});
    // The five of hearts and the spade count; the plain diamond does not.
    EXPECT_EQ(cards.CountMyTrumps(), 2);
}

// Ids start each suit with the '2', while the pictures end with it. So id 0 maps to 12, and ids 1
// to 12 each move down by one.
TEST_F(CardSetTest, PictureIndexRunsFromTheThreeToTheTwo) {
    EXPECT_EQ(CCardPictures::PictureIndex(0), 12);
    EXPECT_EQ(CCardPictures::PictureIndex(1), 0);
    EXPECT_EQ(CCardPictures::PictureIndex(12), 11);
    EXPECT_EQ(CCardPictures::PictureIndex(156), 52);
    // The jokers take ids 156 to 161, and 157 and 161 share the big joker's picture.
    EXPECT_EQ(CCardPictures::PictureIndex(157), 53);
    EXPECT_EQ(CCardPictures::PictureIndex(161), 53);
    EXPECT_EQ(CCardPictures().FacePicture(40), nullptr); // not loaded
}

// Adds a recording view and a filled table image, then lets ResetForGame rebuild the card set from
// it. The tests read the result from the slots and from the names of the calls the view received.
class CardSetRebuildTest : public CardSetTest {
  protected:
    // The base set-up goes first because it seats the player and sets the sizes that the image
    // below builds on.
    void SetUp() override {
        CardSetTest::SetUp();
        cards.SetView(&frame.view);
        GAME_TABLE_INFO& t = app.state.Info();
        // Each chair gets a different count, 20 to 23, so a mix-up between chairs and seats
        // changes a number.
        for (int c = 0; c < 4; ++c)
            t.handCounts[c] = 20 + c;
        // Twenty distinct cards: the suit and rank cycle, and from i = 13 on the second deck is
        // used. The places behind them are -1.
        for (int i = 0; i < 48; ++i)
            t.hand[i] = i < 20 ? Card(i % 4, 1 + i % 13, i / 13 % 3) : -1;
        for (int i = 0; i < 10; ++i)
            t.bottom[i] = 140 + i;
        t.currentChair = 0;
        t.banker = 0;
        // Two distinct scores, which the test of the trick phase reads back from the view.
        t.history[0][0] = 40;
        t.historyTotals[3] = 120;
    }
    RecordingFrame frame;
};

// The image does hold a real hand for chair 0, yet a looker-on gets four face-down hands with card
// 0 in the slots; only the counts are right.
TEST_F(CardSetRebuildTest, ALookerOnSeesFourHiddenHands) {
    app.Seat(1, true);
    app.state.Info().status = 0x101;
    cards.ResetForGame();
    for (int c = 0; c < 4; ++c) {
        const int seat = app.context.ChairToSeat(c);
        EXPECT_EQ(cards.CountHand(seat), 20 + c) << c;
        EXPECT_EQ(cards.IsFaceUp(seat), 0) << c;
        EXPECT_EQ(cards.HandSlot(seat, cards.FirstCardSlot(seat)).card, 0) << c;
    }
    EXPECT_FALSE(frame.view.Called("play1"));
    EXPECT_FALSE(frame.view.Called("ctl1115+"));
    EXPECT_TRUE(frame.view.Called("score"));
}

TEST_F(CardSetRebuildTest, DuringTheTricksMyHandAndTheButtonsComeBack) {
    app.state.Info().status = 0x101;
    cards.ResetForGame();
    EXPECT_EQ(cards.CountHand(kMySeat), 20);
    EXPECT_EQ(cards.IsFaceUp(kMySeat), 1);
    // Seat 0 shows 21 cards, the count of chair 1: seats are relative to the player, chairs are
    // not.
    EXPECT_EQ(cards.CountHand(0), 21);
    EXPECT_TRUE(cards.BottomSlot(0).present);
    // The display order now follows the trump card of the state, no longer the default key card.
    EXPECT_EQ(cards.GetSortKeyCard(), app.state.GetTrumpCard());
    for (const char* c : {"ctl1055+", "play1", "ctl1058+", "ctl1057+", "ctl1115+", "stop", "score"})
        EXPECT_TRUE(frame.view.Called(c)) << c;
    EXPECT_EQ(frame.view.scoreFirst, 40);
    EXPECT_EQ(frame.view.scoreTotal3, 120);
}

TEST_F(CardSetRebuildTest, BuryingShowsTheBuryButtonToTheBankerInTurn) {
    app.state.Info().status = 0x9;
    cards.ResetForGame();
    EXPECT_TRUE(frame.view.Called("bury1"));
    EXPECT_FALSE(frame.view.Called("play1"));
    // The log keeps growing, so without clearing it the earlier "bury1" would still be found after
    // the second rebuild.
    frame.view.calls.clear();
    // The player is still the banker, but it is the turn of chair 2, and both conditions are
    // needed for the button.
    app.state.Info().currentChair = 2;
    cards.ResetForGame();
    EXPECT_FALSE(frame.view.Called("bury1"));
    // Idle: the whole pile, no trusteeship button.
    frame.view.calls.clear();
    app.state.Info().status = 0;
    cards.ResetForGame();
    EXPECT_TRUE(cards.PileSlot(0).present);
    // The pile has 162 slots, one for each card of the three decks.
    EXPECT_TRUE(cards.PileSlot(161).present);
    EXPECT_EQ(cards.PileSlot(81).x, 58);
    EXPECT_FALSE(frame.view.Called("ctl1115+"));
    // Bidding: only the bottom's slots of the pile stay.
    app.state.Info().status = 0x3;
    cards.ResetForGame();
    EXPECT_FALSE(cards.PileSlot(151).present);
    // With a bottom of 10 the last ten slots remain, 162 - 10 = 152 up to 161.
    EXPECT_TRUE(cards.PileSlot(152).present);
}

// A server image of any content rebuilds without reading or writing outside
// the card set's places (the sanitizer build checks the memory).
TEST_F(CardSetRebuildTest, AHostileImageRebuildsWithinBounds) {
    // A fixed seed makes the images the same on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps without undefined behaviour. The caller takes bits 16 to 23,
        // since the lowest bits of such a generator repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        return seed;
    };
    // The first three rounds fill the image with one byte, 0x7F, 0xBF and 0xFF, so its ints are
    // huge, very negative and -1. The other rounds use generated bytes.
    for (int round = 0; round < 40; ++round) {
        uint8_t* image = app.state.ImageBytes();
        for (size_t i = 0; i < sizeof(GAME_TABLE_INFO); ++i)
            image[i] =
                round < 3 ? static_cast<uint8_t>(0x7F + round * 0x40) : static_cast<uint8_t>(next() >> 16);
        // Every phase of the rebuild, with whatever else the image holds.
        static const int32_t kStatus[] = {0, 0x3, 0x5, 0x9, 0x101};
        // The status is set after the fill, as random bytes would hardly hit a phase. Forty rounds
        // give each of the five phases eight images.
        app.state.Info().status = kStatus[round % 5];
        cards.ResetForGame();
        cards.LoadTrick();
        cards.AutoSelectFollow();
        std::vector<int> follow(48);
        cards.ChooseFollowCards(follow.data());
        // 96 is 48 hand slots plus 48 played slots, the most a seat can hold.
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_LE(cards.CountHand(seat) + cards.CountPlayed(seat), 96);
    }
}

} // namespace

// The tables the rules answer from in place of asking again: the robot's hand order and the play check
// remembered between the robot's check and the server's.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "ServerTestUtil.h"
#include "rules/AutoPlayer.h"
#include "rules/ExchangeSort.h"

namespace {

// The robot's hand order as it was written: an exchange sort by the chooser's keys.
std::vector<int> ExchangeSorted(std::vector<int> ids, int t, int L) {
    std::vector<int> keys;
    for (int id : ids)
        keys.push_back(CAutoPlayer::SortKey(id, t, L));
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            if (keys[j] < keys[i]) {
                std::swap(keys[i], keys[j]);
                std::swap(ids[i], ids[j]);
            }
    return ids;
}

// The robot's order, the order of copies of one card included, is the exchange sort's for hands of every
// size, with copies and with ids that name no card.
TEST(OrderTables, RobotOrderIsTheExchangeSorts) {
    CTestRules r;
    std::mt19937 rng(9);
    for (int round = 0; round < 600; ++round) {
        int t = round % 5, L = 1 + (round / 5) % 13;
        std::vector<int> deck(CARD_IDS);
        std::iota(deck.begin(), deck.end(), 0);
        std::shuffle(deck.begin(), deck.end(), rng);
        int n = round % 65;
        std::vector<int> hand(deck.begin(), deck.begin() + std::min(n, CARD_IDS));
        if (round % 7 == 0 && n > 2) hand[1] = -1;
        std::vector<int> out(hand.size(), -99);
        r.SortForAutoPlay(hand.data(), out.data(), static_cast<int>(hand.size()), t, L);
        ASSERT_EQ(out, ExchangeSorted(hand, t, L)) << "round " << round << " n " << n;
    }
}

// The vector form of the exchange sort and the plain one (the form without it) give one order, the order of
// equal keys included: for every count up to the deck's and a block of lanes beyond, keys from one value (all
// equal) to all of them, the lowest and the highest.
TEST(OrderTables, BothFormsOfTheExchangeSortGiveOneOrder) {
    std::mt19937 rng(17);
    struct Keys {
        const char* name;
        int low, high;
    };
    const Keys ranges[] = {{"few keys", 0, 3},
                           {"every key", 0, 255},
                           {"the lowest keys", 0, 1},
                           {"the highest keys", 254, 255},
                           {"one key", 7, 7}};
    for (const Keys& k : ranges) {
        std::uniform_int_distribution<int> key(k.low, k.high);
        for (int count = 0; count <= 255; count += count < CARD_IDS + 9 ? 1 : 37) {
            for (int round = 0; round < 4; ++round) {
                std::vector<uint16_t> words(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    words[static_cast<size_t>(i)] = static_cast<uint16_t>((key(rng) << 8 | i) ^ 0x8000);
                std::vector<uint16_t> plain = words;
                ExchangeSortWords(words.data(), count);
                ExchangeSortWordsPlain(plain.data(), count);
                ASSERT_EQ(words, plain) << k.name << ", " << count << " words";
            }
        }
    }
}

// A play accepted once is accepted again at once; once the table has moved (the card went to another hand,
// or a play was recorded) the same play is checked again and refused.
TEST(OrderTables, RememberedAcceptanceEndsWhenTheTableMoves) {
    CTestRules r;
    r.SetPosition(0, 9, 0);
    r.GiveCards(0, {Id(3, 13), Id(3, 12)});
    r.GiveCards(1, {Id(3, 1), Id(2, 5)});
    r.BeginTricks(0);
    int check[PLAY_SLOTS];
    std::vector<int> ace = Play({Id(3, 13)});
    ASSERT_EQ(r.ValidatePlay(0, ace.data(), 1, 0, check), 1);
    ASSERT_EQ(r.ValidatePlay(0, ace.data(), 1, 0, check), 1);
    ASSERT_EQ(r.MoveCard(Id(3, 13), 1), 1);
    EXPECT_EQ(r.ValidatePlay(0, ace.data(), 1, 0, check), 0);
    ASSERT_EQ(r.MoveCard(Id(3, 13), 0), 1);
    ASSERT_EQ(r.ValidatePlay(0, ace.data(), 1, 0, check), 1);
    CVuSkRule::PLAY_OUTCOME o;
    ASSERT_EQ(r.SubmitPlay(0, ace.data(), 1, &o, nullptr), 1);
    EXPECT_EQ(r.ValidatePlay(0, ace.data(), 1, 0, check), 0); // played, and no longer chair 0's turn to lead
    // Chair 1 must follow spades: the heart is refused, the spade accepted, also after the heart was asked.
    std::vector<int> heart = Play({Id(2, 5)}), spade = Play({Id(3, 1)});
    EXPECT_EQ(r.ValidatePlay(1, heart.data(), 1, 0, check), 0);
    EXPECT_EQ(r.ValidatePlay(1, spade.data(), 1, 0, check), 1);
    EXPECT_EQ(r.ValidatePlay(1, heart.data(), 1, 0, check), 0);
}

// The hands kept beside the card records read as a scan of the records after every kind of move, also when a
// fixture appends records behind the rules' back.
TEST(OrderTables, KeptHandsFollowEveryMove) {
    CTestRules r;
    auto scan = [&](int chair) {
        std::vector<int> v;
        for (const CARD& c : r.GetCards())
            if (c.state == CARD_STATE_HAND && c.owner == chair) v.push_back(c.id);
        return v;
    };
    auto kept = [&](int chair) {
        int out[PLAY_SLOTS];
        int n = r.GetHand(chair, out, PLAY_SLOTS);
        return std::vector<int>(out, out + n);
    };
    auto same = [&](const char* where) {
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(kept(c), scan(c)) << where << " chair " << c;
            ASSERT_EQ(r.FirstCardOf(c), scan(c).empty() ? -1 : scan(c)[0]) << where << " chair " << c;
        }
    };
    ASSERT_EQ(r.StartRound(), 1);
    same("dealt");
    r.GiveCards(2, {Id(0, 3)}); // a record appended: the same id twice in the records
    same("appended");
    int moved = kept(2)[0];
    ASSERT_EQ(r.MoveCard(moved, 3), 1);
    same("moved");
    r.SetState(moved, CARD_STATE_PLAYED);
    same("state set");
    r.SetState(moved, CARD_STATE_HAND);
    r.SetOwner(moved, 1);
    same("owner set");
    r.Reset(0);
    same("reset");
}

} // namespace

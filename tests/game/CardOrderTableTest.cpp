// The display order's table: every pair of ids it orders as CompareCardOrder does, and a sort by it leaves a
// hand as std::sort with CompareCardOrder leaves it, under every key card (every trump suit and level).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "game/model/CardSet.h"

namespace {

// Every card id as a key card, the jokers and the default included, and ids that name no card.
std::vector<int> KeyCards() {
    std::vector<int> keys(162);
    std::iota(keys.begin(), keys.end(), 0);
    keys.push_back(kDefaultSortKeyCard);
    keys.push_back(-1);
    return keys;
}

TEST(CardOrderTable, OrdersEveryPairAsCompareCardOrder) {
    const int probes[] = {-1, 500}; // ids that name no card sit below every card
    for (int key : KeyCards()) {
        const CCardOrderTable table(key);
        std::vector<int> ids(162);
        std::iota(ids.begin(), ids.end(), 0);
        ids.insert(ids.end(), std::begin(probes), std::end(probes));
        for (int a : ids)
            for (int b : ids) {
                const int want = CompareCardOrder(a, b, key);
                const int got = table.Key(a) > table.Key(b) ? -1 : (table.Key(a) < table.Key(b) ? 1 : 0);
                ASSERT_EQ(got, want) << "key card " << key << " ids " << a << " " << b;
            }
    }
}

TEST(CardOrderTable, SortsAHandAsTheSortByCompareCardOrder) {
    std::mt19937 rng(7);
    std::vector<int> deck(162);
    std::iota(deck.begin(), deck.end(), 0);
    for (int key : KeyCards()) {
        std::shuffle(deck.begin(), deck.end(), rng);
        std::vector<int> hand(deck.begin(), deck.begin() + 1 + key % 48 + (key < 0 ? 47 : 0));
        std::vector<int> want = hand;
        std::sort(want.begin(), want.end(), [key](int a, int b) { return CompareCardOrder(a, b, key) < 0; });
        CCardOrderTable(key).Sort(hand.data(), static_cast<int>(hand.size()));
        ASSERT_EQ(hand, want) << "key card " << key;
    }
}

} // namespace

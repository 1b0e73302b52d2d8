#pragma once
// The exchange sort the robot's card chooser was written against, on 16-bit words: each word is
// (key << 8 | place) ^ 0x8000, so that the words' signed order is the keys' order. Pass i carries the running
// minimum of places i.. to place i, swapping at every lower key; the order of equal keys is that sort's.

#include <cstdint>

// The fastest form this processor has.
void ExchangeSortWords(uint16_t* word, int count);
// One pass after another: the form for processors without the vector form, and the order it is held to.
void ExchangeSortWordsPlain(uint16_t* word, int count);

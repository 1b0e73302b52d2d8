#pragma once
// The resource ids of the table's pictures: the card library's faces, backs
// and masks, and the program's own bitmaps and icons.

#include "platform/CardLibrary.h"

// The card library's ids under the table's names: face i
// (CCardPictures::PictureIndex) is kFaceBase + i.
constexpr int kFaceBase = kCardFaceBase;
constexpr int kFaceCount = kCardFaceCount;
constexpr int kBackLarge = kCardBackLarge; // 71 x 96: my hand and large bottom slots face down
constexpr int kBackLeft = kCardBackLeft;   // 68 x 50: seat 0's hand
constexpr int kBackTop = kCardBackTop;     // 50 x 68: seat 1's hand
constexpr int kBackRight = kCardBackRight; // 68 x 50: seat 2's hand
constexpr int kBackSmall = kCardBackSmall; // 50 x 68: small bottom slots and the deal pile
constexpr int kMask71x96 = kCardMask71x96;
constexpr int kMask68x50 = kCardMask68x50;
constexpr int kMask50x68 = kCardMask50x68;

// The program's bitmaps (bitmaps/<id>.bmp beside the program).
constexpr int kBmpClockDigits = 160;  // 143 x 23, 13 px a digit, green transparent
constexpr int kBmpFiveTaken = 273;    // 28 x 28, white transparent
constexpr int kBmpFiveLost = 274;     // 28 x 28, white transparent
constexpr int kBmpBottomMark = 281;   // 10 x 10, black transparent
constexpr int kBmpTrustee = 284;      // 108 x 30, black transparent
constexpr int kBmpBannerDigits = 306; // 200 x 35, 20 px a digit, black transparent
constexpr int kBmpBanner = 307;       // 285 x 35, black transparent
constexpr int kBmpOffline = 308;      // 79 x 42, black transparent
constexpr int kBmpDefaultFace = 162;  // 32 x 32, the face of a player without a portrait

// The program's icons (icons/<id>.png beside the program): the suit buttons
// and the five-of-hearts button.
constexpr int kIconDiamonds = 262; // button 1051
constexpr int kIconClubs = 261;    // button 1052
constexpr int kIconHearts = 263;   // button 1053
constexpr int kIconFiveHearts = 264; // button 1068
constexpr int kIconSpades = 265;   // button 1054

#pragma once
// The cards' sizes and how far the laid-out cards overlap: the one place
// they are written. The slots' layouts (the card set), the painters, the
// motions and the score board all read them from here.

// A large card picture (faces, my hand's and the bottom's large backs).
constexpr int kCardWidth = 71;
constexpr int kCardHeight = 96;
// A small back (the pile and the face-down bottom).
constexpr int kSmallCardWidth = 52;
constexpr int kSmallCardHeight = 68;
// My hand: the raised cards stand this much above the lowered ones.
constexpr int kLoweredY = 14;
// Each card of a played block (and of the face-up bottom) this far beside the last.
constexpr int kPlayedStep = 14;
// The face-down bottom's small backs this far apart, laid this far down.
constexpr int kBottomBackStep = 6;
constexpr int kBottomBackY = 14;
// The side and top hands' backs this far apart.
constexpr int kBackStep = 2;

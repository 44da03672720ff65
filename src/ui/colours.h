#pragma once

namespace vondalix {

// The console colours the game uses, by their DOS numbers.
inline constexpr int kBlack = 0;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kGrey = 7;
inline constexpr int kBrightWhite = 15;

}  // namespace vondalix

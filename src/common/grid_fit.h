#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vondalix {

// How the game's 80x25 grid fits a terminal window of `width` columns and `height` rows: whole,
// without its last row (which the game leaves blank but for a few messages), or not at all,
// when the window shows the notice of TooSmallNotice instead.
enum class GridFit { Full, ShortByOneRow, TooSmall };

inline constexpr int kMinimumRows = 24;

GridFit FitFor(int width, int height);

// The grid rows a window shows under `fit`: 25, 24 or none.
int VisibleRows(GridFit fit);

// The notice a window too small for the grid shows, wrapped at blanks to `width` and cut to
// `height` rows, with "×" or, without UTF-8, "x".
std::vector<std::string> TooSmallNotice(int width, int height, bool utf8);

// A terminfo string without its padding ("$<5>", "$<2.5*/>"): the curses library turns padding
// into a delay, but strings written straight to a terminal would show it as text.
std::string WithoutPadding(std::string_view text);

}  // namespace vondalix

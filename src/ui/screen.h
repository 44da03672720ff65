#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vondalix {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One character cell: a code page 437 byte, a foreground 0-31 (16 and up blink) and a
// background 0-7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  constexpr bool operator==(const Cell&) const = default;
};

// What line input reads, for a host that offers a field of its own (a phone's keyboard):
// none outside line input.
enum class LineKind : std::uint8_t { None, Text, Number };

// The whole text screen. Rows and columns are 1-based, as the game counts them.
struct Screen {
  std::array<Cell, std::size_t{kRows} * kColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  LineKind line = LineKind::None;  // the line input in progress, shown with the cursor

  Cell& At(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& At(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  // The characters of one row, columns `first` to `last`, as code page 437 bytes.
  std::string Text(int row, int first = 1, int last = kColumns) const {
    std::string text;
    for (int column = first; column <= last; ++column)
      text += static_cast<char>(At(row, column).ch);
    return text;
  }
  bool operator==(const Screen&) const = default;
};

// Shows the screen on the machine. Called before every wait; an implementation draws only
// what changed since the last call.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void Present(const Screen& screen) = 0;
};

}  // namespace vondalix

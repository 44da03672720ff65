#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/palette.h"
#include "ui/screen.h"

namespace vondalix {

// One cell as the terminal is to show it.
struct DrawnCell {
  char32_t glyph = U' ';  // a code point where the terminal takes UTF-8, else the byte sent
  bool lineSet = false;   // sent in the terminal's line-drawing set (smacs), without UTF-8
  TerminalColour colour;
  // A blank's foreground and bold show only where they must (the cursor on it takes their
  // colour): elsewhere a blank looks the same in any, and none is sent for it.
  bool exact = false;
  constexpr bool operator==(const DrawnCell&) const = default;
};

// Where the cell at `row` and `column` (from 1) is in a grid of kColumns cells a row.
constexpr std::size_t GridIndex(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
}

// What the terminal's terminfo entry offers: strings without padding, "" where it has none.
struct TerminalCodes {
  std::string address;           // cup, to a row and column
  std::string column;            // hpa, to a column of the same row
  std::string row;               // vpa, to a row in the same column
  std::string right;             // cuf, a number of columns to the right
  std::string down;              // cud1, one row down (the column may be lost: never relied on)
  std::string eraseLine;         // el, to the end of the line
  std::string enterLines;        // smacs
  std::string leaveLines;        // rmacs
  bool backgroundErase = false;  // bce: an erase takes the current background
  bool wrapsAtOnce = false;      // am without xenl: writing the last column moves on, even
                                 // scrolls at the bottom right
  int width = 80;
  int height = 25;
  ColourDepth depth = ColourDepth::TwoFiftySix;
  bool utf8 = true;
};

// The shortest SGR sequence (ECMA-48, as every terminal the game draws on takes) that takes
// the attributes from `from` (nullopt: unknown) to `to`: "" when nothing changes, else one
// sequence with only what differs, or a reset and the whole of `to` where that is shorter or
// something must be turned off.
std::string SgrChange(ColourDepth depth, const std::optional<TerminalColour>& from,
                      const TerminalColour& to);

// The bytes that bring a terminal from what it shows to the game's next screen: only the cells
// that look different, each colour change in one SGR sequence, the cheapest cursor move (or
// the cells between written again where that is shorter), blank line ends erased where the
// terminal erases in the background wanted. It knows what it wrote; what others write to the
// terminal it is told through Cleared and Reset.
class GridOutput {
 public:
  explicit GridOutput(TerminalCodes codes);

  // The whole terminal was just cleared to blanks in `blank`'s background, with the cursor at
  // the top left and the attributes reset (as the curses library leaves it).
  void Cleared(const TerminalColour& blank);
  // The terminal's new size; nothing on it is known any more until Cleared.
  void Resized(int width, int height);
  bool Known() const { return valid_; }

  // `cells` holds `rows` rows of kColumns cells, drawn from the top left. Writes those that
  // differ from what the terminal shows, then moves the cursor to `cursor` (row and column
  // from 1) if given; else leaves it where the drawing ended.
  struct Place {
    int row = 1;
    int column = 1;
    constexpr bool operator==(const Place&) const = default;
  };
  std::string Update(std::span<const DrawnCell> cells, int rows, std::optional<Place> cursor);
  // The attributes and the character set put back to normal, for output not of this writer
  // (the curses library's, the shell's).
  std::string Reset();

 private:
  struct State {
    std::optional<Place> cursor;  // nullopt: unknown
    // nullopt: unknown; at first the terminal's own, as far as this writer is concerned
    std::optional<TerminalColour> attributes = TerminalColour{};
    bool inLines = false;
  };
  // The cheapest bytes from `from` to `to`.
  std::string Move(const std::optional<Place>& from, Place to) const;
  // Writes `cell` where the cursor is; returns the cell as the terminal now shows it.
  DrawnCell WriteCell(std::string& out, State& state, int row, int column,
                      const DrawnCell& cell) const;
  // Draws the changed cells of `row` from column `first` to `last`, moving or writing over
  // unchanged ones, whichever is shorter.
  // `shown` is the row as the terminal shows it, kept up to date.
  void DrawSpan(std::string& out, State& state, int row, int first, int last,
                std::span<const DrawnCell> wanted, std::span<DrawnCell> shown) const;
  DrawnCell& Shown(int row, int column);
  const DrawnCell& Shown(int row, int column) const;
  bool Changed(int row, int column, const DrawnCell& wanted) const;

  TerminalCodes codes_;
  std::vector<DrawnCell> shown_;
  bool valid_ = false;
  State state_;
};

// Whether a terminal that shows `shown` shows `wanted`: blanks in the same background do,
// whatever their foreground, unless `wanted` is exact and `shown` not known to be in its
// foreground.
bool Shows(const DrawnCell& shown, const DrawnCell& wanted);

}  // namespace vondalix

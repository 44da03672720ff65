#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/palette.h"
#include "ui/screen.h"

namespace vondalix {

// One cell as the terminal is to show it.
struct DrawnCell {
  char32_t glyph = U' ';  // a code point where the terminal takes UTF-8, else the byte sent
  TerminalColour colour;
  bool lineSet = false;  // sent in the terminal's line-drawing set (smacs), without UTF-8
  // A blank's foreground and bold show only where they must (the cursor on it takes their
  // colour): elsewhere a blank looks the same in any, and none is sent for it.
  bool exact = false;
  constexpr bool operator==(const DrawnCell&) const = default;
};

// Where the cell at `row` and `column` (from 1) is in a grid of kColumns cells a row.
constexpr std::size_t GridIndex(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
}

// A cursor movement with one or two numbers (terminfo's cup, hpa, vpa, cuf), "none" where the
// terminal has no such movement. Its length is known without writing it, so that the cheapest
// of several ways is found without formatting each.
class ParamCode {
 public:
  ParamCode() = default;
  // A terminfo string without padding of the form every ECMA-48 terminal's entry has: text,
  // %i, %p1%d, %p2%d and %%. Nothing for any other form; "" for none.
  static std::optional<ParamCode> Parse(std::string_view terminfo);
  // Any other form, formatted by `format`, which returns "" for no way.
  static ParamCode Formatted(std::function<std::string(int, int)> format);

  bool None() const { return pieces_.empty() && !format_; }
  // The bytes with the numbers `first` and `second`: Size without them, Append added to `out`.
  std::size_t Size(int first, int second = 0) const;
  void Append(std::string& out, int first, int second = 0) const;

 private:
  struct Piece {
    std::string text;   // written before the number
    int parameter = 0;  // 1 or 2; 0 for the text alone
    int added = 0;      // 1 after %i
  };
  std::vector<Piece> pieces_;
  std::function<std::string(int, int)> format_;
};

// What the terminal offers: strings without padding, "" where it has none.
struct TerminalCodes {
  ParamCode address;             // cup, to a row and column (from 0)
  ParamCode column;              // hpa, to a column of the same row
  ParamCode row;                 // vpa, to a row in the same column
  ParamCode right;               // cuf, a number of columns to the right
  std::string down;              // cud1, one row down (the column may be lost: never relied on)
  std::string eraseLine;         // el, to the end of the line
  std::string enterLines;        // smacs
  std::string leaveLines;        // rmacs
  bool backgroundErase = false;  // bce: an erase takes the current background
  bool wrapsAtOnce = false;      // am without xenl: writing the last column moves on, even
                                 // scrolls at the bottom right
  // rmam and smam: the bottom right cell of a terminal that wraps at once is written between
  // them; without them it is left as it is.
  std::string marginsOff;
  std::string marginsOn;
  // A monochrome terminal's own sgr0, bold and rev: each change of attributes is then a reset
  // and what is on. Empty: ECMA-48 SGR, as for colours.
  struct {
    std::string normal;
    std::string bold;
    std::string reverse;
  } mono;
  int width = 80;
  int height = 25;
  ColourDepth depth = ColourDepth::TwoFiftySix;
  bool utf8 = true;
};

// The shortest SGR sequence (ECMA-48, as every terminal the game draws on takes) that takes
// the attributes from `from` (nullopt: unknown) to `to`: "" when nothing changes, else one
// sequence with only what differs, or a reset and the whole of `to` where that is shorter or
// something must be turned off. AppendSgrChange adds it to `out`; SgrChangeSize is its length.
std::string SgrChange(ColourDepth depth, const std::optional<TerminalColour>& from,
                      const TerminalColour& to);
void AppendSgrChange(std::string& out, ColourDepth depth, const std::optional<TerminalColour>& from,
                     const TerminalColour& to);
std::size_t SgrChangeSize(ColourDepth depth, const std::optional<TerminalColour>& from,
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
  // the top left and the attributes `attributes` (reset, as the curses library leaves it).
  void Cleared(const TerminalColour& blank, const TerminalColour& attributes = {});
  // Others wrote to the terminal, on no cell of the grid: where the cursor is and what the
  // attributes are is not known any more.
  void Disturbed();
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

  // Where a frame of `rows` rows leaves the cursor for `screen`: on the game's cursor when it
  // shows (that cell then drawn exactly, since the cursor takes its colour); there too, within
  // the rows, when the terminal cannot hide it; else nowhere in particular.
  enum class CursorHiding { kHides, kCannotHide };
  struct CursorPlan {
    std::optional<Place> place;
    bool shown = false;
  };
  static CursorPlan PlanCursor(const Screen& screen, int rows, CursorHiding hiding,
                               std::span<DrawnCell> cells);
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
  // A way along a row, and its length.
  struct Along {
    enum Kind { Stay, Return, ReturnRight, Column, Right } kind = Stay;
    int number = 0;
    std::size_t size = 0;  // the largest size_t: no way
  };
  // A way from one place to another: the full address, or to the row (or down) and along it.
  struct Way {
    enum Kind { Address, Row, Down, Stay } kind = Address;
    Along along;
    int downs = 0;
    std::size_t size = 0;  // the largest size_t: no way
  };
  // The cheapest way to column `to` of the current row from column `at` (0: not known).
  Along AlongRow(int at, int to) const;
  // The cheapest way from `from` to `to`, its bytes not yet written.
  Way PlanMove(const std::optional<Place>& from, Place to) const;
  // The bytes of `way` to `to`, or of the cheapest way from `from`, added to `out`.
  void Move(std::string& out, const Way& way, Place to) const;
  void Move(std::string& out, const std::optional<Place>& from, Place to) const;
  // The attributes from `from` to `to`: the entry's own on a monochrome terminal that has
  // them, else SgrChange's.
  void AppendAttributes(std::string& out, const std::optional<TerminalColour>& from,
                        const TerminalColour& to) const;
  std::size_t AttributesSize(const std::optional<TerminalColour>& from,
                             const TerminalColour& to) const;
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

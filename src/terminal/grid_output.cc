/*
 * Works out the bytes that turn what the terminal shows into the wanted grid, choosing the shorter
 * of the ways it tries. It keeps a model of the shown cells, cursor, attributes and character set;
 * Update compares each row with it, builds one or two candidate strings on copies of that model,
 * and keeps the winner with its copy. Nothing is written to the terminal here: the returned
 * strings must reach it whole and in order, or the model no longer matches. Cleared makes the
 * model known; after Resized the next Update redraws without relying on it.
 */
#include "terminal/grid_output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "common/cp437.h"
#include "ui/screen.h"

// Last: term.h defines macros with common names.
#include <ncursesw/term.h>

namespace vondalix {
namespace {

constexpr TerminalColour kNormal{};  // the terminal's own colours, nothing on

bool IsBlank(const DrawnCell& cell) { return cell.glyph == U' ' && !cell.lineSet; }

// A parametrised terminfo string with its parameters, "" where the entry has none.
std::string Parametrised(const std::string& capability, int first) {
  if (capability.empty()) return {};
  // tiparm returns a pointer to a buffer of its own that a later call reuses, so the text is
  // copied into a string at once.
  const char* text = tiparm(capability.c_str(), first);
  return text != nullptr ? text : "";
}

std::string Parametrised(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  const char* text = tiparm(capability.c_str(), first, second);
  return text != nullptr ? text : "";
}

// The shorter of two ways; an empty `other` stands for no way at all.
void KeepShorter(std::string& best, std::string other) {
  if (!other.empty() && other.size() < best.size()) best = std::move(other);
}

// A negative colour is the terminal's default. Below 256 colours, a foreground from 8 up uses the
// bright codes, while a background is folded onto the first eight: colour 9 gives 90 + 9 - 8 = 91
// in front and 40 + (9 & 7) = 41 behind.
void AddColour(std::string& parameters, ColourDepth depth, int colour, bool background) {
  if (!parameters.empty()) parameters += ';';
  if (colour < 0) {
    parameters += background ? "49" : "39";
    return;
  }
  if (depth == ColourDepth::TwoFiftySix) {
    parameters += background ? "48;5;" : "38;5;";
    parameters += std::to_string(colour);
    return;
  }
  const int code = background ? 40 + (colour & 7) : colour < 8 ? 30 + colour : 90 + colour - 8;
  parameters += std::to_string(code);
}

std::string Sgr(const std::string& parameters) { return "\x1b[" + parameters + "m"; }

}  // namespace

// Foreground and bold do not count on a blank unless the wanted cell is exact. An exact blank also
// needs the shown one to be exact: after an erase its foreground is unknown, and the cell has to
// be written again.
bool Shows(const DrawnCell& shown, const DrawnCell& wanted) {
  if (IsBlank(shown) && IsBlank(wanted)) {
    if (shown.colour.background != wanted.colour.background ||
        shown.colour.reverse != wanted.colour.reverse)
      return false;
    return !wanted.exact || (shown.exact && shown.colour.foreground == wanted.colour.foreground &&
                             shown.colour.bold == wanted.colour.bold);
  }
  return shown.glyph == wanted.glyph && shown.lineSet == wanted.lineSet &&
         shown.colour == wanted.colour;
}

// Returns the shorter of a full reset and a change of what differs. From bold 7 to bold 2 the
// change ESC[32m takes 5 bytes against 9 for ESC[0;1;32m; from plain 2 to the default colours the
// reset ESC[0m takes 4 against 5 for ESC[39m. Without a known `from`, only the reset will do.
std::string SgrChange(ColourDepth depth, const std::optional<TerminalColour>& from,
                      const TerminalColour& to) {
  std::string all = "0";
  if (to.bold) all += ";1";
  if (to.reverse) all += ";7";
  if (to.foreground >= 0) AddColour(all, depth, to.foreground, false);
  if (to.background >= 0) AddColour(all, depth, to.background, true);
  std::string reset = Sgr(all);
  if (!from) return reset;
  if (*from == to) return {};
  // Bold and reverse are turned off by a reset alone: SGR 22 and 27 are not on every terminal.
  if ((from->bold && !to.bold) || (from->reverse && !to.reverse)) return reset;
  std::string changes;
  if (to.bold && !from->bold) changes += "1";
  if (to.reverse && !from->reverse) changes += changes.empty() ? "7" : ";7";
  if (to.foreground != from->foreground) AddColour(changes, depth, to.foreground, false);
  if (to.background != from->background) AddColour(changes, depth, to.background, true);
  std::string change = Sgr(changes);
  return change.size() < reset.size() ? change : reset;
}

GridOutput::GridOutput(TerminalCodes codes)
    : codes_(std::move(codes)), shown_(std::size_t{kRows} * kColumns) {}

// The caller must have cleared the screen to `blank`, with the cursor at the top left, normal
// attributes and the line set off: the next Update builds on that.
void GridOutput::Cleared(const TerminalColour& blank) {
  for (DrawnCell& cell : shown_) cell = DrawnCell{U' ', false, blank};
  valid_ = true;
  state_ = State{Place{1, 1}, kNormal, false};
}

void GridOutput::Resized(int width, int height) {
  codes_.width = width;
  codes_.height = height;
  valid_ = false;
}

DrawnCell& GridOutput::Shown(int row, int column) { return shown_[GridIndex(row, column)]; }

const DrawnCell& GridOutput::Shown(int row, int column) const {
  return shown_[GridIndex(row, column)];
}

bool GridOutput::Changed(int row, int column, const DrawnCell& wanted) const {
  return !valid_ || !Shows(Shown(row, column), wanted);
}

// The absolute address comes first, and other ways replace it only when shorter. Places count from
// 1, the parameters of an address from 0. On an xterm-like terminal, going from column 10 to 13 of
// row 5 takes ESC[3C, 4 bytes, instead of the 7 of ESC[5;13H.
std::string GridOutput::Move(const std::optional<Place>& from, Place to) const {
  std::string best = Parametrised(codes_.address, to.row - 1, to.column - 1);
  if (!from) return best;
  if (*from == to) return {};
  // To column `to` on the current row from column `at` (0: not known); nullopt: no way.
  const auto onRow = [this, &to](int at) -> std::optional<std::string> {
    if (at == to.column) return std::string();
    std::optional<std::string> way;
    const auto consider = [&way](std::string other) {
      if (!other.empty() && (!way || other.size() < way->size())) way = std::move(other);
    };
    if (to.column == 1) consider("\r");
    // Column 1 is left to the bare carriage return: many terminals take a move right by 0 as a
    // move by 1.
    if (to.column > 1 && !codes_.right.empty())
      consider("\r" + Parametrised(codes_.right, to.column - 1));
    consider(Parametrised(codes_.column, to.column - 1));
    if (at > 0 && to.column > at) consider(Parametrised(codes_.right, to.column - at));
    return way;
  };
  if (from->row == to.row) {
    if (std::optional<std::string> way = onRow(from->column)) KeepShorter(best, *way);
    return best;
  }
  if (!codes_.row.empty()) {
    if (std::optional<std::string> along = onRow(from->column))
      KeepShorter(best, Parametrised(codes_.row, to.row - 1) + *along);
  }
  if (to.row > from->row && !codes_.down.empty()) {
    std::string down;
    for (int row = from->row; row < to.row; ++row) down += codes_.down;
    // A line feed may or may not keep the column: the column is set afresh.
    if (std::optional<std::string> along = onRow(0)) KeepShorter(best, down + *along);
  }
  return best;
}

// Appends the cell and advances `state` but leaves shown_ alone, so it can be tried on copies. The
// result is the cell as really drawn: a blank may get another foreground than asked for.
DrawnCell GridOutput::WriteCell(std::string& out, State& state, int row, int column,
                                const DrawnCell& cell) const {
  TerminalColour wanted = cell.colour;
  if (IsBlank(cell) && !cell.exact && state.attributes) {
    // A blank shows no foreground: keep the current one if only the background must change.
    if (state.attributes->background == wanted.background &&
        state.attributes->reverse == wanted.reverse) {
      wanted = *state.attributes;
    } else {
      TerminalColour kept = *state.attributes;
      kept.background = wanted.background;
      kept.reverse = wanted.reverse;
      std::string keeping = SgrChange(codes_.depth, state.attributes, kept);
      if (keeping.size() <= SgrChange(codes_.depth, state.attributes, wanted).size()) wanted = kept;
    }
  }
  out += SgrChange(codes_.depth, state.attributes, wanted);
  state.attributes = wanted;
  if (cell.lineSet != state.inLines) {
    out += cell.lineSet ? codes_.enterLines : codes_.leaveLines;
    state.inLines = cell.lineSet;
  }
  if (codes_.utf8)
    AppendUtf8(out, cell.glyph);
  else
    out += static_cast<char>(cell.glyph);
  // At the last column the cursor waits to wrap, or has wrapped: its place is not known.
  state.cursor =
      column < codes_.width ? std::optional<Place>(Place{row, column + 1}) : std::nullopt;
  return DrawnCell{cell.glyph, cell.lineSet, wanted, true};
}

// Brings columns `first` to `last` of one row up to date; a `last` of 0 does nothing. Changed
// looks at the committed shown_, while results go to the copy in `shown`.
void GridOutput::DrawSpan(std::string& out, State& state, int row, int first, int last,
                          std::span<const DrawnCell> wanted, std::span<DrawnCell> shown) const {
  const auto at = [](int column) { return static_cast<std::size_t>(column - 1); };
  for (int column = first; column <= last; ++column) {
    const DrawnCell& cell = wanted[at(column)];
    if (!Changed(row, column, cell)) continue;
    // Writing the bottom right cell would scroll such a terminal: it is left as it is.
    if (codes_.wrapsAtOnce && row == codes_.height && column == codes_.width) continue;
    const Place here{row, column};
    if (state.cursor != here) {
      std::string move = Move(state.cursor, here);
      if (state.cursor && state.cursor->row == row && state.cursor->column < column) {
        // The cells between, written again as they are, may cost less than the move.
        State trial = state;
        std::string again;
        std::array<DrawnCell, kColumns> written{};
        for (int between = state.cursor->column; between < column; ++between)
          written[at(between)] = WriteCell(again, trial, row, between, wanted[at(between)]);
        // Two unchanged letters in the current attributes cost 2 bytes, less than the 4 of ESC[2C.
        // What was rewritten is recorded, as blanks may now have another foreground.
        if (again.size() < move.size()) {
          for (int between = state.cursor->column; between < column; ++between)
            shown[at(between)] = written[at(between)];
          out += again;
          state = trial;
          move.clear();
        }
      }
      out += move;
      state.cursor = here;
    }
    shown[at(column)] = WriteCell(out, state, row, column, cell);
  }
}

// `cells` must hold `rows` full rows, and `rows` may not exceed kRows. The model moves on as if
// the result had been sent. Without `cursor`, the cursor stays where drawing left it.
std::string GridOutput::Update(std::span<const DrawnCell> cells, int rows,
                               std::optional<Place> cursor) {
  std::string out;
  // Unknown cursor and attributes force an absolute move and a full reset before the first cell.
  // The line set can be taken as off because Update leaves it before returning.
  if (!valid_) state_ = State{std::nullopt, std::nullopt, false};
  for (int row = 1; row <= rows; ++row) {
    const std::span<const DrawnCell> wanted = cells.subspan(GridIndex(row, 1), kColumns);
    bool any = false;
    for (int column = 1; column <= kColumns && !any; ++column)
      any = Changed(row, column, wanted[static_cast<std::size_t>(column - 1)]);
    if (!any) continue;
    const std::span<DrawnCell> shownRow(&Shown(row, 1), kColumns);

    // The blank end of the line, if the terminal can erase it in its background.
    int tail = kColumns + 1;
    const DrawnCell& last = wanted[kColumns - 1];
    const auto erasable = [&last](const DrawnCell& cell) {
      return IsBlank(cell) && !cell.exact && !cell.colour.reverse &&
             cell.colour.background == last.colour.background;
    };
    // A terminal that erases in its own default background is of use only when that is the
    // background wanted.
    if (!codes_.eraseLine.empty() && erasable(last) &&
        (codes_.backgroundErase || last.colour.background < 0)) {
      tail = kColumns;
      while (tail > 1 && erasable(wanted[static_cast<std::size_t>(tail - 2)])) --tail;
    }
    // The erase starts at the first tail cell that differs; 0 means that the tail is already right
    // or that there is none, and then only the cell by cell way is left.
    int firstChange = 0;
    for (int column = tail; column <= kColumns && firstChange == 0; ++column)
      if (Changed(row, column, wanted[static_cast<std::size_t>(column - 1)])) firstChange = column;

    std::array<DrawnCell, kColumns> byCellShown{};
    std::copy(shownRow.begin(), shownRow.end(), byCellShown.begin());
    std::string byCell;
    State byCellState = state_;
    DrawSpan(byCell, byCellState, row, 1, kColumns, wanted, byCellShown);
    if (firstChange == 0) {
      out += byCell;
      state_ = byCellState;
      std::copy(byCellShown.begin(), byCellShown.end(), shownRow.begin());
      continue;
    }
    std::array<DrawnCell, kColumns> erasedShown{};
    std::copy(shownRow.begin(), shownRow.end(), erasedShown.begin());
    std::string erased;
    State erasedState = state_;
    DrawSpan(erased, erasedState, row, 1, tail - 1, wanted, erasedShown);
    const Place here{row, firstChange};
    erased += Move(erasedState.cursor, here);
    erasedState.cursor = here;
    TerminalColour background = erasedState.attributes.value_or(last.colour);
    background.background = last.colour.background;
    background.reverse = false;
    erased += SgrChange(codes_.depth, erasedState.attributes, background);
    erasedState.attributes = background;
    erased += codes_.eraseLine;
    // What an erase leaves in the foreground is not known.
    for (int column = firstChange; column <= kColumns; ++column)
      erasedShown[static_cast<std::size_t>(column - 1)] = DrawnCell{U' ', false, background, false};
    // On a tie the cell by cell way wins, which leaves the colours of the cells it writes known.
    if (erased.size() < byCell.size()) {
      out += erased;
      state_ = erasedState;
      std::copy(erasedShown.begin(), erasedShown.end(), shownRow.begin());
    } else {
      out += byCell;
      state_ = byCellState;
      std::copy(byCellShown.begin(), byCellShown.end(), shownRow.begin());
    }
  }
  // Set only after the loop, for until then Changed has to report every cell as changed.
  valid_ = true;
  if (cursor) {
    out += Move(state_.cursor, *cursor);
    state_.cursor = cursor;
  }
  if (state_.inLines) {
    out += codes_.leaveLines;
    state_.inLines = false;
  }
  return out;
}

std::string GridOutput::Reset() {
  std::string out;
  if (state_.inLines) out += codes_.leaveLines;
  // Attributes that are not known differ from kNormal too, so they are also reset.
  if (state_.attributes != kNormal) out += "\x1b[m";
  state_.inLines = false;
  state_.attributes = kNormal;
  return out;
}

}  // namespace vondalix

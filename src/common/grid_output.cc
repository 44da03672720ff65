/*
 * Keeps a model of what the terminal shows and produces the bytes that turn it into a wanted grid,
 * choosing by byte count among the ways to get there. Update compares each row with the model,
 * builds it cell by cell and, where its end is blank, also with an erase, and keeps the shorter.
 * The drawing helpers work on a State passed to them (cursor, attributes, line-drawing mode), so a
 * losing attempt leaves no trace. Cleared makes the model valid and Resized makes it invalid,
 * while Disturbed forgets just the cursor and the attributes.
 */
#include "common/grid_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/cp437.h"
#include "ui/screen.h"

namespace vondalix {
namespace {

constexpr TerminalColour kNormal{};  // the terminal's own colours, nothing on

// A space sent in the line-drawing set does not count as blank, so it is neither erased nor given
// another foreground.
bool IsBlank(const DrawnCell& cell) { return cell.glyph == U' ' && !cell.lineSet; }

// Has to agree with what AppendNumber writes, since moves are chosen by these sizes. A minus sign
// counts as one: -12 gives 3.
std::size_t Digits(int number) {
  std::size_t digits = number < 0 ? 2 : 1;
  for (int rest = number < 0 ? -number : number; rest >= 10; rest /= 10) ++digits;
  return digits;
}

void AppendNumber(std::string& out, int number) {
  std::array<char, 12> digits{};
  const auto [end, failed] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  (void)failed;  // twelve characters hold any int
  out.append(digits.data(), end);
}

// An SGR sequence as it is built, on the stack: the longest, a reset with bold, reverse and
// two 256-colour entries, is 26 bytes.
class SgrText {
 public:
  SgrText() { Put("\x1b["); }
  // A parameter, after a ';' where one came before.
  void Parameter(std::string_view text) {
    // Counts the parameter whether or not it has text, so the first gets no ';' and later ones do.
    if (parameters_++ > 0) Put(";");
    Put(text);
  }
  // Digits added to the last parameter.
  void Number(int number) {
    const auto [end, failed] =
        std::to_chars(text_.data() + size_, text_.data() + kCapacity, number);
    (void)failed;  // the capacity holds the longest sequence
    size_ = static_cast<std::size_t>(end - text_.data());
  }
  std::size_t Size() const { return size_ + 1; }  // with the final "m"
  void AppendTo(std::string& out) const {
    out.append(text_.data(), size_);
    out += 'm';
  }

 private:
  static constexpr std::size_t kCapacity = 40;
  // Makes no bounds test: a new parameter that lengthens the longest sequence has to stay within
  // kCapacity.
  void Put(std::string_view text) {
    std::copy(text.begin(), text.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += text.size();
  }
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
  int parameters_ = 0;
};

// A negative colour is the terminal's default. The 256-colour form passes the number on as it is,
// the other one maps it to the basic codes.
void AddColour(SgrText& sgr, ColourDepth depth, int colour, bool background) {
  if (colour < 0) {
    sgr.Parameter(background ? "49" : "39");
    return;
  }
  if (depth == ColourDepth::TwoFiftySix) {
    sgr.Parameter(background ? "48;5;" : "38;5;");
    sgr.Number(colour);
    return;
  }
  // An empty parameter writes just the ';' where one is due; the number follows it.
  sgr.Parameter("");
  // Foregrounds 8 to 15 use the bright codes, so 12 gives 94. Backgrounds keep their low three
  // bits, so 12 gives 44, the same as 4.
  sgr.Number(background ? 40 + (colour & 7) : colour < 8 ? 30 + colour : 90 + colour - 8);
}

// The sequence SgrChange stands for; nothing when nothing changes.
std::optional<SgrText> ChosenSgr(ColourDepth depth, const std::optional<TerminalColour>& from,
                                 const TerminalColour& to) {
  // An empty `from` means the attributes are not known, so nothing can be left out and the full
  // reset form is sent.
  if (from && *from == to) return std::nullopt;
  // Starts from the defaults, so it names just what differs from them and is right whatever was
  // set before.
  SgrText reset;
  reset.Parameter("0");
  if (to.bold) reset.Parameter("1");
  if (to.reverse) reset.Parameter("7");
  if (to.foreground >= 0) AddColour(reset, depth, to.foreground, false);
  if (to.background >= 0) AddColour(reset, depth, to.background, true);
  if (!from) return reset;
  // Bold and reverse are turned off by a reset alone: SGR 22 and 27 are not on every terminal.
  if ((from->bold && !to.bold) || (from->reverse && !to.reverse)) return reset;
  SgrText change;
  if (to.bold && !from->bold) change.Parameter("1");
  if (to.reverse && !from->reverse) change.Parameter("7");
  if (to.foreground != from->foreground) AddColour(change, depth, to.foreground, false);
  if (to.background != from->background) AddColour(change, depth, to.background, true);
  // From two set colours to both defaults, the change "39;49" takes 8 bytes and the reset "0"
  // takes 4. A tie goes to the reset.
  return change.Size() < reset.Size() ? change : reset;
}

}  // namespace

// Splits a terminfo string into pieces, each a text with the parameter that follows it.
// "\x1b[%i%p1%d;%p2%dH" becomes "\x1b[" with parameter 1, ";" with parameter 2 and "H" with none.
// Any other % code gives nullopt rather than a string that would be sent wrongly.
std::optional<ParamCode> ParamCode::Parse(std::string_view terminfo) {
  ParamCode code;
  std::string text;
  int added = 0;
  for (std::size_t i = 0; i < terminfo.size(); ++i) {
    if (terminfo[i] != '%') {
      text += terminfo[i];
      continue;
    }
    if (++i == terminfo.size()) return std::nullopt;
    if (terminfo[i] == '%') {
      text += '%';
    } else if (terminfo[i] == 'i') {
      // Each piece stores this value, so %i acts on the parameters that come after it.
      added = 1;
    } else if (terminfo.substr(i).starts_with("p1%d") || terminfo.substr(i).starts_with("p2%d")) {
      code.pieces_.push_back(Piece{std::move(text), terminfo[i + 1] - '0', added});
      // A moved-from string has no certain content; clearing it makes the next piece start empty.
      text.clear();
      // The match is four characters long; this stops on its last one and the loop steps past it.
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  if (!text.empty()) code.pieces_.push_back(Piece{std::move(text), 0, 0});
  return code;
}

// With a format function set, Size and Append ask it and do not look at the pieces.
ParamCode ParamCode::Formatted(std::function<std::string(int, int)> format) {
  ParamCode code;
  code.format_ = std::move(format);
  return code;
}

// Must equal the length Append adds for the same numbers, or PlanMove would compare wrong costs.
// The address string above with 4 and 9 gives 2 + 1 + 1 + 2 + 1 = 7 bytes, as %i makes them 5 and
// 10. A format function runs here just to be measured, so it must give the same text each time.
std::size_t ParamCode::Size(int first, int second) const {
  if (format_) return format_(first, second).size();
  std::size_t size = 0;
  for (const Piece& piece : pieces_) {
    size += piece.text.size();
    if (piece.parameter != 0) size += Digits((piece.parameter == 1 ? first : second) + piece.added);
  }
  return size;
}

void ParamCode::Append(std::string& out, int first, int second) const {
  if (format_) {
    out += format_(first, second);
    return;
  }
  for (const Piece& piece : pieces_) {
    out += piece.text;
    if (piece.parameter != 0)
      AppendNumber(out, (piece.parameter == 1 ? first : second) + piece.added);
  }
}

// Tells whether a shown cell can stay as it is. The order of the arguments matters, because
// `exact` asks for more on the wanted side and vouches for the colours on the shown side.
bool Shows(const DrawnCell& shown, const DrawnCell& wanted) {
  if (IsBlank(shown) && IsBlank(wanted)) {
    if (shown.colour.background != wanted.colour.background ||
        shown.colour.reverse != wanted.colour.reverse)
      return false;
    // Foreground and bold of a blank count only if the wanted cell asks for them. A cell left by
    // an erase is not exact, so it then has to be written anew.
    return !wanted.exact || (shown.exact && shown.colour.foreground == wanted.colour.foreground &&
                             shown.colour.bold == wanted.colour.bold);
  }
  return shown.glyph == wanted.glyph && shown.lineSet == wanted.lineSet &&
         shown.colour == wanted.colour;
}

void AppendSgrChange(std::string& out, ColourDepth depth, const std::optional<TerminalColour>& from,
                     const TerminalColour& to) {
  if (const std::optional<SgrText> sgr = ChosenSgr(depth, from, to)) sgr->AppendTo(out);
}

// Takes the same choice as AppendSgrChange, so the size is that of the bytes it would write.
std::size_t SgrChangeSize(ColourDepth depth, const std::optional<TerminalColour>& from,
                          const TerminalColour& to) {
  const std::optional<SgrText> sgr = ChosenSgr(depth, from, to);
  return sgr ? sgr->Size() : 0;
}

std::string SgrChange(ColourDepth depth, const std::optional<TerminalColour>& from,
                      const TerminalColour& to) {
  std::string out;
  AppendSgrChange(out, depth, from, to);
  return out;
}

GridOutput::GridOutput(TerminalCodes codes)
    : codes_(std::move(codes)), shown_(std::size_t{kRows} * kColumns) {}

// To be called when the screen has just been cleared to `blank` with the cursor at the top left
// and line drawing off; later updates build on that.
void GridOutput::Cleared(const TerminalColour& blank, const TerminalColour& attributes) {
  for (DrawnCell& cell : shown_) cell = DrawnCell{U' ', blank, false};
  valid_ = true;
  state_ = State{Place{1, 1}, attributes, false};
}

// The cells stay trusted as drawn, but the next move has to use a full address and the next cell
// sends its attributes in full.
void GridOutput::Disturbed() {
  state_.cursor.reset();
  state_.attributes.reset();
}

namespace {

// A terminal without colours uses its own strings for bold and reverse, provided it has one that
// turns them off again.
bool UsesEntryAttributes(const TerminalCodes& codes) {
  return codes.depth == ColourDepth::Mono && !codes.mono.normal.empty();
}

}  // namespace

void GridOutput::AppendAttributes(std::string& out, const std::optional<TerminalColour>& from,
                                  const TerminalColour& to) const {
  if (!UsesEntryAttributes(codes_)) {
    AppendSgrChange(out, codes_.depth, from, to);
    return;
  }
  if (from && *from == to) return;
  // The normal string comes first because it turns off what was on; bold and reverse are then
  // added as wanted. Colours play no part here.
  out += codes_.mono.normal;
  if (to.bold) out += codes_.mono.bold;
  if (to.reverse) out += codes_.mono.reverse;
}

// Mirrors AppendAttributes branch by branch; a change to one needs the same change in the other.
std::size_t GridOutput::AttributesSize(const std::optional<TerminalColour>& from,
                                       const TerminalColour& to) const {
  if (!UsesEntryAttributes(codes_)) return SgrChangeSize(codes_.depth, from, to);
  if (from && *from == to) return 0;
  return codes_.mono.normal.size() + (to.bold ? codes_.mono.bold.size() : 0) +
         (to.reverse ? codes_.mono.reverse.size() : 0);
}

void GridOutput::Resized(int width, int height) {
  codes_.width = width;
  codes_.height = height;
  // Makes Changed true for each cell, so the next Update draws its rows afresh.
  valid_ = false;
}

DrawnCell& GridOutput::Shown(int row, int column) { return shown_[GridIndex(row, column)]; }

const DrawnCell& GridOutput::Shown(int row, int column) const {
  return shown_[GridIndex(row, column)];
}

bool GridOutput::Changed(int row, int column, const DrawnCell& wanted) const {
  return !valid_ || !Shows(Shown(row, column), wanted);
}

namespace {

// The largest value, so that a real way is shorter. Test for it before adding to a size: one more
// would wrap to 0 and look like the cheapest way.
constexpr std::size_t kNoWay = std::numeric_limits<std::size_t>::max();

}  // namespace

// Finds the shortest way to a column within a row; `at` is 0 when the present column must not be
// relied on. With strings like "\x1b[2C" and "\x1b[42G", going from 40 to 42 costs 4 bytes to the
// right, 5 by column and 6 by carriage return and right, so the first is chosen.
GridOutput::Along GridOutput::AlongRow(int at, int to) const {
  if (at == to) return Along{Along::Stay, 0, 0};
  Along way{Along::Stay, 0, kNoWay};
  const auto consider = [&way](Along::Kind kind, int number, std::size_t size) {
    // A string that comes out empty moves nothing and is passed over. On a tie the way tried first
    // stays.
    if (size > 0 && size < way.size) way = Along{kind, number, size};
  };
  if (to == 1) consider(Along::Return, 0, 1);
  if (to > 1 && !codes_.right.None()) {
    // After the carriage return the cursor is in column 1, so it has to go to - 1 columns right.
    if (const std::size_t right = codes_.right.Size(to - 1); right > 0)
      consider(Along::ReturnRight, to - 1, 1 + right);
  }
  if (!codes_.column.None()) consider(Along::Column, to - 1, codes_.column.Size(to - 1));
  if (at > 0 && to > at && !codes_.right.None())
    consider(Along::Right, to - at, codes_.right.Size(to - at));
  return way;
}

// The full address is the measure that the other ways have to beat, and the only way when the
// present place is not known.
GridOutput::Way GridOutput::PlanMove(const std::optional<Place>& from, Place to) const {
  Way best{Way::Address,
           {},
           0,
           codes_.address.None() ? kNoWay : codes_.address.Size(to.row - 1, to.column - 1)};
  // An address that comes out empty would otherwise win as a move that costs nothing.
  if (best.size == 0) best.size = kNoWay;
  if (!from) return best;
  if (*from == to) return Way{Way::Stay, {}, 0, 0};
  const auto keepShorter = [&best](Way other) {
    if (other.size < best.size) best = other;
  };
  if (from->row == to.row) {
    const Along along = AlongRow(from->column, to.column);
    if (along.size != kNoWay) keepShorter(Way{Way::Stay, along, 0, along.size});
    return best;
  }
  // Setting the row leaves the column alone, so the way along the row starts from the present
  // column.
  if (!codes_.row.None()) {
    const Along along = AlongRow(from->column, to.column);
    const std::size_t row = codes_.row.Size(to.row - 1);
    if (along.size != kNoWay && row > 0) keepShorter(Way{Way::Row, along, 0, row + along.size});
  }
  if (to.row > from->row && !codes_.down.empty()) {
    // A line feed may or may not keep the column: the column is set afresh.
    const Along along = AlongRow(0, to.column);
    // From row 3 to column 1 of row 5, two one-byte line feeds and a carriage return take 3 bytes,
    // where "\x1b[5;1H" takes 6.
    const int downs = to.row - from->row;
    if (along.size != kNoWay)
      keepShorter(Way{Way::Down, along, downs,
                      static_cast<std::size_t>(downs) * codes_.down.size() + along.size});
  }
  return best;
}

// Writes the row part before the column part, since a line feed may change the column. A full
// address sets both and returns at once.
void GridOutput::Move(std::string& out, const Way& way, Place to) const {
  switch (way.kind) {
    case Way::Address:
      if (way.size != kNoWay) codes_.address.Append(out, to.row - 1, to.column - 1);
      return;
    case Way::Row:
      codes_.row.Append(out, to.row - 1);
      break;
    case Way::Down:
      for (int down = 0; down < way.downs; ++down) out += codes_.down;
      break;
    case Way::Stay:
      break;
  }
  switch (way.along.kind) {
    case Along::Stay:
      return;
    case Along::Return:
      out += '\r';
      return;
    case Along::ReturnRight:
      out += '\r';
      codes_.right.Append(out, way.along.number);
      return;
    case Along::Column:
      codes_.column.Append(out, way.along.number);
      return;
    case Along::Right:
      codes_.right.Append(out, way.along.number);
      return;
  }
}

void GridOutput::Move(std::string& out, const std::optional<Place>& from, Place to) const {
  Move(out, PlanMove(from, to), to);
}

// Appends one cell at the cursor and brings `state` up to date with it. The result is the cell as
// the terminal now shows it, whose colour can differ from the one asked for when the cell is
// blank.
DrawnCell GridOutput::WriteCell(std::string& out, State& state, int row, int column,
                                const DrawnCell& cell) const {
  TerminalColour wanted = cell.colour;
  if (IsBlank(cell) && !cell.exact && state.attributes) {
    // A blank shows no foreground: keep the current one if only the background must change.
    if (state.attributes->background == wanted.background &&
        state.attributes->reverse == wanted.reverse) {
      wanted = *state.attributes;
    } else {
      // With foreground 3 on 4 in force, a blank of 7 on 1 needs "\x1b[41m", 5 bytes, instead of
      // "\x1b[37;41m", 8 bytes.
      TerminalColour kept = *state.attributes;
      kept.background = wanted.background;
      kept.reverse = wanted.reverse;
      if (AttributesSize(state.attributes, kept) <= AttributesSize(state.attributes, wanted))
        wanted = kept;
    }
  }
  AppendAttributes(out, state.attributes, wanted);
  state.attributes = wanted;
  // The set has to be switched before the glyph is sent, as the same byte draws differently in
  // each.
  if (cell.lineSet != state.inLines) {
    out += cell.lineSet ? codes_.enterLines : codes_.leaveLines;
    state.inLines = cell.lineSet;
  }
  // Without UTF-8 the glyph goes out as a single byte, so the caller has to supply one that the
  // terminal can show.
  if (codes_.utf8)
    AppendUtf8(out, cell.glyph);
  else
    out += static_cast<char>(cell.glyph);
  // At the last column the cursor waits to wrap, or has wrapped: its place is not known.
  state.cursor =
      column < codes_.width ? std::optional<Place>(Place{row, column + 1}) : std::nullopt;
  // Records the attributes really in force, not cell.colour; exact, because they are fully known.
  return DrawnCell{cell.glyph, wanted, cell.lineSet, true};
}

// Draws the changed cells from `first` to `last`. Both spans hold a whole row, column 1 at index
// 0. What has changed is judged by the model, while results go to `shown`, which lets Update pass
// a copy.
void GridOutput::DrawSpan(std::string& out, State& state, int row, int first, int last,
                          std::span<const DrawnCell> wanted, std::span<DrawnCell> shown) const {
  const auto at = [](int column) { return static_cast<std::size_t>(column - 1); };
  for (int column = first; column <= last; ++column) {
    const DrawnCell& cell = wanted[at(column)];
    if (!Changed(row, column, cell)) continue;
    // Writing the bottom right cell would scroll such a terminal: it is written with the margins
    // off, or left as it is.
    const bool scrolls = codes_.wrapsAtOnce && row == codes_.height && column == codes_.width;
    if (scrolls && codes_.marginsOff.empty()) continue;
    const Place here{row, column};
    if (state.cursor != here) {
      const Way move = PlanMove(state.cursor, here);
      bool moved = false;
      if (state.cursor && state.cursor->row == row && state.cursor->column < column) {
        // The cells between, written again as they are, may cost less than the move.
        State trial = state;
        std::string again;
        std::array<DrawnCell, kColumns> written{};
        for (int between = state.cursor->column; between < column; ++between)
          written[at(between)] = WriteCell(again, trial, row, between, wanted[at(between)]);
        if (again.size() < move.size) {
          for (int between = state.cursor->column; between < column; ++between)
            shown[at(between)] = written[at(between)];
          out += again;
          state = trial;
          moved = true;
        }
      }
      if (!moved) Move(out, move, here);
      state.cursor = here;
    }
    // The margins come off after the cursor is in place and go back on right after the cell.
    if (scrolls) out += codes_.marginsOff;
    shown[at(column)] = WriteCell(out, state, row, column, cell);
    if (scrolls) out += codes_.marginsOn;
  }
}

// Returns the bytes that bring the first `rows` rows of the grid to `cells` and then place the
// cursor. The model is moved on at once, so the result has to be sent whole and in order.
std::string GridOutput::Update(std::span<const DrawnCell> cells, int rows,
                               std::optional<Place> cursor) {
  std::string out;
  // After a resize neither cursor nor attributes can be relied on, so the first move and the first
  // cell are sent in full.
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
    // The erase fills with a background of its own choosing unless backgroundErase is set, so
    // without it only the default background will do.
    if (!codes_.eraseLine.empty() && erasable(last) &&
        (codes_.backgroundErase || last.colour.background < 0)) {
      // Walks left over the blanks that share the last cell's background. With text up to column
      // 10 and such blanks after it, tail ends at 11; without a usable blank end it stays past the
      // last column.
      tail = kColumns;
      while (tail > 1 && erasable(wanted[static_cast<std::size_t>(tail - 2)])) --tail;
    }
    // The erase starts at the first cell of the tail that needs it; blanks before that are already
    // right. 0 means that there is nothing to erase, and the row is drawn by cells alone.
    int firstChange = 0;
    for (int column = tail; column <= kColumns && firstChange == 0; ++column)
      if (Changed(row, column, wanted[static_cast<std::size_t>(column - 1)])) firstChange = column;

    std::array<DrawnCell, kColumns> byCellShown{};
    std::copy(shownRow.begin(), shownRow.end(), byCellShown.begin());
    std::string byCell;
    // Both attempts start from the same state and the same shown row, so that their sizes can be
    // compared and either can be dropped.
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
    // Only the part before the tail is drawn by cells here; the erase takes care of the rest.
    DrawSpan(erased, erasedState, row, 1, tail - 1, wanted, erasedShown);
    const Place here{row, firstChange};
    Move(erased, erasedState.cursor, here);
    erasedState.cursor = here;
    // The erase uses the background in force, so that is set first. Foreground and bold stay as
    // they are where known, which saves bytes.
    TerminalColour background = erasedState.attributes.value_or(last.colour);
    background.background = last.colour.background;
    background.reverse = false;
    AppendAttributes(erased, erasedState.attributes, background);
    erasedState.attributes = background;
    erased += codes_.eraseLine;
    // What an erase leaves in the foreground is not known.
    for (int column = firstChange; column <= kColumns; ++column)
      erasedShown[static_cast<std::size_t>(column - 1)] = DrawnCell{U' ', background, false, false};
    // A tie goes to the cells, since they leave exact colours behind and an erase does not.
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
  // Set only after the loop: Changed reads it, and would otherwise compare the remaining rows with
  // cells that no longer hold.
  valid_ = true;
  if (cursor) {
    Move(out, state_.cursor, *cursor);
    state_.cursor = cursor;
  }
  // Leaves line drawing at the end of an update, so that text written in between does not come out
  // as lines.
  if (state_.inLines) {
    out += codes_.leaveLines;
    state_.inLines = false;
  }
  return out;
}

std::string GridOutput::Reset() {
  std::string out;
  if (state_.inLines) out += codes_.leaveLines;
  // Attributes that are not known also differ from kNormal, so the reset is sent for them too.
  if (state_.attributes != kNormal)
    out += UsesEntryAttributes(codes_) ? codes_.mono.normal : "\x1b[m";
  state_.inLines = false;
  state_.attributes = kNormal;
  return out;
}

// Decides where Update should leave the cursor and whether it shows. It marks a cell in `cells`,
// so it has to run before Update gets them. The place stays empty when the cursor is hidden, and
// Update then leaves it where drawing ended.
GridOutput::CursorPlan GridOutput::PlanCursor(const Screen& screen, int rows, CursorHiding hiding,
                                              std::span<DrawnCell> cells) {
  const int row = std::clamp(screen.cursorRow, 1, kRows);
  const int column = std::clamp(screen.cursorColumn, 1, kColumns);
  CursorPlan plan;
  plan.shown = screen.cursorVisible && row <= rows;
  if (plan.shown) {
    plan.place = Place{row, column};
    // Makes a blank under the cursor carry its own foreground and bold instead of ones left over
    // from a neighbour or an erase.
    cells[GridIndex(row, column)].exact = true;
  } else if (hiding == CursorHiding::kCannotHide) {
    // Not at the top left, away from everything: where the game's own cursor is.
    plan.place = Place{std::min(row, rows), column};
  }
  return plan;
}

}  // namespace vondalix

/*
 * Turns a wanted screen of character cells into the terminal bytes that show it, and returns them
 * as strings for the caller to send. Present, WakeDue and the redraws go through DrawGrid, which
 * maps the cells to glyphs and colours and leaves the update itself to output_. The cursor, colour
 * and status fields record what the terminal was left with, so that what it already has is not
 * sent again; the returned strings must therefore reach the terminal whole and in order.
 * FullRedraw starts that record afresh.
 */
#include "server/ssh/grid_writer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/cp437.h"

namespace vondalix::server {
namespace {

constexpr Micros kBlinkPhase = 250'000;  // blinking text shows and hides twice a second
constexpr int kStatusRow = kRows + 1;

// The characters of a UTF-8 text that a terminal shows as themselves, at most `columns` of
// them: no control codes (C0, DEL, C1), no malformed bytes.
std::string Printable(std::string_view text, int columns) {
  std::string out;
  int taken = 0;
  std::size_t i = 0;
  while (i < text.size() && taken < columns) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 1;
    char32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0FU;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1FU;
    } else if (lead >= 0x80) {
      ++i;  // a continuation byte or an invalid lead: dropped
      continue;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 29 hex, which
    // is E9, an é. A sequence cut off by the end of the text is not whole, and no byte past the
    // end is read.
    bool whole = i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0U) == 0x80U;
      code = code << 6 | (next & 0x3FU);
    }
    // A two-byte form needs no such test, since the leads C0 and C1 were dropped above. E0 81 81
    // gives 41 hex, below 800, so this long spelling of A is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (!whole) {
      // Only the lead is skipped, so that a good character right after it survives: C3 41 still
      // yields A.
      ++i;
      continue;
    }
    if (!overlong && !control && !surrogate && code <= 0x10FFFF) {
      AppendUtf8(out, code);
      ++taken;
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

int CodePoints(std::string_view text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// What the grid's writer needs of the terminal: its cursor addresses, worked out once for the
// type, and its margins; no other movement or erase, which the type does not tell.
TerminalCodes CodesFor(const std::shared_ptr<const TerminalType>& type, ColourDepth depth,
                       int width, int height) {
  TerminalCodes codes;
  if (type->addressable) {
    codes.address = ParamCode::Formatted(
        [type](int row, int column) { return type->Move(row + 1, column + 1); });
  }
  codes.wrapsAtOnce = type->autoMargins && !type->eatsNewline;
  codes.marginsOff = type->marginsOff;
  codes.marginsOn = type->marginsOn;
  codes.mono.normal = type->sgr0;
  codes.mono.bold = type->bold;
  codes.mono.reverse = type->reverse;
  codes.width = width;
  codes.height = height;
  codes.depth = depth;
  codes.utf8 = true;
  return codes;
}

}  // namespace

GridWriter::GridWriter(std::shared_ptr<const TerminalType> type, ColourDepth depth, int width,
                       int height)
    : type_(std::move(type)),
      depth_(depth),
      width_(width),
      height_(height),
      fit_(FitFor(width, height)),
      output_(CodesFor(type_, depth, width, height)) {
  // Worked out once for all 128 pairs, at the same index that DrawGrid uses: foreground 14 on
  // background 1 is entry 14 * 8 + 1 = 113.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      colours_[(static_cast<std::size_t>(fg) * 8) + static_cast<std::size_t>(bg)] =
          MapColour(depth_, fg, bg);
}

bool GridWriter::StatusOnRow() const { return fit_ == GridFit::Full && height_ > kRows; }

std::string GridWriter::Open(Micros now) {
  std::string out = type_->enterScreen;
  cursorShown_.reset();
  FullRedraw(out, now);
  return out;
}

std::string GridWriter::Close(std::string_view farewell) {
  std::string out = type_->sgr0;
  out += type_->showCursor;
  if (!type_->leaveScreen.empty()) {
    out += type_->leaveScreen;
  } else {
    // No alternate screen: the farewell goes below the grid.
    const int last = std::clamp(std::min(height_, kRows + 1), 1, kRows + 1);
    if (type_->addressable) out += type_->Move(last, 1);
    out += "\r\n";
  }
  // Split before Printable sees the text, since it would drop the line ends as control codes. A
  // final line end adds no empty line.
  std::size_t start = 0;
  while (start < farewell.size()) {
    std::size_t end = farewell.find('\n', start);
    if (end == std::string_view::npos) end = farewell.size();
    out += Printable(farewell.substr(start, end - start), 1 << 16);
    out += "\r\n";
    start = end + 1;
  }
  return out;
}

std::string GridWriter::Present(const Screen& screen, Micros now) {
  // Kept even when the window is too small, so that a later Resize can draw it.
  wanted_ = screen;
  std::string out;
  if (fit_ == GridFit::TooSmall) return out;
  if (!AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
  } else if (!nextBlinkFlip_) {
    // Set only when no flip is pending, so that frequent new screens do not keep putting the next
    // flip off.
    nextBlinkFlip_ = now + kBlinkPhase;
  }
  DrawGrid(out);
  return out;
}

std::string GridWriter::Resize(int width, int height, Micros now) {
  width_ = width;
  height_ = height;
  fit_ = FitFor(width, height);
  std::string out;
  FullRedraw(out, now);
  return out;
}

std::string GridWriter::Redraw(Micros now) {
  std::string out;
  FullRedraw(out, now);
  return out;
}

std::string GridWriter::SetStatus(std::string_view text) {
  // Cleaned here because DrawStatus puts it unchanged into the row, the status line or the title
  // sequence, which a control code in it could end early.
  status_ = Printable(text, kColumns);
  std::string out;
  DrawStatus(out);
  if (StatusOnRow()) DrawGrid(out);  // the cursor back in its place
  return out;
}

std::string GridWriter::Bell() const { return type_->ringBell.empty() ? "\a" : type_->ringBell; }

std::string GridWriter::WakeDue(Micros now) {
  std::string out;
  if (!nextBlinkFlip_ || now < *nextBlinkFlip_) return out;
  if (fit_ == GridFit::TooSmall || !AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
    return out;
  }
  blinkVisible_ = !blinkVisible_;
  // Keep the rhythm; after a long stall start it afresh.
  *nextBlinkFlip_ += kBlinkPhase;
  // With a flip due at 1,000,000 and a call at 1,600,000, one phase more is 1,250,000, already
  // past, so the next is set to 1,850,000; otherwise the missed flips would follow in a burst.
  if (*nextBlinkFlip_ <= now) nextBlinkFlip_ = now + kBlinkPhase;
  DrawGrid(out);
  return out;
}

void GridWriter::FullRedraw(std::string& out, Micros now) {
  // Forgets what the terminal was thought to show, so that the steps below send it again. The
  // colour goes out before the clearing, because some terminals fill the cleared cells with the
  // current background.
  statusShownValid_ = false;
  nextBlinkFlip_.reset();
  blinkVisible_ = true;
  colour_.reset();
  output_.Resized(width_, height_);
  const TerminalColour grey = MapColour(depth_, 7, 0);
  SetColour(out, grey);
  out += type_->clear;
  // Clearing also brings the cursor home, to row 1 and column 1. Row 0 stands for an unknown
  // place: no real row equals it, so the next MoveTo sends an address.
  cursorRow_ = type_->clear.empty() ? 0 : 1;
  cursorColumn_ = cursorRow_;
  // Whether the clearing took the background set is not known (the type does not tell): the
  // cleared cells count as the terminal's own colours, so that every cell is drawn.
  if (!type_->clear.empty()) output_.Cleared(TerminalColour{}, grey);
  if (!type_->addressable) return;
  if (fit_ == GridFit::TooSmall) {
    const std::vector<std::string> notice = TooSmallNotice(width_, height_, true);
    for (std::size_t row = 0; row < notice.size(); ++row) {
      MoveTo(out, static_cast<int>(row) + 1, 1);
      out += notice[row];
      cursorRow_ = 0;
    }
    ShowCursor(out, false);
    DrawStatus(out);
    PlaceCursor(out);
    return;
  }
  StartBlinking(now);
  DrawStatus(out);
  DrawGrid(out);
}

void GridWriter::StartBlinking(Micros now) {
  if (AnyBlinkingVisible()) nextBlinkFlip_ = now + kBlinkPhase;
}

void GridWriter::DrawGrid(std::string& out) {
  if (fit_ == GridFit::TooSmall || !type_->addressable) return;
  const int rows = VisibleRows(fit_);
  std::array<DrawnCell, std::size_t{kRows}* kColumns>& cells = cells_;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = wanted_.At(row, column);
      // Only a blinking cell changes with the phase; every other shows its colours masked.
      const Cell shown = (cell.fg & 16) != 0
                             ? BlinkPhase(cell, blinkVisible_)
                             : Cell{cell.ch, static_cast<std::uint8_t>(cell.fg & 15),
                                    static_cast<std::uint8_t>(cell.bg & 7)};
      cells[GridIndex(row, column)] = DrawnCell{
          Cp437Glyph(shown.ch), colours_[static_cast<std::size_t>(shown.fg * 8 + shown.bg)]};
    }
  }
  // Planned first, because Update is told where to leave the cursor; ShowCursor comes after it, so
  // that a cursor turned on appears in its final place.
  const GridOutput::CursorPlan cursor =
      GridOutput::PlanCursor(wanted_, rows,
                             type_->hideCursor.empty() ? GridOutput::CursorHiding::kCannotHide
                                                       : GridOutput::CursorHiding::kHides,
                             cells);
  out += output_.Update(cells, rows, cursor.place);
  // Where the grid's writer left the cursor, and in what colour, is its own account.
  cursorRow_ = 0;
  colour_.reset();
  ShowCursor(out, cursor.shown);
}

void GridWriter::DrawStatus(std::string& out) {
  if (statusShownValid_ && statusShown_ == status_) return;
  if (StatusOnRow()) {
    std::string row = status_;
    const bool bottomRight = height_ == kStatusRow && width_ == kColumns;
    // Filling the window's last cell on a terminal that wraps at once would scroll the screen. The
    // margins are switched off for this row where the type can do it; otherwise the padding stops
    // one column short.
    const bool scrolls = bottomRight && type_->autoMargins && !type_->eatsNewline;
    const int length = scrolls && type_->marginsOff.empty() ? kColumns - 1 : kColumns;
    // Counted in characters, not bytes: é is two bytes but one column. The spaces also wipe out
    // the rest of a longer former text.
    row.append(static_cast<std::size_t>(std::max(length - CodePoints(row), 0)), ' ');
    MoveTo(out, kStatusRow, 1);
    SetColour(out, MapColour(depth_, 0, 7));
    if (scrolls) out += type_->marginsOff;
    out += row;
    if (scrolls) out += type_->marginsOn;
    cursorRow_ = 0;
    output_.Disturbed();
  } else if (type_->statusLine) {
    out += type_->toStatus + status_ + type_->fromStatus;
    output_.Disturbed();
  } else if (type_->titleByOsc) {
    // Setting a title touches neither the cursor nor the cells, so output_ is not told.
    out += "\x1b]2;" + status_ + "\a";
  }
  statusShown_ = status_;
  statusShownValid_ = true;
}

void GridWriter::PlaceCursor(std::string& out) {
  // Only the notice of a window too small is on the screen.
  MoveTo(out, 1, 1);
  ShowCursor(out, false);
}

void GridWriter::MoveTo(std::string& out, int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += type_->Move(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void GridWriter::SetColour(std::string& out, const TerminalColour& colour) {
  if (colour_ == colour) return;
  if (depth_ == ColourDepth::Mono) {
    // Bold and reverse only add to what is on, so everything is switched off first.
    out += type_->sgr0;
    if (colour.bold) out += type_->bold;
    if (colour.reverse) out += type_->reverse;
  } else {
    out += SgrFor(depth_, colour);
  }
  colour_ = colour;
}

void GridWriter::ShowCursor(std::string& out, bool shown) {
  if (cursorShown_ == shown) return;
  const std::string& change = shown ? type_->showCursor : type_->hideCursor;
  if (change.empty()) return;
  out += change;
  cursorShown_ = shown;
}

bool GridWriter::AnyBlinkingVisible() const {
  // Only the rows on the screen count: text that blinks below them starts no timer.
  const int cells = VisibleRows(fit_) * kColumns;
  for (int i = 0; i < cells; ++i)
    if (Blinks(wanted_.cells[static_cast<std::size_t>(i)])) return true;
  return false;
}

}  // namespace vondalix::server

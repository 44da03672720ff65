#include "terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "terminal/signals.h"

// The curses headers come last: they define macros with common names (term.h even "lines"
// and "columns").
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace vondalix {
namespace {

constexpr Micros kBlinkPhase = 250'000;  // blinking text shows and hides twice a second
constexpr int kMinimumRows = 24;

// `text` without its terminfo padding ("$<5>", "$<2.5*/>"): the curses library turns padding
// into a delay, but strings written straight to the terminal would show it as text.
std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "$<") {
      std::size_t end = i + 2;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   text[end] == '.' || text[end] == '*' || text[end] == '/'))
        ++end;
      if (end > i + 2 && end < text.size() && text[end] == '>') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A terminfo string capability without padding, or "" when the terminal has none.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how terminfo says "not a string".
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(value);
}

chtype LineCharacter(LinePiece piece) {
  switch (piece) {
    case LinePiece::Vertical:
      return ACS_VLINE;
    case LinePiece::Horizontal:
      return ACS_HLINE;
    case LinePiece::TopLeft:
      return ACS_ULCORNER;
    case LinePiece::TopRight:
      return ACS_URCORNER;
    case LinePiece::BottomLeft:
      return ACS_LLCORNER;
    case LinePiece::BottomRight:
      return ACS_LRCORNER;
    case LinePiece::LeftTee:
      return ACS_LTEE;
    case LinePiece::RightTee:
      return ACS_RTEE;
    case LinePiece::TopTee:
      return ACS_TTEE;
    case LinePiece::BottomTee:
      return ACS_BTEE;
    case LinePiece::Cross:
      return ACS_PLUS;
    case LinePiece::LightShade:
      return ACS_BOARD;
    case LinePiece::MediumShade:
      return ACS_CKBOARD;
    case LinePiece::FullBlock:
      return ACS_BLOCK;
  }
  return '+';
}

// Output to the terminal, with the signals held off so that none cuts a write short.
void Refresh() {
  HeldSignals held;
  wrefresh(stdscr);
}

void RingTerminalBell() {
  HeldSignals held;
  beep();
}

void LeaveCurses() {
  HeldSignals held;
  endwin();
}

// A blank shows no foreground: it takes the one of the text before it on its row (or, at the
// row's start, after it), so that no colour code is sent for it alone.
void KeepForegroundOverBlanks(std::array<Cell, kColumns>& line) {
  const auto glyphless = [](const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF;
  };
  std::optional<std::uint8_t> before;  // the foreground of the last cell with a glyph
  std::size_t runStart = 0;
  for (std::size_t column = 0; column <= line.size(); ++column) {
    const bool end = column == line.size();
    if (!end && glyphless(line[column])) continue;
    // Cells runStart to column - 1 are blanks.
    const std::optional<std::uint8_t> fg = before ? before
                                           : end  ? std::nullopt
                                                  : std::optional(line[column].fg);
    if (fg)
      for (std::size_t blank = runStart; blank < column; ++blank) line[blank].fg = *fg;
    if (!end) before = line[column].fg;
    runStart = column + 1;
  }
}

bool IsBlank(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF) && (cell.bg & 7) == 0;
}

// Screen columns a UTF-8 text takes (every character here is one column wide).
int Width(std::string_view text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The colours a terminfo entry offers, or nullopt when terminfo has no such entry.
std::optional<int> EntryColours(const std::string& name) {
  int error = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) return std::nullopt;
  const int colours = tigetnum("colors");
  del_curterm(cur_term);
  return colours;
}

int ColoursOf(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TwoFiftySix:
      return 256;
    case ColourDepth::Sixteen:
      return 16;
    case ColourDepth::Eight:
      return 8;
    case ColourDepth::Mono:
      break;
  }
  return 0;
}

struct ChosenEntry {
  std::string name;  // the terminfo entry the curses library is started on
  ColourDepth depth = ColourDepth::Mono;
  std::vector<std::string> notices;
};

// The entry for TERM, and the colours to draw with. The curses library draws no colour its
// entry does not list, so where more are wanted than TERM's entry offers (bright colours on an
// eight-colour xterm or screen), it runs on the entry's sibling with more colours
// ("screen-256color" beside "screen"), which as a rule differs from it in the colours alone.
// Without a sibling the entry's own colours stay. Throws std::runtime_error when the game cannot
// run on the terminal. Touches nothing on the screen.
ChosenEntry ChooseEntry(const std::string& type) {
  int error = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &error) != OK)
    throw std::runtime_error("the terminal's type, TERM, is not known to terminfo:\n  " + type);
  const bool addressable = !Capability("cup").empty();
  const int colours = tigetnum("colors");
  del_curterm(cur_term);
  // The type on a line of its own: it may be long.
  if (!addressable)
    throw std::runtime_error("the terminal's type, TERM, cannot place text:\n  " + type);

  // NOLINTBEGIN(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  const ColourEnvironment environment{type.c_str(), std::getenv("COLORTERM"),
                                      std::getenv("VTE_VERSION"), std::getenv("VONDALIX_COLOURS")};
  // NOLINTEND(concurrency-mt-unsafe)
  ColourChoice choice = ChooseColourDepth(colours, environment);
  ChosenEntry entry{type, choice.depth, std::move(choice.notices)};
  const int wanted = ColoursOf(entry.depth);
  if (wanted <= colours) return entry;
  for (const char* suffix : {"-16color", "-256color"}) {
    const std::string sibling = type + suffix;
    if (std::optional<int> offered = EntryColours(sibling); offered && *offered >= wanted) {
      entry.name = sibling;
      return entry;
    }
  }
  const ColourDepth offered = DepthFor(colours);
  if (environment.setting != nullptr && *environment.setting != '\0') {
    entry.notices.push_back("VONDALIX_COLOURS=" + std::string(environment.setting) +
                            ": terminfo has no entry of TERM \"" + type + "\" with " +
                            std::to_string(wanted) + " colours; drawn in " +
                            (offered == ColourDepth::Mono ? "none" : std::to_string(colours)));
  }
  entry.depth = offered;
  return entry;
}

}  // namespace

std::optional<std::string> Terminal::WhyUnusable() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return "standard input and output must be a terminal";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "TERM is not set, so the terminal's type is unknown";
  if (std::strcmp(type, "dumb") == 0) return "TERM is \"dumb\": this terminal cannot place text";
  return std::nullopt;
}

Terminal::Terminal(Clock& clock)
    : clock_(clock), keyboard_(clock, *this), gameThread_(std::this_thread::get_id()) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  const char* type = std::getenv("TERM");
  ChosenEntry entry = ChooseEntry(type != nullptr ? type : "");
  notices_ = std::move(entry.notices);
  // Its signal handlers go in before the curses library starts, so that it leaves them to us.
  keyboard_.Open();
  // Without UTF-8 in the locale, the line drawing and ASCII instead.
  utf8_ = UseLocaleCharacters();
  curses_ = newterm(entry.name.c_str(), stdout, stdin);
  if (curses_ == nullptr) {
    keyboard_.RestoreModes();
    throw std::runtime_error("cannot set up the terminal");
  }
  open_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  // On top of the curses library's modes, which def_prog_mode then keeps for reset_prog_mode.
  termios modes{};
  tcgetattr(STDIN_FILENO, &modes);
  SetKeyModes(modes, OutputTranslation::Kept);
  def_prog_mode();

  if (has_colors()) {
    start_color();
    // Every cell is drawn in a pair of its own colours; pair 0, which the curses library puts
    // back after every update, is then the terminal's own and costs no colour codes.
    use_default_colors();
    depth_ = ColoursOf(entry.depth) <= COLORS ? entry.depth : DepthFor(COLORS);
  }
  cursorHides_ = !Capability("civis").empty();
  SetCrashReset(Capability("sgr0") + Capability("cnorm") + Capability("rmcup") + "\r\n");
  wbkgdset(stdscr, ' ' | COLOR_PAIR(PairFor(MapColour(depth_, 7, 0))));
  curs_set(0);
  // Nothing is drawn yet: the first frame presented is the game's first screen, not a blank
  // one before it. Only a terminal too small for the game says so at once.
  FitToTerminal();
  if (fit_ == Fit::TooSmall) {
    DrawNotice();
    PlaceCursor();
    Refresh();
  }
}

Terminal::~Terminal() {
  if (!open_) return;
  LeaveScreen();
}

void Terminal::LeaveScreen() {
  const bool alternateScreen = !Capability("smcup").empty();
  curs_set(1);
  LeaveCurses();
  keyboard_.RestoreModes();
  PrintLastScreen(alternateScreen);
  delscreen(curses_);
  curses_ = nullptr;
  open_ = false;
}

void Terminal::PrintLastScreen(bool alternateScreen) {
  std::string out;
  if (fit_ == Fit::TooSmall) {
    // The notice was the last screen: the game's, never shown at this size, would only wrap.
    const std::vector<std::string> notice = NoticeLines();
    if (alternateScreen) {
      for (const std::string& line : notice) out += line + "\n";
    } else if (const std::string address = Capability("cup"); !address.empty()) {
      out += tiparm(address.c_str(), static_cast<int>(notice.size()) - 1, 0);
      out += "\n";
    }
    out += Capability("cnorm");
    // A terminal that takes nothing any more is gone: there is no one left to tell.
    (void)std::fwrite(out.data(), 1, out.size(), stdout);
    (void)std::fflush(stdout);
    return;
  }

  const int rows = height_ >= kRows ? kRows : kMinimumRows;
  int last = 0;
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      if (!IsBlank(wanted_.At(row, column))) last = row;

  if (alternateScreen) {
    // The game's screen went with the alternate screen: write it out again on the normal one,
    // every cell in its own colours to the full width, so that a terminal with a light
    // background shows no patches of its own, and in the characters the game drew with.
    const std::string enterLines = Capability("smacs");
    const std::string leaveLines = Capability("rmacs");
    // Without the "eat newline glitch" the terminal wraps as soon as column 80 is written.
    const bool wrapsAtOnce = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    for (int row = 1; row <= last; ++row) {
      std::optional<TerminalColour> current;
      bool inLines = false;
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = wanted_.At(row, column);
        const TerminalColour colour = MapColour(depth_, cell.fg, cell.bg);
        if (colour != current) out += SgrFor(depth_, colour);
        current = colour;
        if (utf8_) {
          AppendUtf8(out, Cp437Glyph(cell.ch));
          continue;
        }
        // The same character as DrawCell's, line drawing included.
        chtype character = static_cast<unsigned char>(Cp437Ascii(cell.ch));
        if (auto piece = Cp437LinePiece(cell.ch)) character = LineCharacter(*piece);
        const bool alternate = (character & A_ALTCHARSET) != 0;
        if (alternate != inLines) out += alternate ? enterLines : leaveLines;
        inLines = alternate;
        out += static_cast<char>(character & A_CHARTEXT);
      }
      if (inLines) out += leaveLines;
      out += "\x1b[0m";
      if (!wrapsAtOnce) out += "\r\n";
    }
  } else if (last > 0) {
    // The game's screen is still there; the prompt goes below its last line.
    const std::string address = Capability("cup");
    if (!address.empty()) out += tiparm(address.c_str(), last - 1, 0);
    out += "\x1b[0m\n";
  }
  out += Capability("cnorm");
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  (void)std::fflush(stdout);
}

void Terminal::Present(const Screen& screen) {
  wanted_ = screen;
  if (!open_ || fit_ == Fit::TooSmall) return;
  if (!AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
  } else if (!nextBlinkFlip_) {
    nextBlinkFlip_ = clock_.Now() + kBlinkPhase;
  }
  DrawGrid();
  PlaceCursor();
  Refresh();
}

std::optional<Key> Terminal::WaitKey(std::optional<Micros> deadline) {
  return keyboard_.WaitKey(deadline);
}

void Terminal::BeforeLook() {
  if (bellPending_.exchange(false)) RingTerminalBell();
}

void Terminal::RingBell() {
  if (std::this_thread::get_id() == gameThread_) {
    if (open_) RingTerminalBell();
    return;
  }
  bellPending_ = true;
  WakeWaiter();
}

void Terminal::Continued() { reset_prog_mode(); }

void Terminal::Suspending() { LeaveCurses(); }

void Terminal::Resumed() {
  reset_prog_mode();
  FullRedraw();
}

void Terminal::FitToTerminal() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  getmaxyx(stdscr, height_, width_);
  if (width_ < kColumns || height_ < kMinimumRows)
    fit_ = Fit::TooSmall;
  else
    fit_ = height_ < kRows ? Fit::ShortByOneRow : Fit::Full;

  werase(stdscr);
  drawnValid_ = false;
  nextBlinkFlip_.reset();
  blinkVisible_ = true;
}

void Terminal::FullRedraw() {
  FitToTerminal();
  if (fit_ == Fit::TooSmall) {
    DrawNotice();
  } else {
    if (AnyBlinkingVisible()) nextBlinkFlip_ = clock_.Now() + kBlinkPhase;
    DrawGrid();
  }
  PlaceCursor();
  clearok(curscr, TRUE);
  Refresh();
}

void Terminal::DrawGrid() {
  const int rows = VisibleRows();
  std::array<Cell, kColumns> line{};
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kColumns; ++column)
      line[static_cast<std::size_t>(column - 1)] = Shown(wanted_.At(row, column));
    KeepForegroundOverBlanks(line);
    for (int column = 1; column <= kColumns; ++column) {
      const Cell shown = line[static_cast<std::size_t>(column - 1)];
      Cell& drawn = drawn_[(row - 1) * kColumns + (column - 1)];
      if (drawnValid_ && drawn == shown) continue;
      DrawCell(row, column, shown);
      drawn = shown;
    }
  }
  drawnValid_ = true;
}

std::vector<std::string> Terminal::NoticeLines() const {
  const char* times = utf8_ ? "\u00D7" : "x";
  const std::string notice = std::string("Vondalix needs a terminal of at least 80") + times +
                             "24; this one is " + std::to_string(width_) + times +
                             std::to_string(height_) + ".";
  // Wrapped at blanks to the terminal's width.
  std::vector<std::string> wrapped(1);
  std::size_t start = 0;
  while (start < notice.size()) {
    std::size_t end = notice.find(' ', start);
    if (end == std::string::npos) end = notice.size();
    const std::string word = notice.substr(start, end - start);
    if (!wrapped.back().empty() && Width(wrapped.back()) + 1 + Width(word) > width_)
      wrapped.emplace_back();
    if (!wrapped.back().empty()) wrapped.back() += ' ';
    wrapped.back() += word;
    start = end + 1;
  }
  if (static_cast<int>(wrapped.size()) > height_) wrapped.resize(static_cast<std::size_t>(height_));
  return wrapped;
}

void Terminal::DrawNotice() {
  const std::vector<std::string> notice = NoticeLines();
  const short pair = PairFor(MapColour(depth_, 7, 0));
  wattr_set(stdscr, A_NORMAL, pair, nullptr);
  for (std::size_t row = 0; row < notice.size(); ++row)
    mvwaddnstr(stdscr, static_cast<int>(row), 0, notice[row].c_str(), -1);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

Cell Terminal::Shown(const Cell& cell) const { return BlinkPhase(cell, blinkVisible_); }

void Terminal::DrawCell(int row, int column, const Cell& cell) {
  const TerminalColour colour = MapColour(depth_, cell.fg, cell.bg);
  const attr_t attributes = (colour.bold ? A_BOLD : A_NORMAL) | (colour.reverse ? A_REVERSE : 0);
  const short pair = PairFor(colour);
  if (utf8_) {
    const wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
    cchar_t character{};
    setcchar(&character, text, attributes, pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move past it) but is drawn.
    mvwadd_wch(stdscr, row - 1, column - 1, &character);
    return;
  }
  chtype character = static_cast<unsigned char>(Cp437Ascii(cell.ch));
  if (auto piece = Cp437LinePiece(cell.ch)) character = LineCharacter(*piece);
  mvwaddch(stdscr, row - 1, column - 1,
           character | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
}

void Terminal::PlaceCursor() {
  const int row = std::clamp(wanted_.cursorRow, 1, kRows);
  const int column = std::clamp(wanted_.cursorColumn, 1, kColumns);
  if (fit_ == Fit::TooSmall) {
    wmove(stdscr, 0, 0);
    curs_set(0);
    return;
  }
  const int shownRow = std::min(row, VisibleRows());
  if (wanted_.cursorVisible && row <= VisibleRows()) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, row - 1, column - 1);
    curs_set(1);
  } else if (!cursorHides_) {
    // A terminal that cannot hide its cursor (vt100) shows it where the game's own cursor is,
    // not at the top left, away from everything.
    leaveok(stdscr, FALSE);
    wmove(stdscr, shownRow - 1, column - 1);
  } else {
    // Hidden, it stays where the last cell drawn left it: no move is sent for it.
    leaveok(stdscr, TRUE);
    curs_set(0);
  }
}

int Terminal::VisibleRows() const {
  switch (fit_) {
    case Fit::Full:
      return kRows;
    case Fit::ShortByOneRow:
      return kMinimumRows;
    case Fit::TooSmall:
      break;
  }
  return 0;
}

bool Terminal::AnyBlinkingVisible() const {
  const int cells = VisibleRows() * kColumns;
  for (int i = 0; i < cells; ++i)
    if (Blinks(wanted_.cells[static_cast<std::size_t>(i)])) return true;
  return false;
}

void Terminal::FlipBlink(Micros now) {
  if (fit_ == Fit::TooSmall || !AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
    return;
  }
  blinkVisible_ = !blinkVisible_;
  // Keep the rhythm; after a long stall start it afresh.
  *nextBlinkFlip_ += kBlinkPhase;
  if (*nextBlinkFlip_ <= now) nextBlinkFlip_ = now + kBlinkPhase;
  DrawGrid();
  PlaceCursor();
  Refresh();
}

short Terminal::PairFor(const TerminalColour& colour) {
  if (colour.foreground < 0) return 0;
  const int key = colour.foreground * 256 + colour.background;
  if (auto found = pairs_.find(key); found != pairs_.end()) return found->second;
  // Out of pairs the cell keeps the terminal's own colours rather than failing.
  if (nextPair_ >= COLOR_PAIRS || nextPair_ >= 32767) return 0;
  const short pair = nextPair_++;
  init_pair(pair, static_cast<short>(colour.foreground), static_cast<short>(colour.background));
  pairs_.emplace(key, pair);
  return pair;
}

}  // namespace vondalix

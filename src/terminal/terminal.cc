#include "terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/grid_fit.h"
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

// A terminfo string capability without padding, or "" when the terminal has none.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how terminfo says "not a string".
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(value);
}

// A cursor movement of the terminal's entry; the curses library formats one of a form other
// than the usual text and decimal numbers.
ParamCode Movement(const char* name) {
  std::string value = Capability(name);
  if (std::optional<ParamCode> parsed = ParamCode::Parse(value)) return *std::move(parsed);
  return ParamCode::Formatted([value = std::move(value)](int first, int second) {
    const char* text = tiparm(value.c_str(), first, second);
    return std::string(text != nullptr ? text : "");
  });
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

// Writes bytes of the game's own to the terminal, with the signals held off.
void Write(const std::string& bytes) {
  HeldSignals held;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      (void)poll(&out, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      // A terminal that takes nothing any more is gone; the keyboard sees the hang-up.
      return;
    }
  }
}

void PlaceNoticeCursor() {
  wmove(stdscr, 0, 0);
  curs_set(0);
}

void LeaveCurses() {
  HeldSignals held;
  endwin();
}

// Where a DOS foreground (low four bits) and background (low three) are in Terminal's table.
std::size_t ColourIndex(int foreground, int background) {
  return static_cast<std::size_t>(foreground & 15) * 8 + static_cast<std::size_t>(background & 7);
}

bool IsGlyphless(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF; }

bool IsBlank(const Cell& cell) { return IsGlyphless(cell) && (cell.bg & 7) == 0; }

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
    // The curses library draws only the clearing and the too-small notice, each in a pair of
    // its own; pair 0 is the terminal's own colours.
    use_default_colors();
    depth_ = ColoursOf(entry.depth) <= COLORS ? entry.depth : DepthFor(COLORS);
  }
  // Every cell's colours, looked up rather than worked out 2,000 times a frame.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) colours_[ColourIndex(fg, bg)] = MapColour(depth_, fg, bg);
  cursorHides_ = !Capability("civis").empty();
  clear_ = Capability("clear");
  backgroundErase_ = tigetflag("bce") > 0;
  SetCrashReset(Capability("sgr0") + Capability("cnorm") + Capability("rmcup") + "\r\n");
  wbkgdset(stdscr, ' ' | COLOR_PAIR(PairFor(MapColour(depth_, 7, 0))));
  curs_set(0);
  leaveok(stdscr, FALSE);
  TerminalCodes codes{.address = Movement("cup"),
                      .column = Movement("hpa"),
                      .row = Movement("vpa"),
                      .right = Movement("cuf"),
                      .down = Capability("cud1"),
                      .eraseLine = Capability("el"),
                      .enterLines = Capability("smacs"),
                      .leaveLines = Capability("rmacs"),
                      .backgroundErase = tigetflag("bce") > 0,
                      .wrapsAtOnce = tigetflag("am") > 0 && tigetflag("xenl") <= 0,
                      .marginsOff = Capability("rmam"),
                      .marginsOn = Capability("smam"),
                      .mono = {},  // SGR, as for colours
                      .width = kColumns,
                      .height = kRows,
                      .depth = depth_,
                      .utf8 = utf8_};
  output_.emplace(std::move(codes));
  // Nothing is drawn yet: the first frame presented is the game's first screen, not a blank
  // one before it. Only a terminal too small for the game says so at once.
  FitToTerminal();
  if (fit_ == GridFit::TooSmall) {
    DrawNotice();
    PlaceNoticeCursor();
    Refresh();
  }
}

Terminal::~Terminal() {
  if (!open_) return;
  LeaveScreen();
}

void Terminal::LeaveScreen() {
  const bool alternateScreen = !Capability("smcup").empty();
  Write(output_->Reset());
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
  if (fit_ == GridFit::TooSmall) {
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
        TerminalColour colour = MapColour(depth_, cell.fg, cell.bg);
        // A blank shows no foreground: it keeps the one set.
        if (IsGlyphless(cell) && current && current->background == colour.background &&
            current->reverse == colour.reverse)
          colour = *current;
        out += SgrChange(depth_, current, colour);
        current = colour;
        if (utf8_) {
          AppendUtf8(out, Cp437Glyph(cell.ch));
          continue;
        }
        // The same character as Look's, line drawing included.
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
  if (!open_ || fit_ == GridFit::TooSmall) return;
  if (!AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
  } else if (!nextBlinkFlip_) {
    nextBlinkFlip_ = clock_.Now() + kBlinkPhase;
  }
  DrawGrid();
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

void Terminal::Suspending() {
  Write(output_->Reset());
  LeaveCurses();
}

void Terminal::Resumed() {
  reset_prog_mode();
  FullRedraw();
}

void Terminal::FitToTerminal() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  getmaxyx(stdscr, height_, width_);
  fit_ = FitFor(width_, height_);

  werase(stdscr);
  output_->Resized(width_, height_);
  nextBlinkFlip_.reset();
  blinkVisible_ = true;
}

void Terminal::FullRedraw() {
  FitToTerminal();
  if (fit_ == GridFit::TooSmall) {
    Write(output_->Reset());
    DrawNotice();
    PlaceNoticeCursor();
    clearok(curscr, TRUE);
    Refresh();
    return;
  }
  if (AnyBlinkingVisible()) nextBlinkFlip_ = clock_.Now() + kBlinkPhase;
  DrawGrid();
}

void Terminal::ClearScreen() {
  const TerminalColour grey = MapColour(depth_, 7, 0);
  // Out of the full-screen mode (resumed from a suspension), the curses library enters it.
  if (!clear_.empty() && isendwin() == FALSE) {
    // In the grid's grey, where the terminal clears in the background set; else the cleared
    // cells have the terminal's own colours, and every cell of the grid is drawn.
    std::string out = output_->Reset();
    out += SgrChange(depth_, TerminalColour{}, grey);
    out += clear_;
    Write(out);
    output_->Cleared(backgroundErase_ ? grey : TerminalColour{}, grey);
    return;
  }
  // The curses library clears (entering the full-screen mode if it has not yet), believing
  // the attributes normal, and leaves the cursor at the top left.
  Write(output_->Reset());
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  Refresh();
  output_->Cleared(grey);
}

void Terminal::DrawGrid() {
  if (!output_->Known()) ClearScreen();
  const int rows = VisibleRows();
  std::array<DrawnCell, std::size_t{kRows} * kColumns> cells{};
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      cells[GridIndex(row, column)] = Look(Shown(wanted_.At(row, column)));

  const GridOutput::CursorPlan cursor = GridOutput::PlanCursor(
      wanted_, rows,
      cursorHides_ ? GridOutput::CursorHiding::kHides : GridOutput::CursorHiding::kCannotHide,
      cells);
  // Hidden, it stays where the last cell drawn left it: no move is sent for it.
  Write(output_->Update(cells, rows, cursor.place));
  HeldSignals held;
  curs_set(cursor.shown ? 1 : 0);
}

std::vector<std::string> Terminal::NoticeLines() const {
  return TooSmallNotice(width_, height_, utf8_);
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

DrawnCell Terminal::Look(const Cell& cell) const {
  const TerminalColour colour = colours_[ColourIndex(cell.fg, cell.bg)];
  if (utf8_) return {Cp437Glyph(cell.ch), colour};
  chtype character = static_cast<unsigned char>(Cp437Ascii(cell.ch));
  if (auto piece = Cp437LinePiece(cell.ch)) character = LineCharacter(*piece);
  return {static_cast<char32_t>(character & A_CHARTEXT), colour, (character & A_ALTCHARSET) != 0};
}

int Terminal::VisibleRows() const { return vondalix::VisibleRows(fit_); }

bool Terminal::AnyBlinkingVisible() const {
  const int cells = VisibleRows() * kColumns;
  for (int i = 0; i < cells; ++i)
    if (Blinks(wanted_.cells[static_cast<std::size_t>(i)])) return true;
  return false;
}

void Terminal::FlipBlink(Micros now) {
  if (fit_ == GridFit::TooSmall || !AnyBlinkingVisible()) {
    nextBlinkFlip_.reset();
    blinkVisible_ = true;
    return;
  }
  blinkVisible_ = !blinkVisible_;
  // Keep the rhythm; after a long stall start it afresh.
  *nextBlinkFlip_ += kBlinkPhase;
  if (*nextBlinkFlip_ <= now) nextBlinkFlip_ = now + kBlinkPhase;
  DrawGrid();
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

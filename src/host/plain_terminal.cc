/*
 * Shows the game as running lines of text and reads single keys, for a terminal that is not drawn
 * on as a full screen. Text is wrapped, translated from CP437 and gathered in out_ until Flush
 * writes it, while row_ and column_ remember the open row so that it can be repeated or shortened.
 * WaitKey watches the keyboard and the signal pipe together, and a signal or a lost terminal
 * leaves it as a thrown ProgramEnd. The constructor saves the terminal's modes and the destructor
 * puts them back.
 */
#include "host/plain_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "host/cp437.h"
#include "host/escape_delay.h"
#include "host/signals.h"

namespace vondalix {
namespace {

constexpr int kMaxWidth = 80;
constexpr std::size_t kMaxQueuedKeys = 1 << 16;

// The status follows the shell's custom: SIGINT, number 2, gives 130.
ProgramEnd EndBySignal(int signal) {
  const EndCause cause =
      signal == SIGHUP || signal == SIGTERM ? EndCause::HangUp : EndCause::Interrupt;
  return ProgramEnd{128 + signal, signal, cause, {}};
}

ProgramEnd TerminalLost() { return ProgramEnd{1, 0, EndCause::HangUp, {}}; }

bool IsEndSignal(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT;
}

// Rounded up, so that a wake-up never comes early and spins.
int PollTimeout(Micros wake, Micros now) {
  // With 1500 microseconds to go the result is 2 ms, not 1. The wake time must lie after now,
  // since poll takes a negative timeout as no limit; the cap keeps the value within an int.
  return static_cast<int>(std::min<Micros>((wake - now + 999) / 1000, 1 << 30));
}

Micros EscapeDelay() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  const char* text = std::getenv("ESCDELAY");
  const Micros fallback = Micros{kDefaultEscapeDelayMs} * 1000;
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // Text after the number or a negative value brings the default. "25" gives 25000 microseconds,
  // and anything above ten seconds is cut to that.
  if (*end != '\0' || ms < 0) return fallback;
  return std::min(ms, 10'000L) * 1000;
}

// Gives the right answer only after setlocale has run, which is why the constructor calls that
// first.
bool LocaleIsUtf8() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before the sound thread exists.
  std::string codeset = nl_langinfo(CODESET);
  std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return codeset == "utf-8" || codeset == "utf8";
}

// Covers code points below 0x10000, in at most three bytes: 0x2588 becomes E2 96 88.
void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int ColumnsOf(int fd) {
  winsize size{};
  if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

// Standard output's terminal's width, or standard input's when the output is a file; 80 at
// most.
int OutputWidth() {
  // Asked afresh on each call, so a resized window counts from the next text on.
  int columns = ColumnsOf(STDOUT_FILENO);
  if (columns == 0) columns = ColumnsOf(STDIN_FILENO);
  if (columns == 0) return kMaxWidth;
  return std::clamp(columns, 1, kMaxWidth);
}

}  // namespace

// The first row continues an open one at the given column. "roll the dice" from column 0 at width
// 8 gives "roll the" and "dice": the blank after "the" finds no room and is dropped. Empty text
// gives one empty row.
std::vector<std::string> WrapRows(std::string_view text, int column, int width) {
  width = std::max(width, 1);
  std::vector<std::string> rows(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (column > 0 && column + static_cast<int>(word.size()) > width) {
      rows.emplace_back();
      column = 0;
    }
    for (char c : word) {
      // Reached inside a word only when it is wider than a whole row; it is then cut at the edge.
      if (column >= width) {
        rows.emplace_back();
        column = 0;
      }
      rows.back() += c;
      ++column;
    }
    if (end < text.size() && column < width) {
      rows.back() += ' ';
      ++column;
    }
    start = end + 1;
  }
  return rows;
}

std::optional<std::string> PlainTerminal::WhyUnusable() {
  if (!isatty(STDIN_FILENO)) return "standard input must be a terminal";
  return std::nullopt;
}

PlainTerminal::PlainTerminal(Clock& clock) : clock_(clock) {
  if (tcgetattr(STDIN_FILENO, &savedModes_) != 0)
    throw std::runtime_error("cannot read the terminal's modes");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): set at start-up, before the sound thread exists.
  (void)std::setlocale(LC_CTYPE, "");
  utf8_ = LocaleIsUtf8();
  escapeDelay_ = EscapeDelay();
  // The handlers are in place before the modes change, and the destructor removes them only after
  // the modes are back.
  InstallSignalHandlers(savedModes_);
  SetCrashReset("\r\n");
  SetModes();
}

PlainTerminal::~PlainTerminal() {
  if (column_ > 0) EndLine();
  Flush();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes_);
  RemoveSignalHandlers();
}

void PlainTerminal::SetModes() {
  // Every byte reaches the key decoder at once and is not echoed: the game echoes what it
  // takes. The signal keys keep working. Output goes out as written: the line ends are ours.
  termios modes = savedModes_;
  // Built from the saved modes each time, so the call can be repeated after a stop. TCSANOW keeps
  // keys that were typed ahead.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// Returns nothing once the deadline has passed, and without a deadline waits until a key comes.
// Queued keys go first, even past the deadline.
std::optional<Key> PlainTerminal::WaitKey(std::optional<Micros> deadline) {
  if (hungUp_) return WaitAfterHangUp(deadline);
  Flush();
  bool polledPastDeadline = false;
  for (;;) {
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    const Micros now = clock_.Now();
    // An Esc may be a key or the start of a longer sequence. When nothing has completed it within
    // the delay, it is taken for what it is.
    if (pendingSince_ && now >= *pendingSince_ + escapeDelay_) {
      for (const Key& key : decoder_.FlushPending()) keys_.push_back(key);
      pendingSince_.reset();
      continue;
    }
    int timeout = -1;
    if (deadline && now >= *deadline) {
      if (polledPastDeadline) return std::nullopt;
      // One last look without waiting, so that input already there is found even when the deadline
      // had passed on entry.
      polledPastDeadline = true;
      timeout = 0;
    } else {
      std::optional<Micros> wake = deadline;
      if (pendingSince_ && (!wake || *pendingSince_ + escapeDelay_ < *wake))
        wake = *pendingSince_ + escapeDelay_;
      if (wake) timeout = PollTimeout(*wake, now);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      End(TerminalLost());
    }
    if (fds[1].revents != 0) HandleSignals();
    // Input is read before a hang-up is acted on, so the last bytes are not lost.
    if (fds[0].revents & POLLIN) {
      ReadInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // A signal that came with the loss is handled first, so that the end carries its number and
      // not the plain status 1.
      HandleSignals();
      End(TerminalLost());
    }
  }
}

// Never returns. A hang-up is remembered, so that later waits no longer touch the keyboard.
void PlainTerminal::End(ProgramEnd end) {
  if (end.cause == EndCause::HangUp) hungUp_ = end;
  throw end;
}

// A wait for a key with no deadline throws the same end again, while a timed wait still runs its
// time. Only SIGINT and SIGQUIT cut it short.
std::optional<Key> PlainTerminal::WaitAfterHangUp(std::optional<Micros> deadline) {
  if (!deadline) throw *hungUp_;
  for (;;) {
    const Micros now = clock_.Now();
    if (now >= *deadline) return std::nullopt;
    pollfd fd{SignalPipe(), POLLIN, 0};
    if (poll(&fd, 1, PollTimeout(*deadline, now)) <= 0) continue;
    for (int signal : TakeSignals())
      if (signal == SIGINT || signal == SIGQUIT) throw EndBySignal(signal);
  }
}

void PlainTerminal::ReadInput() {
  char buffer[4096];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // A count of 0 is the end of input: the terminal is gone.
  if (count <= 0) {
    HandleSignals();
    End(TerminalLost());
  }
  for (const Key& key : decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(count))))
    if (keys_.size() < kMaxQueuedKeys) keys_.push_back(key);
  if (decoder_.TakeRedrawRequest()) RepeatRow(RowStart::Next);
  // Each read that leaves a sequence unfinished starts the delay anew.
  if (decoder_.Pending())
    pendingSince_ = clock_.Now();
  else
    pendingSince_.reset();
}

void PlainTerminal::HandleSignals() {
  bool suspend = false;
  for (int signal : TakeSignals()) {
    if (IsEndSignal(signal)) End(EndBySignal(signal));
    if (signal == SIGTSTP) suspend = true;
    // Stopped and continued from outside: whoever ran meanwhile may have changed the modes.
    if (signal == SIGCONT) SetModes();
  }
  // Left until after the loop, so that an end signal taken in the same batch wins over the stop.
  if (suspend) Suspend();
}

void PlainTerminal::Suspend() {
  Flush();
  // The shell must find its own modes while the game is stopped, and SetModes takes them back
  // afterwards.
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes_);
  StopSelf();
  for (int signal : TakeSignals())
    if (IsEndSignal(signal)) End(EndBySignal(signal));
  SetModes();
  // The shell wrote meanwhile, ending on a row of its own: the waiting question again there.
  RepeatRow(RowStart::Here);
}

void PlainTerminal::RepeatRow(RowStart start) {
  if (row_.empty()) return;
  // A copy, because row_ is cleared before the characters are put again, and Put fills it anew.
  const std::string row = row_;
  if (start == RowStart::Next) {
    NewRow();
  } else {
    out_ += '\r';
    row_.clear();
    column_ = 0;
  }
  for (char c : row) Put(static_cast<std::uint8_t>(c));
  Flush();
}

void PlainTerminal::NewRow() {
  out_ += "\r\n";
  row_.clear();
  column_ = 0;
}

void PlainTerminal::SayLine(std::string_view line) {
  if (column_ > 0) EndLine();
  WriteWrapped(line);
  EndLine();
}

// Leaves the row open, so that the typed answer follows the prompt.
void PlainTerminal::OpenLine(std::string_view prompt) {
  if (column_ > 0) EndLine();
  WriteWrapped(prompt);
  Flush();
}

void PlainTerminal::Echo(std::string_view typed) {
  for (char c : typed) {
    if (column_ >= OutputWidth()) NewRow();
    Put(static_cast<std::uint8_t>(c));
  }
  Flush();
}

void PlainTerminal::Unecho() {
  // A row already ended cannot be taken back: the erasure is then only in the game's text.
  if (column_ == 0) return;
  // Steps back, overwrites with a blank and steps back again. Each byte in row_ is one column, so
  // both shrink by one.
  out_ += "\b \b";
  row_.pop_back();
  --column_;
  Flush();
}

void PlainTerminal::EndLine() {
  NewRow();
  Flush();
}

void PlainTerminal::RingBell() {
  out_ += '\a';
  Flush();
}

void PlainTerminal::WriteWrapped(std::string_view text) {
  const std::vector<std::string> rows = WrapRows(text, column_, OutputWidth());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) NewRow();
    for (char c : rows[i]) Put(static_cast<std::uint8_t>(c));
  }
}

void PlainTerminal::Put(std::uint8_t ch) {
  if (utf8_)
    AppendUtf8(out_, Cp437Glyph(ch));
  else
    out_ += Cp437Ascii(ch);
  // Keeps the CP437 byte, not its translation, so that RepeatRow can send it through Put again.
  row_ += static_cast<char>(ch);
  ++column_;
}

void PlainTerminal::Flush() {
  HeldSignals held;
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t written = write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Output that cannot be written (a full disk, a closed pipe) is dropped; the keys decide.
    if (written <= 0) break;
    // A write may take only part of the text, so the loop goes on from there.
    done += static_cast<std::size_t>(written);
  }
  out_.clear();
}

}  // namespace vondalix

#include "terminal/plain_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/cp437.h"
#include "terminal/signals.h"

namespace vondalix {
namespace {

constexpr int kMaxWidth = 80;

int ColumnsOf(int fd) {
  winsize size{};
  if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

// Standard output's terminal's width, or standard input's when the output is a file; 80 at
// most.
int OutputWidth() {
  int columns = ColumnsOf(STDOUT_FILENO);
  if (columns == 0) columns = ColumnsOf(STDIN_FILENO);
  if (columns == 0) return kMaxWidth;
  return std::clamp(columns, 1, kMaxWidth);
}

}  // namespace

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

PlainTerminal::PlainTerminal(Clock& clock) : keyboard_(clock, *this) {
  keyboard_.Open();
  utf8_ = UseLocaleCharacters();
  SetCrashReset("\r\n");
  SetModes();
}

PlainTerminal::~PlainTerminal() {
  if (column_ > 0) EndLine();
  Flush();
  keyboard_.RestoreModes();
}

void PlainTerminal::SetModes() {
  // Not echoed: the game echoes what it takes. Output goes out as written: the line ends
  // are ours.
  SetKeyModes(keyboard_.SavedModes(), OutputTranslation::Off);
}

std::optional<Key> PlainTerminal::WaitKey(std::optional<Micros> deadline) {
  return keyboard_.WaitKey(deadline);
}

void PlainTerminal::Resumed() {
  SetModes();
  // The shell wrote meanwhile, ending on a row of its own: the waiting question again there.
  RepeatRow(RowStart::Here);
}

void PlainTerminal::RepeatRow(RowStart start) {
  if (row_.empty()) return;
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
  row_ += static_cast<char>(ch);
  ++column_;
}

void PlainTerminal::Flush() {
  if (out_.empty()) return;
  HeldSignals held;
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t written = write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // No one reads any more: the game ends as it does when its keyboard goes.
    if (written < 0 && errno == EPIPE) outputLost_ = true;
    // Any other output that cannot be written (a full disk) is dropped; the keys decide.
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  out_.clear();
}

}  // namespace vondalix

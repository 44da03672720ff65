#include "ui/console.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "ui/line_input.h"

namespace vondalix {

namespace {

// Beyond this many unread keys, further keys are dropped: a long paste must not grow memory
// without bound.
constexpr std::size_t kMaxTypeAhead = 4096;

// Hides the cursor again however line input ends, a program end included.
class CursorShown {
 public:
  CursorShown(Screen& screen, LineKind line) : screen_(screen) {
    screen_.cursorVisible = true;
    screen_.line = line;
  }
  ~CursorShown() {
    screen_.cursorVisible = false;
    screen_.line = LineKind::None;
  }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;

 private:
  Screen& screen_;
};

// Tells the key source that the prompt has its answer, however it ends, a program end included.
class PromptSpan {
 public:
  explicit PromptSpan(KeySource& keys) : keys_(keys) {}
  ~PromptSpan() { keys_.PromptEnded(); }
  PromptSpan(const PromptSpan&) = delete;
  PromptSpan& operator=(const PromptSpan&) = delete;

 private:
  KeySource& keys_;
};

}  // namespace

WatcherHandle::WatcherHandle(WatcherHandle&& other) noexcept
    : console_(std::exchange(other.console_, nullptr)),
      watcher_(std::exchange(other.watcher_, nullptr)) {}

WatcherHandle& WatcherHandle::operator=(WatcherHandle&& other) noexcept {
  if (this != &other) {
    Detach();
    console_ = std::exchange(other.console_, nullptr);
    watcher_ = std::exchange(other.watcher_, nullptr);
  }
  return *this;
}

void WatcherHandle::Detach() {
  if (console_ != nullptr) console_->Detach(watcher_);
  console_ = nullptr;
  watcher_ = nullptr;
}

// The three objects are held by reference, so they must outlive the console.
Console::Console(ScreenPresenter& presenter, KeySource& keys, Clock& clock)
    : presenter_(presenter), keys_(keys), clock_(clock) {}

WatcherHandle Console::Attach(ConsoleWatcher& watcher) {
  watchers_.push_back(&watcher);
  return WatcherHandle(*this, watcher);
}

void Console::Detach(ConsoleWatcher* watcher) {
  // The last attachment of it: a watcher attached twice goes once for each handle.
  const auto found = std::find(watchers_.rbegin(), watchers_.rend(), watcher);
  if (found != watchers_.rend()) watchers_.erase(std::next(found).base());
}

void Console::Tell(const GameEvent& event) {
  ForWatchers([&](ConsoleWatcher& w) { w.Told(event); });
}

void Console::ClearScreen() {
  rowText_.clear();
  screen_.cells.fill(Blank());
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;
  wrapPending_ = false;
}

void Console::MoveCursor(int row, int column) {
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  rowText_.clear();
  screen_.cursorRow = row;
  screen_.cursorColumn = column;
  wrapPending_ = false;
}

void Console::SetColour(int foreground, int background, int /*border*/) {
  foreground_ = foreground & 31;
  background_ = background & 7;
}

void Console::PutText(std::string_view text) {
  // A pending wrap stands for column 1 of the row below the screen.
  const int column = wrapPending_ ? 1 : screen_.cursorColumn;
  const int length = static_cast<int>(text.size());
  // At column 75, six characters end in column 80 and stay, while seven would reach 81 and move
  // down. From column 1 a text of up to 80 fits, and a longer one simply flows on from the cursor.
  if (length <= kColumns && column != 1 && column + length - 1 > kColumns) NewLine();
  for (char ch : text) PutChar(static_cast<std::uint8_t>(ch));
}

void Console::PutNumber(long value) { PutText(NumberText(value)); }

std::string Console::NumberText(long value) {
  std::string text = value < 0 ? "-" : " ";
  // Through unsigned, so the most negative value has digits too.
  unsigned long magnitude =
      value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

void Console::NewLine() {
  rowText_.clear();
  if (wrapPending_) {
    ScrollUp();
    wrapPending_ = false;
  }
  screen_.cursorColumn = 1;
  if (screen_.cursorRow < kRows)
    ++screen_.cursorRow;
  else
    ScrollUp();
}

void Console::TabTo(int column) {
  column = std::clamp(column, 1, kColumns);
  // From column 50, a tab to 20 takes a new line and then writes 19 blanks, in columns 1 to 19.
  if ((wrapPending_ ? 1 : screen_.cursorColumn) > column) NewLine();
  while ((wrapPending_ ? 1 : screen_.cursorColumn) < column) PutChar(' ');
}

Key Console::WaitKey(PromptOwner owner) {
  BeginPrompt(owner);
  PromptSpan span(keys_);
  const Key key = NextKey();
  ForWatchers([&](ConsoleWatcher& w) { w.KeyTaken(key); });
  return key;
}

Key Console::NextKey() {
  if (typeAhead_.empty()) {
    ThrowPendingEnd();
    Present(WaitKind::ForKey);
    std::optional<Key> key;
    while (!key) key = keys_.WaitKey(std::nullopt);
    typeAhead_.push_back(*key);
    TakeReadyKeys();
  }
  Key key = typeAhead_.front();
  typeAhead_.pop_front();
  return key;
}

void Console::BeginPrompt(const PromptOwner& owner) {
  if (keys_.PromptBegins(owner) == TypeAhead::Dropped) typeAhead_.clear();
}

void Console::TakeReadyKeys() {
  try {
    while (typeAhead_.size() < kMaxTypeAhead) {
      // A deadline of now makes this a poll: it returns nothing as soon as no key is ready.
      std::optional<Key> key = keys_.WaitKey(clock_.Now());
      if (!key) return;
      typeAhead_.push_back(*key);
    }
  } catch (ProgramEnd& end) {
    // It came after the keys already taken, so it waits until they are handled.
    pendingEnd_ = std::move(end);
  }
}

void Console::ThrowPendingEnd() {
  if (pendingEnd_) {
    ProgramEnd end = std::move(*pendingEnd_);
    // Cleared before the throw, so one stored end is thrown once.
    pendingEnd_.reset();
    throw end;
  }
}

std::optional<std::string> Console::ReadLine(std::optional<std::string_view> prompt,
                                             EscapeMode escape, LineKind kind, PromptOwner owner) {
  BeginPrompt(owner);
  PromptSpan span(keys_);
  CursorShown shown(screen_, kind);
  if (prompt) PutText(*prompt);
  PutText("? ");
  ForWatchers([&](ConsoleWatcher& w) { w.LineStarted(rowText_); });

  std::string line;
  // Takes back the last echoed cell: the cursor steps back onto it and blanks it.
  auto eraseLast = [&] {
    line.pop_back();
    ForWatchers([](ConsoleWatcher& w) { w.LineErased(); });
    if (wrapPending_) {
      wrapPending_ = false;
    } else if (screen_.cursorColumn > 1) {
      --screen_.cursorColumn;
    } else if (screen_.cursorRow > 1) {
      --screen_.cursorRow;
      screen_.cursorColumn = kColumns;
    }
    screen_.At(screen_.cursorRow, screen_.cursorColumn) = Blank();
  };

  for (;;) {
    const Key key = NextKey();
    if (key.IsExtended()) {
      if (key.scan == keys::kLeft && !line.empty()) eraseLast();
      continue;
    }
    switch (key.code) {
      case keys::kEnter:
        NewLine();
        ForWatchers([](ConsoleWatcher& w) { w.LineEnded(); });
        return line;
      case keys::kEscape:
        if (escape == EscapeMode::Quits) {
          ForWatchers([](ConsoleWatcher& w) { w.LineEnded(); });
          return std::nullopt;
        }
        while (!line.empty()) eraseLast();
        break;
      case keys::kBackspace:
        if (!line.empty()) eraseLast();
        break;
      default:
        // A Tab is part of a text (leading ones are dropped from its result) and shows as the
        // cell the board later draws for it; other control codes are no characters.
        if ((key.code >= 32 || key.code == keys::kTab) && line.size() < kMaxLineLength) {
          line += static_cast<char>(key.code);
          PutChar(key.code);
          ForWatchers([&](ConsoleWatcher& w) { w.LineTyped(key.code); });
        }
        break;
    }
  }
}

std::string Console::ReadText(std::optional<std::string_view> prompt, PromptOwner owner) {
  return LineText(
      ReadLine(prompt, EscapeMode::Erases, LineKind::Text, owner).value_or(std::string()));
}

double Console::ReadNumber(std::optional<std::string_view> prompt, PromptOwner owner) {
  return LineNumber(
      ReadLine(prompt, EscapeMode::Erases, LineKind::Number, owner).value_or(std::string()));
}

void Console::WaitUntil(Micros deadline) {
  ThrowPendingEnd();
  Present(WaitKind::ForTime);
  while (std::optional<Key> key = keys_.WaitKey(deadline)) {
    if (typeAhead_.size() < kMaxTypeAhead) typeAhead_.push_back(*key);
  }
}

void Console::PutChar(std::uint8_t ch) {
  if (wrapPending_) {
    ScrollUp();
    wrapPending_ = false;
    screen_.cursorRow = kRows;
    screen_.cursorColumn = 1;
  }
  screen_.At(screen_.cursorRow, screen_.cursorColumn) =
      Cell{ch, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  // A prompt is a row's text; past a screen's worth, the text is no prompt anyone reads.
  if (rowText_.size() < screen_.cells.size()) rowText_ += static_cast<char>(ch);
  if (screen_.cursorColumn < kColumns) {
    ++screen_.cursorColumn;
  } else if (screen_.cursorRow < kRows) {
    ++screen_.cursorRow;
    screen_.cursorColumn = 1;
  } else {
    wrapPending_ = true;
  }
}

void Console::ScrollUp() {
  // The ranges overlap; copying front to back is correct because the destination starts before the
  // source.
  std::copy(screen_.cells.begin() + kColumns, screen_.cells.end(), screen_.cells.begin());
  std::fill(screen_.cells.end() - kColumns, screen_.cells.end(), Blank());
}

Cell Console::Blank() const {
  return Cell{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
}

void Console::Present(WaitKind kind) {
  ForWatchers([&](ConsoleWatcher& w) { w.Waiting(kind); });
  presenter_.Present(screen_);
}

}  // namespace vondalix

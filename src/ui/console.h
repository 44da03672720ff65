#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/clock.h"
#include "ui/console_watcher.h"
#include "ui/key_source.h"
#include "ui/screen.h"

namespace vondalix {

enum class EscapeMode { Erases, Quits };

class Console;

// A watcher attached to a console; detaches exactly that watcher when it goes (or on Detach).
// It must not outlive the console.
class WatcherHandle {
 public:
  WatcherHandle() = default;
  WatcherHandle(WatcherHandle&& other) noexcept;
  WatcherHandle& operator=(WatcherHandle&& other) noexcept;
  WatcherHandle(const WatcherHandle&) = delete;
  WatcherHandle& operator=(const WatcherHandle&) = delete;
  ~WatcherHandle() { Detach(); }
  void Detach();

 private:
  friend class Console;
  WatcherHandle(Console& console, ConsoleWatcher& watcher)
      : console_(&console), watcher_(&watcher) {}
  Console* console_ = nullptr;
  ConsoleWatcher* watcher_ = nullptr;
};

// The text console the game works through: an 80x25 grid of cells with a cursor and a
// colour, a keyboard with a type-ahead buffer, and line input. Output only changes the grid;
// the grid is shown on the machine before every wait.
class Console final : public Waiter {
 public:
  Console(ScreenPresenter& presenter, KeySource& keys, Clock& clock);

  // Every cell blank in the current colours; cursor to row 1, column 1.
  void ClearScreen();
  // The next output starts at row, column (1-based; clamped to the screen).
  void MoveCursor(int row, int column);
  // Applies to later output. Foregrounds show as their low five bits, backgrounds as their low
  // three, so any value is safe.
  void SetColour(int foreground, int background = 0, int border = 0);
  // Writes code page 437 bytes at the cursor. A text of at most 80 characters that would run
  // past column 80 starts on the next row. Writing into column 80 moves the cursor to column 1
  // of the next row; on row 25 the screen scrolls only when more output follows.
  void PutText(std::string_view text);
  // A minus sign or one blank, the decimal digits, one blank: NumberText(value).
  void PutNumber(long value);
  static std::string NumberText(long value);
  // Column 1 of the next row; on row 25 the screen scrolls up one row instead.
  void NewLine();
  // Blanks up to `column`; when the cursor is already past it, a new line first.
  void TabTo(int column);

  // Takes a key, waiting for one (the screen is shown first) when none is typed ahead. The keys
  // already typed behind it join the type-ahead, so that a burst of keys (a paste) is handled
  // whole before the screen is shown again. `owner` is whose key it takes (see PromptOwner).
  Key WaitKey(PromptOwner owner = {});

  // Line input: the prompt (if any), "? ", then editing until Enter. Returns the raw line, or
  // nullopt when `escape` is Quits and Esc was pressed. `kind` (what the caller reads from the
  // line) only goes to the screen, for the host.
  std::optional<std::string> ReadLine(std::optional<std::string_view> prompt,
                                      EscapeMode escape = EscapeMode::Erases,
                                      LineKind kind = LineKind::Text, PromptOwner owner = {});
  // ReadLine with its text result and its number result.
  std::string ReadText(std::optional<std::string_view> prompt = std::nullopt,
                       PromptOwner owner = {});
  double ReadNumber(std::optional<std::string_view> prompt = std::nullopt, PromptOwner owner = {});

  // Waits until the deadline; keys typed meanwhile stay in the type-ahead buffer (up to a few
  // thousand; a longer burst loses the rest).
  void WaitUntil(Micros deadline) override;
  // The clock's monotonic time, for deadlines of WaitUntil.
  Micros Now() { return clock_.Now(); }

  // Tells `watcher` of every step from now on, beside the watchers already attached, until
  // the handle goes. Watchers are told in the order they were attached.
  [[nodiscard]] WatcherHandle Attach(ConsoleWatcher& watcher);
  // Tells every watcher what the game just drew.
  void Tell(const GameEvent& event);

  const Screen& screen() const { return screen_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }

 private:
  friend class WatcherHandle;
  void PutChar(std::uint8_t ch);
  void ScrollUp();
  Cell Blank() const;  // a blank in the current colours
  void Present(WaitKind kind);
  // Tells the key source whose prompt begins, dropping the type-ahead when it was another's.
  void BeginPrompt(const PromptOwner& owner);
  void Detach(ConsoleWatcher* watcher);
  // Calls `step` on every watcher attached, in order.
  template <typename Step>
  void ForWatchers(Step step) {
    for (std::size_t i = 0; i < watchers_.size(); ++i) step(*watchers_[i]);
  }
  // The next key, typed ahead or waited for, as line input and WaitKey read it.
  Key NextKey();
  // Moves the keys already typed into the type-ahead, without waiting, up to its cap.
  void TakeReadyKeys();
  // An end met while taking keys ahead comes out at the next pause, or at the next wait for a
  // key once the keys before it are handled, as it would have come from the keyboard.
  void ThrowPendingEnd();

  ScreenPresenter& presenter_;
  KeySource& keys_;
  Clock& clock_;
  Screen screen_;
  int foreground_ = 7;
  int background_ = 0;
  bool wrapPending_ = false;  // wrote into column 80 of row 25; scroll before more output
  std::deque<Key> typeAhead_;
  std::vector<ConsoleWatcher*> watchers_;
  // The text written since the cursor was last placed (moved, a new line, a clear): a line
  // prompt's whole text, told with its start.
  std::string rowText_;
  std::optional<ProgramEnd> pendingEnd_;
};

}  // namespace vondalix

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game_session.h"
#include "ui/console_watcher.h"
#include "ui/key_source.h"
#include "ui/screen.h"

namespace vondalix {

// Where the narration goes: a host that gives the game as lines of plain text instead of a
// drawn screen (a terminal writing them out, a page handing them to a screen reader). Texts
// are code page 437 bytes, as the screen holds them; the host converts and wraps them.
class NarrationSink {
 public:
  virtual ~NarrationSink() = default;
  // A whole line.
  virtual void SayLine(std::string_view line) = 0;
  // A line left open for its answer: Echo and Unecho follow as it is typed, EndLine ends it.
  virtual void OpenLine(std::string_view prompt) = 0;
  virtual void Echo(std::string_view typed) = 0;
  // The last character echoed was erased.
  virtual void Unecho() = 0;
  virtual void EndLine() = 0;
};

// The two keys the narrated mode keeps for itself; the game never sees them.
inline constexpr Key kRepeatKey = Key::Extended(keys::kF1 + 1);     // F2
inline constexpr Key kStandingsKey = Key::Extended(keys::kF1 + 2);  // F3

// Says the game as lines: it watches the console and, whenever what the screen shows is
// complete (before a wait, before a new message or a new roll starts, before a clear), says
// what changed since the last time, read against the game's fixed layout: title screen,
// board, message line, dice tray, Hall of Fame, and any other row as its text. What no
// screen shows (loans) comes from the session. A screen drawn again says nothing new.
class Narrator final : public ScreenPresenter, public ConsoleWatcher {
 public:
  // `session` is the game's, read whenever something is said; it must outlive the narrator.
  Narrator(const GameSession& session, NarrationSink& sink);

  // Says what is new on `screen` (the host's last screen, at the program's end).
  void Present(const Screen& screen) override;

  void Moving(const Screen& screen, int row, int column) override;
  void Wrote(int row, int column) override;
  void Waiting(const Screen& screen, WaitKind kind) override;
  void KeyTaken(const Screen& screen, Key key) override;
  void LineStarted(const Screen& screen) override;
  void LineTyped(std::uint8_t ch) override;
  void LineErased() override;
  void LineEnded(const Screen& screen) override;

  // The reserved keys: the last line again; round, bank, ante and every seat (with the dice
  // in play at a choice prompt). An open line is said again after them, answer so far included.
  void SayAgain();
  void SayStandings();

 private:
  enum class Ending { Closed, Open };

  // Says what changed since the last checkpoint; with Open, the last line stays open.
  void Checkpoint(const Screen& screen, Ending ending);
  std::vector<std::string> Changes(const Screen& now);
  void BoardChanges(const Screen& now, std::vector<std::string>& lines);
  void Say(const std::string& line);
  void Open(const std::string& prompt);
  void Close();
  // Lines said between the game's own, with an open line taken up again after them.
  void Interject(const std::vector<std::string>& lines);
  std::string SeatName(int seat) const;

  const GameSession& session_;
  NarrationSink& sink_;
  const Screen* screen_ = nullptr;  // the console's grid, as of the last call
  Screen said_;                     // the grid as of the last checkpoint
  bool messageWritten_ = false;     // the message line was written since then
  std::vector<int> saidFaces_;      // the roll last said; empty once the tray is redrawn
  LoanTable saidLoans_;
  std::string lastAnswer_;  // the key last echoed, which the game may then write itself

  bool inLine_ = false;  // between LineStarted and LineEnded
  bool open_ = false;
  std::string openText_;  // the open line: prompt and answer so far
  std::size_t promptLength_ = 0;
  std::string lastLine_;
};

// The keyboard of the narrated mode: the reserved keys are answered by the narrator at once,
// in any wait, and never reach the game. With `reserved`, only while it says so when such a
// key is taken (a page where the narration is a switch away); otherwise they reach the game
// as any other key.
class NarratedKeys final : public KeySource {
 public:
  NarratedKeys(KeySource& keys, Narrator& narrator, std::function<bool()> reserved = {})
      : keys_(keys), narrator_(narrator), reserved_(std::move(reserved)) {}
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;

 private:
  KeySource& keys_;
  Narrator& narrator_;
  std::function<bool()> reserved_;
};

// `text` with every run of blanks made one blank, and none at either end.
std::string CollapseBlanks(std::string_view text);

}  // namespace vondalix

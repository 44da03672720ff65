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

namespace vondalix {

// Where the narration goes: a host that gives the game as lines of plain text instead of a
// drawn screen (a terminal writing them out, a page handing them to a screen reader). Texts
// are code page 437 bytes; the host converts and wraps them.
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
  // The lines said and opened since the last batch belong together: a host that hands its
  // reader one text for them (a live region) ends that text here.
  virtual void EndBatch() = 0;
};

// The two keys the narrated mode keeps for itself; the game never sees them.
inline constexpr Key kRepeatKey = Key::Extended(keys::kF1 + 1);     // F2
inline constexpr Key kStandingsKey = Key::Extended(keys::kF1 + 2);  // F3
// Their second binding in the terminal, which console screen readers leave to the program:
// Alt+2 and Alt+3, by the scan codes DOS gives them.
inline constexpr Key kAltRepeatKey = Key::Extended(121);
inline constexpr Key kAltStandingsKey = Key::Extended(122);

// Which keys say the last line again and which the standings.
struct ReservedKeys {
  std::vector<Key> repeat{kRepeatKey};
  std::vector<Key> standings{kStandingsKey};
};
// F2 and F3, each with its Alt+digit binding beside it.
ReservedKeys TerminalReservedKeys();

// Says the game as lines, from what the game tells (event::*) and the session alone; it never
// looks at the screen. Lines are said when the game waits (a batch), the last one left open for
// its answer when the wait is for a key. Loans, which no event tells, come from the session.
class Narrator final : public ConsoleWatcher {
 public:
  // `session` is the game's, read whenever something is said; it must outlive the narrator.
  Narrator(const GameSession& session, NarrationSink& sink);

  void Told(const GameEvent& event) override;
  void Waiting(WaitKind kind) override;
  void KeyTaken(Key key) override;
  void LineStarted(std::string_view prompt) override;
  void LineTyped(std::uint8_t ch) override;
  void LineErased() override;
  void LineEnded() override;

  // Says what was told and is not said yet (at the program's end).
  void Flush();

  // The reserved keys: the last line again, in full (at a choice prompt with the dice); whose
  // turn it is, the round, bank, ante and every seat (with the dice at a choice prompt). An open
  // line is said again after them, answer so far included.
  void SayAgain();
  void SayStandings();

 private:
  enum class Ending { Closed, Open };
  enum class Shown { Nothing, Title, Board, Fame };
  // A line told and not said yet. A seat's line gathers the changes of its cells.
  struct Pending {
    std::string text;  // as said
    std::string full;  // as F2 says it again
    int seat = 0;      // a seat's line, its parts in `parts`
    std::vector<std::string> parts;
  };
  // What the board shows, as said.
  struct Board {
    int round = 0;
    long bank = 0;
    long ante = 0;
    std::array<long, kSeatCount> money{};
    std::array<long, kSeatCount> score{};
    std::array<bool, kSeatCount> out{};
    bool operator==(const Board&) const = default;
  };

  template <typename Event>
  void On(const Event& event);
  void Add(std::string text, std::string full = {});
  void AddSeatPart(int seat, std::string part);
  void AddRoundLine(const std::string& text);
  void FlushPending(Ending ending);
  void Say(const std::string& line, const std::string& full);
  void Open(const std::string& prompt, const std::string& full);
  void Close();
  // Lines said between the game's own, with an open line taken up again after them.
  void Interject(const std::vector<std::string>& lines);
  std::string SeatName(int seat) const;
  // `text`, which begins with the seat's name as written, with an empty name said as "Seat N".
  std::string Named(const std::string& text, int seat) const;
  std::string DiceLine() const;

  const GameSession& session_;
  NarrationSink& sink_;
  std::vector<Pending> pending_;
  std::string lastTold_;  // the last line told, to say a message written again unchanged once
  Shown shown_ = Shown::Nothing;
  Board board_;
  LoanTable saidLoans_;
  int turnSeat_ = 0;  // whose turn it is, or 0 between turns
  int choices_ = 0;   // the choice prompts of the turn so far
  int rolls_ = 0;     // and its rolls
  Roller roller_ = Roller::Person;
  std::vector<int> faces_;  // the last roll
  bool choosing_ = false;   // at a choice prompt, until the die is chosen
  int anteAsker_ = 0;       // the seat whose ante question comes next as line input
  long computerAnte_ = -1;  // the ante the computer just set, until it is announced

  bool inLine_ = false;  // between LineStarted and LineEnded
  bool open_ = false;
  std::string openPrompt_;  // the open line's prompt, as said
  std::string openFull_;    // and in full
  std::string typed_;       // its answer so far
  std::string lastLine_;    // the last line said, in full
};

// The keyboard of the narrated mode: the reserved keys are answered by the narrator at once,
// in any wait, and never reach the game. With `reserved`, only while it says so when such a
// key is taken (a page where the narration is a switch away); otherwise they reach the game
// as any other key.
class NarratedKeys final : public KeySource {
 public:
  NarratedKeys(KeySource& keys, Narrator& narrator, ReservedKeys bindings = {},
               std::function<bool()> reserved = {})
      : keys_(keys),
        narrator_(narrator),
        bindings_(std::move(bindings)),
        reserved_(std::move(reserved)) {}
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;

 private:
  KeySource& keys_;
  Narrator& narrator_;
  ReservedKeys bindings_;
  std::function<bool()> reserved_;
};

// `text` with every run of blanks made one blank, and none at either end.
std::string CollapseBlanks(std::string_view text);

}  // namespace vondalix

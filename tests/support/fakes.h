#pragma once

// Fakes of the machine for tests of the game core: a clock that jumps, scripted keys,
// a recording presenter and tone sink, given random numbers, and a Rig that wires them
// to a Console and a Speaker the way the program does.

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_context.h"
#include "game/game_session.h"
#include "support/memory_file_system.h"
#include "ui/clock.h"
#include "ui/console.h"
#include "ui/key_source.h"
#include "ui/random.h"
#include "ui/screen.h"
#include "ui/speaker.h"
#include "ui/tone_sink.h"

namespace vondalix::testing {

// Thrown when a test's keys run out while the game still waits for one.
struct ScriptExhausted {};

// Starts at time 0 and moves only when a wait moves it. Every timed wait is recorded.
class FakeClock final : public Clock {
 public:
  Micros Now() override { return now; }
  Micros TimeOfDay() override { return timeOfDayAtZero + now; }

  // Moves the clock forward to `deadline` (never back) and records the wait.
  void WaitUntil(Micros deadline) {
    if (deadline > now) {
      waits.push_back(deadline - now);
      now = deadline;
    } else {
      waits.push_back(0);
    }
  }
  // The recorded waits in clock ticks, rounded to the nearest 1/100 tick.
  std::vector<double> WaitTicks() const;

  Micros now = 0;
  Micros timeOfDayAtZero = Micros{12} * 3600 * 1'000'000;
  std::vector<Micros> waits;
};

// Hands out keys from a script. A wait with a deadline lets the clock run to it; keys queued
// as `typedAhead` arrive during such a wait (one whose deadline has passed only looks for them,
// and records no wait). Without a deadline the next scripted key comes
// at once; when none is left, ScriptExhausted is thrown.
//
// It can also end the program as the terminal does, by throwing ProgramEnd of a given cause.
// After a hang-up it behaves like a terminal that is gone: every later wait with a deadline
// runs the clock to it and reads nothing, every one without throws the same end again.
class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(FakeClock& clock) : clock_(clock) {}
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;
  TypeAhead PromptBegins(const PromptOwner& owner) override {
    if (onPrompt) onPrompt(owner);
    return promptTypeAhead;
  }
  void PromptEnded() override { ++promptsEnded; }

  // Queues ordinary keys, one per byte of `text`.
  void Type(std::string_view text);
  void Press(Key key) { script.push_back(key); }
  void Enter() { Press(Key::Char(keys::kEnter)); }
  void Escape() { Press(Key::Char(keys::kEscape)); }
  // Ends at the first wait for a key that finds the script empty, instead of ScriptExhausted.
  void EndWhenScriptRunsOut(EndCause cause) { endWhenScriptRunsOut_ = cause; }
  // Ends at the first wait, timed or not, at which `when` holds (a pause whose message shows,
  // say: the screen is presented before every wait).
  void EndWhen(EndCause cause, std::function<bool()> when) {
    endCause_ = cause;
    endWhen_ = std::move(when);
  }
  // How often the program was ended.
  int ends() const { return ends_; }

  std::deque<Key> script;
  std::deque<Key> typedAhead;
  // Told of every prompt that begins; what PromptBegins answers; how many prompts ended.
  std::function<void(const PromptOwner&)> onPrompt;
  TypeAhead promptTypeAhead = TypeAhead::Kept;
  int promptsEnded = 0;

 private:
  [[noreturn]] void End(EndCause cause);

  FakeClock& clock_;
  std::optional<EndCause> endWhenScriptRunsOut_;
  EndCause endCause_ = EndCause::HangUp;
  std::function<bool()> endWhen_;
  std::optional<ProgramEnd> hungUp_;
  int ends_ = 0;
};

class RecordingPresenter final : public ScreenPresenter {
 public:
  void Present(const Screen& screen) override {
    last = screen;
    ++presents;
    if (onPresent) onPresent(screen);
  }
  Screen last;
  int presents = 0;
  // Sees every screen shown, e.g. to follow the message line through a whole game.
  std::function<void(const Screen&)> onPresent;
};

class RecordingToneSink final : public ToneSink {
 public:
  void Play(const ScheduledTone& tone) override { tones.push_back(tone); }
  std::vector<ScheduledTone> tones;
};

// Gives the numbers it was given, then 0.
class FixedRandom final : public RandomSource {
 public:
  void Seed(Micros timeOfDay) override { seeds.push_back(timeOfDay); }
  double Next() override;

  // Queues numbers that RollDie turns into these faces.
  void QueueFaces(std::initializer_list<int> faces);
  std::deque<double> values;
  std::vector<Micros> seeds;
};

// The whole machine of the core, wired as the program wires it.
struct Rig {
  Rig();

  FakeClock clock;
  ScriptedKeys keys{clock};
  RecordingPresenter presenter;
  RecordingToneSink tones;
  FixedRandom random;
  MemoryFileSystem files;
  Console console{presenter, keys, clock};
  Speaker speaker{clock, console, tones};
  GameContext context{console, speaker, random, clock, files, 15};

  const Screen& screen() const { return console.screen(); }
  // Row `row`, columns first to last, as text.
  std::string Text(int row, int first = 1, int last = kColumns) const {
    return screen().Text(row, first, last);
  }
  const Cell& At(int row, int column) const { return screen().At(row, column); }
};

// `text` without its trailing blanks.
std::string TrimRight(std::string text);
// How many beeps were queued.
int BeepCount(const Rig& rig);
// The frequencies of the notes queued, beeps left out.
std::vector<double> NoteFrequencies(const Rig& rig);

}  // namespace vondalix::testing

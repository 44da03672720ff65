/*
 * Runs the game program on fakes and plays it from its narration. Console output reaches a
 * narrator, which hands lines to a checker that stores them and compares spoken rolls with the
 * recorded dice. When the program waits for a key without a deadline, the listener reads the newly
 * stored lines, then picks an answer from the question still open. Both sides share one result
 * object, and the first fault found is kept there and unwinds the game by exception.
 */
#include "support/listened_game.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <regex>
#include <utility>

#include "game/game_context.h"
#include "game/game_session.h"
#include "game/main_flow.h"
#include "game/turn.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"
#include "ui/console.h"
#include "ui/narration.h"
#include "ui/speaker.h"

namespace vondalix::testing {
namespace {

// A fault ends the game at once.
struct Stop {};

// Dice from a seeded generator, whatever the clock; the faces of every value handed out.
class SeededDice final : public RandomSource {
 public:
  explicit SeededDice(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  void Seed(Micros /*timeOfDay*/) override {}
  // The top 24 bits of the state give a value from 0 up to but not including 1: with seed 0 the
  // state goes from 1 to 1015568748, and the value is about 0.236. The face is recorded on every
  // draw, so the check relies on each draw being one die roll.
  double Next() override {
    state_ = state_ * 1664525u + 1013904223u;
    const double value = (state_ >> 8) / static_cast<double>(1u << 24);
    faces.push_back(RollDie(value));
    return value;
  }
  std::vector<int> faces;

 private:
  std::uint32_t state_;
};

// The lines as a terminal leaves them, each checked once it is complete.
class CheckedLines final : public NarrationSink {
 public:
  CheckedLines(ListenedGame& game, const SeededDice& dice) : game_(game), dice_(dice) {}

  // An open question is closed first, so it is stored with its answer ahead of the new line.
  void SayLine(std::string_view line) override {
    EndLine();
    game_.lines.emplace_back(line);
    Check(game_.lines.back());
  }
  void OpenLine(std::string_view prompt) override {
    EndLine();
    open_ = std::string(prompt);
  }
  void Echo(std::string_view typed) override {
    if (open_) *open_ += typed;
  }
  void Unecho() override {
    if (open_ && !open_->empty()) open_->pop_back();
  }
  void EndLine() override {
    if (!open_) return;
    std::string line = std::move(*open_);
    // Cleared before the check, which may throw, so the same line cannot be stored twice.
    open_.reset();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    game_.lines.push_back(line);
    Check(line);
  }
  void EndBatch() override {}

  // The question waiting, or the last line said.
  std::string Last() const {
    std::string last = open_ ? *open_ : game_.lines.empty() ? std::string() : game_.lines.back();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    return last;
  }

  // Throws through the running game up to PlayByEar, so callers need no return value to test.
  void Fail(std::string fault) {
    if (game_.fault.empty()) game_.fault = std::move(fault);
    throw Stop{};
  }

 private:
  // A roll said must be the next one thrown: its faces the next ones the dice gave.
  void Check(const std::string& line) {
    static const std::regex kRoll(R"(^(.*rolls )?([1-6](, [1-6])*)$)");
    std::smatch match;
    // Matches both "Ann rolls 3, 5" and a bare "3, 5"; group 2 holds just the faces, here compared
    // as 3 and then 5.
    if (std::regex_match(line, match, kRoll)) {
      ++game_.rollsSaid;
      const std::string faces = match[2];
      for (char c : faces) {
        if (c < '1' || c > '6') continue;
        if (sayFace_ >= dice_.faces.size() || dice_.faces[sayFace_] != c - '0')
          Fail("a roll said that was not thrown: " + line);
        ++sayFace_;
        ++game_.facesSaid;
      }
    }
    if (line.find(" wins round ") != std::string::npos) ++game_.rounds;
  }

  ListenedGame& game_;
  const SeededDice& dice_;
  std::optional<std::string> open_;
  // Index of the first thrown face not yet said; it moves on only when a face matches.
  std::size_t sayFace_ = 0;
};

// Answers each question from the lines alone.
class Listener final : public KeySource {
 public:
  Listener(FakeClock& clock, CheckedLines& lines, const ListenedSetup& setup, ListenedGame& game)
      : clock_(clock), lines_(lines), setup_(setup), game_(game) {}

  // Timed waits just run the clock and give no key, so pauses neither use up an answer nor count
  // towards maxKeys.
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override {
    if (deadline) {
      clock_.WaitUntil(*deadline);
      return std::nullopt;
    }
    if (++keys_ > setup_.maxKeys) lines_.Fail("the game did not end");
    // A long answer is queued whole and handed out key by key, so the question is judged once.
    // Answer either queues at least one key or throws, so front() has an element.
    if (queue_.empty()) Answer(lines_.Last());
    const Key key = queue_.front();
    queue_.pop_front();
    return key;
  }

 private:
  void Type(const std::string& text) {
    for (char c : text) queue_.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  }

  void Answer(const std::string& last) {
    static const std::regex kMoney(R"(^([^:]+): \$(\d+)(,.*)?$)");
    // Catches up on lines completed since the previous question; a later amount or roll replaces
    // an earlier one.
    for (; read_ < game_.lines.size(); ++read_) {
      const std::string& line = game_.lines[read_];
      std::smatch match;
      if (std::regex_match(line, match, kMoney)) money_[match[1]] = match[2];
      static const std::regex kRoll(R"(^(.*rolls )?([1-6](, [1-6])*)$)");
      if (std::regex_match(line, match, kRoll)) {
        // Starts above any face so that the first one replaces it: "4, 2, 5" leaves '2'.
        lowest_ = '9';
        for (char c : std::string(match[2])) {
          if (c >= '1' && c <= '6') lowest_ = std::min(lowest_, c);
        }
      }
    }
    if (last == "Press any key to continue" || last.ends_with("Press ANY KEY to roll dice.") ||
        last == "roll") {
      Type(" ");
    } else if (last == "Do you have a color monitor?" || last.ends_with("(Y/N)?")) {
      Type(last.starts_with("Play Again") ? "n" : "y");
    } else if (last.starts_with("New game,")) {
      Type("n");
    } else if (last.starts_with("How many players")) {
      // Sent without a return, unlike the amounts and names; 2 to 6 seats make a single digit.
      Type(std::to_string(setup_.names.size()));
    } else if (last.starts_with("Amount each player starts with")) {
      Type(std::to_string(setup_.money) + "\r");
    } else if (last.starts_with("Name of Player #")) {
      Type(setup_.names.at(static_cast<std::size_t>(named_++)) + "\r");
    } else if (last.ends_with("Choose lowest number.") || last == "choose") {
      Type(std::string(1, lowest_));
    } else if (last.ends_with("New Minimum Bet ?")) {
      // All in: the game comes to its end.
      Type(money_[last.substr(0, last.find('!'))] + "\r");
    } else {
      lines_.Fail("a question the listener does not know: \"" + last + "\"");
    }
  }

  FakeClock& clock_;
  CheckedLines& lines_;
  const ListenedSetup& setup_;
  ListenedGame& game_;
  std::deque<Key> queue_;
  std::size_t read_ = 0;
  // Latest amount heard for each name, as digits: "Ann: $20" stores "20" under "Ann", which a bet
  // question starting "Ann!" looks up.
  std::map<std::string, std::string> money_;
  char lowest_ = '1';
  int named_ = 0;
  int keys_ = 0;
};

}  // namespace

ListenedGame PlayByEar(const ListenedSetup& setup) {
  ListenedGame game;
  FakeClock clock;
  SeededDice dice(setup.seed);
  CheckedLines lines(game, dice);
  GameSession session;
  Narrator narrator(session, lines);
  Listener listener(clock, lines, setup, game);
  NarratedKeys keys(listener, narrator, TerminalReservedKeys());
  RecordingPresenter presenter;
  Console console{presenter, keys, clock};
  const WatcherHandle narrating = console.Attach(narrator);
  RecordingToneSink tones;
  Speaker speaker{clock, console, tones};
  MemoryFileSystem files;
  GameContext context{console, speaker, dice, clock, files, 15};
  try {
    RunProgram(context, session);
    // Stays inside the try because lines delivered here are checked too and may throw Stop.
    narrator.Flush();
    lines.EndLine();
  } catch (const Stop&) {
  }
  game.facesThrown = static_cast<int>(dice.faces.size());
  // Skipped after an earlier fault, since a game cut short can leave faces unsaid. With 12 thrown
  // and 10 said, the fault reports 2.
  if (game.fault.empty() && game.facesSaid != game.facesThrown)
    game.fault =
        "faces thrown and never said: " + std::to_string(game.facesThrown - game.facesSaid);
  return game;
}

// Counts a word at each step from blank to non-blank, so repeated blanks add nothing: "Ann rolls
// 3, 5" has 4. Only the space character separates words.
int WordsOf(const std::string& line) {
  int words = 0;
  bool inWord = false;
  for (char c : line) {
    const bool blank = c == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

}  // namespace vondalix::testing

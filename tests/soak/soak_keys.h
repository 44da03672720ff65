#pragma once

// The soak's keyboard: it reads what the game asks from the screen last presented and answers
// like a careless player would, from the soak's chooser.

#include <deque>
#include <optional>
#include <string>

#include "game/game_session.h"
#include "soak/chooser.h"
#include "support/fakes.h"
#include "ui/console.h"
#include "ui/key_source.h"
#include "ui/screen.h"

namespace vondalix::soak {

enum class Prompt {
  Colour,
  PlayerCount,
  Amount,
  Name,
  Roll,
  Choice,
  Loan,
  Save,
  Ante,
};

// The question on `screen` that the game waits on, read from the text before the cursor for a
// line input and from the row above it for a single key. Nothing for a screen no question of
// the game looks like.
std::optional<Prompt> ReadPrompt(const Screen& screen);

// What was typed, by kind, for the totals.
struct KeyTally {
  long keys = 0;
  long refusedPlayerCounts = 0;
  long refusedAmounts = 0;
  long rolls = 0;
  long legalDice = 0;
  long illegalDice = 0;
  long typedAntes = 0;
  long refusedAntes = 0;
  long halfAntes = 0;
  long loansTaken = 0;
  long loansRefused = 0;
  long saves = 0;
  long savesDeclined = 0;
  long escapes = 0;
};

enum class SaveAnswer { None, Save, Decline };

// How the players of a game bet. Timid winners keep the ante at 1, which can make a game go on
// for ever; bold ones start big, bet all they have and borrow whenever they can, which drives
// single amounts high.
enum class Temper { Usual, Timid, Bold };

class SoakKeys final : public KeySource {
 public:
  SoakKeys(testing::FakeClock& clock, const testing::RecordingPresenter& presenter,
           Chooser& chooser, KeyTally& tally)
      : tally(tally), clock_(clock), presenter_(presenter), chooser_(chooser) {}

  // A wait with a deadline lets the fake clock run to it; a wait for a key answers the screen.
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;

  // Esc comes at the `prompts`-th roll or ante prompt from now; 0 never.
  void LeaveAfter(int prompts) { promptsBeforeEsc_ = prompts; }
  void SetTemper(Temper temper) { temper_ = temper; }
  // Forgets keys not yet taken, as a new start of the program does.
  void Forget() { pending_.clear(); }

  KeyTally& tally;
  // What the last answers set, for the flow to check against the session.
  int playerCount = 0;
  Money startingMoney = 0;
  std::optional<Money> typedAnte;  // the ante the last accepted ante line sets
  SaveAnswer saveAnswer = SaveAnswer::None;

 private:
  void Answer(Prompt prompt, const Screen& screen);
  void Press(Key key) { pending_.push_back(key); }
  void Press(char c) { Press(Key::Char(static_cast<std::uint8_t>(c))); }
  // Types `text` and Enter, now and then after a slip that is taken back.
  void TypeLine(const std::string& text, EscapeMode slips);
  // True once the countdown to Esc runs out.
  bool Leaves();
  Key AnyKey();

  void AnswerPlayerCount();
  void AnswerAmount();
  void AnswerName(const Screen& screen);
  void AnswerChoice(const Screen& screen);
  void AnswerAnte(const Screen& screen);
  void AnswerYesNo(Prompt prompt);

  testing::FakeClock& clock_;
  const testing::RecordingPresenter& presenter_;
  Chooser& chooser_;
  std::deque<Key> pending_;
  int promptsBeforeEsc_ = 0;
  Temper temper_ = Temper::Usual;
};

}  // namespace vondalix::soak

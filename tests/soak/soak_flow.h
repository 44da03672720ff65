#pragma once

// Whole games through the game's own flow functions, called in the order the program calls
// them, on the fakes of the tests: a fake clock, an in-memory folder, a recording presenter
// and tone sink, the real random generator, and a keyboard that answers what the screen asks.

#include <cstdint>
#include <optional>
#include <string>

#include "game/game_session.h"
#include "soak/chooser.h"
#include "soak/soak_keys.h"
#include "support/fakes.h"

namespace vondalix::soak {

// A game stops after this many rounds; the winner could keep the ante at 1 for ever.
inline constexpr int kMaxRounds = 500;

struct Totals {
  long folders = 0;
  long starts = 0;  // starts of the program
  long games = 0;
  long multiPlayer = 0;
  long versusComputer = 0;
  long won = 0;
  long quitSaved = 0;
  long quitUnsaved = 0;
  long stoppedAtMaxRounds = 0;
  long continued = 0;
  long continuedWithoutSave = 0;
  long playAgain = 0;
  long roundsChecked = 0;
  long hallOfFameChecks = 0;
  long beyondSixteenBits = 0;       // rounds that ended with an amount beyond 16 bits
  long savedBeyondSixteenBits = 0;  // saves of such amounts
  long failures = 0;
  KeyTally keys;
};

// A broken invariant, with the game it broke in.
struct GameFailure {
  long game = 0;
  std::string message;
  bool beyondSixteenBits = false;  // an amount beyond 16 bits had gone through a save
};

// One folder of the game's files, from no file at all, played by starts of the program one
// after another.
class Folder {
 public:
  Folder(Chooser& chooser, Totals& totals) : chooser_(chooser), totals_(totals) {}

  // Plays a few games, fewer when `totals.games` reaches `lastGame`, and continues every game
  // saved. Throws GameFailure.
  void Play(long lastGame);

 private:
  struct Program;  // one start of the program
  enum class GameEnd { Won, Quit, Stopped };

  // One start of the program, through its Play Agains.
  void RunProgram(long lastGame, int gamesWanted);
  void StartUp(Program& program, GameSession& session);
  void SetUpGame(Program& program, GameSession& session);
  void ContinueGame(Program& program, GameSession& session);
  GameEnd PlayGame(Program& program, GameSession& session);
  GameEnd Quit(Program& program, const GameSession& session);
  void EnterHallOfFame(Program& program, const GameSession& session);

  Chooser& chooser_;
  Totals& totals_;
  testing::FakeClock clock_;
  testing::RecordingPresenter presenter_;
  testing::RecordingToneSink tones_;
  testing::MemoryFileSystem files_;
  SoakKeys keys_{clock_, presenter_, chooser_, totals_.keys};

  int gamesPlayed_ = 0;
  long gamesWon_ = 0;
  long game_ = 0;                     // the number of the game in play
  std::int64_t moneyAtStart_ = 0;     // of the game in play
  bool continued_ = false;            // the game in play was continued
  bool firstRoundContinued_ = false;  // and plays its first round since
  std::optional<GameSession> saved_;
  bool savedBeyondSixteenBits_ = false;
};

}  // namespace vondalix::soak

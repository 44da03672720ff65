/*
 * Plays games through the game's own flow functions and checks the session between the steps. A
 * folder runs one program start after another; each start sets up a new game or continues the
 * saved one, plays rounds until a win, a quit or the round limit, and may play again after a win.
 * The in-memory files, the copy of the saved session and the opening total belong to the folder,
 * so they outlast a program start and let a continued game be compared with what was saved. A
 * SoakFailure from any step leaves the folder as a GameFailure carrying the game's number.
 */
#include "soak/soak_flow.h"

#include <algorithm>
#include <exception>

#include "game/main_flow.h"
#include "game/settlement.h"
#include "game/setup.h"
#include "game/shortfalls.h"
#include "game/turn.h"
#include "soak/failure.h"
#include "soak/soak_checks.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"
#include "ui/message_line.h"
#include "ui/random.h"
#include "ui/speaker.h"
#include "ui/title_screen.h"

namespace vondalix::soak {

// What lives for a single program start. The files, clock, keyboard and presenter belong to the
// folder and are only lent to it.
struct Folder::Program {
  Program(Folder& folder, std::uint64_t seed)
      : random(seed),
        console(folder.presenter_, folder.keys_, folder.clock_),
        speaker(folder.clock_, console, folder.tones_),
        context{console, speaker, random, folder.clock_, folder.files_} {}

  // Members are built in the order declared here: speaker takes console, and context takes the
  // three before it, so they must stay in this order.
  MixingRandom random;
  Console console;
  Speaker speaker;
  GameContext context;
};

void Folder::Play(long lastGame) {
  ++totals_.folders;
  const int gamesWanted = chooser_.Between(1, 12);
  try {
    // A pending save comes before both limits, so a game saved as the last one wanted is still
    // continued and played on.
    while (saved_ || (gamesPlayed_ < gamesWanted && totals_.games < lastGame)) {
      RunProgram(lastGame, gamesWanted);
    }
  } catch (const SoakFailure& failure) {
    throw GameFailure{
        game_,
        failure.message + (firstRoundContinued_ ? " in the first round after a Continue" : ""),
        savedBeyondSixteenBits_};
  } catch (const std::exception& error) {
    throw GameFailure{game_, std::string("exception: ") + error.what(), savedBeyondSixteenBits_};
  }
}

void Folder::RunProgram(long lastGame, int gamesWanted) {
  ++totals_.starts;
  keys_.Forget();
  // The game's own generator is seeded by a draw from the chooser, so the dice too follow from the
  // one printed seed.
  Program program(*this, chooser_.Next());
  GameSession session;
  // Only a win comes round again. A quit or a stopped game ends this start, and Play opens the
  // next one, which finds saved_ set if the game was saved.
  for (;;) {
    StartUp(program, session);
    if (saved_) {
      ContinueGame(program, session);
    } else {
      SetUpGame(program, session);
    }
    const GameEnd end = PlayGame(program, session);
    if (end != GameEnd::Won) return;
    EnterHallOfFame(program, session);
    const bool more = gamesPlayed_ < gamesWanted && totals_.games < lastGame;
    // The chance is drawn only when another game is allowed; moving or adding a draw changes every
    // later choice of the seed.
    if (!more || !chooser_.Chance(0.7)) return;
    ++totals_.playAgain;
  }
}

// What the program's start-up does that matters to the game: a fresh session, the title
// screen and the display setting, with its question when the file holds no colour.
void Folder::StartUp(Program& program, GameSession& session) {
  program.console.ClearScreen();
  session = GameSession{};
  ShowTitleScreen(program.console);
  program.context.highlightColour = LoadHighlightColour(program.console, files_);
}

// Sets up a new game and resets what the folder remembers about the last one, before the setup
// prompts are answered.
void Folder::SetUpGame(Program& program, GameSession& session) {
  if (chooser_.Chance(0.05)) {
    // "C" with no saved game: the menu again, and an empty file left behind.
    ++totals_.continuedWithoutSave;
    if (ContinueSavedGame(program.console, files_, program.context.highlightColour, session) !=
        ContinueOutcome::NoSavedGame) {
      throw SoakFailure{"a game continued where none was saved"};
    }
    // Exists is asked first because the [] after it would itself create a missing entry.
    if (!files_.Exists(kSavedGameFile) || !files_.files[kSavedGameFile].empty()) {
      throw SoakFailure{"Continue without a saved game left no empty file"};
    }
  }
  ++gamesPlayed_;
  // Counted before the setup, so a failure in it is reported under the new game's number.
  game_ = ++totals_.games;
  continued_ = false;
  firstRoundContinued_ = false;
  savedBeyondSixteenBits_ = false;
  const int temper = chooser_.Between(1, 100);
  // Out of 100, 1 to 3 gives Timid, which types antes of 1; 4 to 15 gives Bold, which stakes all
  // the winner's money and takes every loan; the other 85 are Usual.
  keys_.SetTemper(temper <= 3 ? Temper::Timid : temper <= 15 ? Temper::Bold : Temper::Usual);
  if (chooser_.Chance(0.65)) {
    ++totals_.multiPlayer;
    ClearMessageLine(program.console);
    session.bankFixed = false;
    SetUpNewGame(program.context, session);
    // The keyboard notes only the answers it means to be accepted, so refused seat counts and
    // amounts typed on the way do not disturb this comparison.
    if (session.playerCount != keys_.playerCount || session.startingMoney != keys_.startingMoney) {
      throw SoakFailure{"the setup took " + std::to_string(session.playerCount) + " seats of " +
                        std::to_string(session.startingMoney) + " for " +
                        std::to_string(keys_.playerCount) + " of " +
                        std::to_string(keys_.startingMoney)};
    }
  } else {
    ++totals_.versusComputer;
    SetUpComputerGame(program.context, session);
  }
  // Esc comes at the chosen roll or ante prompt, counted from here; 0 plans none. The keyboard may
  // still leave by itself at an ante prompt once the board shows an amount beyond 16 bits.
  keys_.LeaveAfter(chooser_.Chance(0.3) ? chooser_.Between(1, 150) : 0);
}

void Folder::ContinueGame(Program& program, GameSession& session) {
  if (ContinueSavedGame(program.console, files_, program.context.highlightColour, session) !=
      ContinueOutcome::Loaded) {
    throw SoakFailure{"the saved game was not found"};
  }
  CheckLoadedGame(session, *saved_);
  if (files_.Exists(kSavedGameFile)) throw SoakFailure{"the saved game stays after a Continue"};
  // Cleared only after the comparison. Left set, it would make Play and the next Play Again look
  // for a save that is gone.
  saved_.reset();
  continued_ = true;
  ++totals_.continued;
  keys_.LeaveAfter(chooser_.Chance(0.2) ? chooser_.Between(1, 150) : 0);
}

// Holds the money to moneyAtStart_ after each step of a round, so the message tells whether the
// turns, the settlement or the loans changed the total.
Folder::GameEnd Folder::PlayGame(Program& program, GameSession& session) {
  GameContext& context = program.context;
  StartGame(context, session);
  if (continued_) {
    // Checked before the loans are resolved, so that a loss in the save file is not blamed on
    // them.
    CheckMoneyKept(session, moneyAtStart_, "through a save and a Continue");
    const ShortfallOutcome outcome = ResolveContinuedShortfalls(context, session);
    CheckMoneyKept(session, moneyAtStart_, "by the loans before a continued game");
    CheckAnteAndBank(session);
    if (outcome == ShortfallOutcome::GameOver) {
      CheckGameOver(session);
      ++totals_.won;
      return GameEnd::Won;
    }
    CheckEliminations(session);
    firstRoundContinued_ = false;
  } else {
    // Taken after StartGame and only for a new game; a continued one keeps the total from its
    // first start, however often it is saved.
    moneyAtStart_ = MoneyInGame(session);
  }
  firstRoundContinued_ = continued_;
  for (;;) {
    // Ends without a save, so the folder goes on to a new game if it wants more.
    if (session.round > kMaxRounds) {
      ++totals_.stoppedAtMaxRounds;
      return GameEnd::Stopped;
    }
    // What the fakes record is of no use past the round; dropping it keeps memory flat.
    tones_.tones.clear();
    clock_.waits.clear();
    // Forgotten each round, so the ante is compared only in a round where one was typed.
    keys_.typedAnte.reset();

    if (PlayRoundTurns(context, session) == TurnOutcome::QuitAsked) return Quit(program, session);
    CheckMoneyKept(session, moneyAtStart_, "by the turns");
    const SettleOutcome settled = SettleRound(context, session);
    CheckMoneyKept(session, moneyAtStart_, "by the settlement");
    // Asked after the money check, so a player who leaves at the ante prompt has still had the
    // settlement checked.
    if (settled == SettleOutcome::QuitAsked) return Quit(program, session);
    CheckAnteAndBank(session);
    // typedAnte holds the amount expected after rounding: 4.5 typed expects 4, and 5.5 expects 6.
    if (keys_.typedAnte && session.ante != *keys_.typedAnte) {
      throw SoakFailure{"an ante of " + std::to_string(session.ante) + " where " +
                        std::to_string(*keys_.typedAnte) + " was typed"};
    }

    const ShortfallOutcome outcome = ResolveShortfalls(context, session);
    ++totals_.roundsChecked;
    CheckMoneyKept(session, moneyAtStart_, "by the loans");
    CheckAnteAndBank(session);
    if (BeyondSixteenBits(session)) ++totals_.beyondSixteenBits;
    if (outcome == ShortfallOutcome::GameOver) {
      CheckGameOver(session);
      ++totals_.won;
      return GameEnd::Won;
    }
    CheckEliminations(session);
    // The first round is over once all its checks have passed; later failures no longer mention
    // the Continue.
    firstRoundContinued_ = false;
  }
}

Folder::GameEnd Folder::Quit(Program& program, const GameSession& session) {
  // Reset first, so that None afterwards proves the question never came up.
  keys_.saveAnswer = SaveAnswer::None;
  OfferSaveOnQuit(program.console, files_, program.context.highlightColour, session);
  const auto saved = files_.files.find(kSavedGameFile);
  // An empty file counts as no save, since a Continue without a saved game leaves one behind.
  const bool written = saved != files_.files.end() && !saved->second.empty();
  switch (keys_.saveAnswer) {
    case SaveAnswer::None:
      throw SoakFailure{"no save question after Esc"};
    case SaveAnswer::Decline:
      if (written) throw SoakFailure{"a game saved although the player declined"};
      ++totals_.quitUnsaved;
      break;
    case SaveAnswer::Save:
      if (!written || saved->second.size() < save_record::kLength) {
        throw SoakFailure{"no whole saved game after the player said yes"};
      }
      // A full copy, kept for CheckLoadedGame; setting it also makes Play start the program again.
      saved_ = session;
      if (BeyondSixteenBits(session)) {
        // Stays set through later continues of the same game, so any failure after this save is
        // reported with it.
        savedBeyondSixteenBits_ = true;
        ++totals_.savedBeyondSixteenBits;
      }
      ++totals_.quitSaved;
      break;
  }
  return GameEnd::Quit;
}

void Folder::EnterHallOfFame(Program& program, const GameSession& session) {
  ShowHallOfFame(program.console, files_, program.context.highlightColour,
                 session.Seat(session.roundState.bestSeat).name, session.round,
                 session.playerCount);
  ++gamesWon_;
  // Both the wins and the file belong to this folder, so the record count grows by one per win up
  // to kFameTableSize. If no file was written, [] yields an empty one, which fails the count.
  CheckHallOfFame(files_.files[kHallOfFameFile],
                  static_cast<std::size_t>(std::min<long>(gamesWon_, kFameTableSize)));
  ++totals_.hallOfFameChecks;
}

}  // namespace vondalix::soak

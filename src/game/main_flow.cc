#include "game/main_flow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/settlement.h"
#include "game/setup.h"
#include "game/shortfalls.h"
#include "game/turn.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"
#include "ui/board.h"
#include "ui/colours.h"
#include "ui/message_line.h"
#include "ui/title_screen.h"

namespace vondalix {
namespace {

enum class MenuOutcome { NewGame, ContinuedGame, Quit };
enum class RoundsOutcome { GameWon, QuitAsked };
enum class PlayAgain { Yes, No };

// The seat named when a continued game ends before its first round with no seat left in play:
// no round has been played whose winner could be named, so the richest seat is, the earlier
// one on a tie.
int RichestSeat(const GameSession& session) {
  int richest = 1;
  for (int seat = 2; seat <= session.playerCount; ++seat) {
    if (session.Seat(seat).money > session.Seat(richest).money) richest = seat;
  }
  return richest;
}

// Title screen, the key that leaves it, and the display setting. The session starts afresh
// at every start-up, the one after Play Again included.
void StartUp(GameContext& context, GameSession& session) {
  Console& console = context.console;
  console.ClearScreen();
  session = GameSession{};
  ShowTitleScreen(console);
  console.MoveCursor(13, 25);
  console.SetColour(kCyan);
  constexpr char kQuestion[] = "Press any key to continue";
  console.PutText(kQuestion);
  console.NewLine();
  console.Tell(event::Question{kQuestion});
  console.WaitKey(PromptOwner::Host(Prompt::AnyKey));
  for (int column = 25; column <= 78; ++column) {
    console.MoveCursor(13, column);
    console.PutText(" ");
    console.NewLine();
  }
  context.highlightColour = LoadHighlightColour(
      console, context.files, [&context](std::string note) { context.Note(std::move(note)); });
}

void ShowMenuLine(Console& console) {
  console.MoveCursor(kMessageRow, 1);
  WrittenText menu(console);
  const auto hotKey = [&console, &menu](const char* key, const char* rest) {
    console.SetColour(kBrightWhite);
    menu.Put(key);
    console.SetColour(kCyan);
    menu.Put(rest);
  };
  hotKey("N", "ew game, ");
  hotKey("C", "ontinue previous, ");
  hotKey("P", "lay Computer or ");
  hotKey("Q", "uit (N/C/P/Q) ");
  console.NewLine();
  console.Tell(event::Question{menu.text()});
}

// Asks until a game has been set up or loaded, or the player quits.
MenuOutcome MainMenu(GameContext& context, GameSession& session) {
  Console& console = context.console;
  for (;;) {
    ShowMenuLine(console);
    const Key key = console.WaitKey(PromptOwner::Host(Prompt::Menu));
    ClearMessageLine(console);
    if (key.IsLetter('Q')) return MenuOutcome::Quit;
    if (key.IsLetter('N')) {
      ClearMessageLine(console);
      session.bankFixed = false;
      SetUpNewGame(context, session);
      return MenuOutcome::NewGame;
    }
    if (key.IsLetter('P')) {
      SetUpComputerGame(context, session);
      return MenuOutcome::NewGame;
    }
    if (key.IsLetter('C')) {
      const ContinueOutcome continued =
          ContinueSavedGame(console, context.files, context.highlightColour, session);
      if (continued == ContinueOutcome::Loaded) return MenuOutcome::ContinuedGame;
      if (continued == ContinueOutcome::Unreadable) context.KeptUnreadable(kSavedGameFile);
    }
  }
}

// Rounds until the game is decided or a player leaves it with Esc.
RoundsOutcome PlayRounds(GameContext& context, GameSession& session, MenuOutcome origin) {
  if (origin == MenuOutcome::ContinuedGame &&
      ResolveContinuedShortfalls(context, session) == ShortfallOutcome::GameOver) {
    return RoundsOutcome::GameWon;
  }
  for (;;) {
    if (PlayRoundTurns(context, session) == TurnOutcome::QuitAsked) {
      return RoundsOutcome::QuitAsked;
    }
    if (SettleRound(context, session) == SettleOutcome::QuitAsked) {
      return RoundsOutcome::QuitAsked;
    }
    if (ResolveShortfalls(context, session) == ShortfallOutcome::GameOver) {
      return RoundsOutcome::GameWon;
    }
  }
}

// While alive, tells the host's EndKeeper at every wait what an end there would write; a host
// without one is left alone. It watches the console beside any other watcher.
class HeldEnd final : public ConsoleWatcher {
 public:
  HeldEnd(GameContext& context, std::function<std::vector<HeldFile>()> files)
      : keeper_(context.endKeeper), files_(std::move(files)) {
    if (keeper_ != nullptr) watching_ = context.console.Attach(*this);
  }
  ~HeldEnd() override {
    if (keeper_ == nullptr) return;
    watching_.Detach();
    keeper_->Hold({});
  }
  HeldEnd(const HeldEnd&) = delete;
  HeldEnd& operator=(const HeldEnd&) = delete;

  void Waiting(WaitKind /*kind*/) override { keeper_->Hold(files_()); }

 private:
  EndKeeper* keeper_;
  std::function<std::vector<HeldFile>()> files_;
  WatcherHandle watching_;
};

// From the moment a game's board is drawn until the game is decided, a lost terminal costs
// nothing: the game is saved as a "Y" to the save question would save it, and the end goes
// on. A save that fails is told on stderr once the terminal is back in order.
// `before` is what the saved-game file held when the game began: a save that finds another
// there replaced a game saved meanwhile, and says so after the end.
template <typename Step>
auto SavedOnHangUp(GameContext& context, const GameSession& session, const Bytes& before,
                   Step step) {
  HeldEnd held(context, [&session] {
    return std::vector<HeldFile>{{kSavedGameFile, EncodeSavedGame(session)}};
  });
  try {
    return step();
  } catch (ProgramEnd& end) {
    if (end.cause == EndCause::HangUp) {
      SaveResult saved;
      {
        const LockResult lock = LockSavedGame(context.console, context.files);
        saved = SaveGame(context.files, session, before);
      }
      if (!saved.status.ok) end.note = "Game NOT saved: " + saved.status.error;
      if (saved.replacedSeats) context.Note(ReplacedSaveNote(*saved.replacedSeats));
    }
    throw;
  }
}

// Erases the Play Again question and writes "GAME OVER.".
void ShowGameOver(Console& console) {
  console.MoveCursor(22, 1);
  console.PutText(std::string(27, ' '));
  console.NewLine();
  console.SetColour(kBrightWhite);
  console.MoveCursor(20, 30);
  constexpr char kGameOver[] = "GAME OVER.";
  console.PutText(kGameOver);
  console.NewLine();
  console.Tell(event::GameOver{kGameOver});
  console.SetColour(kCyan);
}

// The program ends with the screen left as it is.
void Exit(Console& console) { ClearMessageLine(console); }

// Names the winner and asks whether to play again: the answer.
Key AskPlayAgain(Console& console, std::int16_t highlightColour, const std::string& winner,
                 int winnerSeat) {
  ClearMessageLine(console);
  console.SetColour(highlightColour);
  console.MoveCursor(kMessageRow, 1);
  WrittenText message(console);
  message.Put(winner);
  console.SetColour(kGreen);
  message.Put(" wins the game!");
  console.NewLine();
  console.Tell(event::Message{message.text(), winnerSeat});
  console.MoveCursor(22, 1);
  constexpr char kQuestion[] = "Play Again (Y/N)? ";
  console.PutText(kQuestion);
  console.NewLine();
  console.Tell(event::Question{kQuestion});
  return console.WaitKey(PromptOwner::Host(Prompt::PlayAgain));
}

void EnterInHallOfFame(GameContext& context, const GameSession& session,
                       const std::string& winner) {
  ShowHallOfFame(context.console, context.files, context.highlightColour, winner, session.round,
                 session.playerCount, context.pendingResults);
}

// From the game's decision until its result is in the Hall of Fame's file, a hang-up answers
// "N": the result still enters, at once and once, before the end goes on. That span holds the
// question, its answer, the second before the table and the wait for the table's lock; a host
// that can vanish within it holds the result, to keep it pending.
template <typename Step>
void EnteredOnHangUp(GameContext& context, const GameSession& session, const std::string& winner,
                     Step step) {
  try {
    HeldEnd held(context, [&] {
      return std::vector<HeldFile>{
          {kPendingResultName, EncodeFameRecord(winner, session.round, session.playerCount)}};
    });
    step();
  } catch (const ProgramEnd& end) {
    // The table is written as the span's last step, and nothing that can end the program
    // comes after that within it: an end out of the span found the result not yet entered.
    if (end.cause == EndCause::HangUp) {
      ShowGameOver(context.console);
      EnterInHallOfFame(context, session, winner);
    }
    throw;
  }
}

// Names the winner, asks whether to play again, and enters the game in the Hall of Fame.
PlayAgain EndGame(GameContext& context, const GameSession& session) {
  Console& console = context.console;
  const std::string& winner = session.Seat(session.roundState.bestSeat).name;
  Key answer;
  EnteredOnHangUp(context, session, winner, [&] {
    answer = AskPlayAgain(console, context.highlightColour, winner, session.roundState.bestSeat);
    ShowGameOver(console);
    context.speaker.Pause(1);
    EnterInHallOfFame(context, session, winner);
  });
  if (!answer.IsLetter('Y')) return PlayAgain::No;
  console.MoveCursor(23, 20);
  console.SetColour(kCyan);
  constexpr char kStandBy[] = "Please Stand By";
  console.PutText(kStandBy);
  console.NewLine();
  console.Tell(event::Message{kStandBy});
  context.speaker.Pause(9);
  return PlayAgain::Yes;
}

}  // namespace

ShortfallOutcome ResolveContinuedShortfalls(GameContext& context, GameSession& session) {
  const ShortfallOutcome outcome = ResolveShortfalls(context, session);
  if (outcome == ShortfallOutcome::GameOver) {
    bool anyInPlay = false;
    for (int seat = 1; seat <= session.playerCount; ++seat) {
      anyInPlay = anyInPlay || session.Seat(seat).money >= session.ante;
    }
    if (!anyInPlay) session.roundState.bestSeat = RichestSeat(session);
  }
  return outcome;
}

void StartGame(GameContext& context, GameSession& session) {
  session.eliminatedSeats.fill(0);
  session.turn.diceLeft = kDiceCount;
  session.turn.threesThisRoll = 0;
  session.turn.turnScore = 0;
  session.opponentsLeft = session.playerCount - 1;
  session.turn.currentSeat = 1;
  session.roundState.bestSeat = 1;
  session.roundState.loans = LoanTable{};
  session.roundState.bestScore = 31;
  if (!session.bankFixed) session.bank = session.startingMoney * session.playerCount / 2;
  DrawBoard(context.console, session);
}

void RunProgram(GameContext& context) {
  GameSession session;
  RunProgram(context, session);
}

void RunProgram(GameContext& context, GameSession& session) {
  Console& console = context.console;
  // Results that pages left pending enter the table before anything else.
  if (context.pendingResults != nullptr) {
    if (IoStatus entered = EnterPendingResults(console, context.files, *context.pendingResults);
        !entered.ok) {
      context.Note("a result left pending could not be entered yet: " + entered.error);
    }
  }
  for (;;) {
    StartUp(context, session);
    const MenuOutcome chosen = MainMenu(context, session);
    if (chosen == MenuOutcome::Quit) {
      ShowGameOver(console);
      Exit(console);
      return;
    }
    // After a continue, the file is gone: any save found later is another game's.
    const Bytes savedBefore = SavedGameNow(context.files);
    StartGame(context, session);
    // The save question is in the span too: a hang-up there saves, as every key but N does.
    const RoundsOutcome outcome = SavedOnHangUp(context, session, savedBefore, [&] {
      const RoundsOutcome played = PlayRounds(context, session, chosen);
      if (played == RoundsOutcome::QuitAsked) {
        if (std::optional<std::string> note = OfferSaveOnQuit(
                console, context.files, context.highlightColour, session, savedBefore)) {
          context.Note(std::move(*note));
        }
      }
      return played;
    });
    if (outcome == RoundsOutcome::QuitAsked) {
      ShowGameOver(console);
      Exit(console);
      return;
    }
    if (EndGame(context, session) == PlayAgain::No) {
      Exit(console);
      return;
    }
  }
}

}  // namespace vondalix

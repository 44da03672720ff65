/*
 * Runs a whole game over a PlainTerminal, which supplies the keys and takes the narration. One
 * GameSession goes to both the narrator and RunProgram, and the console gets its keys through
 * NarratedKeys instead of straight from the terminal. How the game ended and its notes are carried
 * out of the inner scope, for FinishGame to use last.
 */
#include "terminal/narrated_game.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/game_session.h"
#include "game/main_flow.h"
#include "posix/system_clock.h"
#include "terminal/game_outcome.h"
#include "terminal/plain_terminal.h"
#include "terminal/sound.h"
#include "ui/console.h"
#include "ui/narration.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace vondalix {
namespace {

// The narrated mode draws no screen: the narrator, a watcher, says the game instead.
class NoScreen final : public ScreenPresenter {
 public:
  void Present(const Screen& /*screen*/) override {}
};

}  // namespace

int RunNarratedGame(FileSystem& files) {
  GameOutcome outcome;
  std::vector<std::string> notices;  // printed once the terminal is restored
  {
    SystemClock clock;
    PlainTerminal terminal(clock);
    std::optional<ProgramEnd> gameEnd;
    std::vector<std::string> gameNotes;
    outcome = RunCatching([&] {
      MixingRandom random;
      SoundSetup sound = OpenSound(clock, [&terminal] { terminal.RingBell(); });
      notices = std::move(sound.notices);
      std::unique_ptr<ToneSink> sink = std::move(sound.sink);
      GameSession session;
      Narrator narrator(session, terminal);
      NarratedKeys keys(terminal, narrator, TerminalReservedKeys());
      NoScreen screen;
      Console console{screen, keys, clock};
      // Declared after the console and the narrator, so it is destroyed before either of them.
      const WatcherHandle narrating = console.Attach(narrator);
      Speaker speaker{clock, console, *sink};
      GameContext context{console, speaker, random, clock, files};
      context.keptUnreadable = [&context, &files](const std::string& name) {
        context.Note(UnreadableSaveNote(files.PlaceOf(name)));
      };
      try {
        RunProgram(context, session);
      } catch (const ProgramEnd& ended) {
        // Caught here, so that the notes are still taken and the narrator flushed; any other
        // exception skips both.
        gameEnd = ended;
      }
      gameNotes = std::move(context.notes);
      // What the last steps told without a wait after them.
      narrator.Flush();
    });
    // An end that RunCatching reports itself goes before the one caught around RunProgram.
    if (!outcome.end) outcome.end = gameEnd;
    if (outcome.end) outcome.end = terminal.FinalEnd(std::move(*outcome.end));
    for (std::string& note : gameNotes) notices.push_back(std::move(note));
  }
  // The terminal's destructor has by now ended an open line and restored the modes.
  return FinishGame(outcome, notices);
}

}  // namespace vondalix

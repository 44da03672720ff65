/*
 * Runs the whole program on a plain terminal with a narrator in between: the console draws to the
 * narrator, reads keys through it and reports its events to it. The game ends normally or by a
 * thrown ProgramEnd, and either way the terminal is restored before messages are printed and the
 * exit status is chosen.
 */
#include "host/narrated_game.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/game_session.h"
#include "game/main_flow.h"
#include "host/plain_terminal.h"
#include "host/signals.h"
#include "host/sound.h"
#include "host/system_clock.h"
#include "ui/console.h"
#include "ui/narration.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace vondalix {

namespace {
constexpr int kInternalError = 70;
}  // namespace

int RunNarratedGame(FileSystem& files) {
  std::optional<ProgramEnd> end;
  std::optional<std::string> failure;
  std::vector<std::string> soundNotices;  // printed once the terminal is restored
  std::vector<std::string> gameNotes;     // the same
  {
    // Declared outside the try, so that both outlive the sound, the console and the keys that
    // refer to them.
    SystemClock clock;
    PlainTerminal terminal(clock);
    try {
      MixingRandom random;
      SoundSetup sound = OpenSound(clock, [&terminal] { terminal.RingBell(); });
      soundNotices = std::move(sound.notices);
      std::unique_ptr<ToneSink> sink = std::move(sound.sink);
      // The narrator and the game must share this one session, or the narrator would describe a
      // different game.
      GameSession session;
      Narrator narrator(session, terminal);
      NarratedKeys keys(terminal, narrator);
      Console console{narrator, keys, clock};
      console.Watch(&narrator);
      Speaker speaker{clock, console, *sink};
      GameContext context{console, speaker, random, clock, files};
      // Caught close by, while the context and console still exist, so that the notes and the last
      // text are kept after a ProgramEnd too.
      try {
        RunProgram(context, session);
      } catch (const ProgramEnd& ended) {
        end = ended;
      }
      gameNotes = std::move(context.notes);
      // What the last steps wrote without a wait after them.
      narrator.Present(console.screen());
    } catch (const ProgramEnd& ended) {
      end = ended;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
  }
  for (const std::string& notice : soundNotices)
    (void)std::fprintf(stderr, "vondalix: %s\n", notice.c_str());
  for (const std::string& note : gameNotes)
    (void)std::fprintf(stderr, "vondalix: %s\n", note.c_str());
  // An internal error outranks a ProgramEnd that was caught before it.
  if (failure) {
    (void)std::fprintf(stderr, "vondalix: internal error: %s\n", failure->c_str());
    return kInternalError;
  }
  if (!end) return 0;
  if (!end->note.empty()) (void)std::fprintf(stderr, "vondalix: %s\n", end->note.c_str());
  if (end->signal != 0) DieBySignal(end->signal);
  return end->status;
}

}  // namespace vondalix

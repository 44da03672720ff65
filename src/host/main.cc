// vondalix: the dice game in the terminal. See HelpText() for the command line.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/main_flow.h"
#include "host/command_line.h"
#include "host/files_folder.h"
#include "host/posix_file_system.h"
#include "host/signals.h"
#include "host/sound.h"
#include "host/system_clock.h"
#include "host/terminal.h"
#include "ui/console.h"
#include "ui/key_source.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kCannotStart = 1;
constexpr int kInternalError = 70;

int RunGame(vondalix::FileSystem& files) {
  using namespace vondalix;
  std::optional<ProgramEnd> end;
  std::optional<std::string> failure;
  std::vector<std::string> soundNotices;  // printed once the terminal is restored
  std::vector<std::string> gameNotes;     // the same
  {
    SystemClock clock;
    Terminal terminal(clock);
    try {
      MixingRandom random;
      SoundSetup sound = OpenSound(clock, [&terminal] { terminal.RingBell(); });
      soundNotices = std::move(sound.notices);
      std::unique_ptr<ToneSink> sink = std::move(sound.sink);
      Console console{terminal, terminal, clock};
      Speaker speaker{clock, console, *sink};
      GameContext context{console, speaker, random, clock, files};
      try {
        RunProgram(context);
      } catch (const ProgramEnd& ended) {
        end = ended;
      }
      gameNotes = std::move(context.notes);
      terminal.Present(console.screen());
    } catch (const ProgramEnd& ended) {
      end = ended;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    // The terminal is put back in order here, on every path.
  }
  for (const std::string& notice : soundNotices)
    (void)std::fprintf(stderr, "vondalix: %s\n", notice.c_str());
  for (const std::string& note : gameNotes)
    (void)std::fprintf(stderr, "vondalix: %s\n", note.c_str());
  if (failure) {
    (void)std::fprintf(stderr, "vondalix: internal error: %s\n", failure->c_str());
    return kInternalError;
  }
  if (!end) return 0;
  // Only now, with the terminal and the sound thread gone, may the program die.
  if (!end->note.empty()) (void)std::fprintf(stderr, "vondalix: %s\n", end->note.c_str());
  if (end->signal != 0) DieBySignal(end->signal);
  return end->status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vondalix;
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandAction::kHelp:
      (void)std::fputs(HelpText().c_str(), stdout);
      return 0;
    case CommandAction::kVersion:
      (void)std::printf("vondalix %s\n", VONDALIX_VERSION);
      return 0;
    case CommandAction::kUsageError:
      (void)std::fputs(UsageErrorText(line).c_str(), stderr);
      return kUsageError;
    case CommandAction::kRun:
      break;
  }

  // The current folder, the default, is taken as it is; a chosen one is checked first.
  const std::optional<std::string> folder =
      // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
      ChosenFilesFolder(line.folder, std::getenv("VONDALIX_DIR"));
  PosixFileSystem files(folder.value_or("."));
  if (folder) {
    if (IoStatus ready = PrepareFilesFolder(*folder, files); !ready.ok) {
      (void)std::fprintf(stderr, "vondalix: %s\n", ready.error.c_str());
      return kCannotStart;
    }
  }
  // What a game killed in the middle of a write left aside.
  files.RemoveStaleTemporaries();

  if (auto reason = Terminal::WhyUnusable()) {
    (void)std::fprintf(stderr, "vondalix: %s\n", reason->c_str());
    return kCannotStart;
  }
  try {
    return RunGame(files);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "vondalix: %s\n", error.what());
    return kCannotStart;
  }
}

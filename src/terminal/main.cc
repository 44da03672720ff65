// vondalix: the dice game in the terminal. See HelpText() for the command line.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/main_flow.h"
#include "posix/files_default.h"
#include "posix/files_folder.h"
#include "posix/posix_file_system.h"
#include "posix/system_clock.h"
#include "terminal/command_line.h"
#include "terminal/game_outcome.h"
#include "terminal/narrated_game.h"
#include "terminal/plain_terminal.h"
#include "terminal/sound.h"
#include "terminal/terminal.h"
#include "ui/console.h"
#include "ui/key_source.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kCannotStart = 1;

// The build's choice (VONDALIX_FILES_DEFAULT at configure time).
constexpr vondalix::FilesDefault kFilesDefault = VONDALIX_FILES_IN_DATA_HOME
                                                     ? vondalix::FilesDefault::kDataHome
                                                     : vondalix::FilesDefault::kCurrentDirectory;

// The files' directory of this run: --dir, else VONDALIX_DIR, else the build's default.
struct FilesFolderChoice {
  std::optional<std::string> folder;  // nothing: the current directory, used as it is
  vondalix::FolderAccess access = vondalix::FolderAccess::kShared;
  std::string error;  // set when there is no directory to use
};

FilesFolderChoice ChooseFilesFolder(const std::optional<std::string>& dirOption) {
  using namespace vondalix;
  // NOLINTBEGIN(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  if (auto chosen = ChosenFilesFolder(dirOption, std::getenv("VONDALIX_DIR")))
    return {chosen, FolderAccess::kShared, {}};
  DefaultFolder byDefault =
      DefaultFilesFolder(kFilesDefault, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // NOLINTEND(concurrency-mt-unsafe)
  return {std::move(byDefault.folder), FolderAccess::kPrivate, std::move(byDefault.error)};
}

// The directory as --help shows it: absolute, so that the user can find it from anywhere.
std::string FolderForHelp(const FilesFolderChoice& choice) {
  if (!choice.error.empty()) return "(none: " + choice.error + ")";
  std::error_code failed;
  const std::filesystem::path here = std::filesystem::current_path(failed);
  if (!choice.folder) return failed ? std::string(".") : here.string();
  if (failed || choice.folder->starts_with('/')) return *choice.folder;
  return (here / *choice.folder).string();
}

// `tidyUp` runs once the first screen is up.
int RunGame(vondalix::FileSystem& files, std::function<void()> tidyUp) {
  using namespace vondalix;
  GameOutcome outcome;
  std::vector<std::string> notices;  // printed once the terminal is restored
  {
    SystemClock clock;
    Terminal terminal(clock);
    notices = terminal.TakeNotices();
    DeferredSound sound(
        [&clock, &terminal] { return OpenSound(clock, [&terminal] { terminal.RingBell(); }); });
    std::optional<ProgramEnd> gameEnd;
    std::vector<std::string> gameNotes;
    outcome = RunCatching([&] {
      MixingRandom random;
      SoundAfterFirstScreen screen{terminal, sound, std::move(tidyUp)};
      Console console{screen, terminal, clock};
      Speaker speaker{clock, console, sound};
      GameContext context{console, speaker, random, clock, files};
      context.keptUnreadable = [&context, &files](const std::string& name) {
        context.Note(UnreadableSaveNote(files.PlaceOf(name)));
      };
      try {
        RunProgram(context);
      } catch (const ProgramEnd& ended) {
        gameEnd = ended;
      }
      gameNotes = std::move(context.notes);
      terminal.Present(console.screen());
    });
    if (!outcome.end) outcome.end = gameEnd;
    if (outcome.end) outcome.end = terminal.FinalEnd(std::move(*outcome.end));
    for (std::string& notice : sound.TakeNotices()) notices.push_back(std::move(notice));
    for (std::string& note : gameNotes) notices.push_back(std::move(note));
    // The terminal is put back in order here, on every path.
  }
  // Only now, with the terminal and the sound thread gone, may the program die.
  return FinishGame(outcome, notices);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vondalix;
  const CommandLine line = ParseCommandLine(argc, argv);
  const FilesFolderChoice choice = ChooseFilesFolder(line.folder);
  switch (line.action) {
    case CommandAction::kHelp:
      (void)std::fputs(HelpText(kFilesDefault, FolderForHelp(choice)).c_str(), stdout);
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

  // The current directory is taken as it is; any other is checked first.
  if (!choice.error.empty()) {
    (void)std::fprintf(stderr, "vondalix: %s\n", choice.error.c_str());
    return kCannotStart;
  }
  const std::optional<std::string>& folder = choice.folder;
  const bool isPrivate = choice.access == FolderAccess::kPrivate;
  PosixFileSystem files(folder.value_or("."),
                        isPrivate ? FileAccess::kPrivate : FileAccess::kShared);
  if (folder) {
    // The private default must be the player's own: another user who can change it could
    // read or replace the files the game writes there.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
    const char* home = std::getenv("HOME");
    const std::optional<FolderOwner> owner =
        isPrivate ? std::optional(FolderOwner{home != nullptr ? home : "", ::getuid()})
                  : std::nullopt;
    if (IoStatus ready = PrepareFilesFolder(*folder, files, choice.access, owner); !ready.ok) {
      (void)std::fprintf(stderr, "vondalix: %s\n", ready.error.c_str());
      return kCannotStart;
    }
  }

  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  const char* readerSetting = std::getenv("VONDALIX_SCREEN_READER");
  const bool screenReader = line.screenReader || ScreenReaderFromEnvironment(readerSetting);
  if (auto reason = screenReader ? PlainTerminal::WhyUnusable() : Terminal::WhyUnusable()) {
    (void)std::fprintf(stderr, "vondalix: %s\n", reason->c_str());
    return kCannotStart;
  }
  // What a game killed in the middle of a write left aside: nothing reads those, so the full
  // screen clears them once its first screen is up.
  const auto removeStale = [&files] { files.RemoveStaleTemporaries(); };
  try {
    if (screenReader) {
      removeStale();
      return RunNarratedGame(files);
    }
    return RunGame(files, removeStale);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "vondalix: %s\n", error.what());
    return kCannotStart;
  }
}

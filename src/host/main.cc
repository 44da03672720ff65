// vondalix: the dice game in the terminal. Without arguments it runs the game; --help and
// --version say what they say.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "game/game_context.h"
#include "game/main_flow.h"
#include "host/posix_file_system.h"
#include "host/sound.h"
#include "host/system_clock.h"
#include "host/terminal.h"
#include "ui/console.h"
#include "ui/key_source.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kNoTerminal = 1;
constexpr int kInternalError = 70;

constexpr const char* kUsage =
    "Usage: vondalix [--help | --version]\n"
    "\n"
    "Vondalix, the dice game, for two to six players or one against \"Dr. No\".\n"
    "Run it without arguments in a terminal of at least 80x24 characters. It keeps its\n"
    "files (kwcolor.rdb, display.rdb, kwfame.rdb) in the current directory.\n"
    "\n"
    "Environment:\n"
    "  VONDALIX_SOUND  auto (default), audio, bell or off\n"
    "  ESCDELAY        milliseconds to tell the Esc key from an escape sequence (50)\n";

int RunGame() {
  using namespace vondalix;
  int status = 0;
  std::optional<std::string> failure;
  {
    SystemClock clock;
    Terminal terminal(clock);
    try {
      MixingRandom random;
      PosixFileSystem files;
      std::unique_ptr<ToneSink> sink = OpenSound(clock, [&terminal] { terminal.RingBell(); });
      Console console{terminal, terminal, clock};
      Speaker speaker{clock, console, *sink};
      GameContext context{console, speaker, random, clock, files};
      try {
        RunProgram(context);
      } catch (const ProgramEnd& end) {
        status = end.status;
      }
      terminal.Present(console.screen());
    } catch (const ProgramEnd& end) {
      status = end.status;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    // The terminal is put back in order here, on every path.
  }
  if (failure) {
    (void)std::fprintf(stderr, "vondalix: internal error: %s\n", failure->c_str());
    return kInternalError;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) {
      (void)std::fprintf(stderr, "vondalix: unknown argument '%s'\n", argv[1]);
    } else if (argc > 2) {
      // The option itself is right; what follows it is not.
      (void)std::fprintf(stderr, "vondalix: unexpected argument '%s'\n", argv[2]);
    } else if (help) {
      (void)std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::printf("vondalix %s\n", VONDALIX_VERSION);
      return 0;
    }
    (void)std::fputs(kUsage, stderr);
    return kUsageError;
  }
  if (auto reason = vondalix::Terminal::WhyUnusable()) {
    (void)std::fprintf(stderr, "vondalix: %s\n", reason->c_str());
    return kNoTerminal;
  }
  try {
    return RunGame();
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "vondalix: %s\n", error.what());
    return kNoTerminal;
  }
}

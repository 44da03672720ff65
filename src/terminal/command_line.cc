#include "terminal/command_line.h"

#include <getopt.h>

#include <string_view>

#include "common/escape_delay.h"

namespace vondalix {
namespace {

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"dir", required_argument, nullptr, 'd'},
    {"screen-reader", no_argument, nullptr, 'r'},
    {nullptr, 0, nullptr, 0},
};
// '+': options end at the first other argument, which is then refused whatever follows it.
// ':': a missing value is told apart from an unknown option.
constexpr const char* kShortOptions = "+:hVd:r";

// What is wrong, then the argument as typed on a line of its own: it may be long.
CommandLine UsageError(const std::string& what, const std::string& typed) {
  return {CommandAction::kUsageError, what + ":\n  " + typed, std::nullopt, false};
}

// The option as typed in `argument`: "--name" without any "=value", or "-c" for a short one.
std::string OptionAsTyped(std::string_view argument, int shortOption) {
  if (argument.starts_with("--")) return std::string(argument.substr(0, argument.find('=')));
  return std::string("-") + static_cast<char>(shortOption);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  opterr = 0;  // the messages are ours: one line each
  // 0 rather than 1: glibc, musl and the BSDs then also forget a cluster such as "-xh" left
  // half read by an earlier call.
  optind = 0;
  CommandLine line;
  for (;;) {
    // The argument this call reads: optind is 0 only before the first call.
    const int at = optind == 0 ? 1 : optind;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before any other thread exists.
    const int option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (option == -1) break;
    const std::string_view argument = at < argc ? argv[at] : "";
    switch (option) {
      case 'h':
      case 'V':
        if (line.action == CommandAction::kRun) {
          line.action = option == 'h' ? CommandAction::kHelp : CommandAction::kVersion;
        }
        break;
      case 'd':
        if (*optarg == '\0') {
          return UsageError("option needs a directory name", OptionAsTyped(argument, 'd'));
        }
        line.folder = optarg;
        break;
      case 'r':
        line.screenReader = true;
        break;
      case ':':
        return UsageError("option needs a directory name", OptionAsTyped(argument, optopt));
      default:  // '?'
        // getopt sets optopt to a known long option's letter when it was given a value.
        if (argument.starts_with("--") && argument.find('=') != std::string_view::npos &&
            optopt != 0) {
          return UsageError("option takes no value", OptionAsTyped(argument, optopt));
        }
        return UsageError("unknown option", OptionAsTyped(argument, optopt));
    }
  }
  if (optind < argc) return UsageError("unexpected argument", argv[optind]);
  return line;
}

std::string HelpText(FilesDefault filesDefault, const std::string& filesFolder) {
  return std::string(
             "Usage: vondalix [-d DIR] [-r]\n"
             "       vondalix -h | -V\n"
             "\n"
             "Vondalix, the dice game: two to six players at one keyboard, or one against\n"
             "the computer seat \"Dr. No\". The game draws an 80x25 screen; a terminal of\n"
             "80x24 is enough, because row 25 is written only when names typed at setup\n"
             "run past the end of their line.\n"
             "\n"
             "It keeps its files (kwcolor.rdb, display.rdb, kwfame.rdb) in the files'\n"
             "directory, here:\n"
             "  ") +
         filesFolder +
         "\n"
         "\n"
         "Options:\n"
         "  -d, --dir=DIR   keep the files in the directory DIR, created when missing\n"
         "  -r, --screen-reader\n"
         "                  say the game as plain lines for a screen reader, with no\n"
         "                  screen drawn; F2 or Alt+2 says the last line again, F3 or\n"
         "                  Alt+3 the standings\n"
         "  -h, --help      print this help and exit\n"
         "  -V, --version   print the version and exit\n"
         "\n"
         "Environment:\n"
         "  VONDALIX_DIR    the files' directory when there is no --dir; empty counts\n"
         "                  as unset\n"
         "                  (default: " +
         DescribeFilesDefault(filesDefault) +
         ")\n"
         "  VONDALIX_SOUND  auto, audio, bell or off (default: auto)\n"
         "  VONDALIX_SCREEN_READER\n"
         "                  1 for the screen-reader mode, as --screen-reader\n"
         "                  (default: 0)\n"
         "  VONDALIX_COLOURS  8, 16 or 256: the colours to draw with, overriding what\n"
         "                  TERM and the terminal tell (default: from the terminal)\n"
         "  ESCDELAY        milliseconds to tell a lone Esc from an escape sequence\n"
         "                  (default: " +
         std::to_string(kDefaultEscapeDelayMs) +
         ")\n"
         "\n"
         "Keys besides the game's own: Esc at a roll prompt or the new-ante prompt\n"
         "leaves the game and offers to save it; Ctrl-L redraws the screen; Ctrl-Z\n"
         "suspends; Ctrl-C and Ctrl-\\ end the program at once, without saving.\n"
         "\n"
         "Exit status (a signal ends the program by itself once the terminal is\n"
         "restored, and a shell shows 128 + its number):\n"
         "  0    the game ended normally\n"
         "  1    the game could not start (no usable terminal or files' directory, or a\n"
         "       private one that others could change), or lost its terminal (end of\n"
         "       input, or with -r output to a closed pipe; a game in progress is saved\n"
         "       first)\n"
         "  2    a usage error\n"
         "  70   an internal error\n"
         "  129  a hang-up (SIGHUP); a game in progress is saved first\n"
         "  130  Ctrl-C (SIGINT), without saving\n"
         "  131  Ctrl-\\ (SIGQUIT), without saving\n"
         "  143  SIGTERM; a game in progress is saved first\n"
         "\n"
         "The rules of the game: man 6 vondalix, once installed (or the README).\n";
}

bool ScreenReaderFromEnvironment(const char* setting) {
  return setting != nullptr && std::string_view(setting) == "1";
}

std::string UsageErrorText(const CommandLine& line) {
  return "vondalix: " + line.error + "\nTry 'vondalix --help'.\n";
}

}  // namespace vondalix

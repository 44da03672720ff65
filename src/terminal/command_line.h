#pragma once

#include <optional>
#include <string>

#include "posix/files_default.h"

namespace vondalix {

enum class CommandAction { kRun, kHelp, kVersion, kUsageError };

// What the command line asks for.
struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string error;  // for a usage error: what is wrong, then the argument on a line of its own
  std::optional<std::string> folder;  // the files' folder named by -d/--dir, if any
  bool screenReader = false;          // -r/--screen-reader: plain lines, no screen drawn
};

// Reads the arguments (argv[0] is the program's name) and prints nothing. It may be called
// again and again: each call starts getopt afresh. Like getopt, it may reorder argv.
// The first of --help and --version decides; an error anywhere overrides both.
CommandLine ParseCommandLine(int argc, char** argv);

// What --help prints: options, environment with defaults, exit statuses; no line over 79
// columns but the files' directory in use, `filesFolder`, which stands on a line of its own.
std::string HelpText(FilesDefault filesDefault, const std::string& filesFolder);

// What a usage error prints on stderr: the error, then where to look for help.
std::string UsageErrorText(const CommandLine& line);

// Whether VONDALIX_SCREEN_READER (null when unset) turns the screen-reader mode on: "1" does.
bool ScreenReaderFromEnvironment(const char* setting);

}  // namespace vondalix

/*
 * Feeds argument lists to ParseCommandLine and checks the action, folder, error text and screen
 * reader flag that come back. Each list goes through Parse, which rebuilds the argc and argv a
 * main function would receive. A table covers the option forms and their errors; the later tests
 * cover the screen reader setting and the text printed after a usage error.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vondalix {

// GoogleTest finds this through argument-dependent lookup, so it has to stay outside the unnamed
// namespace to be used in failure messages.
void PrintTo(CommandAction action, std::ostream* out) {
  // Indexed by the enumerator's numeric value: the order must match CommandAction, and a new
  // enumerator needs a name here or the index runs past the end.
  constexpr const char* kNames[] = {"run", "help", "version", "usage error"};
  *out << kNames[static_cast<int>(action)];
}

namespace {

// Parses `args` as the arguments after the program's name, from copies getopt may reorder.
CommandLine Parse(std::vector<std::string> args) {
  // getopt starts reading at argv[1], so slot 0 must be filled. Inserting comes before any pointer
  // is taken, because it moves the strings and may move their characters.
  args.insert(args.begin(), "vondalix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends argv as main's is ended, outside the count: {"-h"} gives argc 2 and three slots.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

struct Case {
  std::vector<std::string> args;
  CommandAction action;
  std::optional<std::string> folder;
  std::string error;
};

// Brackets keep empty arguments and spaces visible: {"-d", ""} becomes "[-d][]".
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

constexpr CommandAction kRun = CommandAction::kRun;
constexpr CommandAction kHelp = CommandAction::kHelp;
constexpr CommandAction kVersion = CommandAction::kVersion;
constexpr CommandAction kError = CommandAction::kUsageError;

// All in one process and in this order, so that each parse also shows that the one before
// left getopt nothing to trip on (the half-read cluster "-xh" above all).
TEST(CommandLineTest, ReadsEachFormAndNamesWhatIsWrong) {
  // Where help and version both appear, the first decides: "-hV" gives help, "--version --help"
  // gives version.
  const std::vector<Case> cases = {
      {{}, kRun, std::nullopt, ""},
      {{"-h"}, kHelp, std::nullopt, ""},
      {{"--help"}, kHelp, std::nullopt, ""},
      {{"-V"}, kVersion, std::nullopt, ""},
      {{"--vers"}, kVersion, std::nullopt, ""},  // an unambiguous abbreviation
      {{"--version", "--help"}, kVersion, std::nullopt, ""},
      {{"-hV"}, kHelp, std::nullopt, ""},
      {{"-d", "games"}, kRun, "games", ""},
      {{"-dgames"}, kRun, "games", ""},
      {{"--dir", "a b"}, kRun, "a b", ""},
      {{"--dir=../x", "-d", "y"}, kRun, "y", ""},  // the last one counts
      {{"-d", "-h"}, kRun, "-h", ""},              // a value may look like an option
      {{"-d", "x", "--help"}, kHelp, "x", ""},
      {{"--", "-h"}, kError, std::nullopt, "unexpected argument '-h'"},
      {{"--"}, kRun, std::nullopt, ""},
      {{"-x"}, kError, std::nullopt, "unknown option '-x'"},
      {{"-xh"}, kError, std::nullopt, "unknown option '-x'"},
      {{"-hx"}, kError, std::nullopt, "unknown option '-x'"},
      {{"--bogus=1"}, kError, std::nullopt, "unknown option '--bogus'"},
      {{"--help=1"}, kError, std::nullopt, "option '--help' takes no value"},
      {{"-d"}, kError, std::nullopt, "option '-d' needs a folder name"},
      {{"-Vd"}, kError, std::nullopt, "option '-d' needs a folder name"},
      {{"--dir"}, kError, std::nullopt, "option '--dir' needs a folder name"},
      {{"--dir="}, kError, std::nullopt, "option '--dir' needs a folder name"},
      {{"-d", ""}, kError, std::nullopt, "option '-d' needs a folder name"},
      {{"extra"}, kError, std::nullopt, "unexpected argument 'extra'"},
      {{"-"}, kError, std::nullopt, "unexpected argument '-'"},
      // An error overrides --help wherever it stands, and the first wrong argument is named.
      {{"--help", "extra", "-x"}, kError, std::nullopt, "unexpected argument 'extra'"},
      {{"-x", "--help"}, kError, std::nullopt, "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
    // After a usage error the folder is not compared, so those rows promise nothing about it.
    if (c.action != kError) {
      EXPECT_EQ(line.folder, c.folder);
    }
  }
}

TEST(CommandLineTest, TheScreenReaderModeComesFromTheOptionOrTheVariable) {
  EXPECT_FALSE(Parse({}).screenReader);
  EXPECT_TRUE(Parse({"-r"}).screenReader);
  const CommandLine both = Parse({"--screen-reader", "-d", "x"});
  EXPECT_TRUE(both.screenReader);
  EXPECT_EQ(both.folder, "x");
  EXPECT_EQ(Parse({"--screen-reader=1"}).error, "option '--screen-reader' takes no value");
  EXPECT_TRUE(ScreenReaderFromEnvironment("1"));
  // The cast gives every element the type const char*, without which the list's type could not be
  // deduced. Null stands for an unset variable, and "1 " shows that a trailing space is not
  // ignored.
  for (const char* off : {static_cast<const char*>(nullptr), "", "0", "yes", "1 "})
    EXPECT_FALSE(ScreenReaderFromEnvironment(off)) << (off ? off : "unset");
}

TEST(CommandLineTest, AUsageErrorIsOneLineThenWhereToLook) {
  EXPECT_EQ(UsageErrorText(Parse({"-x"})),
            "vondalix: unknown option '-x'\nTry 'vondalix --help'.\n");
}

}  // namespace
}  // namespace vondalix

/*
 * Feeds argument lists to ParseCommandLine and compares the action, folder and error text that
 * come back. Parse builds the kind of argv that main receives, and a table of cases covers the
 * options' forms and the mistakes. The cases share one process and getopt's global state, so their
 * order is part of the test. Further tests cover the screen reader switch and its variable, and
 * the full text printed for a usage error.
 */
#include "terminal/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vondalix {

// GoogleTest finds this through the namespace of CommandAction, so it must stay outside the
// unnamed namespace. The names are indexed by the action's value and must follow the order of its
// enumerators.
void PrintTo(CommandAction action, std::ostream* out) {
  constexpr const char* kNames[] = {"run", "help", "version", "usage error"};
  *out << kNames[static_cast<int>(action)];
}

namespace {

// Parses `args` as the arguments after the program's name, from copies getopt may reorder.
CommandLine Parse(std::vector<std::string> args) {
  // The program's name goes in before any pointer is taken, since the insertion moves the strings.
  args.insert(args.begin(), "vondalix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  // As in main, a null pointer ends the array and is not counted: args.size() includes the
  // program's name but not this.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

struct Case {
  std::vector<std::string> args;
  CommandAction action;
  // Empty when no directory was given, which differs from an empty name: that is a usage error.
  std::optional<std::string> folder;
  std::string error;
};

// The brackets keep empty arguments and blanks visible in a failure: {"-d", ""} gives "[-d][]".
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
  // Of help and version the first one given wins, while of several directories the last one does.
  // A cluster is read letter by letter, so "-Vd" fails on its "d", although "V" alone would be
  // fine.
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
      {{"--", "-h"}, kError, std::nullopt, "unexpected argument:\n  -h"},
      {{"--"}, kRun, std::nullopt, ""},
      {{"-x"}, kError, std::nullopt, "unknown option:\n  -x"},
      {{"-xh"}, kError, std::nullopt, "unknown option:\n  -x"},
      {{"-hx"}, kError, std::nullopt, "unknown option:\n  -x"},
      {{"--bogus=1"}, kError, std::nullopt, "unknown option:\n  --bogus"},
      {{"--help=1"}, kError, std::nullopt, "option takes no value:\n  --help"},
      {{"-d"}, kError, std::nullopt, "option needs a directory name:\n  -d"},
      {{"-Vd"}, kError, std::nullopt, "option needs a directory name:\n  -d"},
      {{"--dir"}, kError, std::nullopt, "option needs a directory name:\n  --dir"},
      {{"--dir="}, kError, std::nullopt, "option needs a directory name:\n  --dir"},
      {{"-d", ""}, kError, std::nullopt, "option needs a directory name:\n  -d"},
      {{"extra"}, kError, std::nullopt, "unexpected argument:\n  extra"},
      {{"-"}, kError, std::nullopt, "unexpected argument:\n  -"},
      // An error overrides --help wherever it stands, and the first wrong argument is named.
      {{"--help", "extra", "-x"}, kError, std::nullopt, "unexpected argument:\n  extra"},
      {{"-x", "--help"}, kError, std::nullopt, "unknown option:\n  -x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
    // What folder a usage error leaves behind is not laid down.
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
  // A switch refuses a value even when the value looks like consent.
  EXPECT_EQ(Parse({"--screen-reader=1"}).error, "option takes no value:\n  --screen-reader");
  EXPECT_TRUE(ScreenReaderFromEnvironment("1"));
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile. Nothing but exactly "1" turns the mode on, so "1 " with its blank does not.
  for (const char* off : {static_cast<const char*>(nullptr), "", "0", "yes", "1 "})
    EXPECT_FALSE(ScreenReaderFromEnvironment(off)) << (off ? off : "unset");
}

TEST(CommandLineTest, AUsageErrorNamesTheArgumentOnALineOfItsOwnThenWhereToLook) {
  EXPECT_EQ(UsageErrorText(Parse({"-x"})),
            "vondalix: unknown option:\n  -x\nTry 'vondalix --help'.\n");
}

}  // namespace
}  // namespace vondalix

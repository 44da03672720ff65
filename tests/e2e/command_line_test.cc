// The command line, and the checks made before the screen is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr std::string_view kUsageLine = "Usage: vondalix [-d DIR] [-r]";
constexpr std::string_view kTryHelp = "Try 'vondalix --help'.";

struct Case {
  const char* command;    // a shell command in which "$0" is the game
  const char* firstLine;  // and the lines after it, when the message quotes a value
};

class CommandLineTest : public ::testing::Test {
 protected:
  // Runs `command` in a shell that then writes the game's exit status on a line of its own.
  std::unique_ptr<PtySession> Run(const std::string& command, int rows = 25) {
    return std::make_unique<PtySession>(SessionOptions{
        .argv = {"/bin/sh", "-c", command + "; echo \"status $?\"", VONDALIX_BINARY},
        .workDir = dir_.path(),
        .rows = rows,
        .extraEnv = {},
    });
  }

  ScratchDir dir_;
};

TEST_F(CommandLineTest, HelpAndVersionPrintAndSucceed) {
  // On standard output, and on a screen tall enough to keep all of it.
  auto help = Run("\"$0\" --help 2>/dev/null", 60);
  ASSERT_EQ(help->WaitExit(), 0) << help->Describe();
  EXPECT_EQ(help->screen().Row(1), kUsageLine);
  EXPECT_TRUE(help->screen().ContainsIgnoringBlanks("VONDALIX_SOUND")) << help->Describe();
  EXPECT_TRUE(help->screen().ContainsIgnoringBlanks("status 0")) << help->Describe();

  auto version = Run("\"$0\" --version");
  ASSERT_EQ(version->WaitExit(), 0) << version->Describe();
  EXPECT_TRUE(version->screen().Row(1).starts_with("vondalix ")) << version->Describe();
  EXPECT_EQ(version->screen().Row(2), "status 0");
}

TEST_F(CommandLineTest, AWrongArgumentIsNamedOnALineOfItsOwnThenWhereToLook) {
  for (const Case& c :
       {Case{"\"$0\" -x 2>&1 >/dev/null", "vondalix: unknown option:\n  -x"},  // on stderr
        Case{"\"$0\" --help extra", "vondalix: unexpected argument:\n  extra"},
        Case{"\"$0\" --dir", "vondalix: option needs a directory name:\n  --dir"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1) + "\n" + run->screen().Row(2), c.firstLine) << run->Describe();
    EXPECT_EQ(run->screen().Row(3), kTryHelp) << run->Describe();
    EXPECT_EQ(run->screen().Row(4), "status 2") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

TEST_F(CommandLineTest, WhenTheGameCannotStartItSaysWhy) {
  for (const Case& c :
       {Case{"\"$0\" </dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"\"$0\" >/dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"TERM=dumb \"$0\"", "vondalix: TERM is \"dumb\": this terminal cannot place text"},
        Case{"TERM=vondalix-no-such-terminal \"$0\"",
             "vondalix: the terminal's type, TERM, is not known to terminfo:\n"
             "  vondalix-no-such-terminal"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    // A value the message quotes stands on the next line.
    const std::string_view message = c.firstLine;
    const std::size_t lines = 1 + std::count(message.begin(), message.end(), '\n');
    std::string shown;
    for (int row = 1; row <= static_cast<int>(lines); ++row) {
      shown += (row > 1 ? "\n" : "") + run->screen().Row(row);
    }
    EXPECT_EQ(shown, message) << run->Describe();
    EXPECT_EQ(run->screen().Row(static_cast<int>(lines) + 1), "status 1") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

TEST_F(CommandLineTest, AnUnusableDirectoryIsNamedOnALineOfItsOwn) {
  dir_.Write("afile", "x");
  for (const char* command : {"\"$0\" -d afile", "VONDALIX_DIR=afile \"$0\""}) {
    auto run = Run(command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1), "vondalix: cannot keep the game's files in this directory:")
        << run->Describe();
    EXPECT_EQ(run->screen().Row(2), "  afile") << run->Describe();
    EXPECT_EQ(run->screen().Row(3), "  it is not a directory") << run->Describe();
    EXPECT_EQ(run->screen().Row(4), "status 1") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e

// The command line, and the checks made before the screen is touched.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr std::string_view kUsageLine = "Usage: vondalix [-d DIR] [-r]";
constexpr std::string_view kTryHelp = "Try 'vondalix --help'.";

struct Case {
  const char* command;  // a shell command in which "$0" is the game
  const char* firstLine;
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

TEST_F(CommandLineTest, AWrongArgumentIsNamedInOneLineThenWhereToLook) {
  for (const Case& c :
       {Case{"\"$0\" -x 2>&1 >/dev/null", "vondalix: unknown option '-x'"},  // on stderr
        Case{"\"$0\" --help extra", "vondalix: unexpected argument 'extra'"},
        Case{"\"$0\" --dir", "vondalix: option '--dir' needs a folder name"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1), c.firstLine) << run->Describe();
    EXPECT_EQ(run->screen().Row(2), kTryHelp) << run->Describe();
    EXPECT_EQ(run->screen().Row(3), "status 2") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

TEST_F(CommandLineTest, WhenTheGameCannotStartOneLineSaysWhy) {
  dir_.Write("afile", "x");
  for (const Case& c :
       {Case{"\"$0\" </dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"\"$0\" >/dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"TERM=dumb \"$0\"", "vondalix: TERM is \"dumb\": this terminal cannot place text"},
        Case{"\"$0\" -d afile",
             "vondalix: cannot keep the game's files in 'afile': it is not a folder"},
        Case{"VONDALIX_DIR=afile \"$0\"",
             "vondalix: cannot keep the game's files in 'afile': it is not a folder"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1), c.firstLine) << run->Describe();
    EXPECT_EQ(run->screen().Row(2), "status 1") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e

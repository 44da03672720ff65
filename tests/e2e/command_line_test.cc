// The command line, and the checks made before the screen is touched.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr std::string_view kUsageLine = "Usage: vondalix [--help | --version]";

struct Case {
  const char* command;  // a shell command in which "$0" is the game
  const char* firstLine;
};

class CommandLineTest : public ::testing::Test {
 protected:
  // Runs `command` in a shell that then writes the game's exit status on a line of its own.
  std::unique_ptr<PtySession> Run(const std::string& command) {
    return std::make_unique<PtySession>(SessionOptions{
        .argv = {"/bin/sh", "-c", command + "; echo \"status $?\"", VONDALIX_BINARY},
        .workDir = dir_.path(),
        .extraEnv = {},
    });
  }

  ScratchDir dir_;
};

TEST_F(CommandLineTest, HelpAndVersionPrintAndSucceed) {
  auto help = Run("\"$0\" --help");
  ASSERT_EQ(help->WaitExit(), 0) << help->Describe();
  EXPECT_EQ(help->screen().Row(1), kUsageLine);
  EXPECT_TRUE(help->screen().ContainsIgnoringBlanks("VONDALIX_SOUND")) << help->Describe();
  EXPECT_TRUE(help->screen().ContainsIgnoringBlanks("status 0")) << help->Describe();

  auto version = Run("\"$0\" --version");
  ASSERT_EQ(version->WaitExit(), 0) << version->Describe();
  EXPECT_TRUE(version->screen().Row(1).starts_with("vondalix ")) << version->Describe();
  EXPECT_EQ(version->screen().Row(2), "status 0");
}

TEST_F(CommandLineTest, AWrongArgumentIsNamedAndTheUsageFollows) {
  for (const Case& c :
       {Case{"\"$0\" -x", "vondalix: unknown argument '-x'"},
        Case{"\"$0\" --help extra", "vondalix: unexpected argument 'extra'"},
        Case{"\"$0\" --version --help", "vondalix: unexpected argument '--help'"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1), c.firstLine) << run->Describe();
    EXPECT_EQ(run->screen().Row(2), kUsageLine) << run->Describe();
    EXPECT_TRUE(run->screen().ContainsIgnoringBlanks("status 2")) << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

TEST_F(CommandLineTest, WithoutAUsableTerminalOneLineSaysWhy) {
  for (const Case& c :
       {Case{"\"$0\" </dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"\"$0\" >/dev/null", "vondalix: standard input and output must be a terminal"},
        Case{"TERM=dumb \"$0\"", "vondalix: TERM is \"dumb\": this terminal cannot place text"}}) {
    auto run = Run(c.command);
    ASSERT_EQ(run->WaitExit(), 0) << run->Describe();
    EXPECT_EQ(run->screen().Row(1), c.firstLine) << run->Describe();
    EXPECT_EQ(run->screen().Row(2), "status 1") << run->Describe();
  }
  EXPECT_FALSE(dir_.Exists("kwcolor.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e

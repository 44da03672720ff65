// The signals that end the program end it by themselves, after the terminal is restored, so
// that a shell sees the program killed by them and acts on it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

struct SignalCase {
  const char* label;
  int signal;
  const char* typed;  // the key the terminal turns into the signal; null: sent with kill
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.label; }

class EndSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndSignalTest, KillsTheProgramAfterRestoringTheTerminal) {
  const SignalCase& c = GetParam();
  ScratchDir dir;
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game));
  if (c.typed != nullptr) {
    game->Send(c.typed);
  } else {
    game->Signal(c.signal);
  }
  ASSERT_EQ(game->WaitExit(), 128 + c.signal) << game->Describe();
  ASSERT_TRUE(KilledBy(*game, c.signal));
  EXPECT_FALSE(WCOREDUMP(game->WaitStatus().value_or(0)));
  EXPECT_TRUE(game->screen().CursorVisible());
  EXPECT_TRUE(game->screen().Find(kMenuLine.substr(0, 20)).has_value()) << game->Describe();
  // No game was on: nothing is saved.
  EXPECT_FALSE(dir.Exists("display.rdb"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, nullptr},
                                           SignalCase{"SIGTERM", SIGTERM, nullptr},
                                           SignalCase{"SIGHUP", SIGHUP, nullptr},
                                           SignalCase{"SIGQUIT", SIGQUIT, nullptr},
                                           // The terminal turns Ctrl-C into SIGINT for the game.
                                           SignalCase{"CtrlC", SIGINT, "\x03"},
                                           SignalCase{"CtrlBackslash", SIGQUIT, "\x1c"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A shell that runs the game in a loop stops at a Ctrl-C, as it does for any program: it
// knows the game was killed by SIGINT, not that it chose to exit with 130.
TEST(ShellLoopTest, CtrlCStopsTheLoop) {
  ScratchDir dir;
  PtySession shell(SessionOptions{
      .argv = {"/bin/bash", "-c", "for i in 1 2; do \"$0\"; echo \"ended $?\" >> runs; done",
               VONDALIX_BINARY},
      .workDir = dir.path(),
      .extraEnv = {},
  });
  ASSERT_TRUE(ToMainMenu(shell));
  shell.Send("\x03");
  ASSERT_EQ(shell.WaitExit(), 128 + SIGINT) << shell.Describe();
  EXPECT_FALSE(dir.Exists("runs")) << dir.Read("runs").value_or("");
}

}  // namespace
}  // namespace vondalix::e2e

// Ctrl-Z under a job-control shell, for each terminal host: while the game is stopped the
// shell has the terminal's modes as they were before the game, and after `fg` the game takes
// the terminal back with its own modes and shows what it was waiting on.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// The modes the game plays in: no echo (it echoes what it takes), and no flow control, which
// would let Ctrl-S freeze the display.
::testing::AssertionResult PlayingModes(const PtySession& shell) {
  const std::optional<termios> modes = shell.Modes();
  if (!modes) return ::testing::AssertionFailure() << "no modes";
  if (modes->c_lflag & ECHO) return ::testing::AssertionFailure() << "echo is on";
  if (modes->c_lflag & ICANON) return ::testing::AssertionFailure() << "lines are edited";
  if (modes->c_iflag & IXON) return ::testing::AssertionFailure() << "IXON is on";
  if (!(modes->c_lflag & ISIG)) return ::testing::AssertionFailure() << "no signal keys";
  return ::testing::AssertionSuccess();
}

struct HostCase {
  const char* label;
  const char* arguments;  // after the program on the shell's command line
  // An interactive shell with job control, without start-up files, whose prompts count up.
  // bash gives a stopped job's terminal its own saved modes back; dash takes them as it finds
  // them, so that only there a game that did not restore them shows.
  std::vector<std::string> shell;
  std::vector<std::string> shellEnv;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.label; }

const std::vector<std::string> kBash = {"/bin/bash", "--norc", "--noprofile", "-i"};
const std::vector<std::string> kBashEnv = {"PS1=p$n> ", "PROMPT_COMMAND=n=$((n + 1))"};
const std::vector<std::string> kDash = {"/bin/dash", "-i"};
const std::vector<std::string> kDashEnv = {"PS1=p$((n = n + 1))> ", "ENV="};

// The shell's prompts are numbered ("p1> ", "p2> ", ...), so that a wait for the next one
// cannot be met by an earlier one still on the screen.
PtySession::Condition Prompt(int number) {
  const std::string prompt = "p" + std::to_string(number) + "> ";
  return [prompt](const VirtualTerminal& screen) { return screen.Find(prompt).has_value(); };
}

class SuspendTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(SuspendTest, CtrlZGivesTheShellItsModesAndFgGivesTheGameBack) {
  const HostCase& c = GetParam();
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  PtySession shell(SessionOptions{.argv = c.shell, .workDir = dir.path(), .extraEnv = c.shellEnv});
  ASSERT_TRUE(shell.WaitUntil(Prompt(1))) << shell.Describe();
  shell.Send(std::string("stty -g > before; ") + VONDALIX_BINARY + c.arguments + "\r");
  ASSERT_TRUE(shell.WaitUntil(
      [](const VirtualTerminal& screen) {
        return screen.Find(std::string(kPressAnyKey)).has_value();
      },
      Settled()))
      << shell.Describe();
  EXPECT_TRUE(PlayingModes(shell));

  // Ctrl-Z: the shell takes the terminal back, with the modes of before.
  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitUntil(Prompt(2), Settled())) << shell.Describe();
  shell.Send("stty -g > stopped\r");
  ASSERT_TRUE(shell.WaitUntil(Prompt(3))) << shell.Describe();
  ASSERT_TRUE(dir.Read("before").has_value());
  EXPECT_EQ(dir.Read("stopped"), dir.Read("before"));

  // fg: the game shows what it waits on again (the title screen, or the question on a row of
  // its own), in its own modes.
  const std::uint64_t mark = shell.BytesSeen();
  shell.Send("fg\r");
  ASSERT_TRUE(shell.WaitUntil(
      [](const VirtualTerminal& screen) {
        const Position cursor = screen.Cursor();
        return screen.Row(cursor.row).starts_with(std::string(kPressAnyKey)) ||
               screen.Text(13, 25, static_cast<int>(kPressAnyKey.size())) == kPressAnyKey;
      },
      Settled().After(mark)))
      << shell.Describe();
  EXPECT_TRUE(PlayingModes(shell));

  // The game goes on: a key, Q, and the shell is back with its modes.
  shell.Send(" ");
  ASSERT_TRUE(shell.WaitUntil(
      [](const VirtualTerminal& screen) { return screen.Find("(N/C/P/Q)").has_value(); },
      Settled()))
      << shell.Describe();
  shell.Send("q");
  ASSERT_TRUE(shell.WaitUntil(Prompt(4))) << shell.Describe();
  shell.Send("stty -g > after; exit\r");
  ASSERT_EQ(shell.WaitExit(), 0) << shell.Describe();
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SuspendTest,
    ::testing::Values(HostCase{"FullScreenUnderBash", "", kBash, kBashEnv},
                      HostCase{"ScreenReaderUnderBash", " -r", kBash, kBashEnv},
                      HostCase{"FullScreenUnderDash", "", kDash, kDashEnv},
                      HostCase{"ScreenReaderUnderDash", " -r", kDash, kDashEnv}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vondalix::e2e

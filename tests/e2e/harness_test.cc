// The pseudo-terminal harness itself, driven by small shell programs instead of the game.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "e2e/fast_clock.h"
#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"

namespace vondalix::e2e {
namespace {

// Gives each test a directory and a way to run a shell script in it. The directory is a member, so
// it outlives the sessions that are local to a test, whose destructors kill programs still
// running.
class HarnessTest : public ::testing::Test {
 protected:
  PtySession Shell(std::string script, int rows = 25, int cols = 80,
                   std::vector<std::string> extraEnv = {}) {
    // The session's terminal holds a callback that captures the session's address. Returning the
    // temporary directly builds it in the caller's variable, so that address stays right.
    return PtySession(SessionOptions{.argv = {"/bin/sh", "-c", std::move(script)},
                                     .workDir = dir_.path(),
                                     .rows = rows,
                                     .cols = cols,
                                     .extraEnv = std::move(extraEnv)});
  }

  ScratchDir dir_;
};

// DOS numbers blue 1 and red 4 where ANSI has red 1 and blue 4. So ANSI 3, red and green, becomes
// 4 + 2 = 6, and bright red 9 becomes 8 + 4 = 12.
TEST(DosColourTest, PaletteIndicesMapBackToTheVgaColours) {
  struct Case {
    int index;
    int dos;
  };
  // The 256-colour entries nearest to each VGA colour, and the ANSI order of the first 16.
  const Case cases[] = {{16, 0},   {19, 1},   {34, 2},   {37, 3},   {124, 4}, {127, 5},
                        {130, 6},  {248, 7},  {240, 8},  {63, 9},   {83, 10}, {87, 11},
                        {203, 12}, {207, 13}, {227, 14}, {231, 15}, {1, 4},   {4, 1},
                        {3, 6},    {9, 12},   {12, 9},   {15, 15}};
  for (const Case& c : cases) EXPECT_EQ(DosColourFromIndex(c.index), c.dos) << c.index;
  // Brown is the odd one of the VGA colours: its green is halved to 0x55, which must not make it
  // fall to another entry.
  EXPECT_EQ(DosColourFromRgb(0xAA, 0x55, 0x00), 6);
  EXPECT_EQ(DosColourFromRgb(0xFF, 0xFF, 0x55), 14);
}

TEST_F(HarnessTest, ReadsTextColoursAndCursorAtTheirCells) {
  // The octal bytes are three box characters of three bytes each, which must take one cell apiece:
  // columns 10 to 12, then "cyan" from 14 and "Wait!" from 19.
  PtySession shell = Shell(
      "printf '\\033[2J\\033[3;45H\\033[38;5;231;48;5;16mVondalix"
      "\\033[11;10H\\033[38;5;37m\\342\\225\\224\\342\\225\\220\\342\\225\\227 cyan"
      "\\033[0;30;47m Wait! \\033[20;30H'; sleep 30");
  ASSERT_TRUE(shell.WaitForText(11, 19, "Wait!", Settled(Millis{50}))) << shell.Describe();
  const VirtualTerminal& screen = shell.screen();
  EXPECT_EQ(screen.Text(3, 45, 8), "Vondalix");
  EXPECT_EQ(screen.Cell(3, 45).fg, 15);
  EXPECT_EQ(screen.Cell(3, 52).bg, 0);
  EXPECT_EQ(screen.Text(11, 10, 8), "╔═╗ cyan");
  EXPECT_EQ(screen.Cell(11, 10).fg, 3);
  EXPECT_EQ(screen.Cell(11, 19).fg, 0);
  EXPECT_EQ(screen.Cell(11, 19).bg, 7);
  EXPECT_EQ(screen.Cell(1, 1).fg, kDefaultColour);
  EXPECT_EQ(screen.Cursor(), (Position{20, 30}));
  EXPECT_EQ(screen.Find("cyan"), (Position{11, 14}));
  // Row keeps the 44 blanks before the text and drops those after it.
  EXPECT_EQ(screen.Row(3), std::string(44, ' ') + "Vondalix");
}

TEST_F(HarnessTest, FindsAMessageWrappedOverRows) {
  // The break falls inside a word, and the rest of the 60-column row is blank, so only a search
  // that skips blanks can match.
  PtySession shell = Shell("printf 'needs a termi'; printf '\\nnal of at least'; sleep 30", 20, 60);
  ASSERT_TRUE(shell.WaitUntil([](const VirtualTerminal& screen) {
    return screen.ContainsIgnoringBlanks("needs a terminal of at least");
  })) << shell.Describe();
  EXPECT_FALSE(shell.screen().ContainsIgnoringBlanks("needs a terminal of at most"));
}

// The variable is set before the session starts, so a child that inherited the test's environment
// would print 1. The empty field in "yes||" shows that it did not.
TEST_F(HarnessTest, StartsInTheWorkDirWithACleanEnvironment) {
  setenv("VONDALIX_HARNESS_LEAK", "1", 1);
  PtySession shell = Shell(
      "printf '%s|%s|%s|%s|%s|%s|' \"$TERM\" \"$LANG\" \"$VONDALIX_SOUND\" \"$EXTRA\" "
      "\"$VONDALIX_HARNESS_LEAK\" \"$(pwd)\"; sleep 30",
      25, 80, {"EXTRA=yes"});
  unsetenv("VONDALIX_HARNESS_LEAK");  // the child's environment was made at the start
  const std::string expected = "xterm-256color|C.UTF-8|off|yes||" + dir_.path().string() + "|";
  EXPECT_TRUE(shell.WaitUntil([&](const VirtualTerminal& screen) {
    return screen.ContainsIgnoringBlanks(expected);
  })) << shell.Describe();
}

TEST_F(HarnessTest, AnExtraVariableReplacesTheDefaultOfItsName) {
  // The count of 1 matters as much as the value: a second TERM entry would leave the outcome to
  // whichever is found first.
  PtySession shell = Shell("printf '%s|%s|' \"$TERM\" \"$(env | grep -c '^TERM=')\"; sleep 30", 25,
                           80, {"TERM=vt100"});
  EXPECT_TRUE(shell.WaitUntil([](const VirtualTerminal& screen) {
    return screen.ContainsIgnoringBlanks("vt100|1|");
  })) << shell.Describe();
}

TEST_F(HarnessTest, ReportsTheExitStatusAsAShellDoes) {
  struct Case {
    const char* script;
    int status;
  };
  // The last script kills its own shell with signal 15, hence 128 + 15 = 143.
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 143}}) {
    PtySession shell = Shell(c.script);
    EXPECT_EQ(shell.WaitExit(), c.status) << c.script;
  }
}

TEST_F(HarnessTest, KeepsTheLastOutputOfAProgramThatEnded) {
  // Nothing keeps this program alive after printing, so its end may be noticed before its output
  // is read. WaitExit has to drain the terminal first.
  PtySession shell = Shell("printf '\\033[20;30HGAME OVER.'");
  ASSERT_EQ(shell.WaitExit(), 0);
  EXPECT_EQ(shell.screen().Text(20, 30, 10), "GAME OVER.");
}

TEST_F(HarnessTest, DeliversSignalsAndResizes) {
  // A shell runs a trap only after its foreground command returns, so the loop sleeps in short
  // steps. "ready" is printed once the trap is set, which makes it safe to resize.
  PtySession shell = Shell(
      "trap 'printf \"size %s.\" \"$(stty size)\"' WINCH; printf ready; "
      "while :; do sleep 0.05; done");
  ASSERT_TRUE(shell.WaitForText(1, 1, "ready")) << shell.Describe();
  shell.Resize(30, 100);
  ASSERT_TRUE(shell.WaitUntil([](const VirtualTerminal& screen) {
    return screen.Find("size 30 100.").has_value();
  })) << shell.Describe();
  EXPECT_EQ(shell.screen().cols(), 100);
  shell.Signal(SIGTERM);
  EXPECT_EQ(shell.WaitExit(), 143);
}

TEST_F(HarnessTest, SendsKeysAsTheTerminalModesSay) {
  struct Case {
    const char* modes;
    const char* upArrow;
  };
  // ncurses switches the terminal to application cursor keys; a plain terminal sends CSI.
  for (const Case& c : {Case{"", "1b 5b 41"}, Case{"\\033[?1h", "1b 4f 41"}}) {
    // Without -icanon, head would get nothing until Enter; without -echo, the key's bytes would
    // also be echoed to the screen. "ready" follows the mode switch in the output, so the emulator
    // has seen the switch before the key is pressed.
    PtySession shell = Shell(std::string("printf '") + c.modes +
                             "'; stty -echo -icanon; printf ready; head -c 3 | od -An -tx1; "
                             "sleep 30");
    ASSERT_TRUE(shell.WaitForText(1, 1, "ready")) << shell.Describe();
    shell.Press(SpecialKey::kUp);
    EXPECT_TRUE(shell.WaitUntil([&](const VirtualTerminal& screen) {
      return screen.Find(c.upArrow).has_value();
    })) << shell.Describe();
  }
}

TEST_F(HarnessTest, AWaitCountsOnlyOutputAfterItsMark) {
  PtySession shell = Shell("echo one; read answer; echo two; sleep 30");
  const auto showsOne = [](const VirtualTerminal& screen) {
    return screen.Find("one").has_value();
  };
  ASSERT_TRUE(shell.WaitUntil(showsOne, Settled(Millis{50}))) << shell.Describe();
  const std::uint64_t mark = shell.BytesSeen();
  // "one" is still on the screen, but no byte has come since the mark, so the wait must time out.
  EXPECT_FALSE(shell.WaitUntil(showsOne, Within(Millis{200}).After(mark)));
  // The terminal turns the carriage return into a newline, which completes the `read`. The
  // settling time of the next wait leaves room for "two" to follow the echoed input.
  shell.Send("x\r");
  EXPECT_TRUE(shell.WaitUntil(showsOne, Settled(Millis{50}).After(mark)));
  EXPECT_TRUE(shell.screen().Find("two").has_value()) << shell.Describe();
}

TEST_F(HarnessTest, AWaitEndsAtItsTimeoutAndTheProgramIsKilledWithTheSession) {
  pid_t pid = 0;
  {
    PtySession shell = Shell("sleep 60");
    pid = shell.pid();
    EXPECT_FALSE(shell.WaitForText(1, 1, "never", Within(Millis{100})));
    EXPECT_TRUE(shell.WaitQuiet(Millis{50}));
  }
  errno = 0;
  // Signal 0 only tests whether the process exists. A killed child that nobody has waited for
  // still does, so ESRCH shows that the destructor reaped it as well.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(HarnessTest, FindsTheProgramAShellStarted) {
  // The inner shell says "ready" and becomes the sleep, so the sleep is the outer one's child.
  PtySession shell = Shell("/bin/sh -c 'printf ready; exec sleep 60'; echo after");
  ASSERT_TRUE(shell.WaitForText(1, 1, "ready")) << shell.Describe();
  const std::vector<pid_t> children = ChildrenOf(shell.pid());
  ASSERT_EQ(children.size(), 1u);
  kill(children.front(), SIGTERM);
  EXPECT_EQ(shell.WaitExit(), 0);
  EXPECT_TRUE(shell.screen().Find("after").has_value()) << shell.Describe();
}

TEST_F(HarnessTest, TheFastClockSpeedsUpSleeps) {
  const std::vector<std::string> fast = FastClockEnvironment();
  if (fast.empty()) GTEST_SKIP() << "libfaketime is not installed";
  // Longer than the wait, unless the program's clock runs fast.
  const std::string seconds = std::to_string(2 * kDefaultTimeout.count() / 1000);
  PtySession shell = Shell("sleep " + seconds + "; echo woke", 25, 80, fast);
  EXPECT_TRUE(shell.WaitForText(1, 1, "woke")) << shell.Describe();
}

}  // namespace
}  // namespace vondalix::e2e

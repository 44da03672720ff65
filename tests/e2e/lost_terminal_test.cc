// The last second of a game, a closed pipe and a hang-up that comes with the end of input: in
// each, what the player had is kept, and the program ends as its cause says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

std::string Int16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A saved game of two seats.
std::string SaveRecord(int round, int bank, int ante, const std::string& first, int firstMoney,
                       const std::string& second, int secondMoney) {
  std::string record = "N" + Int16(round) + Int16(bank) + Int16(ante) + Int16(2);
  record += (first + std::string(9, ' ')).substr(0, 9) + Int16(firstMoney);
  record += (second + std::string(9, ' ')).substr(0, 9) + Int16(secondMoney);
  for (int seat = 3; seat <= 6; ++seat) record += std::string(9, ' ') + Int16(0);
  return record;
}

// Bob, with 1 dollar and nothing in the bank to borrow, is out before the continued game's
// round 5: Ann has won as soon as the game is continued.
void DecidedOnContinue(const ScratchDir& dir) {
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", SaveRecord(5, 0, 5, "Ann", 50, "Bob", 1));
}

const std::string kAnnsResult = Int16(5) + Int16(2) + "Ann      ";

enum class Mode { kFullScreen, kScreenReader };

std::unique_ptr<PtySession> Start(const ScratchDir& dir, Mode mode) {
  if (mode == Mode::kFullScreen) return StartGame(dir);
  return std::make_unique<PtySession>(SessionOptions{
      .argv = {VONDALIX_BINARY, "-r"}, .workDir = dir.path(), .extraEnv = {"TERM=dumb"}});
}

bool Shows(PtySession& game, std::string_view text) {
  return game.WaitUntil(
      [&](const VirtualTerminal& screen) { return screen.Find(text).has_value(); });
}

struct LastSecondCase {
  const char* label;
  Mode mode;
  char answer;
  int hangUpAfterMs;  // after the answer is sent
  bool lockHeld;      // the Hall of Fame's lock held by another program until the hang-up
};

void PrintTo(const LastSecondCase& c, std::ostream* out) { *out << c.label; }

class LastSecondTest : public ::testing::TestWithParam<LastSecondCase> {};

// A hang-up anywhere from the decision to the table written enters the result, once.
TEST_P(LastSecondTest, AHangUpAfterTheAnswerEntersTheResultOnce) {
  const LastSecondCase& c = GetParam();
  ScratchDir dir;
  DecidedOnContinue(dir);
  int lock = -1;
  if (c.lockHeld) {
    dir.Write("kwfame.rdb", "");
    lock = open((dir.path() / "kwfame.rdb").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
  }
  auto game = Start(dir, c.mode);
  game->Send(" c");
  ASSERT_TRUE(Shows(*game, "Play Again (Y/N)?")) << game->Describe();
  game->Send(std::string(1, c.answer));
  if (c.lockHeld) {
    ASSERT_TRUE(Shows(*game, "kwfame.rdb is locked by another program")) << game->Describe();
  } else {
    // Where in the second before the table the hang-up lands; the result may be in by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.hangUpAfterMs));
  }
  game->Signal(SIGHUP);
  if (lock >= 0) close(lock);

  ASSERT_EQ(game->WaitExit(), 128 + SIGHUP) << game->Describe();
  EXPECT_EQ(Hex(dir.Read("kwfame.rdb").value_or("")), Hex(kAnnsResult)) << "entered once";
  EXPECT_FALSE(dir.Exists("display.rdb"));
}

INSTANTIATE_TEST_SUITE_P(
    LostTerminal, LastSecondTest,
    ::testing::Values(LastSecondCase{"y_at_once", Mode::kFullScreen, 'y', 0, false},
                      LastSecondCase{"y_after_300ms", Mode::kFullScreen, 'y', 300, false},
                      LastSecondCase{"y_after_900ms", Mode::kFullScreen, 'y', 900, false},
                      LastSecondCase{"n_at_once", Mode::kFullScreen, 'n', 0, false},
                      LastSecondCase{"n_after_300ms", Mode::kFullScreen, 'n', 300, false},
                      LastSecondCase{"n_after_900ms", Mode::kFullScreen, 'n', 900, false},
                      LastSecondCase{"n_in_the_lock_wait", Mode::kFullScreen, 'n', 0, true},
                      LastSecondCase{"reader_y_at_once", Mode::kScreenReader, 'y', 0, false},
                      LastSecondCase{"reader_y_after_300ms", Mode::kScreenReader, 'y', 300, false},
                      LastSecondCase{"reader_n_after_900ms", Mode::kScreenReader, 'n', 900, false},
                      LastSecondCase{"reader_y_in_the_lock_wait", Mode::kScreenReader, 'y', 0,
                                     true}),
    [](const auto& info) { return std::string(info.param.label); });

// `vondalix -r | <a reader that stops at the roll prompt>`, then a roll: the game's output has
// no reader any more, which ends it as a lost terminal does.
TEST(LostTerminalTest, AClosedPipeInTheScreenReaderModeSavesTheGameAndRestoresTheModes) {
  ScratchDir dir;
  const std::string save = SaveRecord(5, 50, 5, "Ann", 50, "Bob", 50);
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", save);
  PtySession shell(SessionOptions{
      .argv = {"/bin/sh", "-c",
               "stty -g > stty-before; { TERM=dumb \"$0\" -r; echo $? > exit-status; } | "
               "{ sed '/to roll dice/q' > seen; echo reader-gone; }; stty -g > stty-after; "
               "echo all-done",
               VONDALIX_BINARY},
      .workDir = dir.path(),
      .extraEnv = {},
  });
  shell.Send(" c");
  ASSERT_TRUE(Shows(shell, "reader-gone")) << shell.Describe();
  ASSERT_FALSE(dir.Exists("display.rdb")) << "continued";
  shell.Send(" ");
  ASSERT_TRUE(Shows(shell, "all-done")) << shell.Describe();

  EXPECT_EQ(dir.Read("exit-status"), "1\n");
  ASSERT_TRUE(dir.Read("stty-before").has_value());
  EXPECT_EQ(dir.Read("stty-before"), dir.Read("stty-after"));
  EXPECT_EQ(Hex(dir.Read("display.rdb").value_or("")), Hex(save)) << "the round starts afresh";
}

// The game stopped, SIGHUP sent and the terminal closed, then the game let go on: its first
// poll finds both the hang-up and the end of input, however they were ordered.
TEST(LostTerminalTest, AHangUpTogetherWithTheEndOfInputEndsAsTheHangUp) {
  for (Mode mode : {Mode::kFullScreen, Mode::kScreenReader}) {
    SCOPED_TRACE(mode == Mode::kFullScreen ? "full screen" : "screen reader");
    ScratchDir dir;
    dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
    const std::string save = SaveRecord(5, 50, 5, "Ann", 50, "Bob", 50);
    dir.Write("display.rdb", save);
    auto game = Start(dir, mode);
    game->Send(" c");
    ASSERT_TRUE(Shows(*game, "to roll dice")) << game->Describe();
    game->Signal(SIGSTOP);
    siginfo_t stopped{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(game->pid()), &stopped, WSTOPPED | WNOWAIT), 0);
    game->Signal(SIGHUP);
    game->CloseTerminal();
    game->Signal(SIGCONT);
    ASSERT_EQ(game->WaitExit(), 128 + SIGHUP);
    EXPECT_EQ(Hex(dir.Read("display.rdb").value_or("")), Hex(save)) << "saved";
  }
}

// The terminal closed with no signal sent by anyone but the kernel, whose SIGHUP comes a
// moment after the game can read the end of input.
TEST(LostTerminalTest, AClosedTerminalEndsAsAHangUp) {
  for (Mode mode : {Mode::kFullScreen, Mode::kScreenReader}) {
    SCOPED_TRACE(mode == Mode::kFullScreen ? "full screen" : "screen reader");
    ScratchDir dir;
    dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
    auto game = Start(dir, mode);
    game->Send(" ");
    ASSERT_TRUE(Shows(*game, "Quit (N/C/P/Q)")) << game->Describe();
    game->CloseTerminal();
    EXPECT_EQ(game->WaitExit(), 128 + SIGHUP);
  }
}

// Two terminals in one folder press C at the same moment: one continues the saved game, the
// other finds none.
TEST(LostTerminalTest, TwoGamesPressingCAtOnceContinueTheSaveOnce) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", SaveRecord(5, 50, 5, "Ann", 50, "Bob", 50));
  auto first = Start(dir, Mode::kFullScreen);
  auto second = Start(dir, Mode::kFullScreen);
  for (PtySession* game : {first.get(), second.get()}) {
    ASSERT_TRUE(ToMainMenu(*game)) << game->Describe();
  }
  first->Send("c");
  second->Send("c");
  // The one that takes the save shows the roll prompt. The other finds no save and stays at
  // the menu, whose screen does not change: nothing need be written for it.
  const auto rollPrompt = [](const VirtualTerminal& screen) {
    return screen.Find("to roll dice").has_value();
  };
  PtySession* winner = nullptr;
  // Each game's output is waited on in turn, a little at a time; 30 s in all as a safety net.
  for (int round = 0; winner == nullptr && round < 300; ++round) {
    for (PtySession* game : {first.get(), second.get()}) {
      if (game->WaitUntil(rollPrompt, Within(Millis{50}))) {
        winner = game;
        break;
      }
    }
  }
  ASSERT_NE(winner, nullptr) << first->Describe() << second->Describe();
  ASSERT_TRUE(winner->WaitUntil(rollPrompt, Settled())) << winner->Describe();
  PtySession* other = winner == first.get() ? second.get() : first.get();
  // Keys are taken in order: once the next one answers at the menu, C was answered there, and
  // did not continue the game a second time.
  const std::uint64_t mark = other->BytesSeen();
  other->Send("n");
  ASSERT_TRUE(other->WaitUntil(
      [](const VirtualTerminal& screen) { return screen.Find("How many players").has_value(); },
      Settled().After(mark)))
      << other->Describe();
  EXPECT_EQ(dir.Read("display.rdb").value_or(""), "") << "continued once, and removed";
}

}  // namespace
}  // namespace vondalix::e2e

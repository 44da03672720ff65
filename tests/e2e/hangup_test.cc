// A game whose terminal goes away (a hang-up, SIGTERM, a closed window) is saved before the
// program ends, and the next start's "C" continues it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr int kRoundRow = 4;
constexpr int kRoundCol = 11;
constexpr int kAnteRow = 5;
constexpr int kAnteCol = 63;
constexpr int kMoneyCol = 22;

std::vector<std::string> BoardRows(const VirtualTerminal& screen) {
  std::vector<std::string> rows;
  for (int row = 3; row <= 14; ++row) rows.push_back(screen.Row(row));
  return rows;
}

// A three-seat game of 37 dollars each, waiting at Ann's first roll prompt.
::testing::AssertionResult AtTheFirstRollPrompt(PtySession& game) {
  if (auto result = ToMainMenu(game); !result) return result;
  if (auto result = SetUpNewGame(game, "37", {"Ann", "Bob", "Cy"}); !result) return result;
  const std::optional<PromptSeen> prompt = WaitForPrompt(game, 0);
  if (!prompt || prompt->prompt != Prompt::kRoll || prompt->name != "Ann") {
    return ::testing::AssertionFailure() << "no roll prompt for Ann\n" << game.Describe();
  }
  return ::testing::AssertionSuccess();
}

// A new start of the program in `dir`, continuing the saved game: its board once seat 1 is
// asked to roll.
std::vector<std::string> ContinuedBoard(const ScratchDir& dir) {
  auto game = StartGame(dir);
  EXPECT_TRUE(ToMainMenu(*game));
  game->Send("c");
  const std::optional<PromptSeen> prompt = WaitForPrompt(*game, game->BytesSeen());
  EXPECT_TRUE(prompt && prompt->prompt == Prompt::kRoll) << game->Describe();
  EXPECT_FALSE(dir.Exists("display.rdb")) << "continued once";
  return BoardRows(game->screen());
}

std::string Int16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The saved-game record of two seats.
std::string SaveRecord(int round, int bank, int ante,
                       const std::vector<std::pair<std::string, int>>& seats) {
  std::string record =
      "N" + Int16(round) + Int16(bank) + Int16(ante) + Int16(static_cast<int>(seats.size()));
  for (std::size_t seat = 0; seat < 6; ++seat) {
    const bool present = seat < seats.size();
    std::string name = present ? seats[seat].first : std::string();
    record += name.append(9, ' ').substr(0, 9);
    record += Int16(present ? seats[seat].second : 0);
  }
  return record;
}

// Rolls and takes the lowest die at every prompt, whoever is asked, until the game waits at
// `wanted`.
::testing::AssertionResult PlayTurnsUntil(PtySession& game, Prompt wanted) {
  for (std::uint64_t mark = game.BytesSeen();;) {
    const std::optional<PromptSeen> prompt = WaitForPrompt(game, mark);
    if (!prompt) return ::testing::AssertionFailure() << "no prompt\n" << game.Describe();
    if (prompt->prompt == wanted) return ::testing::AssertionSuccess();
    mark = game.BytesSeen();
    if (prompt->prompt == Prompt::kRoll) {
      game.Send(" ");
    } else if (const std::vector<int> dice = DiceShowing(game.screen());
               prompt->prompt == Prompt::kChoose && !dice.empty()) {
      game.Send(std::to_string(*std::min_element(dice.begin(), dice.end())));
    } else {
      return ::testing::AssertionFailure() << "an unexpected prompt\n" << game.Describe();
    }
  }
}

TEST(HangUpTest, SighupAtARollPromptSavesTheGameAndDiesBySighup) {
  ScratchDir dir;
  std::vector<std::string> board;
  {
    auto game = StartGame(dir);
    ASSERT_TRUE(AtTheFirstRollPrompt(*game));
    board = BoardRows(game->screen());
    game->Signal(SIGHUP);
    ASSERT_EQ(game->WaitExit(), 128 + SIGHUP) << game->Describe();
    EXPECT_TRUE(KilledBy(*game, SIGHUP));
  }
  ASSERT_EQ(dir.Read("display.rdb").value_or("").size(), 75u);
  EXPECT_EQ(ContinuedBoard(dir), board);
}

// The round is played by whoever is at the keyboard; its winner is asked for the new ante.
TEST(HangUpTest, SigtermAtTheNewAntePromptSavesTheSettledRound) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", SaveRecord(5, 50, 5, {{"Ann", 50}, {"Bob", 50}}));
  std::optional<int> ann;
  std::optional<int> bob;
  {
    // Its pauses on the fast clock where there is one.
    auto game = StartGame(dir, FastClockEnvironment());
    ASSERT_TRUE(ToMainMenu(*game));
    game->Send("c");
    ASSERT_TRUE(PlayTurnsUntil(*game, Prompt::kNewAnte));
    ann = NumberAt(game->screen(), 7, kMoneyCol);
    bob = NumberAt(game->screen(), 8, kMoneyCol);
    ASSERT_TRUE(ann && bob) << game->Describe();
    ASSERT_EQ(*ann + *bob, 100) << "the round is settled";
    game->Signal(SIGTERM);
    ASSERT_EQ(game->WaitExit(), 128 + SIGTERM) << game->Describe();
    EXPECT_TRUE(KilledBy(*game, SIGTERM));
  }

  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("c");
  ASSERT_TRUE(WaitForPrompt(*game, game->BytesSeen()).has_value()) << game->Describe();
  const VirtualTerminal& screen = game->screen();
  EXPECT_EQ(NumberAt(screen, kRoundRow, kRoundCol), 6) << game->Describe();
  EXPECT_EQ(NumberAt(screen, kAnteRow, kAnteCol), 5) << "the ante before the winner's choice";
  EXPECT_EQ(NumberAt(screen, 4, 39), 50);
  EXPECT_EQ(NumberAt(screen, 7, kMoneyCol), ann);
  EXPECT_EQ(NumberAt(screen, 8, kMoneyCol), bob);
}

// Bob, with 1 dollar and nothing in the bank to borrow, is eliminated before the continued
// game's round 5: Ann has won. The game is decided, so a hang-up at Play Again saves nothing
// but enters the result in the Hall of Fame.
TEST(HangUpTest, SighupAtPlayAgainEntersTheResultInTheHallOfFame) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", SaveRecord(5, 0, 5, {{"Ann", 50}, {"Bob", 1}}));
  auto game = StartGame(dir, FastClockEnvironment());
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("c");
  ASSERT_TRUE(PlayTurnsUntil(*game, Prompt::kPlayAgain));
  EXPECT_EQ(MessageLine(game->screen()), "Ann wins the game!");

  game->Signal(SIGHUP);
  ASSERT_EQ(game->WaitExit(), 128 + SIGHUP) << game->Describe();
  EXPECT_TRUE(KilledBy(*game, SIGHUP));
  EXPECT_EQ(game->screen().Text(1, 10, 12), "HALL OF FAME") << game->Describe();
  EXPECT_EQ(Hex(dir.Read("kwfame.rdb").value_or("")), Hex(Int16(5) + Int16(2) + "Ann      "));
  EXPECT_FALSE(dir.Exists("display.rdb"));
}

// After a hang-up the program still finishes what it must, here the Hall of Fame, whose file
// another program holds locked; Ctrl-\ (SIGQUIT) then still ends it at once, by its signal.
TEST(HangUpTest, CtrlBackslashStillEndsTheWaitAfterAHangUp) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  dir.Write("display.rdb", SaveRecord(5, 0, 5, {{"Ann", 50}, {"Bob", 1}}));
  dir.Write("kwfame.rdb", "");
  const int held = ::open((dir.path() / "kwfame.rdb").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto game = StartGame(dir, FastClockEnvironment());
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("c");
  ASSERT_TRUE(PlayTurnsUntil(*game, Prompt::kPlayAgain));

  game->Signal(SIGHUP);
  ASSERT_TRUE(game->WaitUntil([](const VirtualTerminal& screen) {
    return screen.Find("Waiting for the Hall of Fame").has_value();
  })) << game->Describe();
  game->Signal(SIGQUIT);
  ASSERT_EQ(game->WaitExit(), 128 + SIGQUIT) << game->Describe();
  EXPECT_TRUE(KilledBy(*game, SIGQUIT));
  EXPECT_EQ(dir.Read("kwfame.rdb"), "");
  ::close(held);
}

// The window closed: the kernel hangs up the terminal under the shell and the game alike.
TEST(HangUpTest, AClosedTerminalUnderAShellSavesTheGame) {
  ScratchDir dir;
  std::vector<std::string> board;
  {
    PtySession shell(SessionOptions{
        .argv = {"/bin/sh", "-c", "\"$0\"; echo next", VONDALIX_BINARY},
        .workDir = dir.path(),
        .extraEnv = {},
    });
    ASSERT_TRUE(AtTheFirstRollPrompt(shell));
    board = BoardRows(shell.screen());
    const std::vector<pid_t> game = ChildrenOf(shell.pid());
    ASSERT_EQ(game.size(), 1u);
    const int gameEnded = static_cast<int>(syscall(SYS_pidfd_open, game.front(), 0));
    ASSERT_GE(gameEnded, 0);
    shell.CloseTerminal();
    pollfd fd{gameEnded, POLLIN, 0};
    EXPECT_EQ(poll(&fd, 1, static_cast<int>(kDefaultTimeout.count())), 1) << "the game ended";
    close(gameEnded);
  }
  ASSERT_EQ(dir.Read("display.rdb").value_or("").size(), 75u);
  EXPECT_EQ(ContinuedBoard(dir), board);
}

// The terminal goes away with no hang-up signal for the game (it runs in a session of its own,
// its input and output still the terminal): the end of input saves the game, and the program
// exits with 1, the status of a lost terminal.
TEST(HangUpTest, ATerminalLostWithoutASignalSavesTheGameAndExitsWithOne) {
  ScratchDir dir;
  PtySession shell(SessionOptions{
      .argv = {"/bin/sh", "-c", "trap '' HUP; setsid \"$0\"; echo $? > exit-status",
               VONDALIX_BINARY},
      .workDir = dir.path(),
      .extraEnv = {},
  });
  ASSERT_TRUE(AtTheFirstRollPrompt(shell));
  shell.CloseTerminal();
  ASSERT_EQ(shell.WaitExit(), 0);
  EXPECT_EQ(dir.Read("exit-status"), "1\n");
  EXPECT_EQ(dir.Read("display.rdb").value_or("").size(), 75u);
}

// Stderr is still there after SIGTERM (after a hang-up it is gone with the terminal).
TEST(HangUpTest, ASaveThatFailsIsToldOnStderrOnceTheTerminalIsRestored) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "display.rdb");
  auto game = StartGame(dir);
  ASSERT_TRUE(AtTheFirstRollPrompt(*game));
  game->Signal(SIGTERM);
  ASSERT_EQ(game->WaitExit(), 128 + SIGTERM) << game->Describe();
  EXPECT_TRUE(KilledBy(*game, SIGTERM));
  const std::optional<Position> line = game->screen().Find("vondalix: Game NOT saved: ");
  ASSERT_TRUE(line.has_value()) << game->Describe();
  EXPECT_EQ(line->col, 1);
  // Below the last screen, which stays as it was.
  const std::optional<Position> board = game->screen().Find("ROUND #");
  ASSERT_TRUE(board.has_value()) << game->Describe();
  EXPECT_GT(line->row, board->row);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "display.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e

// Ctrl-L redraws the whole screen, and keys typed at the size notice are not acted on later.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// These tests spoil the game's pseudo-terminal from outside, through WriteToTheTerminalOf, and
// then check that Ctrl-L brings the game's own picture back. The order matters: the foreign bytes
// must have shown on the screen before BytesSeen is read, and the mark must be taken before the
// key is sent, so that the wait counts output that follows the key. The second test also uses the
// redraw as proof that the game has read the "q" sent just before.
constexpr std::string_view kCtrlL = "\x0c";
constexpr std::string_view kNotice =
    "Vondalix needs a terminal of at least 80×24; this one is 60×20.";

std::vector<std::string> Rows(const VirtualTerminal& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.rows(); ++row) rows.push_back(screen.Row(row));
  return rows;
}

// What another program (a "wall" message, a background job) would do to the game's terminal.
void WriteToTheTerminalOf(pid_t pid, std::string_view bytes) {
  const int tty = open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(tty, 0);
  ASSERT_EQ(write(tty, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(tty);
}

TEST(ScreenRepairTest, CtrlLAtARollPromptRedrawsTheScreenAndDoesNotRoll) {
  ScratchDir dir;
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game));
  ASSERT_TRUE(SetUpNewGame(*game, "100", {"Ann", "Bob"}));
  const std::optional<PromptSeen> prompt = WaitForPrompt(*game, 0);
  ASSERT_TRUE(prompt && prompt->prompt == Prompt::kRoll) << game->Describe();
  const std::vector<std::string> before = Rows(game->screen());

  // Clears the screen, then moves to row 8, column 10, the place where the next line looks for the
  // word.
  WriteToTheTerminalOf(game->pid(), "\x1b[2J\x1b[8;10Hdamage");
  ASSERT_TRUE(game->WaitForText(8, 10, "damage")) << game->Describe();
  const std::uint64_t mark = game->BytesSeen();
  game->Send(kCtrlL);
  ASSERT_TRUE(game->WaitUntil([&](const VirtualTerminal& screen) { return Rows(screen) == before; },
                              Settled().After(mark)))
      << game->Describe();
  EXPECT_TRUE(DiceShowing(game->screen()).empty()) << "no roll";
  EXPECT_EQ(ClassifyPrompt(game->screen()).prompt, Prompt::kRoll);
}

TEST(ScreenRepairTest, KeysTypedAtTheSizeNoticeAreDropped) {
  ScratchDir dir;
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game));
  // Rows come first here: 20 rows by 60 columns, which the notice words as 60×20.
  game->Resize(20, 60);
  ASSERT_TRUE(game->WaitUntil([](const VirtualTerminal& screen) {
    return screen.ContainsIgnoringBlanks(kNotice);
  })) << game->Describe();

  // Q would quit at the menu. The Ctrl-L after it redraws the notice, which shows that the
  // game has read both.
  WriteToTheTerminalOf(game->pid(), "\x1b[2J");
  // The old notice has to be gone first, or it could pass for the redrawn one below.
  ASSERT_TRUE(game->WaitUntil([](const VirtualTerminal& screen) {
    return !screen.ContainsIgnoringBlanks(kNotice);
  })) << game->Describe();
  const std::uint64_t mark = game->BytesSeen();
  game->Send("q");
  game->Send(kCtrlL);
  ASSERT_TRUE(game->WaitUntil(
      [](const VirtualTerminal& screen) { return screen.ContainsIgnoringBlanks(kNotice); },
      Settled().After(mark)))
      << game->Describe();

  game->Resize(25, 80);
  ASSERT_TRUE(game->WaitForText(kMessageRow, 1, kMenuLine, Settled())) << game->Describe();
  // A "q" kept from the notice could act only now that the menu is back, so it gets 300 ms to show
  // itself.
  ASSERT_TRUE(game->WaitQuiet(Millis{300}));
  EXPECT_FALSE(game->Exited()) << game->Describe();
  EXPECT_FALSE(game->screen().Find(kGameOver).has_value()) << game->Describe();
  // kMenuLine ends in a blank that MessageLine does not return.
  EXPECT_EQ(MessageLine(game->screen()) + " ", kMenuLine);
}

}  // namespace
}  // namespace vondalix::e2e

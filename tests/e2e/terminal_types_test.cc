// The game under other terminal types than the harness's xterm-256color.

#include <gtest/gtest.h>

#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// Terminals with and without an alternate screen, with and without colour.
class TerminalTypeTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScratchDir dir_;
};

TEST_P(TerminalTypeTest, QuitLeavesTheLastScreenWithNothingStrayOnIt) {
  auto game = StartGame(dir_, {std::string("TERM=") + GetParam()});
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("q");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();

  const VirtualTerminal& screen = game->screen();
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  ASSERT_TRUE(gameOver.has_value()) << game->Describe();
  EXPECT_EQ(gameOver->col, 30);
  const int shift = 20 - gameOver->row;
  EXPECT_EQ(screen.Text(3 - shift, 45, 8), "Vondalix") << game->Describe();
  // Terminfo padding ("$<5>") is a delay for the terminal, never text for it.
  EXPECT_FALSE(screen.Find("$<").has_value()) << game->Describe();
  for (int row = gameOver->row + 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(screen.Row(row), "") << "row " << row << "\n" << game->Describe();
  }
  EXPECT_TRUE(screen.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("xterm", "screen", "linux", "vt100"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vondalix::e2e

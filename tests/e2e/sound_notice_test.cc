// What the sound set-up has to say reaches stderr only once the terminal is restored: below
// the game's last screen, never torn into it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

TEST(SoundNoticeTest, AnUnknownSettingIsWarnedAboutBelowTheLastScreen) {
  ScratchDir dir;
  auto game = StartGame(dir, {"VONDALIX_SOUND=loud"});
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("q");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();
  const VirtualTerminal& screen = game->screen();
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  const std::optional<Position> warning =
      screen.Find("vondalix: warning: unknown VONDALIX_SOUND, played as auto:");
  ASSERT_TRUE(gameOver && warning) << game->Describe();
  EXPECT_GT(warning->row, gameOver->row) << game->Describe();
  EXPECT_EQ(warning->col, 1);
  // The value on the next line by itself.
  EXPECT_EQ(screen.Row(warning->row + 1), "  loud") << game->Describe();
}

}  // namespace
}  // namespace vondalix::e2e

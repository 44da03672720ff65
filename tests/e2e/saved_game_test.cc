// A game left with Esc and saved, then continued by a second run of the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

std::vector<std::string> BoardRows(const VirtualTerminal& screen) {
  std::vector<std::string> rows;
  for (int row = 3; row <= 14; ++row) rows.push_back(screen.Row(row));
  return rows;
}

TEST(SavedGameTest, AGameSavedAtARollPromptIsContinuedAndItsFileDeleted) {
  ScratchDir dir;
  std::vector<std::string> board;
  {
    auto game = StartGame(dir);
    ASSERT_TRUE(ToMainMenu(*game, 'y'));
    // Odd amounts, so that a board drawn afresh could not pass for the restored one: three
    // seats of 37 give a bank of 55 and an ante of 3.
    ASSERT_TRUE(SetUpNewGame(*game, "37", {"Ann", "Bob", "Cy"}));
    const std::optional<PromptSeen> prompt = WaitForPrompt(*game, 0);
    ASSERT_TRUE(prompt && prompt->prompt == Prompt::kRoll && prompt->name == "Ann")
        << game->Describe();
    board = BoardRows(game->screen());
    ASSERT_EQ(game->screen().Text(4, 39, 4), " 55 ") << game->Describe();

    ASSERT_TRUE(LeaveGame(*game, 'y'));
    EXPECT_TRUE(game->screen().Find(kGameOver).has_value()) << game->Describe();
  }
  const std::optional<std::string> saved = dir.Read("display.rdb");
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->size(), 75u);
  EXPECT_EQ(saved->substr(0, 1), "N");
  EXPECT_EQ(saved->substr(9, 9), "Ann      ");

  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game));  // the colour is stored: no question this time
  game->Send("c");
  const std::optional<PromptSeen> prompt = WaitForPrompt(*game, game->BytesSeen());
  ASSERT_TRUE(prompt && prompt->prompt == Prompt::kRoll && prompt->name == "Ann")
      << game->Describe();
  EXPECT_EQ(BoardRows(game->screen()), board) << game->Describe();
  EXPECT_FALSE(dir.Exists("display.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e

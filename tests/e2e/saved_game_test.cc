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

// A saved game that cannot be read: the message line says so and asks for a key, at every C;
// after the end, one line on stderr names the file's path and how to be rid of it. (A wide
// terminal, so that the path does not wrap.)
TEST(SavedGameTest, AnUnreadableSaveIsToldWithAPromptAndItsPathAfterTheEnd) {
  ScratchDir dir;
  dir.Write("display.rdb", "not a game");
  auto game = StartGame(dir, {}, 25, 200);
  ASSERT_TRUE(ToMainMenu(*game, 'y'));
  const std::string notice = "Saved game cannot be read; it is kept as it is. Press any key.";
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    game->Send("c");
    ASSERT_TRUE(game->WaitForText(16, 1, notice + "  ", Settled().After(game->BytesSeen())))
        << game->Describe();
    game->Send(" ");
    ASSERT_TRUE(game->WaitUntil([](const VirtualTerminal& screen) {
      return MessageLine(screen).starts_with("New game");
    })) << game->Describe();
  }
  game->Send("q");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();

  const VirtualTerminal& screen = game->screen();
  const std::string line = "vondalix: the saved game " + (dir.path() / "display.rdb").string() +
                           " cannot be read; delete it to start afresh";
  const std::optional<Position> told = screen.Find("vondalix: the saved game");
  ASSERT_TRUE(told) << game->Describe();
  EXPECT_EQ(screen.Row(told->row), line) << game->Describe();
  for (int row = told->row + 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(screen.Row(row).find("vondalix:"), std::string::npos) << game->Describe();
  }
  EXPECT_EQ(dir.Read("display.rdb"), "not a game");
}

}  // namespace
}  // namespace vondalix::e2e

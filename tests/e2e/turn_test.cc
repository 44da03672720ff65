// A new game set up through the real terminal and its first turn played, the dice read off
// the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr int kRed = 4;  // the highlight colour after "y" at the colour question

TEST(TurnTest, AThreeSeatGameIsSetUpAndItsFirstTurnPlayed) {
  ScratchDir dir;
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game, 'y'));
  ASSERT_TRUE(SetUpNewGame(*game, "100", {"Ann", "Bob", "Cy"}));

  std::optional<PromptSeen> prompt = WaitForPrompt(*game, 0);
  ASSERT_TRUE(prompt.has_value()) << game->Describe();
  ASSERT_EQ(prompt->prompt, Prompt::kRoll) << game->Describe();
  ASSERT_EQ(prompt->name, "Ann");

  const VirtualTerminal& screen = game->screen();
  // The board: frame, header, seats, bank (three seats of 100 give 150) and ante.
  EXPECT_EQ(screen.Text(3, 1, 3), "╔══");
  EXPECT_EQ(screen.Text(3, 75, 2), "═╗");
  EXPECT_EQ(screen.Text(14, 1, 2), "╚═");
  EXPECT_EQ(screen.Text(14, 75, 2), "═╝");
  EXPECT_EQ(screen.Text(8, 1, 1), "║");
  EXPECT_EQ(screen.Text(8, 76, 1), "║");
  EXPECT_EQ(screen.Cell(3, 1).fg, 15);
  EXPECT_EQ(screen.Text(4, 3, 11), "ROUND #  1 ");
  EXPECT_EQ(screen.Text(4, 30, 13), "BANK = $  150");
  EXPECT_EQ(screen.Text(5, 3, 6), "Player");
  EXPECT_EQ(screen.Text(5, 63, 4), " 10 ");
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int seat = 1; seat <= 3; ++seat) {
    EXPECT_EQ(screen.Text(seat + 6, 3, 3),
              std::string(names[seat - 1]).append(3, ' ').substr(0, 3));
    EXPECT_EQ(screen.Cell(seat + 6, 3).fg, 3);
    EXPECT_EQ(screen.Text(seat + 6, 22, 5), " 100 ");
    EXPECT_EQ(screen.Text(seat + 6, 42, 3), " 0 ");
  }
  EXPECT_EQ(screen.Row(10), "║" + std::string(74, ' ') + "║");

  // The roll prompt: the name in the highlight colour.
  EXPECT_EQ(MessageLine(screen), "Ann ! Press ANY KEY to roll dice.");
  EXPECT_EQ(screen.Cell(kMessageRow, 1).fg, kRed);
  // "Press" (a blank shows no foreground: the terminal draws it in the one before it).
  EXPECT_EQ(screen.Cell(kMessageRow, 7).fg, 2);
  EXPECT_EQ(screen.Cell(kMessageRow, 13).fg, 15);  // "ANY KEY"
  EXPECT_EQ(screen.Cell(kMessageRow, 21).fg, 2);

  int chosen = 0;
  bool triedIllegal = false;
  for (int step = 0; step < 30; ++step) {
    const std::uint64_t mark = game->BytesSeen();
    if (prompt->prompt == Prompt::kRoll && prompt->name == "Ann") {
      game->Send(" ");
    } else if (prompt->prompt == Prompt::kChoose && prompt->name == "Ann") {
      const std::vector<int> dice = DiceShowing(screen);
      ASSERT_GE(dice.size(), 2u) << game->Describe();
      ASSERT_EQ(std::count(dice.begin(), dice.end(), 3), 0) << game->Describe();
      if (!triedIllegal) {
        // No die ever shows 0: the move is refused and the same dice are offered again.
        triedIllegal = true;
        game->Send("0");
        ASSERT_TRUE(game->WaitForText(kMessageRow, 1, "Illegal move! You don't have a  0 ! Wait! ",
                                      WaitOptions{}.After(mark)))
            << game->Describe();
        EXPECT_EQ(screen.Cell(kMessageRow, 1).fg, kRed);
        EXPECT_EQ(screen.Cell(kMessageRow, 37).fg, 0);  // " Wait! " is black on grey
        EXPECT_EQ(screen.Cell(kMessageRow, 37).bg, 7);
        prompt = WaitForPrompt(*game, game->BytesSeen());
        ASSERT_TRUE(prompt.has_value()) << game->Describe();
        ASSERT_EQ(prompt->prompt, Prompt::kChoose) << game->Describe();
        EXPECT_EQ(DiceShowing(screen), dice);
        continue;
      }
      const int lowest = *std::min_element(dice.begin(), dice.end());
      chosen += lowest;
      game->Send(std::to_string(lowest));
    } else {
      break;
    }
    prompt = WaitForPrompt(*game, mark);
    ASSERT_TRUE(prompt.has_value()) << game->Describe();
    if (prompt->name == "Ann") {
      const std::string cell = PutNumberText(chosen);
      EXPECT_EQ(screen.Text(7, 42, static_cast<int>(cell.size())), cell) << game->Describe();
    }
  }

  // Bob's turn follows; Ann, the first seat, took the lead, so the tray is gone.
  ASSERT_EQ(prompt->prompt, Prompt::kRoll) << game->Describe();
  ASSERT_EQ(prompt->name, "Bob") << game->Describe();
  const std::optional<int> score = NumberAt(screen, 7, 42);
  ASSERT_TRUE(score.has_value()) << game->Describe();
  const int lastDie = *score - chosen;
  EXPECT_TRUE(lastDie == 0 || (lastDie >= 1 && lastDie <= 6 && lastDie != 3))
      << "chosen " << chosen << "\n"
      << game->Describe();
  for (int row = 18; row <= 22; ++row) EXPECT_EQ(screen.Text(row, 1, 55), std::string(55, ' '));
  EXPECT_EQ(screen.Text(8, 42, 3), " 0 ");
}

}  // namespace
}  // namespace vondalix::e2e

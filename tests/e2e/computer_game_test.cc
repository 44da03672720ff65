// A whole game against "Dr. No" through the real terminal, on a clock sped up by libfaketime,
// from the menu to the winner, Play Again and the Hall of Fame. The sound thread plays it
// through ALSA's file plugin into a file of the game's folder, so that a thread checker sees
// the game and the sound thread at work together.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr int kComputerRow = 7;
constexpr int kPersonRow = 8;
// Two seats of 100 and a bank of 100: what the game holds in all, whoever has it.
constexpr int kMoneyInPlay = 300;
// A game that ends takes far fewer prompts; this only stops a game that never ends.
constexpr int kMaxPrompts = 3000;
constexpr std::string_view kSoundFile = "sound.raw";

// The default ALSA device of a program whose HOME is `dir`: raw samples into kSoundFile.
void PointAlsaAtAFile(const ScratchDir& dir) {
  dir.Write(".asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                             (dir.path() / kSoundFile).string() + "\"; format \"raw\" }\n");
}

TEST(ComputerGameTest, AWholeGameRunsToItsWinnerAndTheHallOfFame) {
  const std::vector<std::string> fastClock = FastClockEnvironment();
  if (fastClock.empty()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir dir;
  PointAlsaAtAFile(dir);
  std::vector<std::string> env = fastClock;
  env.push_back("VONDALIX_SOUND=audio");
  auto game = StartGame(dir, env);
  ASSERT_TRUE(ToMainMenu(*game, 'y'));
  game->Send("p");
  ASSERT_TRUE(game->WaitForText(6, 1, "And your name is ? ", Settled())) << game->Describe();
  EXPECT_EQ(game->screen().Row(1), "This is a two-player game only!");
  game->Send("Zed" + std::string(kEnter));

  const VirtualTerminal& screen = game->screen();
  std::uint64_t mark = game->BytesSeen();
  int loansTaken = 0;
  int antesSet = 0;
  bool over = false;
  for (int step = 0; step < kMaxPrompts && !over; ++step) {
    const std::optional<PromptSeen> prompt = WaitForPrompt(*game, mark);
    ASSERT_TRUE(prompt.has_value()) << game->Describe();
    mark = game->BytesSeen();
    switch (prompt->prompt) {
      case Prompt::kRoll: {
        ASSERT_EQ(prompt->name, "Zed") << game->Describe();
        // Between rounds every dollar is with a seat or the bank.
        const std::optional<int> computer = NumberAt(screen, kComputerRow, 22);
        const std::optional<int> person = NumberAt(screen, kPersonRow, 22);
        const std::optional<int> bank = NumberAt(screen, 4, 39);
        ASSERT_TRUE(computer && person && bank) << game->Describe();
        EXPECT_EQ(*computer + *person + *bank, kMoneyInPlay) << game->Describe();
        game->Send(" ");
        break;
      }
      case Prompt::kChoose: {
        ASSERT_EQ(prompt->name, "Zed") << game->Describe();
        const std::vector<int> dice = DiceShowing(screen);
        ASSERT_GE(dice.size(), 2u) << game->Describe();
        game->Send(std::to_string(*std::min_element(dice.begin(), dice.end())));
        break;
      }
      case Prompt::kNewAnte: {
        // Everything the winner holds: the game then ends soon.
        ASSERT_EQ(prompt->name, "Zed") << game->Describe();
        const std::optional<int> money = NumberAt(screen, kPersonRow, 22);
        ASSERT_TRUE(money.has_value()) << game->Describe();
        ++antesSet;
        game->Send(std::to_string(*money) + std::string(kEnter));
        break;
      }
      case Prompt::kBorrow:
        ASSERT_EQ(prompt->name, "Zed") << game->Describe();
        ++loansTaken;
        game->Send("y");
        break;
      case Prompt::kPlayAgain:
        over = true;
        break;
      case Prompt::kSaveGame:
      case Prompt::kNone:
        FAIL() << "unexpected prompt\n" << game->Describe();
    }
  }
  ASSERT_TRUE(over) << game->Describe();
  RecordProperty("antesSet", antesSet);
  RecordProperty("loansTaken", loansTaken);

  // The game end: the winner on the message line, the question on row 22.
  const std::string winnerLine = MessageLine(screen);
  const std::string winner = winnerLine.substr(0, winnerLine.find(" wins the game!"));
  ASSERT_TRUE(winner == "Dr. No" || winner == "Zed") << game->Describe();
  EXPECT_EQ(winnerLine, winner + " wins the game!");
  EXPECT_EQ(screen.Cell(kMessageRow, 1).fg, 4);
  EXPECT_EQ(screen.Cell(kMessageRow, static_cast<int>(winner.size()) + 2).fg, 2);
  EXPECT_EQ(screen.Text(22, 1, static_cast<int>(kPlayAgain.size())), kPlayAgain);
  const std::optional<int> lastRound = NumberAt(screen, 4, 11);
  ASSERT_TRUE(lastRound.has_value()) << game->Describe();

  // Any key but Y ends the game after the Hall of Fame, which records the round counter
  // already moved past the deciding round.
  game->Send("n");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();
  EXPECT_EQ(screen.Text(1, 10, 12), "HALL OF FAME") << game->Describe();
  EXPECT_EQ(screen.Text(3, 1, 6), "Player");
  EXPECT_EQ(screen.Text(3, 12, 5), "Round");
  EXPECT_EQ(screen.Text(3, 20, 12), "# of Players");
  EXPECT_EQ(screen.Row(5).substr(0, winner.size()), winner);
  EXPECT_EQ(NumberAt(screen, 5, 12), *lastRound + 1) << game->Describe();
  EXPECT_EQ(screen.Text(5, 22, 3), " 2 ");
  EXPECT_EQ(screen.Row(6), "");

  const int round = *lastRound + 1;
  std::string record;
  record += static_cast<char>(round & 0xFF);
  record += static_cast<char>(round >> 8);
  record += std::string("\x02\x00", 2);
  record += (winner + "         ").substr(0, 9);
  EXPECT_EQ(Hex(dir.Read("kwfame.rdb").value_or("")), Hex(record));
  // The sound thread wrote what it played: more than a second of 16-bit samples.
  EXPECT_GT(dir.Read(kSoundFile).value_or("").size(), 100'000u);
}

}  // namespace
}  // namespace vondalix::e2e

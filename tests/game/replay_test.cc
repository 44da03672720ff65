// Whole games replayed from scripted keys and given dice on the fake clock, from the title
// screen to the end of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "game/settlement.h"
#include "game/shortfalls.h"
#include "game/turn.h"

namespace vondalix::testing {
namespace {

Bytes FameRecord(const std::string& name, int round, int players) {
  Bytes record{static_cast<std::uint8_t>(round), 0, static_cast<std::uint8_t>(players), 0};
  for (std::size_t i = 0; i < 9; ++i) {
    record.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ');
  }
  return record;
}

// Ann, Bob and Cy start with 10 dollars each; the bank holds 15. Ann takes rounds 1 to 5 with
// perfect scores and sets the ante at 8: Bob borrows 3, Cy refuses and is out. Bob wins round
// 6, repays 4, and lowers the ante to 5, which brings Cy back. Ann wins round 7 and sets the
// ante at all her 22 dollars: Bob refuses a loan, Cy has nothing left, and Ann has won.
void ThreeSeatRounds(Rig& rig) {
  for (int round = 1; round <= 5; ++round) {
    PerfectTurn(rig, Seat::Human);
    BeatenTurn(rig, Seat::Human);
    BeatenTurn(rig, Seat::Human);
  }
  rig.keys.Type("8\r");
  rig.keys.Type("y");  // Bob borrows
  rig.keys.Type("n");  // Cy does not
  // Round 6: Cy, with 5 dollars, sits it out.
  ScoreOneTurn(rig, Seat::Human);
  PerfectTurn(rig, Seat::Human);
  rig.keys.Type("5\r");
  // Round 7.
  PerfectTurn(rig, Seat::Human);
  BeatenTurn(rig, Seat::Human);
  BeatenTurn(rig, Seat::Human);
  rig.keys.Type("22\r");
  rig.keys.Type("n");  // Bob refuses the loan
}

// Dr. No against Zed, 100 dollars each and a bank of 100. Zed takes rounds 1 to 4, Dr. No round
// 5 and sets 33 by its table. Zed wins round 6 and sets 40: Dr. No borrows 5, wins round 7,
// repays 7 and sets 25. Zed wins round 8 and sets 150: Dr. No borrows the bank's last 102 and
// loses it all in round 9. Nobody else holding anything, the ante stays, and Dr. No is out.
void ComputerRounds(Rig& rig) {
  for (int round = 1; round <= 4; ++round) {
    ScoreOneTurn(rig, Seat::Computer);
    PerfectTurn(rig, Seat::Human);
  }
  PerfectTurn(rig, Seat::Computer);
  BeatenTurn(rig, Seat::Human);
  ScoreOneTurn(rig, Seat::Computer);
  PerfectTurn(rig, Seat::Human);
  rig.keys.Type("40\r");
  PerfectTurn(rig, Seat::Computer);
  BeatenTurn(rig, Seat::Human);
  ScoreOneTurn(rig, Seat::Computer);
  PerfectTurn(rig, Seat::Human);
  rig.keys.Type("150\r");
  ScoreOneTurn(rig, Seat::Computer);
  PerfectTurn(rig, Seat::Human);
}

class ReplayTest : public ::testing::Test {
 protected:
  ReplayTest() { rig.files.files["kwcolor.rdb"] = {0x04, 0x00}; }

  void Run() {
    try {
      RunProgram(rig.context);
    } catch (const ScriptExhausted&) {
      FAIL() << "the game waited for a key the replay does not have; it showed:\n" << Transcript();
    }
    EXPECT_TRUE(rig.keys.script.empty()) << "keys left over";
    EXPECT_TRUE(rig.random.values.empty()) << "dice left over";
  }

  std::string Transcript() const {
    std::string text;
    for (const std::string& line : log.lines) text += line + "\n";
    return text;
  }

  Rig rig;
  MessageLog log{rig};
};

TEST_F(ReplayTest, ThreeSeatGameWithALoanAnEliminationAndAReturn) {
  rig.keys.Type(" N3");
  rig.keys.Type("10\r");
  rig.keys.Type("Ann\rBob\rCy\r");
  ThreeSeatRounds(rig);
  rig.keys.Type("n");  // no new game

  Run();

  EXPECT_TRUE(log.ShowedInOrder({
      "Ann wins Round #  1  !",
      "Minimum bet is now  1",
      "Ann wins Round #  5  !",
      "Ann! New Minimum Bet ? 8",
      "Minimum bet is now  8",
      "Bob! Borrow from the Bank (Y/N)?",
      // Written over Bob's question, one character shorter.
      "Cy! Borrow from the Bank (Y/N)??",
      "Bob wins Round #  6  !",
      "Bob! New Minimum Bet ? 5",
      "Minimum bet is now  5",
      "Ann wins Round #  7  !",
      "Ann! New Minimum Bet ? 22",
      "Bob! Borrow from the Bank (Y/N)?",
      "Ann wins the game!",
  })) << Transcript();
  // Cy sat round 6 out: nobody asked Cy to roll in it.
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Cy ! Press ANY KEY to roll dice."), 6);

  // The game was decided in round 7, so the counter stood at 8.
  EXPECT_EQ(rig.files.files["kwfame.rdb"], FameRecord("Ann", 8, 3));
  EXPECT_FALSE(rig.files.Exists("display.rdb"));
  // The final screen is the Hall of Fame.
  EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
  EXPECT_EQ(TrimRight(rig.Text(5)), "Ann" + std::string(9, ' ') + "8" + std::string(9, ' ') + "3");
  EXPECT_EQ(TrimRight(rig.Text(6)), "");
  EXPECT_EQ(WaitsOf(rig, 164), 0) << "no Please Stand By";
}

TEST_F(ReplayTest, GameAgainstTheComputer) {
  rig.keys.Type(" P");
  rig.keys.Type("Zed\r");
  ComputerRounds(rig);
  rig.keys.Type("x");  // no new game

  Run();

  EXPECT_TRUE(log.ShowedInOrder({
      "Zed wins Round #  1  !",
      "Minimum bet is now  11",
      "Dr. No wins Round #  5  !",
      "Dr. No sets ante at  33 !",
      "Minimum bet is now  33",
      "Zed! New Minimum Bet ? 40",
      "Dr. No! borrows $ 5",
      "Dr. No wins Round #  7  !",
      "Dr. No sets ante at  25 !",
      "Zed! New Minimum Bet ? 150",
      "Dr. No! borrows $ 102",
      "Zed wins Round #  9  !",
      "Zed wins the game!",
  })) << Transcript();
  // Round 9 left the ante unchanged: it was announced once, after round 8.
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Minimum bet is now  150"), 1);

  EXPECT_EQ(rig.files.files["kwfame.rdb"], FameRecord("Zed", 10, 2));
  EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
  EXPECT_EQ(TrimRight(rig.Text(5)), "Zed" + std::string(9, ' ') + "10" + std::string(8, ' ') + "2");
}

// Plays the rounds of a game already set up, checking after each that no money was made or lost.
void PlayRoundsKeepingTheTotal(Rig& rig, GameSession& session, int expectedRounds) {
  StartGame(rig.context, session);
  const Money total = TotalMoney(session);
  int rounds = 0;
  for (;;) {
    ASSERT_EQ(PlayRoundTurns(rig.context, session), TurnOutcome::TurnDone);
    ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);
    ++rounds;
    EXPECT_EQ(TotalMoney(session), total) << "after settling round " << rounds;
    const ShortfallOutcome outcome = ResolveShortfalls(rig.context, session);
    EXPECT_EQ(TotalMoney(session), total) << "after the loans of round " << rounds;
    if (outcome == ShortfallOutcome::GameOver) break;
  }
  EXPECT_EQ(rounds, expectedRounds);
}

TEST(ReplayMoneyTest, ThreeSeatGameKeepsItsTotal) {
  Rig rig;
  GameSession session;
  session.playerCount = 3;
  session.startingMoney = 10;
  session.ante = 1;
  session.round = 1;
  session.Seat(1) = {"Ann", 10};
  session.Seat(2) = {"Bob", 10};
  session.Seat(3) = {"Cy", 10};
  ThreeSeatRounds(rig);

  PlayRoundsKeepingTheTotal(rig, session, 7);

  EXPECT_EQ(session.Seat(1).money, 22);
  EXPECT_EQ(session.Seat(2).money, 7);
  EXPECT_EQ(session.Seat(3).money, 0);
  EXPECT_EQ(session.bank, 16);
  EXPECT_EQ(session.roundState.bestSeat, 1);
}

TEST(ReplayMoneyTest, ComputerGameKeepsItsTotal) {
  Rig rig;
  GameSession session;
  session.kind = GameKind::VersusComputer;
  session.bankFixed = true;
  session.playerCount = 2;
  session.bank = 100;
  session.ante = 10;
  session.round = 1;
  session.Seat(1) = {"Dr. No", 100};
  session.Seat(2) = {"Zed", 100};
  ComputerRounds(rig);

  PlayRoundsKeepingTheTotal(rig, session, 9);

  EXPECT_EQ(session.Seat(1).money, 0);
  EXPECT_EQ(session.Seat(2).money, 300);
  EXPECT_EQ(session.bank, 0);
  EXPECT_EQ(session.ante, 150);
  EXPECT_EQ(session.roundState.bestSeat, 2);
}

// Three seats of 10; Ann wins rounds 1 to 5.
void QuickThreeSeatGameToTheAntePrompt(Rig& rig) {
  rig.keys.Type(" N3");
  rig.keys.Type("10\r");
  rig.keys.Type("Ann\rBob\rCy\r");
  for (int round = 1; round <= 5; ++round) {
    PerfectTurn(rig, Seat::Human);
    BeatenTurn(rig, Seat::Human);
    BeatenTurn(rig, Seat::Human);
  }
}

TEST_F(ReplayTest, PlayAgainStartsAfreshWithEmptySeats) {
  QuickThreeSeatGameToTheAntePrompt(rig);
  rig.keys.Type("20\r");  // Ann's whole money: Bob and Cy refuse loans and are out
  rig.keys.Type("nn");
  rig.keys.Type("Y");
  // The second game: two seats, left at the first roll prompt and saved.
  rig.keys.Type(" N2");
  rig.keys.Type("10\r");
  rig.keys.Type("Dee\rEd\r");
  rig.keys.Escape();
  rig.keys.Type("y");

  Run();

  EXPECT_TRUE(log.ShowedInOrder({"Ann wins the game!", "Save game (Y/N)?"})) << Transcript();
  EXPECT_EQ(WaitsOf(rig, 164), 1) << "nine seconds of Please Stand By";
  EXPECT_EQ(rig.files.files["kwfame.rdb"], FameRecord("Ann", 6, 3));
  // The saved game holds only the new game's seats: seat 3 is empty, not Cy's.
  const Bytes& saved = rig.files.files["display.rdb"];
  ASSERT_EQ(saved.size(), 75u);
  EXPECT_EQ(std::string(saved.begin() + 9, saved.begin() + 18), "Dee      ");
  EXPECT_EQ(std::string(saved.begin() + 31, saved.begin() + 40), std::string(9, ' '));
  EXPECT_EQ(saved[40], 0);
  EXPECT_EQ(saved[41], 0);
  EXPECT_EQ(saved[7], 2) << "two seats";
  EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
  EXPECT_EQ(rig.Text(9, 2, 75), std::string(74, ' ')) << "no third seat on the board";
}

TEST_F(ReplayTest, PleaseStandByShowsBeforeTheRestart) {
  QuickThreeSeatGameToTheAntePrompt(rig);
  rig.keys.Type("20\r");
  rig.keys.Type("nn");
  rig.keys.Type("y");
  MessageLog standBy(rig, 23);

  try {
    RunProgram(rig.context);
    FAIL() << "the program ended instead of starting again";
  } catch (const ScriptExhausted&) {
  }

  // Waiting at the title screen again, with the Hall of Fame's table erased.
  EXPECT_EQ(rig.Text(13, 25, 49), "Press any key to continue");
  EXPECT_NE(rig.Text(1, 10, 21), "HALL OF FAME");
  EXPECT_TRUE(rig.keys.script.empty());
  EXPECT_TRUE(standBy.Showed(std::string(19, ' ') + "Please Stand By"));
  EXPECT_EQ(WaitsOf(rig, 164), 1);
}

TEST_F(ReplayTest, QuitAtTheNewAntePromptSavesTheSettledRound) {
  QuickThreeSeatGameToTheAntePrompt(rig);
  rig.keys.Type("1");
  rig.keys.Escape();
  rig.keys.Type("Y");

  Run();

  EXPECT_TRUE(log.ShowedInOrder({"Ann wins Round #  5  !", "Save game (Y/N)?"})) << Transcript();
  EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
  EXPECT_FALSE(rig.files.Exists("kwfame.rdb"));
  const Bytes& saved = rig.files.files["display.rdb"];
  ASSERT_EQ(saved.size(), 75u);
  EXPECT_EQ(saved[1], 6) << "the round about to be played";
  EXPECT_EQ(saved[3], 15) << "the bank";
  EXPECT_EQ(saved[5], 1) << "the ante before the winner's choice";
  EXPECT_EQ(saved[18], 20) << "Ann's winnings";
  EXPECT_EQ(saved[29], 5);
  EXPECT_EQ(saved[40], 5);
}

}  // namespace
}  // namespace vondalix::testing

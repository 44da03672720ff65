#include "game/main_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/round_fixture.h"
#include "store/saved_game.h"
#include "ui/dice_tray.h"
#include "ui/title_screen.h"

namespace vondalix::testing {
namespace {

constexpr char kMenuLine[] = "New game, Continue previous, Play Computer or Quit (N/C/P/Q)";

enum class Ended { Returned, WaitingForKey };

class MainFlowTest : public ::testing::Test {
 protected:
  // The display setting holds red, so start-up asks no colour question.
  MainFlowTest() { rig.files.files["kwcolor.rdb"] = {0x04, 0x00}; }

  Ended Run() {
    try {
      RunProgram(rig.context);
      return Ended::Returned;
    } catch (const ScriptExhausted&) {
      return Ended::WaitingForKey;
    }
  }

  // Rows 1 to 11 as a title screen drawn on a cleared screen shows them.
  static bool ShowsTitleScreen(const Screen& screen) {
    Rig reference;
    reference.console.ClearScreen();
    ShowTitleScreen(reference.console);
    for (int row = 1; row <= 11; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        // A blank looks the same in any foreground.
        const Cell& cell = screen.At(row, column);
        const Cell& expected = reference.At(row, column);
        if (cell.ch != expected.ch || cell.bg != expected.bg) return false;
        if (cell.ch != ' ' && cell.fg != expected.fg) return false;
      }
    }
    return true;
  }

  void NewTwoSeatGame() {
    rig.keys.Type(" N2");
    rig.keys.Type("10\r");
    rig.keys.Type("Ann\r");
    rig.keys.Type("Bob\r");
  }

  // Two seats of 10: Ann takes rounds 1 to 5, sets the ante at all her 15 dollars, and Bob, who
  // refuses the loan, is out; then no new game.
  void AnnWinsTheGameInRoundFive() {
    NewTwoSeatGame();
    for (int round = 1; round <= 5; ++round) {
      PerfectTurn(rig, Seat::Human);
      BeatenTurn(rig, Seat::Human);
    }
    rig.keys.Type("15\r");
    rig.keys.Type("n");
    rig.keys.Type("n");  // no new game
  }

  Rig rig;
};

TEST_F(MainFlowTest, StartUpShowsTheTitleAndWaitsForAKey) {
  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_TRUE(ShowsTitleScreen(rig.screen()));
  EXPECT_EQ(rig.Text(13, 25, 49), "Press any key to continue");
  EXPECT_EQ(rig.At(13, 25).fg, 3);
  EXPECT_EQ(TrimRight(rig.Text(16)), "");
}

TEST_F(MainFlowTest, TheKeyLeadsToTheMainMenu) {
  rig.keys.Type(" ");

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_EQ(rig.Text(13, 25, 78), std::string(54, ' '));
  EXPECT_TRUE(ShowsTitleScreen(rig.screen()));
  EXPECT_EQ(TrimRight(rig.Text(16)), kMenuLine);
  // The hot keys in white, the rest in cyan, all on black.
  for (int column : {1, 11, 30, 47}) EXPECT_EQ(rig.At(16, column).fg, 15) << column;
  for (int column : {2, 12, 31, 48, 61}) EXPECT_EQ(rig.At(16, column).fg, 3) << column;
  EXPECT_EQ(rig.At(16, 1).bg, 0);
  EXPECT_EQ(rig.context.highlightColour, 4);
}

TEST_F(MainFlowTest, AsksForTheDisplaySettingWhileNoneIsStored) {
  rig.files.files.erase("kwcolor.rdb");
  rig.keys.Type(" N");

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_EQ(rig.context.highlightColour, 27);
  EXPECT_EQ(TrimRight(rig.Text(16)), kMenuLine);
}

enum class MenuResult { MenuAgain, GameOver, NewGameSetup, ComputerGameSetup, NoSavedGame };

struct MenuCase {
  const char* label;
  Key key;
  MenuResult result;
};

class MenuKeyTest : public MainFlowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeyTest, AnswersTheKey) {
  const MenuCase& c = GetParam();
  rig.keys.Type(" ");
  rig.keys.Press(c.key);

  const Ended ended = Run();

  EXPECT_TRUE(rig.keys.script.empty());
  switch (c.result) {
    case MenuResult::GameOver:
      EXPECT_EQ(ended, Ended::Returned);
      EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
      EXPECT_EQ(rig.At(20, 30).fg, 15);
      EXPECT_EQ(rig.console.foreground(), 3);
      EXPECT_TRUE(ShowsTitleScreen(rig.screen())) << "written over the title screen";
      EXPECT_EQ(TrimRight(rig.Text(16)), "");
      EXPECT_FALSE(rig.files.Exists("kwfame.rdb"));
      break;
    case MenuResult::MenuAgain:
      EXPECT_EQ(ended, Ended::WaitingForKey);
      EXPECT_EQ(TrimRight(rig.Text(16)), kMenuLine);
      EXPECT_TRUE(ShowsTitleScreen(rig.screen()));
      break;
    case MenuResult::NewGameSetup:
      EXPECT_EQ(ended, Ended::WaitingForKey);
      EXPECT_EQ(TrimRight(rig.Text(13)), "How many players (max. = 6) ?");
      EXPECT_EQ(TrimRight(rig.Text(16)), "");
      break;
    case MenuResult::ComputerGameSetup:
      EXPECT_EQ(ended, Ended::WaitingForKey);
      EXPECT_EQ(TrimRight(rig.Text(1)), "This is a two-player game only!");
      break;
    case MenuResult::NoSavedGame:
      EXPECT_EQ(ended, Ended::WaitingForKey);
      EXPECT_EQ(TrimRight(rig.Text(16)), kMenuLine);
      EXPECT_TRUE(ShowsTitleScreen(rig.screen()));
      EXPECT_TRUE(rig.files.Exists("display.rdb"));
      EXPECT_TRUE(rig.files.files["display.rdb"].empty());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MenuKeyTest,
    ::testing::Values(MenuCase{"Q", Key::Char('Q'), MenuResult::GameOver},
                      MenuCase{"q", Key::Char('q'), MenuResult::GameOver},
                      MenuCase{"N", Key::Char('N'), MenuResult::NewGameSetup},
                      MenuCase{"n", Key::Char('n'), MenuResult::NewGameSetup},
                      MenuCase{"P", Key::Char('P'), MenuResult::ComputerGameSetup},
                      MenuCase{"p", Key::Char('p'), MenuResult::ComputerGameSetup},
                      MenuCase{"C", Key::Char('C'), MenuResult::NoSavedGame},
                      MenuCase{"c", Key::Char('c'), MenuResult::NoSavedGame},
                      MenuCase{"x", Key::Char('x'), MenuResult::MenuAgain},
                      MenuCase{"digit", Key::Char('2'), MenuResult::MenuAgain},
                      MenuCase{"enter", Key::Char(keys::kEnter), MenuResult::MenuAgain},
                      MenuCase{"escape", Key::Char(keys::kEscape), MenuResult::MenuAgain},
                      MenuCase{"blank", Key::Char(' '), MenuResult::MenuAgain},
                      // The scan codes of Q and N: extended keys are never letters.
                      MenuCase{"extended_16", Key::Extended(16), MenuResult::MenuAgain},
                      MenuCase{"extended_49", Key::Extended(49), MenuResult::MenuAgain},
                      MenuCase{"f1", Key::Extended(keys::kF1), MenuResult::MenuAgain},
                      MenuCase{"up", Key::Extended(keys::kUp), MenuResult::MenuAgain}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainFlowTest, OtherKeysKeepTheMenuUntilQ) {
  rig.keys.Type(" x1Zq");

  EXPECT_EQ(Run(), Ended::Returned);

  EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
}

struct BankCase {
  int playerCount;
  Money startingMoney;
  bool bankFixed;
  Money bank;
};

class StartGameBankTest : public ::testing::TestWithParam<BankCase> {};

TEST_P(StartGameBankTest, SetsTheBankOfANewGameOnly) {
  const BankCase& c = GetParam();
  Rig rig;
  GameSession session;
  session.playerCount = c.playerCount;
  session.startingMoney = c.startingMoney;
  session.bankFixed = c.bankFixed;
  session.bank = 100;
  session.round = 1;
  for (int seat = 1; seat <= c.playerCount; ++seat) session.Seat(seat) = {"P", c.startingMoney};

  StartGame(rig.context, session);

  EXPECT_EQ(session.bank, c.bank);
  EXPECT_EQ(TrimRight(rig.Text(4, 39, 46)), " " + std::to_string(c.bank)) << "the board is drawn";
}

INSTANTIATE_TEST_SUITE_P(StartGame, StartGameBankTest,
                         ::testing::Values(BankCase{2, 15, false, 15},
                                           BankCase{6, 4000, false, 12000},
                                           BankCase{4, 100, false, 200}, BankCase{3, 15, false, 22},
                                           BankCase{2, 10, false, 10},
                                           // A computer game or a continued one keeps its bank.
                                           BankCase{2, 0, true, 100},
                                           BankCase{5, 4000, true, 100}));

TEST(StartGameTest, ResetsTheTurnAndRoundState) {
  Rig rig;
  GameSession session = RoundSession({{"Ann", 5}, {"Bob", 50}, {"Cy", 0}}, 10, 4, 30);
  session.eliminatedSeats = {3, 1};
  session.opponentsLeft = 0;
  session.turn = TurnState{3, 2, {6, 6, 6, 6, 6}, 1, 25};
  session.roundState = RoundState{7, 2, LoanTable{{4, 4}, {1, 2}, 3}};

  StartGame(rig.context, session);

  EXPECT_EQ(session.eliminatedSeats, (std::array<int, 5>{}));
  EXPECT_EQ(session.opponentsLeft, 2) << "every seat counts as in play";
  ExpectFreshRound(session);
  EXPECT_EQ(session.roundState.loans.nextFree, 1);
  EXPECT_EQ(session.roundState.loans.amounts, (std::array<Money, 5>{}));
  EXPECT_EQ(session.bank, 30);
}

TEST_F(MainFlowTest, NewGameDrawsTheBoardAndPlaysTheFirstRound) {
  NewTwoSeatGame();

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_EQ(rig.Text(4, 30, 43), "BANK = $  10  ");
  EXPECT_EQ(rig.Text(7, 3, 5), "Ann");
  EXPECT_EQ(rig.Text(8, 3, 5), "Bob");
  EXPECT_EQ(TrimRight(rig.Text(16)), "Ann ! Press ANY KEY to roll dice.");
}

struct QuitCase {
  char answer;
  bool saved;
};

class QuitAtRollPromptTest : public MainFlowTest, public ::testing::WithParamInterface<QuitCase> {};

// Esc at a roll prompt leads to the save question and then to the end, whatever the answer.
TEST_P(QuitAtRollPromptTest, OffersTheSaveThenEnds) {
  NewTwoSeatGame();
  rig.keys.Escape();
  rig.keys.Press(Key::Char(static_cast<std::uint8_t>(GetParam().answer)));

  EXPECT_EQ(Run(), Ended::Returned);

  EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
  EXPECT_EQ(TrimRight(rig.Text(16)), "");
  EXPECT_FALSE(rig.files.Exists("kwfame.rdb"));
  ASSERT_EQ(rig.files.Exists("display.rdb"), GetParam().saved);
  if (GetParam().saved) {
    const Bytes& record = rig.files.files["display.rdb"];
    ASSERT_EQ(record.size(), 75u);
    EXPECT_EQ(record[1], 1) << "round 1";
    EXPECT_EQ(record[3], 10) << "the bank";
  }
}

INSTANTIATE_TEST_SUITE_P(MainFlow, QuitAtRollPromptTest,
                         ::testing::Values(QuitCase{'n', false}, QuitCase{'N', false},
                                           QuitCase{'y', true}, QuitCase{'q', true}));

// Bob, below the ante, is offered his loan before the first round, refuses it and is out.
TEST_F(MainFlowTest, ContinueStartsTheSavedGameWithItsBank) {
  GameSession saved = RoundSession({{"Ann", 31}, {"Bob", 4}, {"Cy", 12}}, 5, 7, 77);
  rig.files.files["display.rdb"] = EncodeSaveRecord(saved);
  rig.keys.Type(" Cn");
  MessageLog log(rig);

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_TRUE(log.Showed("Bob! Borrow from the Bank (Y/N)?"));
  EXPECT_EQ(rig.Text(8, 57, 73), "PLAYER ELIMINATED");

  EXPECT_FALSE(rig.files.Exists("display.rdb"));
  EXPECT_EQ(rig.Text(4, 3, 13), "ROUND #  7 ");
  EXPECT_EQ(rig.Text(4, 39, 42), " 77 ");
  EXPECT_EQ(rig.Text(9, 3, 4), "Cy");
  EXPECT_EQ(TrimRight(rig.Text(16)), "Ann ! Press ANY KEY to roll dice.");
}

// The host is told of the unreadable file at every C that meets it (a terminal says once where
// it is after the end, the page at once), and the menu comes back.
TEST_F(MainFlowTest, AnUnreadableSaveIsToldToTheHostAtEveryContinue) {
  rig.files.files["display.rdb"] = {0x4E, 0x04, 0x00};
  std::vector<std::string> told;
  rig.context.keptUnreadable = [&told](const std::string& name) { told.push_back(name); };
  rig.keys.Type(" C C ");

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_EQ(told, (std::vector<std::string>{"display.rdb", "display.rdb"}));
  EXPECT_EQ(TrimRight(rig.Text(16)), kMenuLine);
  EXPECT_TRUE(rig.files.Exists("display.rdb"));
}

// A save that play makes: of three seats, Cy is already out; Bob borrows 9 and wins, repays
// 13, Ann pays her last 10, and Bob leaves at the new-ante prompt. No seat covers the ante of
// 10, so the continued game first offers its loans and puts out the seats still short.
TEST_F(MainFlowTest, AContinuedGameWhereNoSeatCoversTheAnteComesToAnEnd) {
  struct Case {
    const char* label;
    const char* loanAnswers;  // Bob's, then Cy's
    bool playsARound;
    const char* cyAsked;  // a loan taken leaves its question standing, one "?" longer than Cy's
  };
  const Case cases[] = {
      // Both borrow and play round 7; Bob wins it, Cy is left at 0 and is out.
      {"both borrow", "yy", true, "Cy! Borrow from the Bank (Y/N)??"},
      // Nobody is left in play: the richest seat is named.
      {"neither borrows", "nn", false, "Cy! Borrow from the Bank (Y/N)?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files["kwcolor.rdb"] = {0x04, 0x00};
    fresh.files.files["display.rdb"] =
        EncodeSaveRecord(RoundSession({{"Ann", 0}, {"Bob", 7}, {"Cy", 5}}, 10, 7, 20));
    fresh.keys.Type(" C");
    fresh.keys.Type(c.loanAnswers);
    if (c.playsARound) {
      PerfectTurn(fresh, Seat::Human);  // Bob
      BeatenTurn(fresh, Seat::Human);   // Cy
    }
    fresh.keys.Type("n");  // no new game
    MessageLog log(fresh);

    try {
      RunProgram(fresh.context);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "waits for a key: " << ::testing::PrintToString(log.lines);
    }

    EXPECT_TRUE(
        log.ShowedInOrder({"Bob! Borrow from the Bank (Y/N)?", c.cyAsked, "Bob wins the game!"}))
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.Showed("Bob wins Round #  7  !"), c.playsARound);
    EXPECT_FALSE(log.Showed("Ann! New Minimum Bet ?"));
    EXPECT_TRUE(fresh.keys.script.empty());
  }
}

// The computer's count of round wins is not saved and starts from 0 at every start-up. A
// continued game against the computer is won by it in rounds 9 to 11, which counts 3 wins;
// after Play Again another saved game is continued, and the computer's win of its round 5 is
// its first: with the human holding 50, its table sets 27. A count carried over would have
// reached 3 and set 1.
TEST_F(MainFlowTest, PlayAgainAndContinueStartTheComputersWinsFromZero) {
  const auto computerGame = [](int round, Money human) {
    return EncodeSaveRecord(
        RoundSession({{"Dr. No", 100}, {"Zed", human}}, 1, round, 100, GameKind::VersusComputer));
  };
  rig.files.files["display.rdb"] = computerGame(9, 30);
  const Bytes second = computerGame(5, 51);
  rig.keys.Type(" C");
  for (int round = 9; round <= 11; ++round) {
    PerfectTurn(rig, Seat::Computer);
    BeatenTurn(rig, Seat::Human);
  }
  rig.keys.Type("y");  // Play Again
  rig.keys.Type(" C");
  PerfectTurn(rig, Seat::Computer);
  BeatenTurn(rig, Seat::Human);
  MessageLog log(rig);
  const auto logLine = rig.presenter.onPresent;
  rig.presenter.onPresent = [&](const Screen& screen) {
    logLine(screen);
    // The second saved game appears while the first game's end stands on the screen.
    if (TrimRight(screen.Text(23)).ends_with("Please Stand By")) {
      rig.files.files["display.rdb"] = second;
    }
  };

  EXPECT_EQ(Run(), Ended::WaitingForKey);

  EXPECT_TRUE(log.ShowedInOrder({"Minimum bet is now  15", "Minimum bet is now  14",
                                 "Dr. No wins the game!", "Minimum bet is now  27"}))
      << ::testing::PrintToString(log.lines);
}

TEST_F(MainFlowTest, GameEndNamesTheWinnerAndAsksToPlayAgain) {
  AnnWinsTheGameInRoundFive();
  std::vector<Screen> shown;
  rig.presenter.onPresent = [&shown](const Screen& screen) { shown.push_back(screen); };

  EXPECT_EQ(Run(), Ended::Returned);

  const auto question = std::find_if(shown.begin(), shown.end(), [](const Screen& screen) {
    return screen.Text(22, 1, 18) == "Play Again (Y/N)? ";
  });
  ASSERT_NE(question, shown.end());
  EXPECT_EQ(TrimRight(question->Text(16)), "Ann wins the game!");
  EXPECT_EQ(question->At(16, 1).fg, 4) << "the winner in the highlight colour";
  EXPECT_EQ(question->At(16, 5).fg, 2);
  EXPECT_EQ(question->At(22, 1).fg, 2);
  EXPECT_EQ(question->cursorRow, 23);
  // The game-over display, shown for a second before the Hall of Fame.
  const auto gameOver = std::find_if(question, shown.end(), [](const Screen& screen) {
    return screen.Text(20, 30, 39) == "GAME OVER.";
  });
  ASSERT_NE(gameOver, shown.end());
  EXPECT_EQ(gameOver->Text(22), std::string(80, ' ')) << "the question erased";
  EXPECT_EQ(gameOver->At(20, 30).fg, 15);
  EXPECT_EQ(TrimRight(gameOver->Text(16)), "Ann wins the game!");
  EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
  EXPECT_EQ(WaitsOf(rig, 164), 0) << "no Please Stand By";
}

// The game-over display erases 27 cells of row 22, whatever stands there: after Esc at the
// roll prompt that follows a choice, the tray's bottom row is still on row 22.
TEST_F(MainFlowTest, GameOverBlanksTwentySevenCellsOfRow22) {
  NewTwoSeatGame();
  rig.keys.Type("r");
  rig.random.QueueFaces({1, 2, 4, 5, 6});
  rig.keys.Type("1");
  rig.keys.Escape();
  rig.keys.Type("n");
  Rig tray;
  DrawDiceTray(tray.console);
  ASSERT_NE(tray.Text(22, 27, 27), " ");

  EXPECT_EQ(Run(), Ended::Returned);

  EXPECT_EQ(rig.Text(20, 30, 39), "GAME OVER.");
  EXPECT_EQ(rig.Text(22), std::string(27, ' ') + tray.Text(22, 28, kColumns));
}

// "GAME OVER." stands for one second (18 ticks) before the Hall of Fame clears the screen.
TEST_F(MainFlowTest, GameOverStandsForOneSecondBeforeTheHallOfFame) {
  AnnWinsTheGameInRoundFive();
  // The wait that each screen showing "GAME OVER." was presented for.
  std::vector<std::size_t> gameOverWaits;
  rig.presenter.onPresent = [&](const Screen& screen) {
    if (screen.Text(20, 30, 39) == "GAME OVER.") gameOverWaits.push_back(rig.clock.waits.size());
  };

  EXPECT_EQ(Run(), Ended::Returned);

  ASSERT_EQ(gameOverWaits.size(), 1u);
  const std::vector<double> waits = rig.clock.WaitTicks();
  ASSERT_LT(gameOverWaits.front(), waits.size());
  EXPECT_EQ(waits[gameOverWaits.front()], 18);
  EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
}

}  // namespace
}  // namespace vondalix::testing

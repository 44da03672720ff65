/*
 * Checks what SettleRound does once the turns of a round are over: it moves the antes and the
 * winner's loan repayment, announces the winner with a tune, redraws the board, and settles the
 * ante of the next round. Tests build a session with RoundSession, name the winner in bestSeat,
 * call SettleRound on a Rig of fakes, and then read back the session, the screen text, the notes,
 * the beeps and the waits. Keys have to be scripted and a MessageLog attached before the call,
 * because the whole settlement runs inside it. A prompt that finds the script empty throws
 * ScriptExhausted, which some tests use to stop at the question and inspect it.
 */
#include "game/settlement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/round_fixture.h"

namespace vondalix::testing {
namespace {

// `top` written from column 1 over `base`.
std::string Overlay(const std::string& base, const std::string& top) {
  // A shorter text leaves the tail of the older one standing. "Dr. No sets ante at  24 " has 24
  // characters and the announcement of round 5 has 25, so the final "!" stays visible; with an
  // ante of 100 both have 25 and nothing is left over.
  return top.size() >= base.size() ? top : top + base.substr(top.size());
}

struct Loan {
  Money amount;
  int borrower;
};

// One settlement with its expected result. moneyAfter holds one amount per seat in seat order, and
// loans are entered in the order given, so their position in the table is part of the case.
struct PayoutCase {
  const char* label;
  std::vector<SeatSetup> seats;
  Money ante;
  int winner;
  std::vector<Loan> loans;
  std::vector<Money> moneyAfter;
  Money bankAfter;
  int nextFree = 0;  // 0: one more than the loans given
  // Left empty, every seat but one counts as an opponent; the cases with seats below the ante set
  // it to show that the payout does not rely on this count.
  std::optional<int> opponentsLeft = std::nullopt;
};

class PayoutTest : public ::testing::TestWithParam<PayoutCase> {};

TEST_P(PayoutTest, MovesTheAntesAndTheWinnersRepayment) {
  const PayoutCase& c = GetParam();
  Rig rig;
  // Built without seats so that the eliminated list stays empty even when a seat is below the
  // ante, which RoundSession would otherwise record. Round 1 also keeps the settlement from asking
  // for an ante, as no keys are scripted.
  GameSession session = RoundSession({}, c.ante, 1, 50);
  for (const SeatSetup& entry : c.seats)
    session.Seat(++session.playerCount) = {entry.name, entry.money};
  // RoundSession counted no seats and left this at -1, so it is set again once the seats are in.
  session.opponentsLeft = c.opponentsLeft.value_or(session.playerCount - 1);
  session.roundState.bestSeat = c.winner;
  LoanTable& loans = session.roundState.loans;
  for (const Loan& loan : c.loans) {
    // nextFree counts from 1 while the arrays count from 0, hence the -1. After one loan it stands
    // at 2.
    loans.amounts[loans.nextFree - 1] = loan.amount;
    loans.borrowers[loans.nextFree - 1] = loan.borrower;
    ++loans.nextFree;
  }
  // Must follow the loop, which uses nextFree as its write position; setting 9 earlier would put
  // the loans outside the table.
  if (c.nextFree != 0) loans.nextFree = c.nextFree;
  const Money total = TotalMoney(session);

  EXPECT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  for (int seat = 1; seat <= session.playerCount; ++seat) {
    EXPECT_EQ(session.Seat(seat).money, c.moneyAfter[seat - 1]) << "seat " << seat;
  }
  EXPECT_EQ(session.bank, c.bankAfter);
  // The total includes the bank, so a repayment that left the winner without reaching the bank, or
  // the reverse, would show here even if the expected amounts were wrong too.
  EXPECT_EQ(TotalMoney(session), total) << "money is neither made nor lost";
}

// The winner gains one ante from each other seat that can pay: three seats at an ante of 10 turn
// Ann's 50 into 70. Repayments drop the fraction: a loan of 7 costs 10.5, taken as 10, so Ann goes
// from 10 to 30 and then to 20, and the bank from 50 to 60. A loan of 1 costs 1.5, taken as 1.
INSTANTIATE_TEST_SUITE_P(
    SettleRound, PayoutTest,
    ::testing::Values(
        PayoutCase{"no_loan", {{"Ann", 50}, {"Bob", 40}, {"Cy", 30}}, 10, 1, {}, {70, 30, 20}, 50},
        PayoutCase{"winner_in_last_seat",
                   {{"Ann", 50}, {"Bob", 40}, {"Cy", 30}},
                   10,
                   3,
                   {},
                   {40, 30, 50},
                   50},
        // A borrower holds exactly the ante; winning, it repays 1.5 times its loan.
        PayoutCase{"loan_of_7_costs_10",
                   {{"Ann", 10}, {"Bob", 40}, {"Cy", 30}},
                   10,
                   1,
                   {{7, 1}},
                   {20, 30, 20},
                   60},
        PayoutCase{"loan_of_1_costs_1",
                   {{"Ann", 10}, {"Bob", 40}, {"Cy", 30}},
                   10,
                   1,
                   {{1, 1}},
                   {29, 30, 20},
                   51},
        PayoutCase{"winner_found_after_another_loan",
                   {{"Ann", 10}, {"Bob", 10}, {"Cy", 30}},
                   10,
                   1,
                   {{3, 2}, {7, 1}},
                   {20, 0, 20},
                   60},
        PayoutCase{"losing_borrower_pays_the_ante_and_repays_nothing",
                   {{"Ann", 50}, {"Bob", 10}, {"Cy", 30}},
                   10,
                   1,
                   {{7, 2}},
                   {70, 0, 20},
                   50},
        // As a continued game starts: opponentsLeft still counts Cy, who sits the round out.
        PayoutCase{"seat_below_the_ante_pays_nothing",
                   {{"Ann", 50}, {"Bob", 40}, {"Cy", 5}},
                   10,
                   1,
                   {},
                   {60, 30, 5},
                   50,
                   0,
                   2},
        PayoutCase{"two_seats_below_the_ante",
                   {{"Ann", 50}, {"Bob", 9}, {"Cy", 0}, {"Di", 12}},
                   10,
                   4,
                   {},
                   {40, 9, 0, 22},
                   50,
                   0,
                   3},
        // A table whose count runs past its five positions is read no further than them.
        PayoutCase{"count_past_the_table_end",
                   {{"Ann", 10}, {"Bob", 40}, {"Cy", 30}},
                   10,
                   1,
                   {{2, 3}, {2, 3}, {2, 3}, {2, 3}, {4, 1}},
                   {24, 30, 20},
                   56,
                   9},
        // Six seats of 4000 hold 24000 among them; one seat can pass 32767.
        PayoutCase{
            "amounts_beyond_sixteen_bits",
            {{"Ann", 32000}, {"Bob", 800}, {"Cy", 800}, {"Di", 800}, {"Ed", 800}, {"Fay", 800}},
            400,
            1,
            {},
            {34000, 400, 400, 400, 400, 400},
            50}),
    [](const auto& info) { return std::string(info.param.label); });

class SettleRoundTest : public ::testing::Test {
 protected:
  // Writes marks over every seat's money cell (12 wide, the widest amount) and score cell (6
  // wide), and just beyond them, so that the redraw shows.
  void MarkCells(int seats) {
    // Seat 1 is on row 7, so the row is the seat plus 6. The 14 and 8 marks are each two wider
    // than their cell: a correct redraw blanks the cell and leaves exactly "##" behind it.
    for (int seat = 1; seat <= seats; ++seat) {
      rig.console.MoveCursor(seat + 6, 22);
      rig.console.PutText("##############");
      rig.console.MoveCursor(seat + 6, 42);
      rig.console.PutText("########");
    }
  }

  Rig rig;
};

TEST_F(SettleRoundTest, AnnouncesTheWinnerAndRedrawsEverySeat) {
  MessageLog log(rig);
  // Bob holds exactly the ante and so still plays, ending with 20; Cy with 5 pays nothing, and Ann
  // drops to 40.
  GameSession session = RoundSession({{"Ann", 50}, {"Bob", 10}, {"Cy", 5}}, 10, 3, 50);
  session.roundState.bestSeat = 2;
  MarkCells(3);

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  // The announcement carries the number of the round just played, although the counter has moved
  // on to 4 by the time the call returns.
  EXPECT_EQ(log.lines.front(), "Bob wins Round #  3  !");
  EXPECT_EQ(session.round, 4);
  EXPECT_EQ(NoteFrequencies(rig), (std::vector<double>{1585, 1409, 1321, 1188, 1057}));
  EXPECT_EQ(rig.Text(7, 22, 35), " 40         ##");
  EXPECT_EQ(rig.Text(8, 22, 35), " 20         ##");
  EXPECT_EQ(rig.Text(9, 22, 35), " 5          ##");
  EXPECT_EQ(rig.Text(7, 42, 49), " 0    ##");
  EXPECT_EQ(rig.Text(8, 42, 49), " 0    ##");
  // The winner's 20 makes the next ante 2, which Cy's 5 would cover; the dashes therefore come
  // from the old ante of 10.
  EXPECT_EQ(rig.Text(9, 42, 49), " --   ##");
  EXPECT_EQ(rig.At(7, 23).fg, 2);
  // Without a repayment the bank's cell is left alone.
  EXPECT_EQ(rig.Text(4, 39, 45), std::string(7, ' '));
}

TEST_F(SettleRoundTest, RepaymentRedrawsTheBank) {
  GameSession session = RoundSession({{"Ann", 10}, {"Bob", 40}}, 10, 1, 1234);
  // One loan of 7 to seat 1, which is also the winner RoundSession sets by default. The repayment
  // of 10 takes the bank from 1234 to 1244.
  session.roundState.loans = LoanTable{{7}, {1}, 2};
  rig.console.MoveCursor(4, 39);
  rig.console.PutText("##############");

  SettleRound(rig.context, session);

  EXPECT_EQ(session.bank, 1244);
  EXPECT_EQ(rig.Text(4, 39, 52), " 1244       ##");
}

// Only money below the ante of the round just played shows " --": a loser that pays and keeps
// exactly the ante still plays, and its cell shows 0.
TEST_F(SettleRoundTest, ALoserLeftWithExactlyTheAnteShowsZeroAndOneDollarLessShowsDashes) {
  const struct {
    Money loserBefore;
    // Bob is left with 10 or 9. Ann's 60 makes the new ante 6, so a comparison with that instead
    // of the old 10 would show 0 in both cases.
    const char* cell;
  } cases[] = {{20, " 0    ##"}, {19, " --   ##"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loserBefore);
    // A new rig for each case keeps the first case's screen from standing in for a redraw in the
    // second.
    Rig fresh;
    GameSession session = RoundSession({{"Ann", 50}, {"Bob", c.loserBefore}}, 10, 1, 50);
    fresh.console.MoveCursor(8, 42);
    fresh.console.PutText("########");

    ASSERT_EQ(SettleRound(fresh.context, session), SettleOutcome::Settled);

    EXPECT_EQ(session.Seat(2).money, c.loserBefore - 10);
    EXPECT_EQ(fresh.Text(8, 42, 49), c.cell);
  }
}

// computerRoundWins is the count expected afterwards; the test starts it at 1, so 2 means that
// this win was counted and 1 that it was not.
struct TuneCase {
  const char* label;
  GameKind kind;
  const char* seat2Name;
  int winner;
  std::vector<double> notes;
  int computerRoundWins;
};

class WinTuneTest : public ::testing::TestWithParam<TuneCase> {};

// The computer's tune and count of wins follow the winner's name, in a game against it only.
TEST_P(WinTuneTest, FollowsTheWinnersName) {
  const TuneCase& c = GetParam();
  Rig rig;
  // Seat 1 is "Dr. No" in every case, even with several people playing, so that the name and the
  // kind of game can be told apart.
  GameSession session = RoundSession({{"Dr. No", 50}, {c.seat2Name, 50}}, 5, 2, 100, c.kind);
  session.computerRoundWins = 1;
  session.roundState.bestSeat = c.winner;

  SettleRound(rig.context, session);

  EXPECT_EQ(NoteFrequencies(rig), c.notes);
  EXPECT_EQ(session.computerRoundWins, c.computerRoundWins);
  EXPECT_EQ(WaitsOf(rig, 18), 1) << "a second's pause after the tune";
}

const std::vector<double> kComputerTune{1057, 1057, 1188, 1321, 1057, 1321, 1188};
const std::vector<double> kWinTune{1585, 1409, 1321, 1188, 1057};

// The last two cases separate the conditions: a person named "Dr. No" in seat 2 gets the
// computer's tune and count, while the same name in a multi-player game gets neither.
INSTANTIATE_TEST_SUITE_P(
    SettleRound, WinTuneTest,
    ::testing::Values(
        TuneCase{"computer_wins", GameKind::VersusComputer, "Zed", 1, kComputerTune, 2},
        TuneCase{"person_wins", GameKind::VersusComputer, "Zed", 2, kWinTune, 1},
        TuneCase{"person_named_dr_no", GameKind::VersusComputer, "Dr. No", 2, kComputerTune, 2},
        TuneCase{"multi_player_dr_no", GameKind::MultiPlayer, "Zed", 1, kWinTune, 1}),
    [](const auto& info) { return std::string(info.param.label); });

struct AutomaticAnteCase {
  int round;
  Money winnerMoneyAfter;
  Money ante;
};

class AutomaticAnteTest : public ::testing::TestWithParam<AutomaticAnteCase> {};

// After rounds 1 to 4 the ante is a tenth of the winner's money, at least 1, and nobody is asked.
TEST_P(AutomaticAnteTest, IsATenthOfTheWinnersMoney) {
  const AutomaticAnteCase& c = GetParam();
  Rig rig;
  MessageLog log(rig);
  // Ann starts one dollar short because Bob's ante of 1 brings her to winnerMoneyAfter, the amount
  // the tenth is taken from.
  GameSession session =
      RoundSession({{"Bob", 30}, {"Ann", c.winnerMoneyAfter - 1}}, 1, c.round, 50);
  session.roundState.bestSeat = 2;

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, c.ante);
  EXPECT_TRUE(log.Showed("Minimum bet is now  " + std::to_string(c.ante)));
  EXPECT_EQ(TrimRight(rig.Text(5, 63, 70)), " " + std::to_string(c.ante));
  EXPECT_EQ(TrimRight(rig.Text(16)), "") << "the message line is cleared after the pause";
  EXPECT_EQ(BeepCount(rig), 0);
  EXPECT_EQ(WaitsOf(rig, 55), 1) << "three seconds on the new ante";
}

// Fractions are dropped: 4009 gives 400. Winners with 9 or 5 would get 0 by that division and are
// raised to 1.
INSTANTIATE_TEST_SUITE_P(SettleRound, AutomaticAnteTest,
                         ::testing::Values(AutomaticAnteCase{1, 9, 1},
                                           AutomaticAnteCase{4, 130, 13},
                                           AutomaticAnteCase{2, 5, 1},
                                           AutomaticAnteCase{3, 4009, 400}));

// human is what the person holds after paying the ante, since the table is read with the money
// already moved.
struct ComputerAnteCase {
  Money human;
  int winsBefore;  // before this round's win is counted
  Money ante;
  int winsAfter;
};

class ComputerAnteTest : public ::testing::TestWithParam<ComputerAnteCase> {};

TEST_P(ComputerAnteTest, FollowsTheComputersTable) {
  const ComputerAnteCase& c = GetParam();
  Rig rig;
  MessageLog log(rig);
  // The human pays an ante of 1 to the computer, leaving h; the computer ends with 100.
  GameSession session =
      RoundSession({{"Dr. No", 99}, {"Zed", c.human + 1}}, 1, 5, 100, GameKind::VersusComputer);
  session.computerRoundWins = c.winsBefore;

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, c.ante);
  EXPECT_EQ(session.computerRoundWins, c.winsAfter);
  // The message line is not cleared first: the end of the announcement may still show.
  const std::string ante = std::to_string(c.ante);
  // The expected line depends on the length of the ante: 24 leaves "!" after one space, 1 leaves
  // it after two, and 100 covers it completely.
  const std::string setsAnte =
      Overlay("Dr. No wins Round #  5  !", "Dr. No sets ante at  " + ante + " ");
  EXPECT_TRUE(log.ShowedInOrder({TrimRight(setsAnte), "Minimum bet is now  " + ante}));
  EXPECT_EQ(BeepCount(rig), 1);
  EXPECT_EQ(WaitsOf(rig, 55), 2) << "three seconds on each message";
}

// The cases sit on both sides of each step in the table: 24 and 25, 75 and 76, 125 and 126, 160
// and 161. In the band from 25 to 75 the ante is 0.54 of the money with the fraction dropped, so
// 25 gives 13.5 and then 13. The win is counted before the table is read, so two earlier wins make
// this one the third.
INSTANTIATE_TEST_SUITE_P(
    SettleRound, ComputerAnteTest,
    ::testing::Values(ComputerAnteCase{24, 0, 24, 1}, ComputerAnteCase{25, 0, 13, 1},
                      ComputerAnteCase{50, 0, 27, 1}, ComputerAnteCase{75, 0, 40, 1},
                      ComputerAnteCase{76, 0, 25, 1}, ComputerAnteCase{125, 0, 25, 1},
                      ComputerAnteCase{126, 0, 31, 1}, ComputerAnteCase{160, 0, 40, 1},
                      ComputerAnteCase{161, 0, 100, 1},
                      // The third win in the band from 25 to 75 sets 1 and starts the count again.
                      ComputerAnteCase{25, 2, 1, 0}, ComputerAnteCase{75, 2, 1, 0},
                      ComputerAnteCase{50, 1, 27, 2},
                      // Outside the band the count keeps growing.
                      ComputerAnteCase{24, 5, 24, 6}, ComputerAnteCase{76, 5, 25, 6}));

// The table goes by the winner's name: a person in seat 2 named "Dr. No" who wins sets the
// ante by it, with h its own money, and is not asked.
TEST(ComputerAnteTableTest, APersonNamedLikeTheComputerSetsTheAnteByTheTable) {
  Rig rig;
  MessageLog log(rig);
  // The two seats end with 58 and 51 so that the source of h shows: 0.54 of 51 gives 27, while the
  // other seat's 58 would give 31.
  GameSession session =
      RoundSession({{"Dr. No", 59}, {"Dr. No", 50}}, 1, 5, 100, GameKind::VersusComputer);
  session.roundState.bestSeat = 2;

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, 27) << "0.54 of the winner's 51";
  EXPECT_TRUE(log.Showed("Minimum bet is now  27"));
  EXPECT_EQ(BeepCount(rig), 1);
}

// Called directly because SettleRound leaves the ante as it was when the other seats hold nothing,
// so an h of 0 would not show its result there.
TEST(ComputerAnteRuleTest, NeverSetsAnAnteBelowOne) {
  EXPECT_EQ(ComputerAnteRule(0, 80, 0).ante, 1);
  EXPECT_EQ(ComputerAnteRule(1, 80, 0).ante, 1);
}

class TypedAnteTest : public SettleRoundTest {
 protected:
  // Ann wins round 5 and ends it with 20 dollars; Bob is left with 9.
  GameSession session = RoundSession({{"Ann", 19}, {"Bob", 10}}, 1, 5, 50);
};

// The counter has already moved from 5 to 6 when the ante is chosen, so settling round 5 is the
// first time the winner is asked. With no keys scripted the call stops at the prompt, leaving it
// on the screen. The name with its "!" has one colour and the question another.
TEST_F(TypedAnteTest, AsksTheWinnerFromRoundSixOn) {
  EXPECT_THROW(SettleRound(rig.context, session), ScriptExhausted);

  EXPECT_EQ(TrimRight(rig.Text(16)), "Ann! New Minimum Bet ?");
  EXPECT_EQ(rig.At(16, 1).fg, 4);
  EXPECT_EQ(rig.At(16, 4).fg, 4);
  EXPECT_EQ(rig.At(16, 6).fg, 3);
  EXPECT_EQ(BeepCount(rig), 1);
}

struct AcceptedCase {
  const char* typed;
  Money ante;
};

class AcceptedAnteTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedAnteTest, RoundsHalfToEven) {
  Rig rig;
  MessageLog log(rig);
  GameSession session = RoundSession({{"Ann", 19}, {"Bob", 10}}, 1, 5, 50);
  rig.keys.Type(GetParam().typed);
  rig.keys.Enter();

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, GetParam().ante);
  EXPECT_TRUE(log.Showed("Minimum bet is now  " + std::to_string(GetParam().ante)));
  EXPECT_EQ(TrimRight(rig.Text(5, 63, 70)), " " + std::to_string(GetParam().ante));
  EXPECT_EQ(BeepCount(rig), 1);
}

// Reading stops at the first character that cannot belong to a number, so "3,5" is 3 and "  12abc"
// is 12, while "1e1" is read as 10. 19.7 rounds up to 20, exactly Ann's money, and is accepted.
INSTANTIATE_TEST_SUITE_P(SettleRound, AcceptedAnteTest,
                         ::testing::Values(AcceptedCase{"7.5", 8}, AcceptedCase{"6.5", 6},
                                           AcceptedCase{"2.5", 2}, AcceptedCase{"3.5", 4},
                                           AcceptedCase{"3,5", 3}, AcceptedCase{"1", 1},
                                           AcceptedCase{"20", 20}, AcceptedCase{"19.7", 20},
                                           AcceptedCase{"  12abc", 12}, AcceptedCase{"1e1", 10},
                                           AcceptedCase{"1.4", 1}));

class RefusedAnteTest : public ::testing::TestWithParam<const char*> {};

// Anything but an amount from 1 to the winner's money is asked again, with a beep and no text.
TEST_P(RefusedAnteTest, IsAskedAgain) {
  Rig rig;
  GameSession session = RoundSession({{"Ann", 19}, {"Bob", 10}}, 1, 5, 50);
  rig.keys.Type(GetParam());
  rig.keys.Enter();

  // The refusal leads to a second prompt, which finds no keys and throws. That gives two beeps,
  // one for each time of asking, and a prompt row without the refused text.
  EXPECT_THROW(SettleRound(rig.context, session), ScriptExhausted);

  EXPECT_EQ(TrimRight(rig.Text(16)), "Ann! New Minimum Bet ?");
  EXPECT_EQ(BeepCount(rig), 2);
  EXPECT_EQ(session.ante, 1);
}

// 20.5 would round to 20, which Ann can pay, yet it is refused: the limit applies to the number as
// typed, before rounding.
INSTANTIATE_TEST_SUITE_P(SettleRound, RefusedAnteTest,
                         ::testing::Values("1e9999", "-1e9999", "-5", "0.4", "0", "abc", "", "21",
                                           "20.5"));

TEST_F(TypedAnteTest, TakesTheAnswerAfterARefusal) {
  rig.keys.Type("abc");
  rig.keys.Enter();
  rig.keys.Type("4");
  rig.keys.Enter();

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, 4);
  EXPECT_EQ(BeepCount(rig), 2);
}

TEST_F(TypedAnteTest, EscapeAsksToQuitWithTheMoneySettled) {
  // 12 would be a valid ante, but without Enter it is discarded: the ante stays 1 while the payout
  // and the round counter keep their new values.
  rig.keys.Type("12");
  rig.keys.Escape();

  EXPECT_EQ(SettleRound(rig.context, session), SettleOutcome::QuitAsked);

  EXPECT_EQ(session.ante, 1);
  EXPECT_EQ(session.round, 6);
  EXPECT_EQ(session.Seat(1).money, 20);
  EXPECT_EQ(session.Seat(2).money, 9);
}

TEST_F(SettleRoundTest, AnteStaysWhenNobodyElseHoldsAnything) {
  MessageLog log(rig);
  // Cy is out with nothing; Bob pays his last 10.
  GameSession session = RoundSession({{"Ann", 50}, {"Bob", 10}, {"Cy", 0}}, 10, 7, 50);

  // No keys are scripted, so a prompt for the ante would throw here instead of returning Settled.
  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, 10);
  EXPECT_EQ(session.Seat(1).money, 60);
  EXPECT_EQ(BeepCount(rig), 0);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("Minimum bet"), std::string::npos);
}

TEST_F(SettleRoundTest, AnteIsAskedWhileAnOutOfPlaySeatHoldsAFewDollars) {
  // Bob is down to 0 after paying, so Cy's 3 dollars alone cause the question. An ante of 3 is one
  // that Cy can pay again.
  GameSession session = RoundSession({{"Ann", 50}, {"Bob", 10}, {"Cy", 3}}, 10, 7, 50);
  rig.keys.Type("3");
  rig.keys.Enter();

  ASSERT_EQ(SettleRound(rig.context, session), SettleOutcome::Settled);

  EXPECT_EQ(session.ante, 3);
  EXPECT_EQ(BeepCount(rig), 1);
}

// The values just above and below 2.5 show that only an exact half goes to the even neighbour, and
// 32767.5 that the result may exceed sixteen bits.
TEST(RoundHalfToEvenTest, RoundsToTheNearestWithHalvesToEven) {
  EXPECT_EQ(RoundHalfToEven(0.5), 0);
  EXPECT_EQ(RoundHalfToEven(1.5), 2);
  EXPECT_EQ(RoundHalfToEven(2.5), 2);
  EXPECT_EQ(RoundHalfToEven(2.5000001), 3);
  EXPECT_EQ(RoundHalfToEven(2.4999999), 2);
  EXPECT_EQ(RoundHalfToEven(32767.5), 32768);
  EXPECT_EQ(RoundHalfToEven(7), 7);
}

}  // namespace
}  // namespace vondalix::testing

/*
 * Checks what ResolveShortfalls does between two rounds: going through the seats in order, it
 * lends a seat that cannot pay the new ante what it lacks, or strikes it out, and then either
 * readies the next round or reports the game over. The tests build a settled session, change the
 * few fields they are about, queue keys where a question is expected, and compare money, bank,
 * loans and eliminated seats afterwards. In that state nextFree counts from 1, a 0 in
 * eliminatedSeats marks a free position, and opponentsLeft starts as one less than the seats in
 * play.
 */
#include "game/shortfalls.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/round_fixture.h"

namespace vondalix::testing {
namespace {

using Positions = std::array<int, 5>;

// Played once for each seat that drops out, so two eliminations give these six notes twice.
const std::vector<double> kEliminationTune{1585, 1585, 1321, 1762, 1585, 1321};

// A round has just been settled: every seat was in play, and `ante` is the new one.
GameSession AfterSettlement(std::initializer_list<SeatSetup> seats, Money ante, Money bank,
                            GameKind kind = GameKind::MultiPlayer) {
  // The session is built with an ante of 0, so that even a seat with no money counts as in play.
  // Passing the real ante here would list poor seats as eliminated before the call under test.
  GameSession session = RoundSession(seats, 0, 6, bank, kind);
  session.ante = ante;
  return session;
}

// Bob in seat 2 is the seat in question; the ante is 20 and the other two seats can pay it.
struct LoanCase {
  const char* label;
  Money bobMoney;
  Money bank;
  std::optional<Key> answer;  // nullopt: no question may be asked
  bool lends;
};

class LoanOfferTest : public ::testing::TestWithParam<LoanCase> {};

TEST_P(LoanOfferTest, LendsTheShortfallWhenOfferedAndTaken) {
  const LoanCase& c = GetParam();
  Rig rig;
  // Differs from the colour 2 of the question's remaining text, so the checks below can tell where
  // the highlighted "Bob!" ends.
  rig.context.highlightColour = 4;
  GameSession session =
      AfterSettlement({{"Ann", 100}, {"Bob", c.bobMoney}, {"Cy", 100}}, 20, c.bank);
  if (c.answer) rig.keys.Press(*c.answer);

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);
  EXPECT_TRUE(rig.keys.script.empty()) << "the question was not asked";

  const LoanTable& loans = session.roundState.loans;
  if (c.lends) {
    // With 8 in hand the shortfall is 12: Bob ends with exactly the ante of 20, and a bank of 100
    // drops to 88.
    const Money shortfall = 20 - c.bobMoney;
    EXPECT_EQ(session.Seat(2).money, 20);
    EXPECT_EQ(session.bank, c.bank - shortfall);
    // The first loan goes to index 0, and nextFree moves from 1 to 2.
    EXPECT_EQ(loans.nextFree, 2);
    EXPECT_EQ(loans.amounts[0], shortfall);
    EXPECT_EQ(loans.borrowers[0], 2);
    EXPECT_EQ(session.eliminatedSeats, (Positions{}));
    EXPECT_EQ(session.opponentsLeft, 2);
    // The question stays until the next message is written over it.
    EXPECT_EQ(TrimRight(rig.Text(16)), "Bob! Borrow from the Bank (Y/N)?");
    EXPECT_EQ(rig.At(16, 1).fg, 4);
    EXPECT_EQ(rig.At(16, 4).fg, 4);
    EXPECT_EQ(rig.At(16, 6).fg, 2);
    EXPECT_EQ(rig.Text(8, 22, 27), " 20   ");
    EXPECT_EQ(rig.At(8, 23).fg, 3);
    EXPECT_EQ(TrimRight(rig.Text(4, 39, 46)), " " + std::to_string(session.bank));
  } else {
    EXPECT_EQ(session.Seat(2).money, c.bobMoney);
    EXPECT_EQ(session.bank, c.bank);
    EXPECT_EQ(loans.nextFree, 1);
    // Having no loan does not by itself mean elimination: a seat with exactly 20 pays the ante and
    // stays in.
    const bool shortOfAnte = c.bobMoney < 20;
    EXPECT_EQ(session.eliminatedSeats, (shortOfAnte ? Positions{2} : Positions{}));
    EXPECT_EQ(session.opponentsLeft, shortOfAnte ? 1 : 2);
    EXPECT_EQ(TrimRight(rig.Text(16)), "");
  }
}

// A seat with nothing left is not asked at all, however full the bank is. The bank must cover the
// whole shortfall: for the 12 that Bob lacks, 11 is too little and 12 is enough. Only N and n
// refuse; other keys, Escape included, take the loan.
INSTANTIATE_TEST_SUITE_P(
    ResolveShortfalls, LoanOfferTest,
    ::testing::Values(LoanCase{"nothing_left", 0, 100, std::nullopt, false},
                      LoanCase{"exactly_the_ante", 20, 100, std::nullopt, false},
                      LoanCase{"bank_one_short", 8, 11, std::nullopt, false},
                      LoanCase{"bank_exactly_enough", 8, 12, Key::Char('Y'), true},
                      LoanCase{"refused_N", 8, 100, Key::Char('N'), false},
                      LoanCase{"refused_n", 8, 100, Key::Char('n'), false},
                      LoanCase{"taken_y", 8, 100, Key::Char('y'), true},
                      LoanCase{"taken_enter", 8, 100, Key::Char(keys::kEnter), true},
                      LoanCase{"taken_escape", 8, 100, Key::Char(keys::kEscape), true},
                      LoanCase{"taken_q", 19, 100, Key::Char('q'), true},
                      LoanCase{"taken_extended_key", 1, 100, Key::Extended(keys::kF1), true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ResolveShortfallsTest, ComputerBorrowsWithoutBeingAsked) {
  Rig rig;
  GameSession session =
      AfterSettlement({{"Dr. No", 5}, {"Zed", 100}}, 25, 100, GameKind::VersusComputer);

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  EXPECT_EQ(TrimRight(rig.Text(16)), "Dr. No! borrows $ 20");
  // The pause stands in for the answer: no key is queued here, and the message has to stay
  // readable for a while.
  EXPECT_EQ(rig.clock.WaitTicks(), (std::vector<double>{73}));
  EXPECT_EQ(session.Seat(1).money, 25);
  EXPECT_EQ(session.bank, 80);
  EXPECT_EQ(session.roundState.loans.borrowers[0], 1);
  EXPECT_EQ(rig.Text(7, 22, 27), " 25   ");
  EXPECT_EQ(rig.At(7, 23).fg, 2);
  EXPECT_EQ(rig.Text(4, 39, 46), " 80     ");
}

// The bank is looked at again for every seat: what an earlier loan used up is not lent twice.
TEST(ResolveShortfallsTest, ALaterSeatIsRefusedWhatAnEarlierLoanUsedUp) {
  Rig rig;
  GameSession session = AfterSettlement({{"Ann", 100}, {"Bob", 10}, {"Cy", 10}}, 20, 15);
  // Two answers are queued but only one may be used. Bob borrows 10 of the 15, which leaves 5; Cy
  // also lacks 10, so he is out without a question and the second key remains.
  rig.keys.Type("yy");

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  EXPECT_EQ(rig.keys.script.size(), 1u) << "Cy was asked";
  EXPECT_EQ(session.bank, 5);
  EXPECT_EQ(session.Seat(2).money, 20);
  EXPECT_EQ(session.Seat(3).money, 10);
  EXPECT_EQ(session.roundState.loans.nextFree, 2);
  EXPECT_EQ(session.eliminatedSeats, (Positions{3}));
}

// Which seat borrows by itself goes by its number: a person in seat 2 who took the computer's
// name is asked like anyone else.
TEST(ResolveShortfallsTest, InAComputerGameSeatTwoIsAskedWhateverItsName) {
  Rig rig;
  GameSession session =
      AfterSettlement({{"Dr. No", 100}, {"Dr. No", 5}}, 25, 100, GameKind::VersusComputer);
  // The bank could cover the 20 that seat 2 lacks, so the refusal alone puts it out. That leaves
  // one seat in play and ends the game.
  rig.keys.Type("n");

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::GameOver);

  EXPECT_TRUE(rig.keys.script.empty()) << "no question was asked";
  EXPECT_EQ(session.Seat(2).money, 5);
  EXPECT_EQ(session.bank, 100);
  EXPECT_EQ(WaitsOf(rig, 73), 0) << "no pause of a borrowing computer";
}

TEST(ResolveShortfallsTest, EmptiesTheLoansOfTheRoundBefore) {
  Rig rig;
  GameSession session = AfterSettlement({{"Ann", 100}, {"Bob", 100}}, 20, 100);
  // Two loans on record, to seats 2 and 1, with position 3 the next free one. Neither seat is
  // short this time, so whatever is left in the table afterwards is old.
  session.roundState.loans = LoanTable{{5, 6}, {2, 1}, 3};

  ResolveShortfalls(rig.context, session);

  EXPECT_EQ(session.roundState.loans.amounts, (std::array<Money, 5>{}));
  EXPECT_EQ(session.roundState.loans.borrowers, (Positions{}));
  EXPECT_EQ(session.roundState.loans.nextFree, 1);
}

TEST(ResolveShortfallsTest, EliminatesTwoSeatsInSeatOrder) {
  Rig rig;
  GameSession session =
      AfterSettlement({{"Ann", 100}, {"Bob", 0}, {"Cy", 100}, {"Di", 0}}, 20, 100);
  // Values of a turn already played, unlike those of a new round, so that ExpectFreshRound has
  // something to notice if the reset is left out.
  session.turn = TurnState{3, 0, {1, 2, 4, 5, 6}, 2, 17};
  session.roundState.bestScore = 4;
  session.roundState.bestSeat = 3;

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  EXPECT_EQ(session.eliminatedSeats, (Positions{2, 4}));
  // Four seats start with three opponents left, and each elimination takes one away.
  EXPECT_EQ(session.opponentsLeft, 1);
  // Seat n is drawn on row n + 6, so these are Bob and Di. Row 9 between them belongs to Cy, who
  // stays in and must show no such text.
  for (int row : {8, 10}) {
    EXPECT_EQ(rig.Text(row, 42, 44), " --");
    EXPECT_EQ(rig.Text(row, 57, 73), "PLAYER ELIMINATED");
    EXPECT_EQ(rig.At(row, 57).fg, 15);
  }
  EXPECT_EQ(rig.Text(9, 57, 73), std::string(17, ' '));
  std::vector<double> twice = kEliminationTune;
  twice.insert(twice.end(), kEliminationTune.begin(), kEliminationTune.end());
  EXPECT_EQ(NoteFrequencies(rig), twice);
  EXPECT_EQ(WaitsOf(rig, 18), 2);

  // The next round starts with seat 1 and shows its number.
  ExpectFreshRound(session);
  EXPECT_EQ(rig.Text(4, 11, 13), " 6 ");
  EXPECT_EQ(rig.At(4, 12).fg, 15);
  EXPECT_EQ(rig.console.foreground(), 3);
}

TEST(ResolveShortfallsTest, AReturnLeavesAHoleThatTheNextEliminationFills) {
  Rig rig;
  // Bob and Cy are out; the new ante of 5 brings Bob back.
  GameSession session =
      RoundSession({{"Ann", 100}, {"Bob", 5}, {"Cy", 0}, {"Di", 100}, {"Ed", 100}}, 10, 8, 0);
  // Here the fixture itself has listed both seats, since 5 and 0 are below its ante of 10. The
  // rest of the test depends on that starting point.
  ASSERT_EQ(session.eliminatedSeats, (Positions{2, 3}));
  rig.console.MoveCursor(8, 42);
  // Paints what an elimination leaves on Bob's row, with # in columns 45 to 56 as a marker. His
  // return must reset the score cell and blank columns 57 to 76, yet leave the marker alone.
  rig.console.PutText(" --############PLAYER ELIMINATED");
  session.ante = 5;

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  // Bob's 5 equals the new ante, which is enough. His position becomes 0 and Cy's stays where it
  // is; the list is not closed up.
  EXPECT_EQ(session.eliminatedSeats, (Positions{0, 3}));
  EXPECT_EQ(session.opponentsLeft, 3);
  EXPECT_EQ(rig.Text(8, 42, 76), " 0 ############" + std::string(20, ' '));
  EXPECT_EQ(rig.At(8, 43).fg, 2);

  // Di falls short at the next ante and takes the free position; Cy is not entered twice.
  session.Seat(2).money = 60;
  // Di lacks 30 and the bank is empty, so no loan can be offered. Bob was given 60 to keep him in
  // play at the ante of 50.
  session.Seat(4).money = 20;
  session.ante = 50;
  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  EXPECT_EQ(session.eliminatedSeats, (Positions{4, 3}));
  EXPECT_EQ(session.opponentsLeft, 2);
}

TEST(ResolveShortfallsTest, BothLastSeatsDroppingOutEndTheGameWithTheRoundsWinner) {
  Rig rig;
  // Bob won and repaid his loan, which left him below the unchanged ante.
  GameSession session = RoundSession({{"Ann", 0}, {"Bob", 40}, {"Cy", 0}}, 1, 9, 0);
  // Replaces what the fixture worked out: only Cy was out before, while Ann lost her last money in
  // the round just settled and has yet to be struck out.
  session.eliminatedSeats = {3};
  session.opponentsLeft = 1;
  session.ante = 50;
  session.roundState.bestSeat = 2;

  EXPECT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::GameOver);

  // Ann takes the count from 1 to 0 and Bob from 0 to -1, so a test for the end of the game must
  // accept values below 0. With nobody left in play, bestSeat keeps the round's winner.
  EXPECT_EQ(session.opponentsLeft, -1);
  EXPECT_EQ(session.eliminatedSeats, (Positions{3, 1, 2}));
  EXPECT_EQ(session.roundState.bestSeat, 2);
}

TEST(ResolveShortfallsTest, GameOverNamesTheSeatLeftInPlay) {
  Rig rig;
  // The computer won, set an ante above its own money, and the bank cannot cover it.
  GameSession session =
      AfterSettlement({{"Dr. No", 80}, {"Zed", 120}}, 100, 10, GameKind::VersusComputer);
  session.roundState.bestSeat = 1;

  EXPECT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::GameOver);

  // The computer lacks 20 and the bank holds 10, so it drops out despite having won the round.
  // bestSeat moves to the remaining seat, which is the game's winner.
  EXPECT_EQ(session.roundState.bestSeat, 2);
  EXPECT_EQ(session.eliminatedSeats, (Positions{1}));
  EXPECT_EQ(rig.Text(4, 11, 13), "   ") << "no next round is shown";
}

// Five positions hold every loan and elimination the game can make; whatever the state, no
// sixth is ever written.
TEST(ResolveShortfallsTest, SixShortSeatsNeverOverrunTheLoans) {
  Rig rig;
  GameSession session =
      AfterSettlement({{"A", 5}, {"B", 5}, {"C", 5}, {"D", 5}, {"E", 5}, {"F", 5}}, 10, 1000);
  rig.keys.Type("yyyyy");

  ASSERT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::NextRound);

  // Six means that all five positions are taken. Five loans of 5 bring the bank from 1000 to 975,
  // and seat 6 is struck out although the bank could still pay.
  EXPECT_EQ(session.roundState.loans.nextFree, 6);
  EXPECT_EQ(session.roundState.loans.borrowers, (Positions{1, 2, 3, 4, 5}));
  EXPECT_EQ(session.Seat(6).money, 5) << "the sixth seat is offered nothing";
  EXPECT_EQ(session.bank, 975);
  EXPECT_EQ(session.eliminatedSeats, (Positions{6}));
  EXPECT_EQ(session.opponentsLeft, 4);
}

TEST(ResolveShortfallsTest, SixSeatsOutNeverOverrunTheEliminatedList) {
  Rig rig;
  GameSession session =
      AfterSettlement({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}, {"E", 0}, {"F", 0}}, 10, 1000);
  session.roundState.bestSeat = 4;

  EXPECT_EQ(ResolveShortfalls(rig.context, session), ShortfallOutcome::GameOver);

  // Seat 6 finds the list full and is not entered, nor is it counted: opponentsLeft goes from 5 to
  // 0 and stops there. bestSeat stays 4, so a seat does not become the winner merely by being
  // absent from the list.
  EXPECT_EQ(session.eliminatedSeats, (Positions{1, 2, 3, 4, 5}));
  EXPECT_EQ(session.opponentsLeft, 0);
  EXPECT_EQ(session.roundState.bestSeat, 4);
}

}  // namespace
}  // namespace vondalix::testing

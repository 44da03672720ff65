/*
 * Settles, between two rounds, which seats can pay the session's ante. Three passes run in a fixed
 * order over the seats' money: loans first, so that a loan can save a seat, then eliminations,
 * then returns. They share the list of eliminated seats, where 0 marks a free position, and the
 * count opponentsLeft, which falls and rises with that list. That count then decides between the
 * end of the game and a reset of the turn and round state.
 */
#include "game/shortfalls.h"

#include <algorithm>
#include <string>

#include "ui/board.h"
#include "ui/colours.h"
#include "ui/message_line.h"

namespace vondalix {
namespace {

constexpr char kEliminatedLabel[] = "PLAYER ELIMINATED";

// The caller has checked that the bank covers the shortfall and that a slot is free. nextFree
// counts from 1, hence the - 1. With an ante of 10 and 4 in hand, the first loan puts 6 in slot 0,
// moves nextFree to 2, raises the seat to 10 and takes 6 from the bank.
void MakeLoan(GameSession& session, int seat, Money shortfall) {
  LoanTable& loans = session.roundState.loans;
  loans.amounts[loans.nextFree - 1] = shortfall;
  loans.borrowers[loans.nextFree - 1] = seat;
  ++loans.nextFree;
  session.Seat(seat).money = session.ante;
  session.bank -= shortfall;
}

void RedrawAfterLoan(Console& console, const GameSession& session, int seat) {
  RewriteBoardAmount(console, BoardCell::Money, seat, session.Seat(seat).money);
  RewriteBoardAmount(console, BoardCell::Bank, 0, session.bank);
}

// Offers every seat short of the ante the difference from the bank, in seat order, while the
// bank can cover it. A seat with nothing left is offered nothing.
void BorrowingPass(GameContext& context, GameSession& session) {
  Console& console = context.console;
  LoanTable& loans = session.roundState.loans;
  // Loans of an earlier round are dropped here, so whatever needs them must have read them before
  // this pass.
  if (loans.nextFree != 1) loans = LoanTable{};
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    const Money money = session.Seat(seat).money;
    if (money <= 0 || money >= session.ante) continue;
    const Money shortfall = session.ante - money;
    // A seat the bank cannot cover is passed over, not the end of the pass: with 5 in the bank, a
    // shortfall of 6 gets nothing, but a later one of 3 is still offered.
    if (shortfall > session.bank) continue;
    // Never lend what the table could not record: its repayment would be lost.
    if (loans.nextFree > static_cast<int>(loans.amounts.size())) continue;

    console.MoveCursor(kMessageRow, 1);
    console.SetColour(context.highlightColour);
    WrittenText message(console);
    message.Put(session.Seat(seat).name).Put("!");
    console.SetColour(kGreen);
    // The computer takes its loan without being asked.
    if (session.kind == GameKind::VersusComputer && seat == 1) {
      message.Put(" borrows $").PutNumber(shortfall);
      console.Tell(event::Message{message.text(), seat});
      MakeLoan(session, seat, shortfall);
      context.speaker.Pause(4);
    } else {
      message.Put(" Borrow from the Bank (Y/N)?");
      console.NewLine();
      console.Tell(event::Question{message.text(), seat});
      const Key answer = console.WaitKey(PromptOwner::Seat(Prompt::Loan, seat));
      // Only N refuses; another key takes the loan. A seat that refuses stays below the ante, so
      // EliminationPass finds it next.
      if (answer.IsLetter('N')) {
        ClearMessageLine(console);
        continue;
      }
      MakeLoan(session, seat, shortfall);
      console.SetColour(kCyan);
    }
    RedrawAfterLoan(console, session, seat);
  }
}

bool IsEliminated(const GameSession& session, int seat) {
  return std::find(session.eliminatedSeats.begin(), session.eliminatedSeats.end(), seat) !=
         session.eliminatedSeats.end();
}

// Every seat still short of the ante goes out of play, into the first free position.
void EliminationPass(GameContext& context, GameSession& session) {
  Console& console = context.console;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    // A seat already out must be skipped, or it would take a second position and lower
    // opponentsLeft again after each round.
    if (session.Seat(seat).money >= session.ante || IsEliminated(session, seat)) continue;
    auto freePosition =
        std::find(session.eliminatedSeats.begin(), session.eliminatedSeats.end(), 0);
    if (freePosition == session.eliminatedSeats.end()) continue;
    *freePosition = seat;

    console.MoveCursor(SeatRow(seat), kScoreColumn);
    console.PutText(" --");
    console.NewLine();
    console.Tell(event::CellChanged{BoardCell::Out, seat, 0});
    console.MoveCursor(SeatRow(seat), kLabelColumn);
    console.SetColour(kBrightWhite);
    console.PutText(kEliminatedLabel);
    console.NewLine();
    console.Tell(event::CellChanged{BoardCell::Eliminated, seat, 0});
    console.SetColour(kCyan);
    --session.opponentsLeft;
    context.speaker.PlayTune("mf ggeage");
    context.speaker.Pause(1);
  }
}

// Every out-of-play seat whose money covers the ante again comes back.
void ReturnPass(Console& console, GameSession& session) {
  // Taken by reference, so that writing 0 frees the position for a later elimination. A seat can
  // cover the ante again through a loan, since BorrowingPass also asks seats that are out, or
  // because the ante has fallen.
  for (int& position : session.eliminatedSeats) {
    const int seat = position;
    // Skips the free positions, which hold 0.
    if (seat < 1 || seat > session.playerCount) continue;
    if (session.Seat(seat).money < session.ante) continue;
    console.MoveCursor(SeatRow(seat), kLabelColumn);
    console.SetColour(kGreen);
    // sizeof counts the closing zero byte, so the - 1 gives 17 blanks for the 17 characters of the
    // label.
    console.PutText(std::string(sizeof kEliminatedLabel - 1, ' '));
    console.NewLine();
    console.MoveCursor(SeatRow(seat), kScoreColumn);
    console.PutNumber(0);
    console.NewLine();
    console.Tell(event::CellChanged{BoardCell::BackInPlay, seat, 0});
    position = 0;
    ++session.opponentsLeft;
  }
}

// The game end names the one seat left in play; with none left, the round's winner.
void NameLastSeat(GameSession& session) {
  // Goes by money alone: with an ante of 10 and seats holding 0, 35 and 4, seat 2 is named. With
  // none or several able to pay, bestSeat is left alone.
  int inPlay = 0;
  int lastSeat = 0;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (session.Seat(seat).money >= session.ante) {
      ++inPlay;
      lastSeat = seat;
    }
  }
  if (inPlay == 1) session.roundState.bestSeat = lastSeat;
}

void PrepareNextRound(Console& console, GameSession& session) {
  session.turn.diceLeft = kDiceCount;
  session.turn.threesThisRoll = 0;
  session.turn.turnScore = 0;
  session.turn.currentSeat = 1;
  session.roundState.bestSeat = 1;
  // One more than five sixes, 30, so the first finished turn takes the lead whatever it scored.
  session.roundState.bestScore = 31;
  console.MoveCursor(kRoundRow, kRoundColumn);
  console.SetColour(kBrightWhite);
  console.PutNumber(session.round);
  console.NewLine();
  console.Tell(event::CellChanged{BoardCell::Round, 0, session.round});
  console.SetColour(kCyan);
}

}  // namespace

ShortfallOutcome ResolveShortfalls(GameContext& context, GameSession& session) {
  BorrowingPass(context, session);
  EliminationPass(context, session);
  ReturnPass(context.console, session);
  // Tested only after ReturnPass, because a seat coming back can lift the count above 0 again.
  if (session.opponentsLeft <= 0) {
    NameLastSeat(session);
    return ShortfallOutcome::GameOver;
  }
  PrepareNextRound(context.console, session);
  return ShortfallOutcome::NextRound;
}

}  // namespace vondalix

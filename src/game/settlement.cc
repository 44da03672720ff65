#include "game/settlement.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <string>

#include "ui/board.h"
#include "ui/colours.h"
#include "ui/dice_tray.h"
#include "ui/line_input.h"
#include "ui/message_line.h"

namespace vondalix {
namespace {

// The computer's rules (tune, win count, ante) follow the winner's name, so a person who
// named themselves "Dr. No" in a game against the computer is treated as the computer.
bool WonByComputer(const GameSession& session, int winner) {
  return session.kind == GameKind::VersusComputer && session.Seat(winner).name == kComputerName;
}

// What the winner owes the bank for a loan taken before this round: 1.5 times it, rounded
// down. Only the loans actually held are looked at, never past the table's end.
std::optional<Money> Repayment(const LoanTable& loans, int winner) {
  const int held = std::clamp(loans.nextFree - 1, 0, static_cast<int>(loans.amounts.size()));
  for (int position = 0; position < held; ++position) {
    if (loans.borrowers[position] == winner) {
      const Money amount = loans.amounts[position];
      return amount + amount / 2;
    }
  }
  return std::nullopt;
}

// The seats that pay the winner an ante: every other seat holding at least the ante. A seat
// below the ante sat the round out.
int Payers(const GameSession& session, int winner) {
  int payers = 0;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (seat != winner && session.Seat(seat).money >= session.ante) ++payers;
  }
  return payers;
}

void AnnounceWinner(GameContext& context, GameSession& session, int winner) {
  Console& console = context.console;
  ClearMessageLine(console);
  EraseDiceTray(console);
  console.MoveCursor(kMessageRow, 1);
  console.SetColour(kBrightWhite);
  WrittenText message(console);
  message.Put(session.Seat(winner).name);
  console.SetColour(kGreen);
  message.Put(" wins Round # ").PutNumber(session.round).Put(" !");
  console.NewLine();
  console.Tell(event::RoundWon{message.text(), winner, session.round,
                               static_cast<long>(Payers(session, winner)) * session.ante,
                               Repayment(session.roundState.loans, winner).value_or(0)});
  if (WonByComputer(session, winner)) {
    context.speaker.PlayTune("mf ccdeced");
    context.speaker.Pause(1);
    ++session.computerRoundWins;
  } else {
    context.speaker.PlayTune("mf gfedc");
    context.speaker.Pause(1);
  }
  ++session.round;
}

// Moves the antes of the round just played. The winner gets one ante from each payer.
void SettleMoney(GameContext& context, GameSession& session, int winner) {
  Console& console = context.console;
  const Money ante = session.ante;
  const int payers = Payers(session, winner);
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    Player& player = session.Seat(seat);
    if (seat == winner) {
      player.money += payers * ante;
      if (std::optional<Money> repayment = Repayment(session.roundState.loans, winner)) {
        player.money -= *repayment;
        session.bank += *repayment;
        RewriteBoardAmount(console, BoardCell::Bank, 0, session.bank);
      }
    } else if (player.money >= ante) {
      player.money -= ante;
    }
    RewriteBoardAmount(console, BoardCell::Money, seat, player.money);
    console.MoveCursor(SeatRow(seat), kScoreColumn);
    console.PutText(std::string(kScoreWidth, ' '));
    console.NewLine();
    console.MoveCursor(SeatRow(seat), kScoreColumn);
    if (player.money < ante) {
      console.PutText(" --");
    } else {
      console.PutNumber(0);
    }
    console.NewLine();
    console.Tell(
        event::CellChanged{player.money < ante ? BoardCell::Out : BoardCell::Score, seat, 0});
  }
}

// Two seats left and nobody else holding a cent: nothing could come back, so the ante stays.
bool AnteStaysUnchanged(const GameSession& session, int winner) {
  if (session.opponentsLeft != 1) return false;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (seat != winner && session.Seat(seat).money != 0) return false;
  }
  return true;
}

void ComputerSetsAnte(GameContext& context, GameSession& session) {
  Console& console = context.console;
  context.speaker.Beep();
  WrittenText message(console);
  message.Put(session.Seat(1).name);
  console.SetColour(kGreen);
  message.Put(" sets ante at ");
  const ComputerAnte rule =
      ComputerAnteRule(session.Seat(2).money, session.Seat(1).money, session.computerRoundWins);
  session.ante = rule.ante;
  session.computerRoundWins = rule.computerRoundWins;
  console.SetColour(kCyan);
  message.PutNumber(session.ante);
  console.NewLine();
  console.Tell(event::AnteSet{message.text(), session.ante, AnteBy::Computer});
  context.speaker.Pause(3);
}

// Asks the winner until the typed amount lies between 1 and the winner's money.
SettleOutcome HumanSetsAnte(GameContext& context, GameSession& session, int winner) {
  Console& console = context.console;
  const Player& player = session.Seat(winner);
  // The winner played the round, so it held the ante (at least 1) and had an opponent in play
  // to pay it one more, which is more than a repayment takes (a continued game puts out its
  // short seats before its first round). Without that, no answer could end this prompt.
  assert(player.money >= 1 && "no ante lies between 1 and the winner's money");
  for (;;) {
    context.speaker.Beep();
    console.PutText(player.name);
    console.PutText("!");
    console.SetColour(kCyan);
    console.Tell(event::AnteAsked{winner});
    const std::optional<std::string> line =
        console.ReadLine(" New Minimum Bet ", EscapeMode::Quits, LineKind::Number,
                         PromptOwner::Seat(Prompt::NewAnte, winner));
    if (!line) return SettleOutcome::QuitAsked;
    const double value = LineNumber(LineText(*line));
    if (value >= 1 && value <= static_cast<double>(player.money)) {
      session.ante = RoundHalfToEven(value);
      return SettleOutcome::Settled;
    }
    ClearMessageLine(console);
    console.MoveCursor(kMessageRow, 1);
    console.SetColour(kRed);
  }
}

void AnnounceAnte(GameContext& context, const GameSession& session) {
  Console& console = context.console;
  ClearMessageLine(console);
  console.SetColour(kGreen);
  console.MoveCursor(kMessageRow, 1);
  WrittenText message(console);
  message.Put("Minimum bet is now ").PutNumber(session.ante);
  console.NewLine();
  console.Tell(event::AnteSet{message.text(), session.ante, AnteBy::Announced});
  RewriteBoardAmount(console, BoardCell::Ante, 0, session.ante);
  context.speaker.Pause(3);
  ClearMessageLine(console);
}

}  // namespace

ComputerAnte ComputerAnteRule(Money human, Money computer, int computerRoundWins) {
  Money ante = 0;
  if (human < 25) {
    ante = human;
  } else if (human <= 75) {
    if (computerRoundWins >= 3) {
      ante = 1;
      computerRoundWins = 0;
    } else {
      ante = 54 * human / 100;
    }
  } else if (human <= 125) {
    ante = 25;
  } else if (human <= 160) {
    ante = human / 4;
  } else {
    ante = computer;
  }
  // Every rule of the game relies on an ante of at least one dollar (a seat at 0 must never
  // count as covering it); only a human seat already at 0 could drive the rule below that.
  return {std::max<Money>(ante, 1), computerRoundWins};
}

Money RoundHalfToEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  double rounded = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0)) rounded = lower + 1;
  return static_cast<Money>(rounded);
}

SettleOutcome SettleRound(GameContext& context, GameSession& session) {
  const int winner = session.roundState.bestSeat;
  AnnounceWinner(context, session, winner);
  SettleMoney(context, session, winner);

  Console& console = context.console;
  if (session.round < 6) {
    session.ante = std::max<Money>(session.Seat(winner).money / 10, 1);
  } else if (AnteStaysUnchanged(session, winner)) {
    return SettleOutcome::Settled;
  } else {
    console.MoveCursor(kMessageRow, 1);
    console.SetColour(kRed);
    if (WonByComputer(session, winner)) {
      ComputerSetsAnte(context, session);
    } else if (HumanSetsAnte(context, session, winner) == SettleOutcome::QuitAsked) {
      return SettleOutcome::QuitAsked;
    }
  }
  AnnounceAnte(context, session);
  return SettleOutcome::Settled;
}

}  // namespace vondalix

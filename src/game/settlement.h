#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

enum class SettleOutcome { Settled, QuitAsked };

// Ends a round: announces bestSeat, moves the antes and a winning borrower's repayment, counts
// the round up and sets the next ante. QuitAsked after Esc at the new-ante prompt.
SettleOutcome SettleRound(GameContext& context, GameSession& session);

// The ante "Dr. No" sets after winning a round, from the human's money (seat 2) and its own
// (seat 1). Its count of round wins goes back to 0 when the low-ante rule uses it.
struct ComputerAnte {
  Money ante = 0;
  int computerRoundWins = 0;
};
ComputerAnte ComputerAnteRule(Money human, Money computer, int computerRoundWins);

// A typed amount as a whole number: the nearest, a half going to the even neighbour. The
// value must lie within the range of Money.
Money RoundHalfToEven(double value);

}  // namespace vondalix

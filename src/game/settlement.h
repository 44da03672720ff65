#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

enum class SettleOutcome { Settled, QuitAsked };

// Ends a round: announces bestSeat, moves the antes and a winning borrower's repayment, counts
// the round up and sets the next ante. QuitAsked after Esc at the new-ante prompt.
SettleOutcome SettleRound(GameContext& context, GameSession& session);

}  // namespace vondalix

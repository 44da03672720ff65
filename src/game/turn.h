#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

enum class TurnOutcome { TurnDone, QuitAsked };

// Plays seats 1 to playerCount in order; QuitAsked as soon as a seat pressed Esc to roll.
TurnOutcome PlayRoundTurns(GameContext& context, GameSession& session);
// The whole turn of one seat, from its first roll prompt to its end.
TurnOutcome PlayTurn(GameContext& context, GameSession& session, int seat);
// The face for r in [0, 1): the smallest n with r <= n/6.
int RollDie(double r);

}  // namespace vondalix

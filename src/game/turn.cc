#include "game/turn.h"

namespace vondalix {

TurnOutcome PlayRoundTurns(GameContext&, GameSession&) { return TurnOutcome::TurnDone; }
TurnOutcome PlayTurn(GameContext&, GameSession&, int) { return TurnOutcome::TurnDone; }
int RollDie(double) { return 1; }

}  // namespace vondalix

#include "game/settlement.h"

namespace vondalix {

SettleOutcome SettleRound(GameContext&, GameSession&) { return SettleOutcome::Settled; }

}  // namespace vondalix

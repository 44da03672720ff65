#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

enum class ShortfallOutcome { NextRound, GameOver };

// Lends to seats short of the ante, eliminates those still short, brings back those that cover
// it again; then ends the game or prepares the next round.
ShortfallOutcome ResolveShortfalls(GameContext& context, GameSession& session);

}  // namespace vondalix

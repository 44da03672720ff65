#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

// New multi-player game, asked below the title screen: seats, starting money, names.
void SetUpNewGame(GameContext& context, GameSession& session);
// A game against "Dr. No": the introduction, then the person's name.
void SetUpComputerGame(GameContext& context, GameSession& session);

}  // namespace vondalix

#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

// Runs the program from its first start-up to its exit: title screen, display setting, menu,
// games, Play Again. Returns when the program ends normally.
void RunProgram(GameContext& context);

// The game start: resets the turn and round state, sets the bank of a new multi-player game
// and draws the board.
void StartGame(GameContext& context, GameSession& session);

}  // namespace vondalix

#pragma once

#include "game/game_context.h"
#include "game/game_session.h"

namespace vondalix {

// Runs the program from its first start-up to its exit: title screen, display setting, menu,
// games, Play Again. Returns when the program ends normally. A ProgramEnd from a wait goes on
// through it; a hang-up between a game's board and its decision first saves the game (a save
// that fails leaves its reason in the end's note), and one at Play Again first enters the
// result in the Hall of Fame.
void RunProgram(GameContext& context);
// The same with the run's session held by the caller, who may read it meanwhile (a narration
// of the game does); every start-up resets it.
void RunProgram(GameContext& context, GameSession& session);

// The game start: resets the turn and round state, sets the bank of a new multi-player game
// and draws the board.
void StartGame(GameContext& context, GameSession& session);

}  // namespace vondalix

#pragma once

#include "game/game_context.h"
#include "game/game_session.h"
#include "game/shortfalls.h"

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

// Before the first round of a continued game: the loans, eliminations and end test that follow
// every round. A saved game may hold seats below its ante (a save at the new-ante prompt comes
// before the borrowing and elimination of the round just won, and a hand-made file may hold
// anything); afterwards every seat in play covers the ante, so every prompt of the rounds has
// an answer. When no seat is left in play, the richest seat (the earlier on a tie) is named,
// since no round has been played whose winner could be.
ShortfallOutcome ResolveContinuedShortfalls(GameContext& context, GameSession& session);

// The game start: resets the turn and round state, sets the bank of a new multi-player game
// and draws the board.
void StartGame(GameContext& context, GameSession& session);

}  // namespace vondalix

#pragma once

#include "game/game_session.h"
#include "ui/console.h"

namespace vondalix {

// Clears the screen and draws the board of seats 1 to playerCount: frame, round, bank, ante,
// names, money and score cells. Leaves colour 3 in force.
void DrawBoard(Console& console, const GameSession& session);

}  // namespace vondalix

#pragma once

#include <array>

#include "ui/console.h"

namespace vondalix {

// Draws all five empty boxes of the tray on rows 18 to 22, in colour 15.
void DrawDiceTray(Console& console);
// Writes faces 1 to n into their boxes, then blanks the boxes of dice no longer in play.
void ShowDice(Console& console, const std::array<int, 5>& faces, int n);
// Writes `score` into the seat's score cell in colour 2, then clears the message line.
void ShowTurnScore(Console& console, int seat, int score);
// Blanks rows 18 to 22, columns 1 to 55.
void EraseDiceTray(Console& console);

}  // namespace vondalix

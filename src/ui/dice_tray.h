#pragma once

#include <array>

#include "ui/console.h"

namespace vondalix {

// The tray's place: five boxes 11 columns apart from column 3, rows 18 to 22, with each face on
// row 20, written by PutNumber from its column here (the digit lands one column further right).
inline constexpr int kTrayTop = 18;
inline constexpr int kTrayBottom = 22;
inline constexpr int kTrayLeft = 3;
inline constexpr int kBoxSpacing = 11;
inline constexpr int kFaceRow = 20;
inline constexpr std::array<int, 5> kFaceColumns = {5, 17, 27, 39, 50};

// Draws all five empty boxes of the tray on rows 18 to 22, in colour 15.
void DrawDiceTray(Console& console);
// Writes faces 1 to n of the seat's roll into their boxes, then blanks the boxes of dice no
// longer in play. Tells event::Rolled.
void ShowDice(Console& console, int seat, const std::array<int, 5>& faces, int n);
// Writes `score` into the seat's score cell in colour 2, then clears the message line. Tells
// the cell's change.
void ShowTurnScore(Console& console, int seat, int score);
// Blanks rows 18 to 22, columns 1 to 55. Tells event::TrayErased.
void EraseDiceTray(Console& console);

}  // namespace vondalix

#include "ui/dice_tray.h"

namespace vondalix {

void DrawDiceTray(Console&) {}
void ShowDice(Console&, const std::array<int, 5>&, int) {}
void ShowTurnScore(Console&, int, int) {}
void EraseDiceTray(Console&) {}

}  // namespace vondalix

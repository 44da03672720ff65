#include "ui/board.h"

namespace vondalix {

void DrawBoard(Console&, const GameSession&) {}

}  // namespace vondalix

#include "game/setup.h"

namespace vondalix {

void SetUpNewGame(GameContext&, GameSession&) {}
void SetUpComputerGame(GameContext&, GameSession&) {}

}  // namespace vondalix

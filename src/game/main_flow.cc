#include "game/main_flow.h"

namespace vondalix {

void RunProgram(GameContext&) {}
void StartGame(GameContext&, GameSession&) {}

}  // namespace vondalix

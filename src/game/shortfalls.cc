#include "game/shortfalls.h"

namespace vondalix {

ShortfallOutcome ResolveShortfalls(GameContext&, GameSession&) {
  return ShortfallOutcome::GameOver;
}

}  // namespace vondalix

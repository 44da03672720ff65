#include "store/saved_game.h"

namespace vondalix {

void OfferSaveOnQuit(Console&, FileSystem&, std::int16_t, const GameSession&) {}
ContinueOutcome ContinueSavedGame(Console&, FileSystem&, std::int16_t, GameSession&) {
  return ContinueOutcome::NoSavedGame;
}

}  // namespace vondalix

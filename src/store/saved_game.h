#pragma once

#include <cstdint>

#include "game/game_session.h"
#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kSavedGameFile[] = "display.rdb";

// Asks "Save game (Y/N)?" and saves the game unless the answer is N or n.
void OfferSaveOnQuit(Console& console, FileSystem& files, std::int16_t highlightColour,
                     const GameSession& session);

enum class ContinueOutcome { NoSavedGame, Loaded };

// Loads the saved game into `session` and deletes its file; without one, clears the screen and
// redraws the title screen.
ContinueOutcome ContinueSavedGame(Console& console, FileSystem& files, std::int16_t highlightColour,
                                  GameSession& session);

}  // namespace vondalix

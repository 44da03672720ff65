#pragma once

#include <cstdint>
#include <string_view>

#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kHallOfFameFile[] = "kwfame.rdb";

// Clears the screen, enters the game's result into "kwfame.rdb", sorts it and shows the table.
void ShowHallOfFame(Console& console, FileSystem& files, std::int16_t highlightColour,
                    std::string_view winnerName, int round, int playerCount);

}  // namespace vondalix

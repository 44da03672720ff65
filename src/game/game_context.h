#pragma once

#include <cstdint>

#include "game/end_keeper.h"
#include "store/file_system.h"
#include "ui/clock.h"
#include "ui/console.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace vondalix {

// What the game reaches the machine through, and the program-wide highlight colour. A host
// whose program can vanish between waits gives an `endKeeper`.
struct GameContext {
  Console& console;
  Speaker& speaker;
  RandomSource& random;
  Clock& clock;
  FileSystem& files;
  std::int16_t highlightColour = 15;
  EndKeeper* endKeeper = nullptr;
};

}  // namespace vondalix

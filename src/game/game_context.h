#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  // What the host prints on stderr once the terminal is restored, one line each, each once.
  std::vector<std::string> notes{};
  // Told the name of a file the game keeps because it cannot read it, each time it meets it:
  // the host says where the file is and how to be rid of it, in its own way.
  std::function<void(const std::string& name)> keptUnreadable{};

  void KeptUnreadable(const std::string& name) const {
    if (keptUnreadable) keptUnreadable(name);
  }

  void Note(std::string note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end())
      notes.push_back(std::move(note));
  }
};

}  // namespace vondalix

#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/end_keeper.h"
#include "store/file_system.h"
#include "store/hall_of_fame.h"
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
  // Where results left pending by earlier runs wait (the page's), entered at start-up and with
  // every Hall of Fame; none in a host whose end always enters its result itself.
  PendingResults* pendingResults = nullptr;
  // What the host prints on stderr once the terminal is restored, one line each, each once.
  std::vector<std::string> notes{};
  // A host that can say a note at once (the page, on its notice line) is told each as it comes.
  std::function<void(const std::string&)> tellNote = nullptr;
  // Told the name of a file the game keeps because it cannot read it, each time it meets it:
  // the host says where the file is and how to be rid of it, in its own way.
  std::function<void(const std::string& name)> keptUnreadable{};

  void KeptUnreadable(const std::string& name) const {
    if (keptUnreadable) keptUnreadable(name);
  }

  void Note(std::string note) {
    if (std::find(notes.begin(), notes.end(), note) != notes.end()) return;
    if (tellNote) tellNote(note);
    notes.push_back(std::move(note));
  }
};

}  // namespace vondalix

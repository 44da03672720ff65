#pragma once

#include <string>
#include <vector>

#include "store/file_system.h"

namespace vondalix {

// One file as an end of the program would write it.
struct HeldFile {
  std::string name;
  Bytes bytes;
  bool operator==(const HeldFile&) const = default;
};

// The name a held result goes by: the record of a decided game that is not yet in the Hall of
// Fame, for the host to keep pending (it is no file of its own).
inline constexpr char kPendingResultName[] = "pending result";

// For a host that can lose the program between two waits without any wait ending (a browser
// tab that is closed): at each wait from a game's board to its decision, it is told what the
// hang-up end of that wait would write, so that it can store those files itself: the saved
// game while a game is on, and from the decision until the Hall of Fame is written the result,
// as kPendingResultName.
class EndKeeper {
 public:
  virtual ~EndKeeper() = default;
  // Replaces what was held; an empty list means an end now writes nothing.
  virtual void Hold(std::vector<HeldFile> files) = 0;
};

}  // namespace vondalix

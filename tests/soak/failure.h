#pragma once

#include <string>

namespace vondalix::soak {

// A broken invariant, or a screen the soak cannot answer; ends the game it happened in.
struct SoakFailure {
  std::string message;
};

}  // namespace vondalix::soak

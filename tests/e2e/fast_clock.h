#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vondalix::e2e {

// How much faster than real time the program's clock runs in the long games.
inline constexpr int kClockSpeedUp = 50;

// The libfaketime preload library where Debian puts it, or nothing when it is not installed.
std::optional<std::string> FakeTimeLibrary();

// The environment that makes the program's clock, sleeps and timed waits run `speedUp` times
// faster; empty when libfaketime is missing.
std::vector<std::string> FastClockEnvironment(int speedUp = kClockSpeedUp);

}  // namespace vondalix::e2e

#pragma once

#include <cmath>
#include <cstdint>

namespace vondalix {

// Time in microseconds. Monotonic times and times of day share the unit.
using Micros = std::int64_t;

// The console's clock ticks: 18.2065 a second, about 54.9 ms each.
inline constexpr double kTicksPerSecond = 18.2065;
inline constexpr double kMicrosPerTick = 1'000'000.0 / kTicksPerSecond;

inline Micros TicksToMicros(double ticks) { return std::llround(ticks * kMicrosPerTick); }

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time; never goes back.
  virtual Micros Now() = 0;
  // Wall-clock time since local midnight, as fine as the machine gives it. Seeds the dice.
  virtual Micros TimeOfDay() = 0;
};

// Something that can block until a monotonic deadline while the rest of the program stays
// responsive (keys typed meanwhile are kept for later).
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitUntil(Micros deadline) = 0;
};

}  // namespace vondalix

#pragma once

#include "ui/clock.h"

namespace vondalix {

// The machine's monotonic clock and local wall-clock time.
class SystemClock final : public Clock {
 public:
  Micros Now() override;
  Micros TimeOfDay() override;
};

}  // namespace vondalix

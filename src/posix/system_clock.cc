/*
 * Reads the system clocks in microseconds, cutting off any nanoseconds left over.
 */
#include "posix/system_clock.h"

#include <ctime>

namespace vondalix {

Micros SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Micros>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

Micros SystemClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Counts from local midnight, so it restarts daily: 01:02:03 gives 3723 seconds.
  const Micros seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return seconds * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace vondalix

/*
 * Turns a setting in milliseconds into microseconds, so "25" gives 25000.
 */
#include "common/escape_delay.h"

#include <algorithm>
#include <cstdlib>

namespace vondalix {
namespace {

constexpr long kMostMs = 10'000;

}  // namespace

std::int64_t EscapeDelayMicros(const char* setting) {
  constexpr std::int64_t kDefault = std::int64_t{kDefaultEscapeDelayMs} * 1000;
  if (setting == nullptr || *setting == '\0') return kDefault;
  char* end = nullptr;
  const long ms = std::strtol(setting, &end, 10);
  if (*end != '\0' || ms < 0) return kDefault;
  // A number too big for long comes back from strtol as LONG_MAX and is capped here.
  return std::int64_t{std::min(ms, kMostMs)} * 1000;
}

}  // namespace vondalix

#pragma once

#include <cstdint>

namespace vondalix {

// How long the terminal waits, when ESCDELAY does not say, before a lone Esc byte counts as
// the Esc key rather than the start of an escape sequence. 40 ms, so that with the wake-up
// after the wait a lone Esc still reaches the game within 50 ms. --help prints it.
inline constexpr int kDefaultEscapeDelayMs = 40;

// The wait in microseconds that ESCDELAY's text asks for in milliseconds: the default when it
// is unset (null), empty, not a whole number or below 0; at most 10 s.
std::int64_t EscapeDelayMicros(const char* setting);

}  // namespace vondalix

#pragma once

namespace vondalix {

// How long the terminal waits, when ESCDELAY does not say, before a lone Esc byte counts as
// the Esc key rather than the start of an escape sequence. 40 ms, so that with the wake-up
// after the wait a lone Esc still reaches the game within 50 ms. --help prints it.
inline constexpr int kDefaultEscapeDelayMs = 40;

}  // namespace vondalix

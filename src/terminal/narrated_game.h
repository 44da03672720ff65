#pragma once

#include "store/file_system.h"

namespace vondalix {

// The game in the screen-reader mode: said as plain lines on standard output, keys from the
// terminal on standard input. Returns the exit status, or ends the program by the signal
// that ended the game, as the full-screen game does.
int RunNarratedGame(FileSystem& files);

}  // namespace vondalix

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/key_source.h"

namespace vondalix {

// How a game on a terminal host came out: its ProgramEnd, or the text of an internal error.
// Neither is a game that ended by itself.
struct GameOutcome {
  std::optional<ProgramEnd> end;
  std::optional<std::string> failure;
};

// Runs `game` and keeps how it ended: a ProgramEnd it let out, or any other exception as an
// internal error.
GameOutcome RunCatching(const std::function<void()>& game);

// The line printed after the end for the saved game at `path`, kept because it cannot be read.
std::string UnreadableSaveNote(const std::string& path);

// Ends a game once the terminal is restored (and the sound thread gone): prints `notices` to
// standard error, then returns 70 after an internal error, 0 after a game that ended by
// itself, and otherwise prints the end's note and dies by its signal, or returns its status.
int FinishGame(const GameOutcome& outcome, const std::vector<std::string>& notices);

}  // namespace vondalix

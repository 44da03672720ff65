#pragma once

#include <cstdint>

#include "ui/key_source.h"
#include "ui/screen.h"

namespace vondalix {

enum class WaitKind { ForKey, ForTime };

// Follows what the console does, for a host that says the screen in words instead of drawing
// it (see Narrator). Each call sees the grid as it stands at that moment: before a move or a
// clear, after a write.
class ConsoleWatcher {
 public:
  virtual ~ConsoleWatcher() = default;
  // The cursor is about to move to row, column; row 0 for a clear of the whole screen.
  virtual void Moving(const Screen& screen, int row, int column) = 0;
  // A character was just written at row, column.
  virtual void Wrote(int row, int column) = 0;
  // The game is about to wait: for a key, or until a deadline.
  virtual void Waiting(const Screen& screen, WaitKind kind) = 0;
  // The game took a key outside line input.
  virtual void KeyTaken(const Screen& screen, Key key) = 0;
  // Line input: its prompt and "? " are on the screen; a character typed and echoed; the
  // last one erased; the line ended (by Enter, or by Esc where Esc quits).
  virtual void LineStarted(const Screen& screen) = 0;
  virtual void LineTyped(std::uint8_t ch) = 0;
  virtual void LineErased() = 0;
  virtual void LineEnded(const Screen& screen) = 0;
};

}  // namespace vondalix

#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/grid_fit.h"
#include "common/grid_output.h"
#include "common/palette.h"
#include "server/ssh/terminal_type.h"
#include "ui/clock.h"
#include "ui/screen.h"

namespace vondalix::server {

// Draws the game's grid on one remote terminal, as the terminal build draws it on its own and
// with the same writer of the grid (GridOutput): by difference, in the colours of the terminal
// build's choice, code page 437 as UTF-8, blinking in software, the same size rule and notice. A
// participant's status goes on row 26 where the window has it, else into the window's title. Every
// call returns the bytes to send; none reaches the terminal any other way, so any number of writers
// work side by side.
class GridWriter {
 public:
  GridWriter(std::shared_ptr<const TerminalType> type, ColourDepth depth, int width, int height);

  // Takes the terminal over (the alternate screen, the cursor hidden) and draws all.
  std::string Open(Micros now);
  // Gives it back with the modes reset and the normal screen shown, then `farewell`'s lines.
  std::string Close(std::string_view farewell);

  // The cells that differ from what the terminal shows, and the cursor.
  std::string Present(const Screen& screen, Micros now);
  // The window's new size: everything drawn again.
  std::string Resize(int width, int height, Micros now);
  // Everything drawn again (Ctrl-L).
  std::string Redraw(Micros now);
  // UTF-8; control characters are left out, and what passes the grid's width.
  std::string SetStatus(std::string_view text);
  std::string Bell() const;

  // When the blinking text next shows or hides, while any blinks on the screen.
  std::optional<Micros> NextWake() const { return nextBlinkFlip_; }
  std::string WakeDue(Micros now);

  GridFit fit() const { return fit_; }
  bool StatusOnRow() const;

 private:
  void FullRedraw(std::string& out, Micros now);
  // The grid's changes and the cursor, placed and shown or hidden.
  void DrawGrid(std::string& out);
  void DrawStatus(std::string& out);
  void PlaceCursor(std::string& out);
  void MoveTo(std::string& out, int row, int column);
  void SetColour(std::string& out, const TerminalColour& colour);
  void ShowCursor(std::string& out, bool shown);
  void StartBlinking(Micros now);
  bool AnyBlinkingVisible() const;

  std::shared_ptr<const TerminalType> type_;
  ColourDepth depth_;
  int width_;
  int height_;
  GridFit fit_;

  Screen wanted_;
  GridOutput output_;
  // Every cell's colours, looked up rather than worked out 2,000 times a frame, and the frame
  // handed to the grid's writer, kept so that it is not made anew each time.
  std::array<TerminalColour, std::size_t{16} * 8> colours_{};
  std::array<DrawnCell, std::size_t{kRows} * kColumns> cells_{};
  std::string status_;  // as shown: no control characters, at most kColumns wide
  std::string statusShown_;
  bool statusShownValid_ = false;

  // What the terminal is known to have, to leave out what would change nothing, as far as the
  // status and the notice go (the grid's writer keeps its own account).
  std::optional<TerminalColour> colour_;
  int cursorRow_ = 0;  // 0: unknown
  int cursorColumn_ = 0;
  std::optional<bool> cursorShown_;

  bool blinkVisible_ = true;
  std::optional<Micros> nextBlinkFlip_;
};

}  // namespace vondalix::server

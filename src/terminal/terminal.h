#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/grid_fit.h"
#include "common/grid_output.h"
#include "common/palette.h"
#include "terminal/terminal_keyboard.h"
#include "ui/clock.h"
#include "ui/key_source.h"
#include "ui/screen.h"

struct screen;  // the curses library's SCREEN

namespace vondalix {

// The real terminal, through ncursesw: shows the game's grid and reads its keys. One exists
// at a time; while it does, the terminal is in full-screen mode with the signals routed to
// its wait loop (SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program through ProgramEnd;
// Ctrl-Z suspends; resizing and Ctrl-L redraw).
class Terminal final : public ScreenPresenter, public KeySource, private KeyboardHooks {
 public:
  // Why the game cannot run on this terminal (stdin or stdout not a terminal, TERM unset or
  // dumb), or nullopt when it may. Touches nothing on the screen.
  static std::optional<std::string> WhyUnusable();

  // Enters full-screen mode. Throws std::runtime_error, with the screen untouched, when
  // terminfo does not know TERM or it cannot place text, and when the terminal cannot be set
  // up. The colours follow TERM, COLORTERM, VTE_VERSION and VONDALIX_COLOURS.
  explicit Terminal(Clock& clock);
  // Leaves full-screen mode with the terminal's modes exactly as they were, the cursor shown,
  // and the last presented screen left visible with the shell's prompt below it.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws the cells that differ from what the terminal shows.
  void Present(const Screen& screen) override;
  // Throws ProgramEnd on a terminating signal (SIGHUP and SIGTERM as hang-ups), at the end of
  // input or on a read error (a hang-up with status 1). Keys typed while the terminal is too
  // small for the grid are dropped; Ctrl-L is no key but a full redraw.
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;
  // See TerminalKeyboard::FinalEnd.
  ProgramEnd FinalEnd(ProgramEnd end) { return keyboard_.FinalEnd(std::move(end)); }
  // Rings the terminal bell. Safe from any thread: from another than the game's, the bell
  // rings at the game thread's next wait.
  void RingBell();
  // What to tell the player once the terminal is restored (a setting not understood).
  std::vector<std::string> TakeNotices() { return std::move(notices_); }

 private:
  // The keyboard's hooks: the bell asked for from another thread, keys typed blind at the
  // notice, the blinking's wake-ups, and the screen drawn again after Ctrl-L, a resize and a
  // suspension.
  void BeforeLook() override;
  bool KeysBlind() const override { return fit_ == GridFit::TooSmall; }
  std::optional<Micros> NextWake() const override { return nextBlinkFlip_; }
  void WakeDue(Micros now) override { FlipBlink(now); }
  void RedrawAsked() override { FullRedraw(); }
  void Continued() override;
  void ScreenChanged() override { FullRedraw(); }
  void Suspending() override;
  void Resumed() override;
  // Takes the terminal's size and starts a screen of nothing drawn, without output.
  void FitToTerminal();
  void FullRedraw();
  // Draws the cells that differ from what the terminal shows, and places the cursor; after
  // a resize or a redraw asked for, the screen is cleared first.
  void DrawGrid();
  void ClearScreen();
  // The notice shown in a terminal too small for the grid, wrapped to its size.
  std::vector<std::string> NoticeLines() const;
  void DrawNotice();
  DrawnCell Look(const Cell& cell) const;
  int VisibleRows() const;
  bool AnyBlinkingVisible() const;
  void FlipBlink(Micros now);
  short PairFor(const TerminalColour& colour);
  Cell Shown(const Cell& cell) const;
  void LeaveScreen();
  void PrintLastScreen(bool alternateScreen);

  Clock& clock_;
  TerminalKeyboard keyboard_;
  ::screen* curses_ = nullptr;
  bool utf8_ = true;
  bool open_ = false;
  bool cursorHides_ = true;       // the terminal has a way to hide its cursor
  std::string clear_;             // the entry's clear: the cursor home and the screen blank
  bool backgroundErase_ = false;  // bce: a clearing takes the background set
  ColourDepth depth_ = ColourDepth::Mono;
  std::array<TerminalColour, std::size_t{16} * 8>
      colours_{};  // MapColour's, by foreground * 8 + background
  std::vector<std::string> notices_;

  Screen wanted_;                     // the last screen presented
  std::optional<GridOutput> output_;  // the grid's cells, drawn by the game's own output
  GridFit fit_ = GridFit::Full;
  int width_ = 0;
  int height_ = 0;

  bool blinkVisible_ = true;  // the phase: blinking text shown or blanked
  std::optional<Micros> nextBlinkFlip_;

  std::map<int, short> pairs_;  // colour pairs by terminal foreground * 256 + background
  short nextPair_ = 1;

  std::thread::id gameThread_;
  std::atomic<bool> bellPending_{false};
};

}  // namespace vondalix

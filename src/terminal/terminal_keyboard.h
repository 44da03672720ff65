#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <termios.h>

#include "common/key_decoder.h"
#include "ui/clock.h"
#include "ui/key_source.h"

namespace vondalix {

// What a terminal host does around the keyboard's wait. The keyboard calls these on the game
// thread, from inside WaitKey; any of them may throw ProgramEnd.
class KeyboardHooks {
 public:
  virtual ~KeyboardHooks() = default;
  // Before every look at the queued keys (output due, a bell asked for from another thread).
  virtual void BeforeLook() {}
  // True while keys are typed blind: typed ones are dropped, queued ones held back.
  virtual bool KeysBlind() const { return false; }
  // A time the wait must wake at besides its deadline (the blinking's next phase); WakeDue is
  // called once it has come.
  virtual std::optional<Micros> NextWake() const { return std::nullopt; }
  virtual void WakeDue(Micros /*now*/) {}
  // Ctrl-L was typed.
  virtual void RedrawAsked() = 0;
  // Stopped and continued from outside: whoever ran meanwhile may have changed the modes.
  virtual void Continued() = 0;
  // After signals that brought a resize or a continuation, when no suspension follows.
  virtual void ScreenChanged() {}
  // True once output can no longer be written (a closed pipe): the terminal counts as lost.
  virtual bool OutputLost() const { return false; }
  // Around Ctrl-Z: before the terminal is handed back to the shell, and once continued.
  virtual void Suspending() = 0;
  virtual void Resumed() = 0;
};

// Whether the modes also stop the output's translation (LF to CR LF and the like).
enum class OutputTranslation { Kept, Off };

// Sets standard input's terminal to `modes` changed so that every byte reaches the key decoder
// at once and unechoed: no flow control, no literal-next, no translation; the signal keys
// (Ctrl-C, Ctrl-\, Ctrl-Z) keep working.
void SetKeyModes(termios modes, OutputTranslation output);

// The keyboard of a terminal on standard input, for both terminal hosts: the saved modes, the
// signals through the self-pipe, the key decoder with its queue, the hang-up state and
// Ctrl-Z. SIGINT, SIGTERM, SIGHUP and SIGQUIT end a wait with ProgramEnd (SIGHUP and SIGTERM
// as hang-ups), and so do the end of input, a read error and output that cannot be written
// (a hang-up with status 1).
class TerminalKeyboard final : public KeySource {
 public:
  // `hooks` must outlive the keyboard. Touches nothing until Open.
  TerminalKeyboard(Clock& clock, KeyboardHooks& hooks) : clock_(clock), hooks_(hooks) {}
  // Removes the signal handlers, if Open installed them.
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Saves the terminal's modes, reads ESCDELAY and installs the signal handlers; a host on the
  // curses library opens it first, so that the library leaves those signals alone. Throws
  // std::runtime_error when the modes cannot be read.
  void Open();
  // The modes as they were at Open.
  const termios& SavedModes() const { return savedModes_; }
  // Puts the saved modes back.
  void RestoreModes() const;

  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;

  // The end the program goes out with, given the one that came out of the game: a terminal
  // lost without a signal whose hang-up signal (SIGHUP, SIGTERM) came as well, in the same
  // poll or while the end went on, ends as that signal, since a closed terminal reads as ended
  // a moment before the kernel's SIGHUP arrives (which is waited for up to 100 ms after the
  // input went). The note is kept.
  ProgramEnd FinalEnd(ProgramEnd end);

 private:
  void ReadInput();
  void Queue(const std::vector<Key>& keys);
  void HandleSignals();
  // Throws `end`, first noting a hang-up: the terminal is then taken as gone.
  [[noreturn]] void End(ProgramEnd end);
  // A wait after a hang-up: no keys; only SIGINT and SIGQUIT still end it sooner.
  std::optional<Key> WaitAfterHangUp(std::optional<Micros> deadline);
  void Suspend();

  Clock& clock_;
  KeyboardHooks& hooks_;
  bool open_ = false;
  termios savedModes_{};
  Micros escapeDelay_ = 0;  // set from ESCDELAY at Open
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::optional<Micros> pendingSince_;  // when the decoder last got a byte while pending
  std::optional<ProgramEnd> hungUp_;    // the hang-up that ended the program, once one has
  std::optional<int> lateHangUp_;       // a hang-up signal taken after the terminal was lost
  bool inputLost_ = false;              // the end of input or a read error ended the program
};

// Sets the character type (only that: numbers stay in the C form) from the environment's
// locale, and says whether it is UTF-8. Should that fail, the C locale stays, and with it ASCII.
bool UseLocaleCharacters();

}  // namespace vondalix

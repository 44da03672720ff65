#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal_keyboard.h"
#include "ui/clock.h"
#include "ui/key_source.h"
#include "ui/narration.h"

namespace vondalix {

// `text` cut into rows of at most `width` columns, at blanks where it can be: a word that does
// not fit on the row goes to the next one, and only a word longer than a row is cut. The first
// row starts at `column` (columns already taken), so it may be empty. Each character takes one
// column; a blank that ends a full row is dropped.
std::vector<std::string> WrapRows(std::string_view text, int column, int width);

// The terminal of the screen-reader mode: keys read one at a time from standard input, which
// must be a terminal; the narration written to standard output as plain lines, which may go
// anywhere. No escape sequence is ever written: only text (UTF-8, or ASCII when the locale is
// not UTF-8) and CR, LF, BS and BEL. Lines end with CR LF and are wrapped at a blank to the
// terminal's width, 80 columns at most. The signals behave as in the full-screen terminal.
// Output that cannot be written because its reader is gone (a closed pipe) is a lost terminal:
// the next wait ends the program as the end of input does.
class PlainTerminal final : public KeySource, public NarrationSink, private KeyboardHooks {
 public:
  // Why the mode cannot run (standard input not a terminal), or nullopt.
  static std::optional<std::string> WhyUnusable();

  // Puts the keyboard in key-at-a-time mode. Throws std::runtime_error when it cannot.
  explicit PlainTerminal(Clock& clock);
  // Ends an open line and leaves the terminal's modes as they were.
  ~PlainTerminal() override;
  PlainTerminal(const PlainTerminal&) = delete;
  PlainTerminal& operator=(const PlainTerminal&) = delete;

  // As the full-screen terminal's: ProgramEnd on a terminating signal, the end of input or a
  // read error. Ctrl-L, and continuing after Ctrl-Z, write the unfinished row again on a row
  // of its own: the question still waiting, with what was typed.
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;
  // See TerminalKeyboard::FinalEnd.
  ProgramEnd FinalEnd(ProgramEnd end) { return keyboard_.FinalEnd(std::move(end)); }

  void SayLine(std::string_view line) override;
  void OpenLine(std::string_view prompt) override;
  void Echo(std::string_view typed) override;
  void Unecho() override;
  void EndLine() override;
  // Lines go out as they are said; a batch needs no end of its own.
  void EndBatch() override {}

  // A BEL byte.
  void RingBell();

 private:
  // The keyboard's hooks: output written before every look at the keys, and the unfinished
  // row written again after Ctrl-L and a suspension.
  void BeforeLook() override { Flush(); }
  void RedrawAsked() override { RepeatRow(RowStart::Next); }
  void Continued() override { SetModes(); }
  void Suspending() override { Flush(); }
  bool OutputLost() const override { return outputLost_; }
  void Resumed() override;
  void SetModes();
  // Writes `text` (code page 437) from the current column, wrapped at blanks; the last row
  // is left open.
  void WriteWrapped(std::string_view text);
  void Put(std::uint8_t ch);
  void NewRow();
  enum class RowStart { Here, Next };
  // The unfinished row written again, from column 1 of this row or of the next.
  void RepeatRow(RowStart start);
  void Flush();

  TerminalKeyboard keyboard_;
  bool utf8_ = true;
  std::string out_;  // bytes not yet written
  std::string row_;  // the output's unfinished row, as code page 437 text
  int column_ = 0;   // columns it takes
  bool outputLost_ = false;
};

}  // namespace vondalix

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/key_source.h"

namespace vondalix {

// The scan code of a character that code page 437 has no form for (Alt+c in xterm's 8-bit
// meta, a euro sign): an extended key like any other, so that it is "any key" at a prompt and
// dropped from a typed name. No DOS key has it.
inline constexpr std::uint8_t kNoCp437FormScan = 0xFF;

// Turns the bytes a terminal sends into keys as a DOS program reads them: printable
// characters as their code page 437 byte (UTF-8 translated; a character without a code page
// 437 form, and a byte that begins none, as kNoCp437FormScan), Enter 13, Backspace 8, Tab 9, Esc
// 27, other control codes as themselves except Ctrl-L (a request to redraw: see TakeRedrawRequest),
// and cursor, editing and function keys as code 0 and the scan code, in both cursor-key modes, with
// or without modifiers, in the xterm, rxvt and Linux console forms. Escape sequences it does not
// know are swallowed whole.
//
// Incremental: a sequence may come split across reads. A lone ESC cannot be told from the
// start of a sequence until no further byte comes; the caller decides when that is and then
// calls FlushPending.
class KeyDecoder {
 public:
  // Decodes `bytes` after those fed before; returns the keys they complete.
  std::vector<Key> Feed(std::string_view bytes);
  // True while the bytes so far may still begin a longer sequence (a lone ESC, part of an
  // escape sequence or of a UTF-8 character).
  bool Pending() const { return state_ != State::Ground; }
  // No further byte came in time: a lone ESC becomes the Esc key, ESC O becomes Alt-O, part
  // of a character a key without a code page 437 form, and any other unfinished sequence is
  // dropped.
  std::vector<Key> FlushPending();
  // True once for every run of bytes fed since the last call that held a Ctrl-L (byte 12),
  // wherever it came: between keys, in a paste, or cutting off a sequence.
  bool TakeRedrawRequest();

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8 };

  void Ground(std::uint8_t byte, std::vector<Key>& keys);
  void Escape(std::uint8_t byte, std::vector<Key>& keys);
  void Sequence(std::uint8_t byte, std::vector<Key>& keys);
  void Utf8(std::uint8_t byte, std::vector<Key>& keys);

  State state_ = State::Ground;
  bool redrawRequested_ = false;
  std::string parameters_;  // parameter and intermediate bytes of the sequence so far
  char32_t codePoint_ = 0;
  int continuationBytes_ = 0;
  char32_t minimum_ = 0;  // smallest code point the UTF-8 form may encode (no overlongs)
};

}  // namespace vondalix

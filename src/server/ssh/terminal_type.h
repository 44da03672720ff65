#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/palette.h"

namespace vondalix::server {

// What drawing the grid needs of one terminal type, read from the terminfo database: its
// strings without padding, its margins, its colours, and the cursor addresses of the grid and
// the status row worked out once.
struct TerminalType {
  std::string entry;  // the terminfo entry read
  // The entry can place the cursor; without it (dumb) no grid can be drawn.
  bool addressable = false;
  int colours = 0;           // terminfo "colors"; 0 for none
  bool autoMargins = false;  // am: writing the last column wraps
  bool eatsNewline = false;  // xenl: ...only once more output follows
  bool statusLine = false;   // hs with tsl and fsl: a status line of its own, the title
  bool titleByOsc = false;   // without one, takes the title by OSC 2 as xterm does
  std::string clear, sgr0, bold, reverse, ringBell, hideCursor, showCursor;
  std::string enterScreen, leaveScreen;  // the alternate screen: smcup, rmcup
  std::string marginsOff, marginsOn;     // rmam, smam
  std::string toStatus, fromStatus;      // tsl, fsl

  // The cursor address of a 1-based `row` (1 to kRows + 1) and `column` (1 to kColumns).
  const std::string& Move(int row, int column) const;

  std::vector<std::string> moves;  // by (row - 1) * kColumns + column - 1
};

// The colours to draw with for a client whose terminal has `type`, which it named `term`, with
// what it sent of COLORTERM and VONDALIX_COLOURS: the terminal build's choice, in which bright
// codes are sent where the terminal takes them, and a setting it does not know is ignored.
ColourDepth DepthForClient(const TerminalType& type, std::string_view term,
                           std::string_view colorTerm, std::string_view setting);

// The entry used for a type that terminfo lacks: nearly every terminal of today takes what
// xterm's 256-colour entry says.
inline constexpr std::string_view kStandInType = "xterm-256color";

struct TypeLookup {
  std::shared_ptr<const TerminalType> type;
  bool known = false;  // terminfo has the entry asked for; `type` is otherwise the stand-in
};

// Terminal types read from terminfo, each once, and kept for the server's life: those that
// terminfo has (a few dozen at most), and the one stand-in for all others, so that clients
// naming types at random fill no memory. Safe from any thread. A name that is no plain
// terminfo name (a path, a control code, over 64 characters) is never looked up.
class TerminalTypes {
 public:
  TypeLookup Get(std::string_view name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const TerminalType>, std::less<>> types_;
  std::shared_ptr<const TerminalType> standIn_;
};

}  // namespace vondalix::server

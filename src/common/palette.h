#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/screen.h"

namespace vondalix {

// The 16 VGA text colours as 0xRRGGBB, in DOS order (1 blue, 4 red, 6 brown).
inline constexpr std::array<std::uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// How many colours the terminal offers, as far as the game cares.
enum class ColourDepth { Mono, Eight, Sixteen, TwoFiftySix };

// The depth for a terminal that reports `colours` colours (terminfo "colors"; -1 or 0 for
// none).
ColourDepth DepthFor(int colours);

// What the environment tells of the terminal's colours; each is null or empty when unset.
struct ColourEnvironment {
  const char* term = nullptr;
  const char* colorTerm = nullptr;   // COLORTERM
  const char* vteVersion = nullptr;  // VTE_VERSION
  const char* setting = nullptr;     // VONDALIX_COLOURS: "8", "16" or "256"
};

struct ColourChoice {
  ColourDepth depth = ColourDepth::Mono;
  // Lines for stderr once the terminal is restored.
  std::vector<std::string> notices;
};

// Whether the terminal is known to take the bright colour codes (SGR 90-97, 100-107) whatever
// its terminfo entry says: TERM starts with xterm, screen, tmux, rxvt or alacritty, or is st
// or st-something, or
// COLORTERM or VTE_VERSION is set.
bool TakesBrightCodes(const ColourEnvironment& environment);

// The depth to draw with on a terminal whose entry offers `colours` colours. A setting of 8,
// 16 or 256 is taken as it stands; anything else is warned about and ignored. Otherwise an
// eight-colour entry of a terminal that takes the bright codes is drawn in sixteen, so that
// bright is bright and not bold.
ColourChoice ChooseColourDepth(int colours, const ColourEnvironment& environment);

// A cell's colours as the terminal takes them. `foreground` and `background` are terminal
// colour numbers, -1 where the terminal has no colour; `bold` stands in for brightness on
// eight-colour terminals, `reverse` for a grey background on monochrome ones.
struct TerminalColour {
  // Small, since a grid of them is held and compared for every frame.
  std::int16_t foreground = -1;
  std::int16_t background = -1;
  bool bold = false;
  bool reverse = false;
  constexpr bool operator==(const TerminalColour&) const = default;
};

// Maps a DOS foreground (low four bits used; blinking is drawn elsewhere) and background
// (low three bits) to the terminal. With 256 colours the fixed entries 16 to 255 nearest the
// VGA colours, so a theme that remaps 0 to 15 does not change the game; with 16 the ANSI
// colours in DOS order; with 8 the low eight and bold for bright.
TerminalColour MapColour(ColourDepth depth, int foreground, int background);

// The colour of entry 16 to 255 of the xterm 256-colour palette: the 6x6x6 cube, then the
// greys.
constexpr std::uint32_t Xterm256(int index) {
  if (index < 232) {
    constexpr std::array<std::uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return kLevels[static_cast<std::size_t>(cube / 36)] << 16 |
           kLevels[static_cast<std::size_t>(cube / 6 % 6)] << 8 |
           kLevels[static_cast<std::size_t>(cube % 6)];
  }
  const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
  return grey << 16 | grey << 8 | grey;
}

// The entry 16 to 255 of the xterm 256-colour palette nearest to `rgb` (the least sum of
// squared differences; the lowest entry of equals).
constexpr int Nearest256(std::uint32_t rgb) {
  const auto distance = [rgb](std::uint32_t other) {
    long total = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
      const long d =
          static_cast<long>(other >> shift & 0xFF) - static_cast<long>(rgb >> shift & 0xFF);
      total += d * d;
    }
    return total;
  };
  int best = 16;
  for (int index = 17; index < 256; ++index)
    if (distance(Xterm256(index)) < distance(Xterm256(best))) best = index;
  return best;
}

// The 256-colour entries the VGA colours are drawn with, worked out by the compiler: the
// palette is fixed, and a search at every start would cost it.
inline constexpr std::array<int, 16> kVgaIn256 = [] {
  std::array<int, 16> table{};
  for (std::size_t colour = 0; colour < table.size(); ++colour)
    table[colour] = Nearest256(kVgaColours[colour]);
  return table;
}();

// Whether the cell changes with the blink phase: blinking (foreground 16 to 31) and not a
// blank, which looks the same whether shown or hidden.
bool Blinks(const Cell& cell);

// The cell as drawn in the blink phase `visible`, with its colours masked to 0-15 and 0-7: a
// blinking cell shows in its colour, or hides as a blank on its background.
Cell BlinkPhase(const Cell& cell, bool visible);

// The SGR sequence that sets `colour` from a reset state ("\x1b[0;...m").
std::string SgrFor(ColourDepth depth, const TerminalColour& colour);

}  // namespace vondalix

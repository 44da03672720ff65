/*
 * Carries a DOS cell's colours to a terminal in stages, keeping no state between calls. The depth
 * comes from the reported colour count, a valid user setting or the environment; MapColour turns a
 * colour pair into terminal numbers for that depth, and SgrFor writes them as an escape sequence.
 * Both need the same depth, since the numbers alone do not tell which palette they index. Blinking
 * is settled apart from this, by replacing a hidden cell with a blank.
 */
#include "common/palette.h"

#include <string_view>

namespace vondalix {
namespace {

// DOS numbers colours blue-green-red from bit 0; ANSI red-green-blue.
int DosToAnsi(int colour) {
  // Swaps bits 0 and 2 and keeps bits 1 and 3: 6 (brown) becomes 3, 12 (bright red) becomes 9.
  return (colour & 8) | (colour & 1) << 2 | (colour & 2) | (colour >> 2 & 1);
}

}  // namespace

ColourDepth DepthFor(int colours) {
  // Counts in between round down, so 88 gives Sixteen; -1 passes every test and ends as Mono.
  if (colours >= 256) return ColourDepth::TwoFiftySix;
  if (colours >= 16) return ColourDepth::Sixteen;
  if (colours >= 8) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

bool TakesBrightCodes(const ColourEnvironment& environment) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(environment.colorTerm) || set(environment.vteVersion)) return true;
  // Must come before the string_view below, which may not be built from a null pointer.
  if (!set(environment.term)) return false;
  const std::string_view term = environment.term;
  for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "alacritty"})
    if (term.substr(0, family.size()) == family) return true;
  // st and its variants, not every name that begins with the two letters.
  return term == "st" || term.substr(0, 3) == "st-";
}

ColourChoice ChooseColourDepth(int colours, const ColourEnvironment& environment) {
  ColourChoice choice{DepthFor(colours), {}};
  const std::string_view setting = environment.setting != nullptr ? environment.setting : "";
  if (setting == "8") return {ColourDepth::Eight, {}};
  if (setting == "16") return {ColourDepth::Sixteen, {}};
  if (setting == "256") return {ColourDepth::TwoFiftySix, {}};
  if (!setting.empty()) {
    choice.notices.push_back("warning: VONDALIX_COLOURS=" + std::string(setting) +
                             " is not one of 8, 16, 256; ignored");
  }
  // A setting of 8 has already returned above, so it is never raised here; an ignored setting
  // still is.
  if (choice.depth == ColourDepth::Eight && TakesBrightCodes(environment))
    choice.depth = ColourDepth::Sixteen;
  return choice;
}

namespace {

// Colour numbers are -1 to 255: they fit the struct's small fields.
TerminalColour Colour(int foreground, int background, bool bold) {
  return {static_cast<std::int16_t>(foreground), static_cast<std::int16_t>(background), bold,
          false};
}

}  // namespace

TerminalColour MapColour(ColourDepth depth, int foreground, int background) {
  // Drops the blink bit and keeps the table index in range: 20 becomes 4.
  foreground &= 15;
  background &= 7;
  switch (depth) {
    case ColourDepth::TwoFiftySix: {
      return Colour(kVgaIn256[static_cast<std::size_t>(foreground)],
                    kVgaIn256[static_cast<std::size_t>(background)], false);
    }
    case ColourDepth::Sixteen:
      return Colour(DosToAnsi(foreground), DosToAnsi(background), false);
    case ColourDepth::Eight:
      return Colour(DosToAnsi(foreground & 7), DosToAnsi(background), (foreground & 8) != 0);
    case ColourDepth::Mono:
      break;
  }
  // With -1 for both, SgrFor writes no colour codes; any background but black becomes reverse.
  return {-1, -1, (foreground & 8) != 0, background != 0};
}

bool Blinks(const Cell& cell) {
  // 0x00 and 0xFF are drawn as blanks too.
  const bool blank = cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF;
  return (cell.fg & 16) != 0 && !blank;
}

Cell BlinkPhase(const Cell& cell, bool visible) {
  const auto fg = static_cast<std::uint8_t>(cell.fg & 15);
  const auto bg = static_cast<std::uint8_t>(cell.bg & 7);
  if (!Blinks(cell) || visible) return {cell.ch, fg, bg};
  return {' ', 7, bg};
}

std::string SgrFor(ColourDepth depth, const TerminalColour& colour) {
  std::string sgr = "\x1b[0";
  if (colour.bold) sgr += ";1";
  if (colour.reverse) sgr += ";7";
  // Appended piece by piece: "literal" + std::string trips a false -Wrestrict in GCC 12 at -O3.
  const auto add = [&sgr](const char* prefix, int value) {
    sgr += prefix;
    sgr += std::to_string(value);
  };
  if (colour.foreground >= 0) {
    if (depth == ColourDepth::TwoFiftySix) {
      add(";38;5;", colour.foreground);
      add(";48;5;", colour.background);
    } else {
      const int fg = colour.foreground;
      // Colour 3 gives 33, and 9 gives 91.
      add(";", fg < 8 ? 30 + fg : 90 + fg - 8);
      add(";", 40 + (colour.background & 7));
    }
  }
  return sgr + "m";
}

}  // namespace vondalix

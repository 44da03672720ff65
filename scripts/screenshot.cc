// Plays into the middle of a game in a pseudo-terminal and writes the 80x25 screen as an SVG:
// the 16 DOS colours, and the characters (line-drawing glyphs included) as text in a
// monospace font. scripts/screenshot.sh builds and runs it.
//
// The run is the same every time. The dice are seeded from the time of day before each roll,
// so the program's wall clock steps by a fixed amount on every reading (libfaketime) instead
// of following real time; its monotonic clock, which times its pauses, stays real. Highlight
// colour 4 is stored beforehand, so nothing blinks and no blink phase is caught.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;
// The drawing is laid out in the font's own units (2048 to the em of DejaVu Sans Mono): a cell is
// one glyph's advance wide and ascent plus descent high, so that line-drawing glyphs fill it
// and join from cell to cell. Shown 720 pixels wide.
constexpr int kFontSize = 2048;
constexpr int kCellWidth = 1233;
constexpr int kCellHeight = 2384;
constexpr int kBaseline = 1901;
constexpr int kShownWidth = 720;
// The picture: the second seat's first choice of a die in this round, with the first seat's
// score on the board and the money moved by the round before.
constexpr int kRound = 2;
constexpr std::string_view kSeat = "Bob";
// A game reaches that far in far fewer prompts; this only stops one that does not.
constexpr int kMaxPrompts = 200;

// The standard VGA text palette, by DOS colour number.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

int Foreground(const CellView& cell) { return cell.fg == kDefaultColour ? 7 : cell.fg; }
int Background(const CellView& cell) { return cell.bg == kDefaultColour ? 0 : cell.bg; }

// Backgrounds as one rectangle per run of equal colour, then the text as one element per run
// of equal foreground.
std::string Svg(const VirtualTerminal& screen) {
  std::ostringstream svg;
  const int width = kCols * kCellWidth;
  const int height = kRows * kCellHeight;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kShownWidth << "\" height=\""
      << kShownWidth * height / width << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"" << kPalette[0]
      << "\"/>\n";
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols;) {
      const int bg = Background(screen.Cell(row, col));
      int end = col;
      while (end <= kCols && Background(screen.Cell(row, end)) == bg) ++end;
      if (bg != 0) {
        svg << "<rect x=\"" << (col - 1) * kCellWidth << "\" y=\"" << (row - 1) * kCellHeight
            << "\" width=\"" << (end - col) * kCellWidth << "\" height=\"" << kCellHeight
            << "\" fill=\"" << kPalette[bg] << "\"/>\n";
      }
      col = end;
    }
  }
  svg << "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\""
      << kFontSize << "\" xml:space=\"preserve\">\n";
  const auto blank = [&screen](int row, int col) { return screen.Cell(row, col).ch == U' '; };
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols;) {
      const int fg = Foreground(screen.Cell(row, col));
      int end = col;
      while (end <= kCols && Foreground(screen.Cell(row, end)) == fg) ++end;
      // Blanks show only their background: the text runs from the first glyph to the last.
      int first = col;
      while (first < end && blank(row, first)) ++first;
      if (first < end) {
        int last = end - 1;
        while (blank(row, last)) --last;
        // Every glyph at its own cell, whatever the font's advance.
        std::string text;
        std::string xs;
        for (int c = first; c <= last; ++c) {
          text += Utf8(screen.Cell(row, c).ch);
          xs += (c > first ? " " : "") + std::to_string((c - 1) * kCellWidth);
        }
        svg << "<text x=\"" << xs << "\" y=\"" << (row - 1) * kCellHeight + kBaseline
            << "\" fill=\"" << kPalette[fg] << "\">" << Escaped(text) << "</text>\n";
      }
      col = end;
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

int Fail(const PtySession& game, const std::string& what) {
  std::cerr << "screenshot: " << what << "\n" << game.Describe() << "\n";
  return 1;
}

int Run(const std::string& output) {
  const std::optional<std::string> library = FakeTimeLibrary();
  if (!library) {
    std::cerr << "screenshot: libfaketime is not installed\n";
    return 1;
  }
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  auto game = StartGame(dir, {"LD_PRELOAD=" + *library, "FAKETIME=@2026-01-01 12:00:00 i1.0",
                              "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC"});
  if (!ToMainMenu(*game)) return Fail(*game, "no main menu");
  if (!SetUpNewGame(*game, "200", {"Ann", "Bob", "Cyd"})) return Fail(*game, "no game set up");
  std::uint64_t mark = game->BytesSeen();
  for (int prompts = 0;; ++prompts) {
    if (prompts == kMaxPrompts)
      return Fail(*game, "round " + std::to_string(kRound) + " not reached");
    const std::optional<PromptSeen> prompt = WaitForPrompt(*game, mark);
    if (!prompt) return Fail(*game, "no prompt");
    mark = game->BytesSeen();
    const std::vector<int> dice = DiceShowing(game->screen());
    if (prompt->prompt == Prompt::kChoose && prompt->name == kSeat &&
        NumberAt(game->screen(), 4, 11) == kRound) {
      break;
    }
    switch (prompt->prompt) {
      case Prompt::kChoose:
        if (dice.empty()) return Fail(*game, "no dice");
        game->Send(std::to_string(*std::min_element(dice.begin(), dice.end())));
        break;
      case Prompt::kRoll:
        game->Send(" ");
        break;
      case Prompt::kBorrow:
        game->Send("y");
        break;
      default:
        return Fail(*game, "an unexpected prompt");
    }
  }
  std::ofstream(output) << Svg(game->screen());
  std::cout << "screenshot: wrote " << output << "\n" << game->screen().Dump() << "\n";
  return 0;
}

}  // namespace
}  // namespace vondalix::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vondalix_screenshot OUTPUT.svg\n";
    return 2;
  }
  return vondalix::e2e::Run(argv[1]);
}

/*
 * Checks the way from the game's sixteen VGA colours to the bytes a terminal receives. A colour
 * count, with the environment taken into account, gives a depth; MapColour turns a foreground and
 * background into terminal colours for that depth; SgrFor writes those as an escape sequence.
 * Blinking is resolved on the cell beforehand, by choosing its visible or hidden phase. The first
 * tests take these steps one at a time, and the later ones chain them and compare the final bytes.
 */
#include "common/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vondalix {
namespace {

// Counts between two depths fall to the lower one, so 88 gives Sixteen: its entries past 15 cannot
// be relied on to be those of the 256-colour palette. A negative count is terminfo's way of saying
// there is no such number.
TEST(PaletteTest, DepthFromTheTerminalsColourCount) {
  EXPECT_EQ(DepthFor(-1), ColourDepth::Mono);
  EXPECT_EQ(DepthFor(0), ColourDepth::Mono);
  EXPECT_EQ(DepthFor(8), ColourDepth::Eight);
  EXPECT_EQ(DepthFor(16), ColourDepth::Sixteen);
  EXPECT_EQ(DepthFor(88), ColourDepth::Sixteen);
  EXPECT_EQ(DepthFor(256), ColourDepth::TwoFiftySix);
  EXPECT_EQ(DepthFor(1 << 24), ColourDepth::TwoFiftySix);
}

// Worked out by the compiler, not at every start.
static_assert(kVgaIn256[4] == 124);

TEST(PaletteTest, TwoFiftySixUsesTheFixedEntriesNearestTheVgaColours) {
  // Never 0 to 15, which themes remap.
  struct Row {
    int colour;
    std::uint32_t rgb;
    int index;
    std::uint32_t indexRgb;  // the entry's own colour
  };
  // The rows must stay in colour order, since the background check below uses the colour as an
  // index. Entries from 16 on form a cube with the levels 00, 5F, 87, AF, D7, FF: brown AA5500 is
  // nearest AF5F00, so 16 + 36*3 + 6*1 + 0 = 130. Greys may do better on the ramp from 232: AAAAAA
  // is 2 away from A8A8A8 at 248 in each part, but 5 away from the cube's AFAFAF.
  const Row rows[] = {
      {0, 0x000000, 16, 0x000000},   {1, 0x0000AA, 19, 0x0000AF},   {2, 0x00AA00, 34, 0x00AF00},
      {3, 0x00AAAA, 37, 0x00AFAF},   {4, 0xAA0000, 124, 0xAF0000},  {5, 0xAA00AA, 127, 0xAF00AF},
      {6, 0xAA5500, 130, 0xAF5F00},  {7, 0xAAAAAA, 248, 0xA8A8A8},  {8, 0x555555, 240, 0x585858},
      {9, 0x5555FF, 63, 0x5F5FFF},   {10, 0x55FF55, 83, 0x5FFF5F},  {11, 0x55FFFF, 87, 0x5FFFFF},
      {12, 0xFF5555, 203, 0xFF5F5F}, {13, 0xFF55FF, 207, 0xFF5FFF}, {14, 0xFFFF55, 227, 0xFFFF5F},
      {15, 0xFFFFFF, 231, 0xFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colour);
    EXPECT_EQ(kVgaColours[static_cast<std::size_t>(row.colour)], row.rgb);
    EXPECT_EQ(kVgaIn256[static_cast<std::size_t>(row.colour)], row.index);
    EXPECT_EQ(Xterm256(row.index), row.indexRgb);
    EXPECT_EQ(Nearest256(row.rgb), row.index);
    // A background has only eight colours, so row 12 is tested on 12 & 7 = 4: foreground 203,
    // background 124.
    EXPECT_EQ(MapColour(ColourDepth::TwoFiftySix, row.colour, row.colour & 7).foreground,
              row.index);
    EXPECT_EQ(MapColour(ColourDepth::TwoFiftySix, row.colour, row.colour & 7).background,
              rows[row.colour & 7].index);
  }
}

// Blue is bit 1 and red bit 4 in a DOS colour, and the other way round in ANSI; green (2) and
// bright (8) stay. So 11 = 8+2+1 becomes 8+2+4 = 14.
TEST(PaletteTest, SixteenSwapsBlueAndRedIntoAnsiOrder) {
  struct Case {
    int dos;
    int ansi;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 4}, Case{2, 2}, Case{3, 6}, Case{4, 1}, Case{5, 5},
                        Case{6, 3}, Case{7, 7}, Case{8, 8}, Case{9, 12}, Case{11, 14}, Case{12, 9},
                        Case{14, 11}, Case{15, 15}}) {
    SCOPED_TRACE(c.dos);
    const TerminalColour colour = MapColour(ColourDepth::Sixteen, c.dos, c.dos & 7);
    EXPECT_EQ(colour.foreground, c.ansi);
    EXPECT_EQ(colour.background, c.ansi & 7);
    // At this depth brightness is in the index, 8 to 15, so bold must stay off.
    EXPECT_FALSE(colour.bold);
  }
}

TEST(PaletteTest, EightShowsBrightAsBold) {
  // 12 is bright red, 8 + 4: the 4 turns into ANSI 1, and the 8, which has no index among eight
  // colours, becomes bold.
  EXPECT_EQ(MapColour(ColourDepth::Eight, 12, 0), (TerminalColour{1, 0, true, false}));
  EXPECT_EQ(MapColour(ColourDepth::Eight, 4, 1), (TerminalColour{1, 4, false, false}));
  EXPECT_EQ(MapColour(ColourDepth::Eight, 15, 7), (TerminalColour{7, 7, true, false}));
}

TEST(PaletteTest, MonochromeKeepsBrightAndTheGreyLabel) {
  // -1 stands for no colour, and SgrFor then writes no colour code. Bright survives as bold, and
  // black on grey as the last flag, which comes out as SGR 7, reverse video.
  EXPECT_EQ(MapColour(ColourDepth::Mono, 15, 0), (TerminalColour{-1, -1, true, false}));
  EXPECT_EQ(MapColour(ColourDepth::Mono, 0, 7), (TerminalColour{-1, -1, false, true}));
}

TEST(PaletteTest, BlinkBitAndOutOfRangeValuesAreMasked) {
  // 27 is blinking light cyan: the colour of 11.
  EXPECT_EQ(MapColour(ColourDepth::Sixteen, 27, 0), MapColour(ColourDepth::Sixteen, 11, 0));
  // The foreground keeps its low four bits, so 0x7FFF gives 15; the background keeps three, so 9
  // gives 1.
  EXPECT_EQ(MapColour(ColourDepth::TwoFiftySix, 0x7FFF, 9),
            MapColour(ColourDepth::TwoFiftySix, 15, 1));
}

TEST(PaletteTest, BlinkingTextHidesInTheOffPhaseAndBlanksNeverBlink) {
  // Blinking light cyan: shown as 11, or hidden as a blank on its background.
  EXPECT_TRUE(Blinks(Cell{'A', 27, 0}));
  // The visible phase also removes the blink bit, 27 - 16 = 11, leaving a plain cell.
  EXPECT_EQ(BlinkPhase(Cell{'A', 27, 0}, true), (Cell{'A', 11, 0}));
  EXPECT_EQ(BlinkPhase(Cell{'A', 27, 7}, false).ch, ' ');
  EXPECT_EQ(BlinkPhase(Cell{'A', 27, 7}, false).bg, 7);
  // Without the blink bit the hidden phase changes nothing.
  EXPECT_EQ(BlinkPhase(Cell{'A', 11, 0}, false), (Cell{'A', 11, 0}));
  EXPECT_FALSE(Blinks(Cell{'A', 11, 0}));
  // A blank looks the same in both phases, so it costs no redraw: the message line cleared in
  // the blinking highlight colour is such a row.
  for (std::uint8_t blank : {std::uint8_t{' '}, std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    // Converted to int, as a byte would be printed as a character, and these are blanks.
    SCOPED_TRACE(int{blank});
    EXPECT_FALSE(Blinks(Cell{blank, 27, 0}));
    EXPECT_EQ(BlinkPhase(Cell{blank, 27, 0}, false), BlinkPhase(Cell{blank, 27, 0}, true));
  }
}

// Each sequence starts with 0, so bold or reverse from earlier text cannot leak in, and the result
// does not depend on what was sent before.
TEST(PaletteTest, SgrSetsColoursFromAReset) {
  EXPECT_EQ(SgrFor(ColourDepth::TwoFiftySix, MapColour(ColourDepth::TwoFiftySix, 4, 0)),
            "\x1b[0;38;5;124;48;5;16m");
  // 11 maps to 14, a bright colour written as 90 + 6 = 96; background 1 maps to 4, written as 40 +
  // 4 = 44.
  EXPECT_EQ(SgrFor(ColourDepth::Sixteen, MapColour(ColourDepth::Sixteen, 11, 1)), "\x1b[0;96;44m");
  EXPECT_EQ(SgrFor(ColourDepth::Eight, MapColour(ColourDepth::Eight, 15, 0)), "\x1b[0;1;37;40m");
  EXPECT_EQ(SgrFor(ColourDepth::Mono, MapColour(ColourDepth::Mono, 0, 7)), "\x1b[0;7m");
}

// The SGR bytes for the game's bright white, its blinking light cyan (shown as 11 in the
// visible phase) and its black-on-grey label, as chosen for a terminal.
TEST(PaletteTest, BrightColoursFollowTheTerminalAndTheSetting) {
  // The order of the three strings matters: the checks at the end of the loop pick them by
  // position.
  const std::vector<std::string> bold = {"\x1b[0;1;37;40m", "\x1b[0;1;36;40m", "\x1b[0;30;47m"};
  const std::vector<std::string> bright = {"\x1b[0;97;40m", "\x1b[0;96;40m", "\x1b[0;30;47m"};
  const std::vector<std::string> indexed = {"\x1b[0;38;5;231;48;5;16m", "\x1b[0;38;5;87;48;5;16m",
                                            "\x1b[0;38;5;16;48;5;248m"};
  const std::vector<std::string> mono = {"\x1b[0;1m", "\x1b[0;1m", "\x1b[0;7m"};
  // Rows refer to the lists above instead of copying them. A null pointer stands for a variable
  // that is not set, and the rows expect an empty string to act the same.
  const struct {
    int colours;  // terminfo's count
    // The rows want a family name to match whole or before a separator: "st" and "st-meta" are
    // bright, while "st52", another terminal that merely begins alike, is bold.
    const char* term;
    const char* colorTerm;
    const char* vte;
    const char* setting;
    const std::vector<std::string>& sgr;
  } cases[] = {
      {8, "xterm", nullptr, nullptr, nullptr, bright},
      {8, "screen", nullptr, nullptr, nullptr, bright},
      {8, "screen.linux", nullptr, nullptr, nullptr, bright},
      {8, "tmux", nullptr, nullptr, nullptr, bright},
      {8, "rxvt", nullptr, nullptr, nullptr, bright},
      {8, "st", nullptr, nullptr, nullptr, bright},
      {8, "st-meta", nullptr, nullptr, nullptr, bright},
      {8, "alacritty", nullptr, nullptr, nullptr, bright},
      {8, "linux", nullptr, nullptr, nullptr, bold},
      {8, "ansi", nullptr, nullptr, nullptr, bold},
      {8, "st52", nullptr, nullptr, nullptr, bold},
      {8, "ansi", "truecolor", nullptr, nullptr, bright},
      {8, "ansi", nullptr, "7200", nullptr, bright},
      {8, "ansi", "", "", nullptr, bold},
      {8, nullptr, nullptr, nullptr, nullptr, bold},
      // Nothing brightens an entry without colour, nor dims a richer one.
      {-1, "vt100", "truecolor", nullptr, nullptr, mono},
      {16, "linux-16color", nullptr, nullptr, nullptr, bright},
      {256, "xterm-256color", nullptr, nullptr, nullptr, indexed},
      // The setting overrides the choice either way.
      {8, "linux", nullptr, nullptr, "16", bright},
      {8, "linux", nullptr, nullptr, "256", indexed},
      {8, "xterm", nullptr, nullptr, "8", bold},
      {256, "xterm-256color", nullptr, nullptr, "8", bold},
      {256, "xterm-256color", nullptr, nullptr, "16", bright},
      {-1, "vt100", nullptr, nullptr, "16", bright},
      // Not understood: as if unset.
      {8, "xterm", nullptr, nullptr, "sixteen", bright},
      {8, "linux", nullptr, nullptr, "", bold},
  };
  for (const auto& c : cases) {
    const ColourEnvironment environment{c.term, c.colorTerm, c.vte, c.setting};
    const ColourDepth depth = ChooseColourDepth(c.colours, environment).depth;
    // The null checks are needed because building or extending a std::string from a null pointer
    // is undefined.
    SCOPED_TRACE(
        std::string(c.term ? c.term : "(unset)") + " colours=" + std::to_string(c.colours) +
        " COLORTERM=" + (c.colorTerm ? c.colorTerm : "") + " VTE_VERSION=" + (c.vte ? c.vte : "") +
        " VONDALIX_COLOURS=" + (c.setting ? c.setting : ""));
    EXPECT_EQ(SgrFor(depth, MapColour(depth, 15, 0)), c.sgr[0]);
    // The phase is applied first, so the colour mapped here is 11 and not 27.
    EXPECT_EQ(SgrFor(depth, MapColour(depth, BlinkPhase(Cell{'A', 27, 0}, true).fg, 0)), c.sgr[1]);
    EXPECT_EQ(SgrFor(depth, MapColour(depth, 0, 7)), c.sgr[2]);
  }
}

TEST(PaletteTest, ASettingNotUnderstoodIsWarnedAbout) {
  const ColourEnvironment environment{"xterm", nullptr, nullptr, "sixteen"};
  // The whole text is compared, so the notice must quote the rejected value and list the accepted
  // ones.
  EXPECT_EQ(ChooseColourDepth(8, environment).notices,
            std::vector<std::string>{
                "warning: VONDALIX_COLOURS=sixteen is not one of 8, 16, 256; ignored"});
  // An empty setting counts as unset, not as a mistake, and so gives no notice.
  for (const char* setting : {"8", "16", "256", ""}) {
    const ColourEnvironment fine{"xterm", nullptr, nullptr, setting};
    EXPECT_TRUE(ChooseColourDepth(8, fine).notices.empty()) << setting;
  }
}

}  // namespace
}  // namespace vondalix

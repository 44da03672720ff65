/*
 * Checks the exact bytes sent to a terminal to turn one drawn frame into the next. The tests build
 * up in layers: SgrChange for colours, ParamCode for cursor movements, then GridOutput, which uses
 * both and remembers the frame, the cursor's place and the colour in force. Because of that
 * memory, the bytes expected from an Update depend on the calls before it, so Cleared comes first
 * and each case starts from a writer of its own. Rows and columns of a frame count from 1, while
 * ParamCode takes them from 0.
 */
#include "common/grid_output.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "ui/screen.h"

namespace vondalix {
namespace {

// Colours as the 256-colour entries the game draws with.
constexpr TerminalColour kGrey{248, 16, false, false};  // light grey on black
// Grey, cyan and white share background 16, so a change among them needs a new foreground only.
constexpr TerminalColour kCyan{37, 16, false, false};
constexpr TerminalColour kWhite{231, 16, false, false};
// Shares foreground 231 with kWhite, so going from one to the other changes the background alone.
constexpr TerminalColour kOnBlue{231, 19, false, false};

// One change of colour and the bytes it must give. An empty `from` means that the colour in force
// is not known, which calls for a reset before anything is set.
struct SgrCase {
  const char* name;
  ColourDepth depth;
  std::optional<TerminalColour> from;
  TerminalColour to;
  std::string_view bytes;
};

// Bold and reverse are turned off only by a reset, which clears the rest too, so whatever stays
// must be set again. Bold off at eight colours therefore gives 0;33;40 although neither colour
// changed, and reverse off beside bold gives 0;1. With sixteen colours, foreground 9 is the second
// bright one and goes out as 91.
TEST(SgrChangeTest, SetsOnlyWhatDiffersInOneSequence) {
  const SgrCase cases[] = {
      {"unknown: reset and all", ColourDepth::TwoFiftySix, std::nullopt, kCyan,
       "\x1b[0;38;5;37;48;5;16m"},
      {"nothing differs", ColourDepth::TwoFiftySix, kCyan, kCyan, ""},
      {"the foreground alone", ColourDepth::TwoFiftySix, kCyan, kWhite, "\x1b[38;5;231m"},
      {"the background alone", ColourDepth::TwoFiftySix, kWhite, kOnBlue, "\x1b[48;5;19m"},
      {"both, in one sequence", ColourDepth::TwoFiftySix, kCyan, kOnBlue, "\x1b[38;5;231;48;5;19m"},
      {"from the terminal's own colours", ColourDepth::TwoFiftySix, TerminalColour{}, kGrey,
       "\x1b[38;5;248;48;5;16m"},
      {"sixteen: bright foreground", ColourDepth::Sixteen, TerminalColour{2, 0, false, false},
       TerminalColour{9, 0, false, false}, "\x1b[91m"},
      {"sixteen: background", ColourDepth::Sixteen, TerminalColour{2, 0, false, false},
       TerminalColour{2, 4, false, false}, "\x1b[44m"},
      {"eight: bold on with a colour", ColourDepth::Eight, TerminalColour{2, 0, false, false},
       TerminalColour{3, 0, true, false}, "\x1b[1;33m"},
      {"eight: bold off takes a reset", ColourDepth::Eight, TerminalColour{3, 0, true, false},
       TerminalColour{3, 0, false, false}, "\x1b[0;33;40m"},
      {"mono: bold", ColourDepth::Mono, TerminalColour{}, TerminalColour{-1, -1, true, false},
       "\x1b[1m"},
      {"mono: reverse beside bold", ColourDepth::Mono, TerminalColour{-1, -1, true, false},
       TerminalColour{-1, -1, true, true}, "\x1b[7m"},
      {"mono: reverse off", ColourDepth::Mono, TerminalColour{-1, -1, true, true},
       TerminalColour{-1, -1, true, false}, "\x1b[0;1m"},
      {"mono: back to normal", ColourDepth::Mono, TerminalColour{-1, -1, false, true},
       TerminalColour{}, "\x1b[0m"},
  };
  for (const SgrCase& c : cases) EXPECT_EQ(SgrChange(c.depth, c.from, c.to), c.bytes) << c.name;
}

// For strings that must parse: value() throws on an empty result, so a mistyped one fails the test
// at once instead of passing as a movement the terminal lacks.
ParamCode Code(std::string_view terminfo) { return ParamCode::Parse(terminfo).value(); }

// The two numbers are the string's %p1 and %p2, counted from 0; a string that takes fewer ignores
// the rest.
struct MovementCase {
  std::string_view terminfo;
  int first;
  int second;
  std::string_view bytes;
};

// %i adds one to both numbers, which turns places counted from 0 into the terminal's own: 4 and 9
// become 5;10.
TEST(ParamCodeTest, TheUsualFormsAreWrittenAsTheCursesLibraryWould) {
  const MovementCase cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
      {"\x1b[%i%p1%d;%p2%dH", 24, 79, "\x1b[25;80H"},
      {"\x1b[%i%p1%dG", 0, 0, "\x1b[1G"},
      {"\x1b[%p1%dC", 12, 0, "\x1b[12C"},
      {"\x1b[%i%p2%d;%p1%dH", 4, 9, "\x1b[10;5H"},  // the column first
      {"%p1%d;%i%p2%d", 3, 4, "3;5"},               // %i counts from where it stands
      {"a%%b%p1%d", 3, 0, "a%b3"},
      {"\x1b[H", 7, 7, "\x1b[H"},
  };
  for (const MovementCase& c : cases) {
    const std::optional<ParamCode> code = ParamCode::Parse(c.terminfo);
    // An ASSERT, since going on would use an optional that holds nothing.
    ASSERT_TRUE(code) << c.terminfo;
    // The text already there shows that Append adds to the end and leaves what came before alone.
    std::string out = "<";
    code->Append(out, c.first, c.second);
    EXPECT_EQ(out, "<" + std::string(c.bytes)) << c.terminfo;
    // Size must match the bytes Append writes, digits included: 4 and 9 make 7 bytes, 24 and 79
    // make 8.
    EXPECT_EQ(code->Size(c.first, c.second), c.bytes.size()) << c.terminfo;
  }
  // An empty string parses well and means that the terminal has no such movement, unlike a form
  // that cannot be parsed.
  EXPECT_TRUE(ParamCode::Parse("").value().None());
}

TEST(ParamCodeTest, AnyOtherFormIsLeftToTheHost) {
  for (std::string_view other :
       {"%p1%02d", "%p1%c", "\x1bY%p1%' '%+%c%p2%' '%+%c", "%p3%d", "%p1%{1}%+%d", "abc%"})
    EXPECT_FALSE(ParamCode::Parse(other)) << other;
  // The host's function stands in for a string that Parse refuses. It gets places counted from 0
  // and adds each to a blank, so 2 and 9 become '"' and ')', four bytes with the escape and the Y.
  const ParamCode vt52 = ParamCode::Formatted([](int row, int column) {
    return std::string{'\x1b', 'Y', static_cast<char>(' ' + row), static_cast<char>(' ' + column)};
  });
  EXPECT_FALSE(vt52.None());
  EXPECT_EQ(vt52.Size(2, 9), 4U);
}

// xterm's strings, as terminfo gives them.
TerminalCodes Xterm() {
  // The starting point for the tests below, which copy it and change only the fields they are
  // about.
  return TerminalCodes{.address = Code("\x1b[%i%p1%d;%p2%dH"),
                       .column = Code("\x1b[%i%p1%dG"),
                       .row = Code("\x1b[%i%p1%dd"),
                       .right = Code("\x1b[%p1%dC"),
                       .down = "\n",
                       .eraseLine = "\x1b[K",
                       .enterLines = "\x1b(0",
                       .leaveLines = "\x1b(B",
                       .backgroundErase = true,
                       .wrapsAtOnce = false,
                       .marginsOff = "",
                       .marginsOn = "",
                       .mono = {},
                       .width = 80,
                       .height = 25,
                       .depth = ColourDepth::TwoFiftySix,
                       .utf8 = true};
}

using Frame = std::array<DrawnCell, std::size_t{kRows} * kColumns>;

// The blanks have the same colour that Showing passes to Cleared, so drawing this frame on a
// cleared screen writes nothing.
Frame Blank() {
  Frame frame;
  frame.fill(DrawnCell{U' ', kGrey});
  return frame;
}

DrawnCell& At(Frame& frame, int row, int column) { return frame[GridIndex(row, column)]; }

// The row never advances, so the text has to end by column 80.
void Put(Frame& frame, int row, int column, std::u32string_view text, TerminalColour colour) {
  for (char32_t ch : text) At(frame, row, column++) = DrawnCell{ch, colour};
}

// A fresh writer on a cleared screen, with `before` drawn (its bytes dropped).
GridOutput Showing(const Frame& before, TerminalCodes codes = Xterm()) {
  // Cleared tells the writer that the screen is blank, the cursor at the top left and the
  // terminal's own colours in force. Without it the first Update would have nothing known to
  // compare with.
  GridOutput output(std::move(codes));
  output.Cleared(kGrey);
  (void)output.Update(before, kRows, std::nullopt);
  return output;
}

// One step from `before` to `after`. The bytes also depend on where drawing `before` left the
// cursor and which colour it left on. An empty cursor asks for no move at the end.
struct UpdateCase {
  const char* name;
  Frame before;
  Frame after;
  std::optional<GridOutput::Place> cursor;
  std::string_view bytes;
};

// Takes the frame by value and returns the changed copy, so calls can be nested and the shared
// frames stay as they were.
Frame With(Frame frame, int row, int column, std::u32string_view text, TerminalColour colour) {
  Put(frame, row, column, text, colour);
  return frame;
}

TEST(GridOutputTest, WritesOnlyWhatLooksDifferentTheShortestWay) {
  const Frame empty = Blank();
  // Drawing this leaves the cursor at row 3, column 15, in cyan, which is why a "!" there needs
  // neither a move nor a colour.
  const Frame text = With(empty, 3, 10, U"Round", kCyan);
  // Fills the row to its last column, after which the cursor's place is unknown and the next move
  // must be a full address.
  const Frame line = With(empty, 5, 1, std::u32string(80, U'x'), kCyan);
  const UpdateCase cases[] = {
      {"the same screen: nothing", text, text, std::nullopt, ""},
      {"a word: one move, both colours in one sequence", empty, text, std::nullopt,
       "\x1b[3;10H\x1b[38;5;37;48;5;16mRound"},
      {"the colour of one letter", text, With(text, 3, 12, U"u", kWhite), std::nullopt,
       "\x1b[12G\x1b[38;5;231mu"},
      {"two letters apart: the one between written again, not a move", text,
       With(With(text, 3, 10, U"B", kCyan), 3, 12, U"U", kCyan), std::nullopt, "\r\x1b[9CBoU"},
      {"far apart on a row: to the column", text,
       With(With(text, 3, 10, U"B", kCyan), 3, 40, U"!", kCyan), std::nullopt,
       "\r\x1b[9CB\x1b[40G!"},
      {"past the last column the cursor's place is not known", With(empty, 3, 79, U"ab", kCyan),
       With(With(empty, 3, 79, U"AB", kCyan), 4, 1, U"c", kCyan), std::nullopt,
       "\x1b[3;79HAB\x1b[4;1Hc"},
      {"the next row's start: a line feed and a return", text,
       With(With(text, 3, 15, U"!", kCyan), 4, 1, U"c", kCyan), std::nullopt, "!\n\rc"},
      {"rows below: to the row, the column kept", text,
       With(With(text, 3, 15, U"!", kCyan), 9, 16, U"c", kCyan), std::nullopt, "!\x1b[9dc"},
      {"a blank line end erased", line, With(empty, 5, 1, U"ok", kCyan), std::nullopt,
       "\x1b[5;1Hok\x1b[K"},
      {"a blank in another foreground looks the same", empty, With(empty, 7, 7, U" ", kWhite),
       std::nullopt, ""},
      {"a hidden blinking letter: a blank, in the colour at hand", text,
       With(text, 3, 11, U" ", kWhite), std::nullopt, "\x1b[11G "},
      {"a new background: the background alone", text, With(text, 3, 15, U" ", kOnBlue),
       std::nullopt, "\x1b[48;5;19m "},
      {"code page 437 shades as UTF-8", empty,
       With(empty, 1, 1, std::u32string(1, Cp437Glyph(0xB2)), kCyan), std::nullopt,
       "\x1b[38;5;37;48;5;16m\xe2\x96\x93"},
      {"the cursor moved at the end", text, text, GridOutput::Place{13, 25}, "\x1b[13;25H"},
      {"the cursor after the text: no move", empty, text, GridOutput::Place{3, 15},
       "\x1b[3;10H\x1b[38;5;37;48;5;16mRound"},
  };
  for (const UpdateCase& c : cases) {
    GridOutput output = Showing(c.before);
    EXPECT_EQ(output.Update(c.after, kRows, c.cursor), c.bytes) << c.name;
    // Update has taken over the new frame and the cursor's place, so asking for the same again
    // must write nothing.
    EXPECT_EQ(output.Update(c.after, kRows, c.cursor), "") << c.name << ", drawn again";
  }
}

TEST(GridOutputTest, ABlankUnderTheCursorTakesItsOwnForeground) {
  Frame frame = With(Blank(), 16, 1, U"Name?", kCyan);
  GridOutput output = Showing(frame);
  At(frame, 16, 7).colour = kWhite;
  // Without this mark a blank counts as the same in any foreground on the same background, and
  // nothing would be written for the cell. Writing it moves the cursor on to column 8, hence the
  // move back to 7 at the end.
  At(frame, 16, 7).exact = true;
  // The blank would otherwise keep cyan, the colour at hand. The one before it, not exact, is
  // written again as it is: cheaper than a move.
  EXPECT_EQ(output.Update(frame, kRows, GridOutput::Place{16, 7}), " \x1b[38;5;231m \x1b[7G");
}

TEST(GridOutputTest, WhatTheTerminalLacksIsDoneAnotherWay) {
  Frame line = With(Blank(), 5, 1, std::u32string(80, U'x'), kCyan);
  Frame word = With(Blank(), 5, 1, U"ok", kCyan);

  TerminalCodes noErase = Xterm();
  noErase.backgroundErase = false;  // an erase would leave the terminal's own background
  GridOutput spaces = Showing(line, noErase);
  // Two letters and 78 blanks make up the 80 columns.
  EXPECT_EQ(spaces.Update(word, kRows, std::nullopt), "\x1b[5;1Hok" + std::string(78, ' '));

  // Writing the bottom right cell of a terminal that wraps at once would scroll it.
  TerminalCodes wraps = Xterm();
  wraps.wrapsAtOnce = true;
  GridOutput corner = Showing(Blank(), wraps);
  // The "b" belongs in row 25, column 80, and is left out.
  EXPECT_EQ(corner.Update(With(Blank(), 25, 79, U"ab", kCyan), kRows, std::nullopt),
            "\x1b[25;79H\x1b[38;5;37;48;5;16ma");

  // ...unless its margins can be turned off around it.
  wraps.marginsOff = "\x1b[?7l";
  wraps.marginsOn = "\x1b[?7h";
  GridOutput margins = Showing(Blank(), wraps);
  EXPECT_EQ(margins.Update(With(Blank(), 25, 79, U"ab", kCyan), kRows, std::nullopt),
            "\x1b[25;79H\x1b[38;5;37;48;5;16ma\x1b[?7lb\x1b[?7h");

  // A monochrome entry's own strings, a reset and what is on at each change.
  TerminalCodes mono = Xterm();
  mono.depth = ColourDepth::Mono;
  // In order: the reset, bold and reverse.
  mono.mono = {"\x1b[m\x0f", "\x1b[1m", "\x1b[7m"};
  Frame plainBlank;
  // Showing clears in grey, so this writer is set up by hand with the terminal's own colours, the
  // ones a monochrome screen has.
  plainBlank.fill(DrawnCell{U' ', TerminalColour{}});
  GridOutput vt100(mono);
  vt100.Cleared(TerminalColour{});
  EXPECT_EQ(vt100.Update(With(With(plainBlank, 1, 1, U"A", TerminalColour{-1, -1, true, false}), 1,
                              2, U"B", TerminalColour{-1, -1, false, true}),
                         kRows, std::nullopt),
            "\x1b[m\x0f\x1b[1mA\x1b[m\x0f\x1b[7mB");
  EXPECT_EQ(vt100.Reset(), "\x1b[m\x0f");

  // Only a full address, in a form of the host's: it is used for every move.
  TerminalCodes addressOnly = Xterm();
  addressOnly.address = ParamCode::Formatted([](int row, int column) {
    return std::string{'\x1b', 'Y', static_cast<char>(' ' + row), static_cast<char>(' ' + column)};
  });
  addressOnly.column = ParamCode();
  addressOnly.row = ParamCode();
  addressOnly.right = ParamCode();
  // An empty string here rules out the line feed as a way down.
  addressOnly.down = "";
  GridOutput vt52 = Showing(Blank(), addressOnly);
  // Row 3, column 10 becomes 2 and 9, sent as '"' and ')'; row 4, column 30 becomes 3 and 29, sent
  // as '#' and '='. The top left is two blanks.
  EXPECT_EQ(vt52.Update(With(With(Blank(), 3, 10, U"ab", kCyan), 4, 30, U"c", kCyan), kRows,
                        GridOutput::Place{1, 1}),
            "\x1bY\")\x1b[38;5;37;48;5;16mab\x1bY#=c\x1bY  ");

  // Without UTF-8 the line pieces go in the line-drawing set, left at the end.
  TerminalCodes plain = Xterm();
  plain.utf8 = false;
  Frame box = Blank();
  // The third field marks the letter as a code of the line-drawing set. The "A" below lacks it, so
  // the set is left before it; otherwise it would be drawn from that set.
  At(box, 2, 2) = DrawnCell{U'l', kCyan, true};
  At(box, 2, 3) = DrawnCell{U'q', kCyan, true};
  At(box, 2, 4) = DrawnCell{U'A', kCyan};
  GridOutput lines = Showing(Blank(), plain);
  EXPECT_EQ(lines.Update(box, kRows, std::nullopt),
            "\n\x1b[2G\x1b[38;5;37;48;5;16m\x1b(0lq\x1b(BA");
}

TEST(GridOutputTest, WhatOthersWroteIsTakenIntoAccount) {
  const Frame text = With(Blank(), 3, 10, U"Round", kCyan);
  // Cleared in a colour set before: text in that colour needs none.
  GridOutput cleared(Xterm());
  // The second argument is the colour in force after the clearing; left out, the terminal's own
  // colours are assumed.
  cleared.Cleared(kGrey, kCyan);
  EXPECT_EQ(cleared.Update(With(Blank(), 1, 1, U"ok", kCyan), kRows, std::nullopt), "ok");
  // After others wrote (a status row, say), the cursor and the colour are set in full.
  GridOutput disturbed = Showing(text);
  // Only the cursor and the colour are forgotten. The frame is still trusted to be on the screen,
  // so one changed letter is all that is written again.
  disturbed.Disturbed();
  EXPECT_EQ(disturbed.Update(With(text, 3, 12, U"u", kWhite), kRows, std::nullopt),
            "\x1b[3;12H\x1b[0;38;5;231;48;5;16mu");
}

TEST(GridOutputTest, ResetGivesTheTerminalBackItsOwnAttributes) {
  GridOutput output = Showing(With(Blank(), 1, 1, U"a", kCyan));
  EXPECT_EQ(output.Reset(), "\x1b[m");
  // The terminal's own attributes are already back, so there is nothing to send. They count as
  // known, which is why the colour set next has no leading 0, unlike after Disturbed.
  EXPECT_EQ(output.Reset(), "");
  // After a reset the colour is set again in full.
  EXPECT_EQ(output.Update(With(Blank(), 1, 1, U"b", kCyan), kRows, std::nullopt),
            "\r\x1b[38;5;37;48;5;16mb");
}

}  // namespace
}  // namespace vondalix

/*
 * Checks the bytes a grid writer sends to a terminal, in most tests by feeding them to an emulator
 * and reading back what a player would see. Rig pairs one writer with one emulator of the same
 * size; a test calls Open, then Present with a screen, and passes the returned bytes on itself.
 * The writer keeps what it has sent, so a result that is not fed leaves the two apart. Time comes
 * in as an argument and nothing sleeps. Where the exact sequences matter, the tests search the
 * bytes instead.
 */
#include "server/ssh/grid_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/cp437.h"
#include "e2e/virtual_terminal.h"

namespace vondalix::server {
namespace {

using e2e::CellView;
using e2e::VirtualTerminal;

// The moment the tests open their writer at, in microseconds; later moments are written as offsets
// from it, so 250'000 more is a quarter of a second.
constexpr Micros kStart = 1'000'000;

// A screen whose every cell differs from its neighbours: every code page 437 byte, every
// foreground and background.
Screen Patterned() {
  // Byte and colours move together: cell 100 gets byte 100, foreground 100 % 16 = 4 and background
  // 100 / 16 % 8 = 6. The pattern repeats after 256 cells, so a byte has the same colours wherever
  // it returns, and a cell drawn one place off shows a wrong byte.
  Screen screen;
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 16),
                           static_cast<std::uint8_t>(i / 16 % 8)};
  }
  return screen;
}

Screen Blank() { return Screen{}; }

// Writes one cell per byte with no wrapping, so the text must be ASCII or code page 437 and end
// within the row. The background is 0.
void Put(Screen& screen, int row, int column, std::string_view text, std::uint8_t fg = 3) {
  for (char c : text) screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), fg, 0};
}

// A writer and the terminal emulator it draws on, of one size.
struct Rig {
  // The emulator takes its height first and the writer its width first; the same swap holds for
  // their Resize calls.
  Rig(const char* term, ColourDepth depth, int width, int height)
      : type(types.Get(term).type),
        writer(type, depth, width, height),
        terminal(height, width, nullptr) {}

  void Feed(const std::string& bytes) { terminal.Feed(bytes); }
  // The grid cell against the terminal's, as the player sees it: a blank shows no foreground.
  void ExpectShows(const Screen& screen, int rows = kRows) const {
    // A failed ASSERT leaves only this helper, at the first wrong cell, and the calling test goes
    // on.
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = screen.At(row, column);
        const CellView view = terminal.Cell(row, column);
        ASSERT_EQ(view.ch, Cp437Glyph(cell.ch)) << "row " << row << ", column " << column;
        if (view.ch != U' ') {
          // Bit 16 of a foreground means blinking and is no part of the colour: 27 is the bright
          // colour 11, blinking.
          ASSERT_EQ(view.fg, cell.fg & 15) << "row " << row << ", column " << column;
        }
        ASSERT_EQ(view.bg, cell.bg & 7) << "row " << row << ", column " << column;
      }
    }
  }

  // The order of these members matters, as they are initialised from top to bottom: type is looked
  // up in types, and writer is built from type.
  TerminalTypes types;
  std::shared_ptr<const TerminalType> type;
  GridWriter writer;
  VirtualTerminal terminal;
};

TEST(GridWriterTest, EveryCharacterAndColourLandsInItsCell) {
  for (ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::TwoFiftySix}) {
    SCOPED_TRACE(depth == ColourDepth::Sixteen ? "16 colours" : "256 colours");
    Rig rig("xterm-256color", depth, kColumns, kRows);
    const Screen screen = Patterned();
    rig.Feed(rig.writer.Open(kStart));
    rig.Feed(rig.writer.Present(screen, kStart));
    rig.ExpectShows(screen);
  }
}

TEST(GridWriterTest, OnlyWhatChangedIsSent) {
  Rig rig("xterm-256color", ColourDepth::Sixteen, kColumns, kRows);
  Screen screen = Patterned();
  rig.Feed(rig.writer.Open(kStart));
  rig.Feed(rig.writer.Present(screen, kStart));
  // The same screen again costs no bytes, since the writer compares it with the one it sent last.
  EXPECT_EQ(rig.writer.Present(screen, kStart), "");

  screen.At(16, 1) = Cell{'A', 15, 0};
  screen.At(16, 2) = Cell{'B', 15, 0};
  screen.At(20, 6).fg = 4;  // a colour alone
  const std::string change = rig.writer.Present(screen, kStart);
  rig.Feed(change);
  rig.ExpectShows(screen);
  // Two moves, two colours, three characters (one of them up to 3 bytes), and the cursor home.
  EXPECT_LT(change.size(), 60U) << change;
}

TEST(GridWriterTest, TheSizeRuleOfTheTerminalBuild) {
  Screen screen = Patterned();
  {
    SCOPED_TRACE("80x24: all but the last row");
    Rig rig("xterm", ColourDepth::Sixteen, 80, 24);
    rig.Feed(rig.writer.Open(kStart));
    rig.Feed(rig.writer.Present(screen, kStart));
    // Row 25 has no place in this window, so the comparison stops at 24; the emulator has no such
    // row to read.
    rig.ExpectShows(screen, 24);
    EXPECT_EQ(rig.writer.fit(), GridFit::ShortByOneRow);
  }
  {
    SCOPED_TRACE("79x25: the notice, then the grid once the window is wide enough");
    Rig rig("xterm", ColourDepth::Sixteen, 79, 25);
    rig.Feed(rig.writer.Open(kStart));
    rig.Feed(rig.writer.Present(screen, kStart));
    EXPECT_EQ(rig.terminal.Row(1),
              "Vondalix needs a terminal of at least 80\u00D724; this one is 79\u00D725.");
    EXPECT_EQ(rig.terminal.Row(2), "");
    // The emulator is resized before it gets the writer's bytes, which are meant for the new size.
    // No Present follows: the writer must have kept the screen it was given while the window was
    // too narrow.
    rig.terminal.Resize(25, 80);
    rig.Feed(rig.writer.Resize(80, 25, kStart));
    rig.ExpectShows(screen);
  }
}

TEST(GridWriterTest, TheStatusOnRow26WhereTheWindowHasItElseInTheTitle) {
  struct Case {
    const char* term;
    int height;
    std::string row26;
    std::string title;
  };
  // Row 26 is free only in windows taller than the grid. With 25 rows the status goes into the
  // title, and each case expects the other place to stay empty.
  for (const Case& c : {
           Case{"xterm-256color", 26, "Seat 2 \u00B7 Ann to roll", ""},
           Case{"xterm-256color", 40, "Seat 2 \u00B7 Ann to roll", ""},
           Case{"xterm-256color", 25, "", "Seat 2 \u00B7 Ann to roll"},
           Case{"tmux", 25, "", "Seat 2 \u00B7 Ann to roll"},  // its own status line
       }) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.height));
    Rig rig(c.term, ColourDepth::Sixteen, 80, c.height);
    Screen screen = Blank();
    Put(screen, 16, 1, "Ann, it's your turn");
    rig.Feed(rig.writer.Open(kStart));
    rig.Feed(rig.writer.Present(screen, kStart));
    rig.Feed(rig.writer.SetStatus("Seat 2 \u00B7 Ann to roll"));
    EXPECT_EQ(rig.terminal.Title(), c.title);
    // A window of 25 rows has no row 26 to ask the emulator about.
    if (c.height > kRows) {
      EXPECT_EQ(rig.terminal.Row(26), c.row26);
      // The bar's background runs from the first column to the last, well beyond the end of the
      // text.
      EXPECT_EQ(rig.terminal.Cell(26, 1).bg, 7);
      EXPECT_EQ(rig.terminal.Cell(26, 80).bg, 7);
    }
    rig.ExpectShows(screen);
  }
}

TEST(GridWriterTest, TheStatusShowsNoControlCodeAndFitsTheGrid) {
  Rig rig("xterm-256color", ColourDepth::Sixteen, 100, 30);
  rig.Feed(rig.writer.Open(kStart));
  // The literal is split after \x9B because a hex escape takes every hex digit that follows, and
  // the 1 would join it. C2 9B is the UTF-8 form of a one-character control sequence opener, FF is
  // never valid UTF-8, and C3 lacks its second byte, since a bracket follows.
  rig.Feed(
      rig.writer.SetStatus("Bob\x1b[2J\a\r\n\xC2\x9B"
                           "1m to roll \xFF\xC3(" +
                           std::string(100, 'x')));
  // Just the control characters and broken bytes go; the harmless rest of a sequence, such as [2J,
  // stays as text. That leaves 18 characters before the x's, and 62 more make 80: the cut is at
  // the grid's width, though this window has 100 columns.
  const std::string shown = "Bob[2J1m to roll (" + std::string(62, 'x');
  EXPECT_EQ(rig.terminal.Row(26), shown);
  EXPECT_EQ(rig.terminal.Row(1), "");
  EXPECT_EQ(rig.terminal.Bells(), 0);
}

TEST(GridWriterTest, ADrawnStatusIsNotSentAgain) {
  Rig rig("xterm-256color", ColourDepth::Sixteen, 80, 26);
  rig.Feed(rig.writer.Open(kStart));
  rig.Feed(rig.writer.SetStatus("watching"));
  EXPECT_EQ(rig.writer.SetStatus("watching"), "");
  rig.Feed(rig.writer.SetStatus("watching, 2 watch"));
  EXPECT_EQ(rig.terminal.Row(26), "watching, 2 watch");
  // Shrunk to 25 rows, the status moves into the title; grown again, back to its row.
  rig.terminal.Resize(25, 80);
  // SetStatus is not called again for either resize, so the writer has to place the text it
  // remembers.
  rig.Feed(rig.writer.Resize(80, 25, kStart));
  EXPECT_EQ(rig.terminal.Title(), "watching, 2 watch");
  rig.terminal.Resize(26, 80);
  rig.Feed(rig.writer.Resize(80, 26, kStart));
  EXPECT_EQ(rig.terminal.Row(26), "watching, 2 watch");
}

TEST(GridWriterTest, BlinkingTextShowsAndHidesOnItsOwnClock) {
  Rig rig("xterm-256color", ColourDepth::Sixteen, 80, 25);
  Screen screen = Blank();
  // 27 is 16 for blinking plus colour 11; the word beside it does not blink and must stay in both
  // phases.
  Put(screen, 16, 1, "Ann", 27);
  Put(screen, 16, 5, "wins", 3);
  rig.Feed(rig.writer.Open(kStart));
  rig.Feed(rig.writer.Present(screen, kStart));
  ASSERT_EQ(rig.writer.NextWake(), kStart + 250'000);
  EXPECT_EQ(rig.writer.WakeDue(kStart + 249'999), "");
  rig.Feed(rig.writer.WakeDue(kStart + 250'000));
  // Three blanks stand where the name was, and the fourth is the gap in column 4.
  EXPECT_EQ(rig.terminal.Row(16), "    wins");
  EXPECT_EQ(rig.writer.NextWake(), kStart + 500'000);
  rig.Feed(rig.writer.WakeDue(kStart + 500'000));
  EXPECT_EQ(rig.terminal.Row(16), "Ann wins");
  EXPECT_EQ(rig.terminal.Cell(16, 1).fg, 11);

  // Nothing blinks: no wake-up at all.
  rig.Feed(rig.writer.Present(Blank(), kStart + 600'000));
  EXPECT_EQ(rig.writer.NextWake(), std::nullopt);
}

TEST(GridWriterTest, TheBottomRightCellNeverScrollsATerminalThatWrapsAtOnce) {
  struct Case {
    const char* term;
    bool drawn;
  };
  // ansi wraps as soon as its last column is written, and cannot turn that off; xterm waits
  // for the next character.
  for (const Case& c : {Case{"ansi", false}, Case{"xterm", true}}) {
    SCOPED_TRACE(c.term);
    Rig rig(c.term, ColourDepth::Eight, 80, 25);
    Screen screen = Blank();
    screen.At(25, 80) = Cell{'Z', 7, 0};
    screen.At(25, 79) = Cell{'Y', 7, 0};
    // The bytes are searched rather than drawn, so what Open returns is not needed, but the writer
    // is still opened first.
    rig.writer.Open(kStart);
    const std::string bytes = rig.writer.Present(screen, kStart);
    EXPECT_NE(bytes.find('Y'), std::string::npos);
    EXPECT_EQ(bytes.find('Z') != std::string::npos, c.drawn);
  }
}

TEST(GridWriterTest, TheCursorWhereTheGameShowsIt) {
  Rig rig("xterm-256color", ColourDepth::TwoFiftySix, 80, 25);
  Screen screen = Blank();
  // The prompt has 18 characters with its last blank, which puts the cursor in column 19, right
  // behind it.
  Put(screen, 16, 1, "How many players? ");
  screen.cursorRow = 16;
  screen.cursorColumn = 19;
  screen.cursorVisible = true;
  rig.Feed(rig.writer.Open(kStart));
  EXPECT_FALSE(rig.terminal.CursorVisible());
  rig.Feed(rig.writer.Present(screen, kStart));
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.Cursor(), (e2e::Position{16, 19}));
  // No cell changes here, so the writer must compare the cursor as well as the cells.
  screen.cursorVisible = false;
  rig.Feed(rig.writer.Present(screen, kStart));
  EXPECT_FALSE(rig.terminal.CursorVisible());
}

TEST(GridWriterTest, MonochromeTerminalsGetBoldAndReverseFromTheirEntry) {
  Rig rig("vt100", ColourDepth::Mono, 80, 25);
  Screen screen = Blank();
  Put(screen, 4, 3, "ROUND", 15);
  // Black on light grey has no colours to show here and comes out as reverse video; the bright
  // foreground 15 above becomes bold.
  screen.At(5, 1) = Cell{'G', 0, 7};
  rig.writer.Open(kStart);
  const std::string bytes = rig.writer.Present(screen, kStart);
  // vt100's sgr0, bold and rev, without their padding.
  EXPECT_NE(bytes.find("\x1b[m\x0f\x1b[1mROUND"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b[m\x0f\x1b[7mG"), std::string::npos) << bytes;
  // In a terminfo entry $< opens a padding delay, which is an instruction to the sender and would
  // show as text if sent.
  EXPECT_EQ(bytes.find("$<"), std::string::npos);
}

TEST(GridWriterTest, BellAndGivingTheTerminalBack) {
  Rig rig("xterm-256color", ColourDepth::Sixteen, 80, 25);
  Screen screen = Blank();
  Put(screen, 16, 1, "Game over");
  rig.Feed(rig.writer.Open(kStart));
  rig.Feed(rig.writer.Present(screen, kStart));
  rig.Feed(rig.writer.Bell());
  EXPECT_EQ(rig.terminal.Bells(), 1);
  rig.Feed(rig.writer.Close("The table has ended.\nGoodbye."));
  // The normal screen again, with the cursor shown and the farewell on it.
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.Row(1), "The table has ended.");
  // The farewell's line break must also return to the first column, or this row would begin with
  // blanks.
  EXPECT_EQ(rig.terminal.Row(2), "Goodbye.");
}

}  // namespace
}  // namespace vondalix::server

#include "server/ssh/terminal_type.h"

#include <gtest/gtest.h>

#include <string>

namespace vondalix::server {
namespace {

TEST(TerminalTypesTest, EntriesAsTerminfoHasThem) {
  struct Case {
    const char* name;
    bool known, addressable;
    int colours;
    bool statusLine, titleByOsc, alternateScreen;
  };
  for (const Case& c : {
           Case{"xterm-256color", true, true, 256, false, true, true},
           Case{"xterm", true, true, 8, false, true, true},
           Case{"tmux", true, true, 8, true, true, true},
           Case{"linux", true, true, 8, false, false, false},
           Case{"vt100", true, true, 0, false, false, false},
           Case{"dumb", true, false, 0, false, false, false},
       }) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no entry is left over from an earlier lookup.
    TerminalTypes types;
    const TypeLookup lookup = types.Get(c.name);
    EXPECT_EQ(lookup.known, c.known);
    EXPECT_EQ(lookup.type->entry, c.name);
    // Known and addressable are separate answers: "dumb" has an entry but no way to place the
    // cursor.
    EXPECT_EQ(lookup.type->addressable, c.addressable);
    EXPECT_EQ(lookup.type->colours, c.colours);
    EXPECT_EQ(lookup.type->statusLine, c.statusLine);
    EXPECT_EQ(lookup.type->titleByOsc, c.titleByOsc);
    EXPECT_EQ(!lookup.type->enterScreen.empty(), c.alternateScreen);
  }
}

TEST(TerminalTypesTest, AddressesAreWorkedOutWithoutPadding) {
  TerminalTypes types;
  const TerminalType& xterm = *types.Get("xterm").type;
  // Row first, then column, both counted from 1.
  EXPECT_EQ(xterm.Move(1, 1), "\x1b[1;1H");
  EXPECT_EQ(xterm.Move(26, 80), "\x1b[26;80H");
  // vt100's strings carry padding, which would show as text.
  const TerminalType& vt100 = *types.Get("vt100").type;
  EXPECT_EQ(vt100.Move(16, 3), "\x1b[16;3H");
  // Padding is written in terminfo as a delay such as $<5>, which a terminal would print if it
  // were sent as it stands.
  EXPECT_EQ(vt100.clear, "\x1b[H\x1b[J");
}

TEST(TerminalTypesTest, AnyOtherNameGetsTheOneStandIn) {
  TerminalTypes types;
  const TypeLookup xterm = types.Get("xterm");
  EXPECT_EQ(types.Get("xterm").type, xterm.type);  // read once
  const TypeLookup standIn = types.Get("xterm-kitty");
  EXPECT_FALSE(standIn.known);
  EXPECT_EQ(standIn.type->entry, kStandInType);
  // Neither a path nor a name with control codes or blanks is looked up.
  for (const char* name :
       {"/lib/terminfo/x/xterm", "../x/xterm", "x/xterm", "xterm\x1b", "xterm 2", "", ".xterm",
        "a-terminal-type-whose-name-runs-on-well-past-the-sixty-four-characters"}) {
    SCOPED_TRACE(name);
    const TypeLookup lookup = types.Get(name);
    EXPECT_FALSE(lookup.known);
    // The same pointer is expected, not just equal contents: all refused names share one entry.
    EXPECT_EQ(lookup.type, standIn.type);
  }
}

TEST(TerminalTypesTest, ColoursAsTheTerminalBuildChoosesThem) {
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* setting;
    ColourDepth depth;
  };
  TerminalTypes types;
  for (const Case& c : {
           Case{"xterm-256color", "", "", ColourDepth::TwoFiftySix},
           Case{"xterm", "", "", ColourDepth::Sixteen},  // takes the bright codes
           Case{"linux", "", "", ColourDepth::Eight},
           Case{"linux", "truecolor", "", ColourDepth::Sixteen},
           Case{"vt100", "", "", ColourDepth::Mono},
           Case{"xterm-256color", "", "16", ColourDepth::Sixteen},
           Case{"xterm-256color", "", "lots", ColourDepth::TwoFiftySix},
           Case{"a-new-terminal", "", "", ColourDepth::TwoFiftySix},  // the stand-in's
       }) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colorTerm + " " + c.setting);
    // The entry's count is not the last word: "xterm" lists 8 colours yet gets sixteen, and
    // "truecolor" lifts "linux" from eight to sixteen. A setting of "16" brings 256 down to
    // sixteen, while "lots" is no number and changes nothing.
    EXPECT_EQ(DepthForClient(*types.Get(c.term).type, c.term, c.colorTerm, c.setting), c.depth);
  }
}

}  // namespace
}  // namespace vondalix::server

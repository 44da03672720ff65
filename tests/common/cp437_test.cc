/*
 * Checks the code page 437 tables, mostly by walking through all 256 byte values and then naming
 * single bytes that a range check cannot settle. Cp437ToUnicode and UnicodeToCp437 have to undo
 * each other, so no two bytes may share a character. Cp437Glyph, Cp437Ascii and Cp437LinePiece
 * only serve drawing, so there several bytes may give the same result.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vondalix {
namespace {

TEST(Cp437Test, SpotChecksOfTheTable) {
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x0D), U'\u266A');
  EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(Cp437ToUnicode(0x82), U'\u00E9');
  EXPECT_EQ(Cp437ToUnicode(0xB2), U'\u2593');
  EXPECT_EQ(Cp437ToUnicode(0xBA), U'\u2551');
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(Cp437ToUnicode(0xCD), U'\u2550');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437Test, NoByteDrawsAsAControlCode) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, U' ');
    EXPECT_NE(glyph, U'\x7F');
    EXPECT_FALSE(glyph >= 0x80 && glyph < 0xA0);  // C1 controls
  }
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  // Cp437ToUnicode gives 0xFF the no-break space U+00A0, which would pass each check in the loop,
  // so the plain blank is asked for by name.
  EXPECT_EQ(Cp437Glyph(0xFF), U' ');
}

TEST(Cp437Test, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // The insert reports false for a character already seen; such a duplicate would leave the way
    // back without a single answer.
    EXPECT_TRUE(seen.insert(character).second);
    EXPECT_EQ(UnicodeToCp437(character), std::optional<std::uint8_t>(byte));
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  // The way back also takes a lookalike: Greek beta gives 0xE1, whose own character is U+00DF.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::optional<std::uint8_t>(0xE1));
}

TEST(Cp437Test, AsciiFallbackIsPrintableAndAlike) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char ascii = Cp437Ascii(static_cast<std::uint8_t>(byte));
    EXPECT_GE(ascii, ' ');
    EXPECT_LE(ascii, '~');
    // 0x7F is left out because ASCII has a control code there, so it needs a printable substitute.
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(ascii, static_cast<char>(byte));
    }
  }
  EXPECT_EQ(Cp437Ascii(0x80), 'C');  // accents dropped
  EXPECT_EQ(Cp437Ascii(0x82), 'e');
  EXPECT_EQ(Cp437Ascii(0x9A), 'U');
  EXPECT_EQ(Cp437Ascii(0xB3), '|');  // lines
  EXPECT_EQ(Cp437Ascii(0xBA), '|');
  EXPECT_EQ(Cp437Ascii(0xC4), '-');
  EXPECT_EQ(Cp437Ascii(0xCD), '=');
  EXPECT_EQ(Cp437Ascii(0xC9), '+');
  EXPECT_EQ(Cp437Ascii(0xBC), '+');
  EXPECT_EQ(Cp437Ascii(0xB2), '#');  // shades
  EXPECT_EQ(Cp437Ascii(0xDB), '#');
  EXPECT_EQ(Cp437Ascii(0x00), ' ');
  EXPECT_EQ(Cp437Ascii(0xFF), ' ');
  EXPECT_EQ(Cp437Ascii(0xF8), 'o');  // degree
}

TEST(Cp437Test, LinePiecesCoverTheBoxCharactersOnly) {
  using enum LinePiece;
  struct Expect {
    std::uint8_t byte;
    LinePiece piece;
  };
  // The game's own box (186 187 188 200 201 205), its shade (178), and single lines.
  for (const Expect& e : {Expect{0xBA, Vertical}, Expect{0xBB, TopRight}, Expect{0xBC, BottomRight},
                          Expect{0xC8, BottomLeft}, Expect{0xC9, TopLeft}, Expect{0xCD, Horizontal},
                          Expect{0xB2, MediumShade}, Expect{0xB0, LightShade},
                          Expect{0xB3, Vertical}, Expect{0xC4, Horizontal}, Expect{0xDA, TopLeft},
                          Expect{0xD9, BottomRight}, Expect{0xC3, LeftTee}, Expect{0xB4, RightTee},
                          Expect{0xC2, TopTee}, Expect{0xC1, BottomTee}, Expect{0xC5, Cross},
                          Expect{0xCE, Cross}, Expect{0xDB, FullBlock}}) {
    SCOPED_TRACE(e.byte);
    EXPECT_EQ(Cp437LinePiece(e.byte), std::optional<LinePiece>(e.piece));
  }
  for (int byte = 0; byte < 256; ++byte) {
    // The range is closed at both ends, 44 bytes in all: a byte inside it without a piece fails as
    // surely as one outside it with a piece.
    const bool box = byte >= 0xB0 && byte <= 0xDB;
    EXPECT_EQ(Cp437LinePiece(static_cast<std::uint8_t>(byte)).has_value(), box) << byte;
  }
}

}  // namespace
}  // namespace vondalix

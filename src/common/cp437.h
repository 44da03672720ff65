#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vondalix {

// The character of a code page 437 byte: 0x01 is U+263A, 0x7F U+2302, 0xFF U+00A0 and so on.
// 0x00 gives U+0000; 0x20 to 0x7E are ASCII.
char32_t Cp437ToUnicode(std::uint8_t byte);

// What the terminal draws for a byte: its character, except that 0x00 and 0xFF draw as a
// blank. Never a control code.
char32_t Cp437Glyph(std::uint8_t byte);

// Appends the UTF-8 form of `character` to `text`.
void AppendUtf8(std::string& text, char32_t character);

// The byte that stands for a character, or nullopt when code page 437 has none. Inverts
// Cp437ToUnicode and knows a few look-alikes (Greek beta for 0xE1, mu for 0xE6).
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The terminal's line-drawing pieces the box and shade characters fall back to where the
// terminal cannot show Unicode. Double lines fall back to single ones.
enum class LinePiece {
  Vertical,
  Horizontal,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  LeftTee,    // has a branch to the right
  RightTee,   // has a branch to the left
  TopTee,     // has a branch down
  BottomTee,  // has a branch up
  Cross,
  LightShade,
  MediumShade,
  FullBlock,
};

// The line-drawing piece for a box or shade byte (0xB0 to 0xDB), nullopt for any other.
std::optional<LinePiece> Cp437LinePiece(std::uint8_t byte);

// A printable ASCII character (0x20 to 0x7E) that resembles the byte: letters lose their
// accents, lines become - | = +, shades #. Used where neither Unicode nor line drawing
// shows.
char Cp437Ascii(std::uint8_t byte);

}  // namespace vondalix

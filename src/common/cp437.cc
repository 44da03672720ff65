/*
 * Converts code page 437 bytes to Unicode, to line-drawing pieces or to ASCII look-alikes, and
 * turns characters back into bytes or UTF-8. The byte lookups split the range at 0x20, 0x7F and
 * 0x80 and index a constant table by the byte less the table's first byte. The reverse lookup
 * searches the forward one, so an edit to the Unicode tables reaches both, while the ASCII and
 * line-piece tables have to be kept in step by hand. The functions share no changeable state.
 */
#include "common/cp437.h"

#include <array>

namespace vondalix {
namespace {

// Bytes 0x00 to 0x1F and 0x7F to 0xFF; 0x20 to 0x7E are ASCII and need no table.
constexpr std::array<char32_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};

// Indexed by the byte less 0x80: 0xE1 has index 97, the second entry of row E0, which is U+00DF.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// ASCII stand-ins for 0x00 to 0x1F and 0x7F to 0xFF.
constexpr char kLowAscii[] = " oo*****#o#oodd*><|!PS-|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--24!<>"   // A0
    ".:#|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#_||-"   // D0
    "aBGpSsutFOOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0

static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 129);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  // 0x7F lies between the two tables and is in neither, so it is answered before the subtraction
  // below, which needs at least 0x80.
  if (byte == 0x7F) return 0x2302;
  return kHigh[byte - 0x80];
}

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte == 0x00 || byte == 0xFF) return U' ';
  return Cp437ToUnicode(byte);
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  switch (character) {
    // These three characters are not in the tables, so the search below would miss them. The
    // tables hold their look-alikes U+00DF, U+00B5 and U+03A9 instead.
    case 0x03B2:  // Greek beta, long written as the sharp s
      return 0xE1;
    case 0x03BC:  // Greek mu beside the micro sign
      return 0xE6;
    case 0x2126:  // ohm sign
      return 0xEA;
    default:
      break;
  }
  // The counter is an int because an 8-bit one would wrap to 0 before it reached 256. A control
  // character such as U+000A matches no byte and gives nullopt.
  for (int byte = 0; byte < 256; ++byte)
    if (Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == character)
      return static_cast<std::uint8_t>(byte);
  return std::nullopt;
}

// 0xC9, the double corner U+2554, has index 25 and gives TopLeft, the same piece as the single
// corner 0xDA.
std::optional<LinePiece> Cp437LinePiece(std::uint8_t byte) {
  using enum LinePiece;
  // 0xB0 to 0xDB in order.
  static constexpr std::array<LinePiece, 44> kPieces = {
      LightShade,  MediumShade, MediumShade, Vertical,    RightTee,   RightTee,   // B0
      RightTee,    TopRight,    TopRight,    RightTee,    Vertical,   TopRight,   // B6
      BottomRight, BottomRight, BottomRight, TopRight,                            // BC
      BottomLeft,  BottomTee,   TopTee,      LeftTee,     Horizontal, Cross,      // C0
      LeftTee,     LeftTee,     BottomLeft,  TopLeft,     BottomTee,  TopTee,     // C6
      LeftTee,     Horizontal,  Cross,       BottomTee,                           // CC
      BottomTee,   TopTee,      TopTee,      BottomLeft,  BottomLeft, TopLeft,    // D0
      TopLeft,     Cross,       Cross,       BottomRight, TopLeft,    FullBlock,  // D6
  };
  if (byte < 0xB0 || byte > 0xDB) return std::nullopt;
  return kPieces[byte - 0xB0];
}

// 0x82, an e with an acute accent, reads kHighAscii[2] and gives 'e'.
char Cp437Ascii(std::uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0x7F) return '^';
  return kHighAscii[byte - 0x80];
}

// The leading byte tells the length and each later byte carries six bits: U+2554 becomes E2 95 94.
void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace vondalix

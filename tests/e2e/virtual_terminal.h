#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace vondalix::e2e {

// A colour the program left at the terminal's default, instead of one of the 16 DOS colours.
inline constexpr int kDefaultColour = -1;

// The terminal's own colours, where the program sets none: most terminals start light on
// dark; xterm and urxvt, by default, dark on light.
enum class DefaultColours { kLightOnDark, kDarkOnLight };

// One screen cell as the player sees it: the character and its colours as DOS colours 0-15.
struct CellView {
  char32_t ch = U' ';
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool blink = false;
};

struct Position {
  int row = 0;  // 1-based
  int col = 0;  // 1-based
  bool operator==(const Position&) const = default;
};

// Keys whose bytes depend on the modes the program set (cursor-key mode, keypad mode).
enum class SpecialKey { kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kF1, kF12 };

// The nearest of the 16 VGA text colours, as DOS numbers them (1 blue, 4 red).
int DosColourFromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// An xterm 256-colour palette index mapped to the nearest DOS colour.
int DosColourFromIndex(int index);

// A terminal emulator fed with everything the program writes; cells are read back by
// 1-based row and column. Replies the terminal owes the program (status reports, key
// sequences) go to `reply`.
class VirtualTerminal {
 public:
  using Reply = std::function<void(std::string_view)>;

  VirtualTerminal(int rows, int cols, Reply reply);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Before any output: cells already written keep what they had.
  void SetDefaultColours(DefaultColours colours);
  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  // Sends the bytes a terminal sends for `key` in its current modes.
  void Press(SpecialKey key);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  CellView Cell(int row, int col) const;
  // `length` cells from (row, col) as UTF-8; cells past the right edge are left out.
  std::string Text(int row, int col, int length) const;
  // A whole row as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  // Where `text` starts on the screen (the first match, row by row), if anywhere.
  std::optional<Position> Find(std::string_view text) const;
  // Whether `text` shows anywhere, reading the screen row after row and ignoring every blank
  // both there and in `text`: a message wrapped or split over rows still matches.
  bool ContainsIgnoringBlanks(std::string_view text) const;

  Position Cursor() const;
  bool CursorVisible() const { return cursorVisible_; }
  // The window's title as the program last set it, and the bells it rang.
  const std::string& Title() const { return title_; }
  int Bells() const { return bells_; }

  // Every row with its number, and the cursor: for failure messages.
  std::string Dump() const;

 private:
  friend struct VirtualTerminalCallbacks;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  Reply reply_;
  int rows_;
  int cols_;
  bool cursorVisible_ = true;
  std::string title_;
  int bells_ = 0;
};

// UTF-8 of one code point.
std::string Utf8(char32_t ch);

}  // namespace vondalix::e2e

/*
 * Keeps a terminal screen in memory on top of libvterm, so that a test can read what a real
 * terminal would show. Bytes go in through Feed, and callbacks registered in the constructor
 * record the cursor's visibility, the title and the bells. Key presses and libvterm's own answers
 * come out through Output to the reply function. The text readers are built on Cell, which turns
 * libvterm's cells into a character and DOS colour numbers. Positions count from 1 for callers,
 * while libvterm counts from 0; Cell and Cursor convert between the two.
 */
#include "e2e/virtual_terminal.h"

#include <vterm.h>

#include <array>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace vondalix::e2e {

namespace {

struct Rgb {
  int r, g, b;
};

// The VGA text palette in DOS order.
constexpr std::array<Rgb, 16> kVga = {{{0x00, 0x00, 0x00},
                                       {0x00, 0x00, 0xAA},
                                       {0x00, 0xAA, 0x00},
                                       {0x00, 0xAA, 0xAA},
                                       {0xAA, 0x00, 0x00},
                                       {0xAA, 0x00, 0xAA},
                                       {0xAA, 0x55, 0x00},
                                       {0xAA, 0xAA, 0xAA},
                                       {0x55, 0x55, 0x55},
                                       {0x55, 0x55, 0xFF},
                                       {0x55, 0xFF, 0x55},
                                       {0x55, 0xFF, 0xFF},
                                       {0xFF, 0x55, 0x55},
                                       {0xFF, 0x55, 0xFF},
                                       {0xFF, 0xFF, 0x55},
                                       {0xFF, 0xFF, 0xFF}}};

// ANSI colours 0-15 list red before blue; DOS the other way round.
constexpr std::array<int, 16> kAnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Intensities of the six steps of each channel in xterm's 6x6x6 colour cube; the first gap is
// wider than the others.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Callers must sort out default colours first: the defaults set here are RGB values, so a default
// white would come back as 15 instead of kDefaultColour.
int DosColour(VTermColor colour) {
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return DosColourFromIndex(colour.indexed.idx);
  }
  return DosColourFromRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

}  // namespace

// Picks the palette entry with the smallest squared RGB distance. The strict comparison leaves a
// tie with the lower number: (255, 135, 0) is 9725 away from both 6 and 12, and gives 6.
int DosColourFromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 16; ++i) {
    const int dr = kVga[i].r - red;
    const int dg = kVga[i].g - green;
    const int db = kVga[i].b - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Index 208, for example, is cube entry 192, with steps 5, 2 and 0, so (255, 135, 0). An index
// outside 0-255 gives kDefaultColour.
int DosColourFromIndex(int index) {
  if (index < 0 || index > 255) return kDefaultColour;
  if (index < 16) return kAnsiToDos[index];
  if (index < 232) {
    const int cube = index - 16;
    return DosColourFromRgb(kCubeLevels[cube / 36], kCubeLevels[(cube / 6) % 6],
                            kCubeLevels[cube % 6]);
  }
  // The ramp runs from 8 at index 232 to 238 at index 255, so it fits a byte. Index 244 is 128,
  // slightly nearer to 170 than to 85, and becomes 7.
  const int grey = 8 + 10 * (index - 232);
  return DosColourFromRgb(grey, grey, grey);
}

// The lead byte tells the length and each following byte carries six bits: U+2593 becomes E2 96
// 93.
std::string Utf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// libvterm is a C library and takes plain function pointers, so these are static and get the
// VirtualTerminal back through the user pointer.
struct VirtualTerminalCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_TITLE) self->title_ = value->string != nullptr ? value->string : "";
    // Returning 1 accepts the change; on 0 libvterm would not store the new value of the property.
    return 1;
  }

  static int Bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }

  static void Output(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (self->reply_) self->reply_(std::string_view(bytes, length));
  }

  // libvterm keeps the pointer to this table, hence the static storage. Without a damage callback
  // nothing is pushed on a change: readers fetch cells when asked. Without sb_pushline, lines
  // scrolled off the top are not kept.
  static constexpr VTermScreenCallbacks kScreen = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &SetTermProp,
      .bell = &Bell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
};

VirtualTerminal::VirtualTerminal(int rows, int cols, Reply reply)
    : reply_(std::move(reply)), rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  // libvterm holds this pointer from here on, so the object has to stay at its address for as long
  // as it lives.
  vterm_output_set_callback(vt_, &VirtualTerminalCallbacks::Output, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &VirtualTerminalCallbacks::kScreen, this);
  // A real terminal has a separate alternate screen; a program that leaves through it and
  // does not draw its last screen again leaves nothing behind.
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the callbacks are set, so that the initial properties it announces, such
  // as a visible cursor, reach this object.
  vterm_screen_reset(screen_, 1);
}

// This also frees the state and the screen, which belong to vt_.
VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::SetDefaultColours(DefaultColours colours) {
  VTermColor light{};
  VTermColor dark{};
  vterm_color_rgb(&light, 0xFF, 0xFF, 0xFF);
  vterm_color_rgb(&dark, 0x00, 0x00, 0x00);
  if (colours == DefaultColours::kDarkOnLight)
    vterm_state_set_default_colors(state_, &dark, &light);
  else
    vterm_state_set_default_colors(state_, &light, &dark);
  // The reset clears the screen, so choose the colours before feeding anything that is to be read
  // back.
  vterm_screen_reset(screen_, 1);
}

// A sequence may be split between two calls, as libvterm keeps its parser's state. Answers to
// queries in the bytes reach the reply function before this returns.
void VirtualTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::Resize(int rows, int cols) {
  // These bound Cell and the loops of the readers, so they must change together with libvterm's
  // size.
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  vterm_screen_flush_damage(screen_);
}

// libvterm encodes the key by the modes the program has set: Up is ESC [ A normally and ESC O A
// with application cursor keys. The bytes leave through Output.
void VirtualTerminal::Press(SpecialKey key) {
  VTermKey code = VTERM_KEY_NONE;
  switch (key) {
    case SpecialKey::kUp:
      code = VTERM_KEY_UP;
      break;
    case SpecialKey::kDown:
      code = VTERM_KEY_DOWN;
      break;
    case SpecialKey::kLeft:
      code = VTERM_KEY_LEFT;
      break;
    case SpecialKey::kRight:
      code = VTERM_KEY_RIGHT;
      break;
    case SpecialKey::kHome:
      code = VTERM_KEY_HOME;
      break;
    case SpecialKey::kEnd:
      code = VTERM_KEY_END;
      break;
    case SpecialKey::kPageUp:
      code = VTERM_KEY_PAGEUP;
      break;
    case SpecialKey::kPageDown:
      code = VTERM_KEY_PAGEDOWN;
      break;
    case SpecialKey::kF1:
      // The macro yields an int, which C++ does not convert to the enum by itself.
      code = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));
      break;
    case SpecialKey::kF12:
      code = static_cast<VTermKey>(VTERM_KEY_FUNCTION(12));
      break;
  }
  vterm_keyboard_key(vt_, code, VTERM_MOD_NONE);
}

CellView VirtualTerminal::Cell(int row, int col) const {
  CellView view;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return view;
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return view;
  // An erased cell holds 0 and reads as a blank. Combining marks after the first code point are
  // dropped.
  view.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  VTermColor fg = cell.fg;
  VTermColor bg = cell.bg;
  // The swap comes before the tests for defaults, so either colour may now carry the other's
  // default flag; that is why both flags are tested for each.
  if (cell.attrs.reverse) std::swap(fg, bg);
  view.fg = VTERM_COLOR_IS_DEFAULT_FG(&fg) || VTERM_COLOR_IS_DEFAULT_BG(&fg) ? kDefaultColour
                                                                             : DosColour(fg);
  view.bg = VTERM_COLOR_IS_DEFAULT_FG(&bg) || VTERM_COLOR_IS_DEFAULT_BG(&bg) ? kDefaultColour
                                                                             : DosColour(bg);
  view.blink = cell.attrs.blink != 0;
  return view;
}

// The length counts cells, not bytes, and the text is cut at the right edge.
std::string VirtualTerminal::Text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c <= cols_; ++c) out += Utf8(Cell(row, c).ch);
  return out;
}

std::string VirtualTerminal::Row(int row) const {
  std::string out = Text(row, 1, cols_);
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole row is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// Returns the topmost match, and the leftmost in its row. Rows are searched one by one, so text
// wrapped onto the next row is not found.
std::optional<Position> VirtualTerminal::Find(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    // Find by cells, not bytes, so that the column counts characters.
    std::string line;
    // Holds the column of each byte of the line: a three-byte "║" followed by "A" gives 1, 1, 1,
    // 2, so a match at byte 3 is in column 2.
    std::vector<int> columnAt;
    for (int col = 1; col <= cols_; ++col) {
      const std::string ch = Utf8(Cell(row, col).ch);
      for (std::size_t i = 0; i < ch.size(); ++i) columnAt.push_back(col);
      line += ch;
    }
    const std::size_t at = line.find(text);
    if (at != std::string::npos) return Position{row, columnAt[at]};
  }
  return std::nullopt;
}

// Rows are joined without their blanks, so a message that wraps at the right edge still matches,
// wherever it was broken.
bool VirtualTerminal::ContainsIgnoringBlanks(std::string_view text) const {
  std::string screen;
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const char32_t ch = Cell(row, col).ch;
      if (ch != U' ') screen += Utf8(ch);
    }
  }
  std::string wanted;
  for (const char ch : text) {
    if (ch != ' ') wanted += ch;
  }
  return screen.find(wanted) != std::string::npos;
}

Position VirtualTerminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return Position{pos.row + 1, pos.col + 1};
}

std::string VirtualTerminal::Dump() const {
  std::ostringstream out;
  const Position cursor = Cursor();
  out << "screen " << cols_ << "x" << rows_ << ", cursor at row " << cursor.row << ", column "
      << cursor.col << (cursorVisible_ ? " (shown)" : " (hidden)") << "\n";
  out << "    |";
  // Each tenth column shows its tens digit above the units: column 20 has 2 over 0, and column 100
  // starts again at 0.
  for (int col = 1; col <= cols_; ++col) out << (col % 10 == 0 ? char('0' + col / 10 % 10) : ' ');
  out << "\n    |";
  for (int col = 1; col <= cols_; ++col) out << char('0' + col % 10);
  out << "\n";
  for (int row = 1; row <= rows_; ++row) {
    // The padding keeps rows up to 99 aligned with the ruler's five-character margin. Text, unlike
    // Row, keeps trailing blanks, so the right border lines up.
    out << (row < 10 ? "  " : " ") << row << " |" << Text(row, 1, cols_) << "|\n";
  }
  return out.str();
}

}  // namespace vondalix::e2e

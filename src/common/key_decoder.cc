#include "common/key_decoder.h"

#include <optional>
#include <utility>

#include "common/cp437.h"

namespace vondalix {
namespace {

// A sequence longer than this is no key; its bytes are still swallowed up to its end.
constexpr std::size_t kMaxParameters = 32;

// Ctrl-L: the terminal's "redraw the screen", never a key of the game.
constexpr std::uint8_t kRedraw = 0x0C;

// DOS reads NUL (Ctrl-Space, Ctrl-@) as an extended key.
constexpr std::uint8_t kNulScan = 3;
constexpr std::uint8_t kShiftTabScan = 15;

// The scan codes DOS gives Alt with a letter (by its place on the keyboard) or a digit.
std::optional<Key> AltKey(std::uint8_t byte) {
  static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (byte >= 'a' && byte <= 'z') return Key::Extended(kLetters[byte - 'a']);
  if (byte >= 'A' && byte <= 'Z') return Key::Extended(kLetters[byte - 'A']);
  if (byte == '0') return Key::Extended(129);
  if (byte >= '1' && byte <= '9') return Key::Extended(static_cast<std::uint8_t>(120 + byte - '1'));
  return std::nullopt;
}

// The keys of the "CSI n ~" family (rxvt ends shifted and controlled forms with $ ^ @).
std::optional<Key> NumberedKey(int number) {
  using namespace keys;
  switch (number) {
    case 1:
    case 7:
      return Key::Extended(kHome);
    case 2:
      return Key::Extended(kInsert);
    case 3:
      return Key::Extended(kDelete);
    case 4:
    case 8:
      return Key::Extended(kEnd);
    case 5:
      return Key::Extended(kPageUp);
    case 6:
      return Key::Extended(kPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Key::Extended(static_cast<std::uint8_t>(kF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Key::Extended(static_cast<std::uint8_t>(kF1 + 5 + number - 17));
    case 23:
      return Key::Extended(kF11);
    case 24:
      return Key::Extended(kF12);
    default:
      return std::nullopt;
  }
}

// Arrows, Home, End and F1 to F4, which both introducers share.
std::optional<Key> CommonFinal(std::uint8_t final) {
  using namespace keys;
  switch (final) {
    case 'A':
    case 'a':  // rxvt: shifted after CSI, controlled after SS3
      return Key::Extended(kUp);
    case 'B':
    case 'b':
      return Key::Extended(kDown);
    case 'C':
    case 'c':
      return Key::Extended(kRight);
    case 'D':
    case 'd':
      return Key::Extended(kLeft);
    case 'H':
      return Key::Extended(kHome);
    case 'F':
      return Key::Extended(kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Key::Extended(static_cast<std::uint8_t>(kF1 + final - 'P'));
    default:
      return std::nullopt;
  }
}

std::optional<Key> CsiKey(const std::string& parameters, std::uint8_t final) {
  // Private-marker sequences are reports, never keys.
  if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?') return std::nullopt;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    int number = 0;
    std::size_t i = 0;
    for (; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
      number = number * 10 + (parameters[i] - '0');
      if (number > 1000) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return NumberedKey(number);
  }
  if (final == 'Z') return Key::Extended(kShiftTabScan);
  return CommonFinal(final);
}

std::optional<Key> Ss3Key(std::uint8_t final) {
  // The keypad in application mode.
  if (final == 'M') return Key::Char(keys::kEnter);
  if (final == 'I') return Key::Char(keys::kTab);
  if (final == 'X') return Key::Char('=');
  if (final >= 'j' && final <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    return Key::Char(static_cast<std::uint8_t>(kKeypad[final - 'j']));
  }
  return CommonFinal(final);
}

void Add(std::vector<Key>& keys, std::optional<Key> key) {
  if (key) keys.push_back(*key);
}

}  // namespace

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  std::vector<Key> keys;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Ground:
        Ground(byte, keys);
        break;
      case State::Escape:
        Escape(byte, keys);
        break;
      case State::Csi:
      case State::LinuxFunction:
      case State::Ss3:
        Sequence(byte, keys);
        break;
      case State::Utf8:
        Utf8(byte, keys);
        break;
    }
  }
  return keys;
}

std::vector<Key> KeyDecoder::FlushPending() {
  std::vector<Key> keys;
  if (state_ == State::Escape) keys.push_back(Key::Char(keys::kEscape));
  if (state_ == State::Ss3 && parameters_.empty()) Add(keys, AltKey('O'));
  if (state_ == State::Utf8) keys.push_back(Key::Extended(kNoCp437FormScan));
  state_ = State::Ground;
  parameters_.clear();
  return keys;
}

bool KeyDecoder::TakeRedrawRequest() { return std::exchange(redrawRequested_, false); }

void KeyDecoder::Ground(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == kRedraw) {
    redrawRequested_ = true;
  } else if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == '\r' || byte == '\n') {
    keys.push_back(Key::Char(keys::kEnter));
  } else if (byte == 0x7F || byte == 0x08) {
    keys.push_back(Key::Char(keys::kBackspace));
  } else if (byte == 0x00) {
    keys.push_back(Key::Extended(kNulScan));
  } else if (byte < 0x80) {
    keys.push_back(Key::Char(byte));
  } else if (byte >= 0xC0 && byte <= 0xDF) {
    // 0xC0 and 0xC1 can only begin an overlong form, which then counts as one key.
    state_ = State::Utf8;
    codePoint_ = byte & 0x1F;
    continuationBytes_ = 1;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::Utf8;
    codePoint_ = byte & 0x0F;
    continuationBytes_ = 2;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF7) {
    // 0xF5 to 0xF7 begin forms beyond U+10FFFF, one key each.
    state_ = State::Utf8;
    codePoint_ = byte & 0x07;
    continuationBytes_ = 3;
    minimum_ = 0x10000;
  } else {
    // No start of a character: a stray continuation byte, or a Latin-1 byte of a terminal
    // that sends 8-bit meta without UTF-8. Still a key press.
    keys.push_back(Key::Extended(kNoCp437FormScan));
  }
}

void KeyDecoder::Escape(std::uint8_t byte, std::vector<Key>& keys) {
  parameters_.clear();
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == 0x1B) {
    // Esc pressed twice; the second may begin a sequence of its own.
    keys.push_back(Key::Char(keys::kEscape));
  } else if (byte >= 0x20 && byte < 0x7F) {
    // The terminal's form of Alt with a key; Alt with a sign gives nothing.
    Add(keys, AltKey(byte));
    state_ = State::Ground;
  } else {
    keys.push_back(Key::Char(keys::kEscape));
    state_ = State::Ground;
    Ground(byte, keys);
  }
}

void KeyDecoder::Sequence(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == 0x1B) {
    // A new sequence cuts off the unfinished one.
    state_ = State::Escape;
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    // A control code or a character inside a sequence ends it; the byte counts on its own,
    // so an Enter typed into a garbled sequence is not lost.
    state_ = State::Ground;
    Ground(byte, keys);
    return;
  }
  if (state_ == State::LinuxFunction) {
    // The Linux console's F1 to F5: CSI [ A to CSI [ E.
    if (byte >= 'A' && byte <= 'E')
      keys.push_back(Key::Extended(static_cast<std::uint8_t>(keys::kF1 + byte - 'A')));
    state_ = State::Ground;
    return;
  }
  if (state_ == State::Csi && byte == '[' && parameters_.empty()) {
    state_ = State::LinuxFunction;
    return;
  }
  const bool final = byte >= 0x40 || (byte == '$' && state_ == State::Csi);
  if (!final) {
    if (parameters_.size() < kMaxParameters) parameters_ += static_cast<char>(byte);
    return;
  }
  if (parameters_.size() < kMaxParameters)
    Add(keys, state_ == State::Csi ? CsiKey(parameters_, byte) : Ss3Key(byte));
  state_ = State::Ground;
  parameters_.clear();
}

void KeyDecoder::Utf8(std::uint8_t byte, std::vector<Key>& keys) {
  if ((byte & 0xC0) != 0x80) {
    // The character was cut off (a raw Latin-1 byte followed by the next key, say): it was
    // pressed all the same, and the byte starts afresh.
    state_ = State::Ground;
    keys.push_back(Key::Extended(kNoCp437FormScan));
    Ground(byte, keys);
    return;
  }
  codePoint_ = codePoint_ << 6 | (byte & 0x3F);
  if (--continuationBytes_ > 0) return;
  state_ = State::Ground;
  const bool valid = codePoint_ >= minimum_ && codePoint_ <= 0x10FFFF &&
                     !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  const std::optional<std::uint8_t> cp437 =
      valid ? UnicodeToCp437(codePoint_) : std::optional<std::uint8_t>{};
  if (cp437 && *cp437 != 0)
    keys.push_back(Key::Char(*cp437));
  else
    keys.push_back(Key::Extended(kNoCp437FormScan));
}

}  // namespace vondalix

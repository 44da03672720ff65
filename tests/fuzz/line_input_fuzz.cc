// Line input fed keys, and its text and number readings checked against rules of their own.
//
// Input: the first byte picks what is read (low two bits: text, number, raw line with Esc
// erasing, raw line with Esc quitting); every later byte is a key, 0 followed by a byte being
// an extended key with that scan code. Lines are read until the keys run out; a last Enter
// ends the last one.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "support/fakes.h"
#include "ui/line_input.h"

namespace {

using namespace vondalix;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number a typed line reads as: after leading blanks, a sign, digits, a point and
// fraction, an exponent (E or D in either case, a sign, digits), as far as the characters continue
// it. The value is the C library's reading of that prefix in its own C locale, D read as E; nullopt
// when there is no number.
std::optional<double> ExpectedNumber(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  std::string number;
  if (line[i] == '+' || line[i] == '-') number += line[i++];
  std::size_t mantissaDigits = 0;
  while (i < line.size() && IsDigit(line[i])) number += line[i++], ++mantissaDigits;
  if (i < line.size() && line[i] == '.') {
    number += line[i++];
    while (i < line.size() && IsDigit(line[i])) number += line[i++], ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < line.size() && std::string("EeDd").find(line[i]) != std::string::npos) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < line.size() && (line[j] == '+' || line[j] == '-')) exponent += line[j++];
    if (j < line.size() && IsDigit(line[j])) {
      while (j < line.size() && IsDigit(line[j])) exponent += line[j++];
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

// What the reading may give for a line whose number is `expected`: the same value; 0 for no
// number; and for a value too small for a normal double, 0 or that value.
bool NumberMatches(double actual, std::optional<double> expected) {
  if (!expected) return actual == 0;
  if (std::isinf(*expected)) return actual == *expected;
  if (std::fabs(*expected) < DBL_MIN) return actual == 0 || actual == *expected;
  return actual == *expected;
}

// The text a typed line reads as.
std::string ExpectedText(const std::string& line) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::string text;
  if (start < line.size() && line[start] == '"') {
    for (std::size_t i = start + 1; i < line.size() && line[i] != '"'; ++i) text += line[i];
  } else {
    for (std::size_t i = start; i < line.size() && line[i] != ','; ++i) text += line[i];
  }
  return text;
}

enum class Reading { Text, Number, LineErasing, LineQuitting };

// What line input makes of the keys at the front of `script`: the line typed up to Enter, or
// nullopt when Esc quits first.
std::optional<std::string> ExpectedLine(const std::deque<Key>& script, EscapeMode escape) {
  std::string line;
  for (const Key& key : script) {
    if (key.IsExtended()) {
      if (key.scan == keys::kLeft && !line.empty()) line.pop_back();
    } else if (key.code == keys::kEnter) {
      return line;
    } else if (key.code == keys::kEscape) {
      if (escape == EscapeMode::Quits) return std::nullopt;
      line.clear();
    } else if (key.code == keys::kBackspace) {
      if (!line.empty()) line.pop_back();
    } else if ((key.code >= 32 || key.code == keys::kTab) && line.size() < kMaxLineLength) {
      line += static_cast<char>(key.code);
    }
  }
  FUZZ_CHECK(false, "no Enter left in the keys");
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto reading = static_cast<Reading>(data[0] & 3);
  const EscapeMode escape =
      reading == Reading::LineQuitting ? EscapeMode::Quits : EscapeMode::Erases;
  testing::Rig rig;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      rig.keys.Press(Key::Extended(data[++i]));
    } else {
      rig.keys.Press(Key::Char(data[i]));
    }
  }
  rig.keys.Enter();

  while (!rig.keys.script.empty()) {
    const std::optional<std::string> expected = ExpectedLine(rig.keys.script, escape);
    switch (reading) {
      case Reading::Text: {
        const std::string text = rig.console.ReadText();
        FUZZ_CHECK(text.size() <= kMaxLineLength, "text longer than a line");
        FUZZ_CHECK(text == ExpectedText(*expected), "text reading breaks its rule");
        break;
      }
      case Reading::Number:
        FUZZ_CHECK(NumberMatches(rig.console.ReadNumber(), ExpectedNumber(*expected)),
                   "number reading breaks its rule");
        break;
      case Reading::LineErasing:
      case Reading::LineQuitting: {
        const std::optional<std::string> line = rig.console.ReadLine("Ante", escape);
        FUZZ_CHECK(line == expected, "line editing breaks its rule");
        if (line) FUZZ_CHECK(line->size() <= kMaxLineLength, "line longer than 255 characters");
        break;
      }
    }
    const Screen& screen = rig.console.screen();
    FUZZ_CHECK(screen.cursorRow >= 1 && screen.cursorRow <= kRows && screen.cursorColumn >= 1 &&
                   screen.cursorColumn <= kColumns,
               "cursor off the screen");
  }
  return 0;
}

#include "ui/line_input.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace vondalix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents are kept within this bound while read: far beyond what a double can reach, yet
// with no risk of overflowing the counter, however many digits are typed.
constexpr int kExponentBound = 100'000;

}  // namespace

std::string LineText(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

// Read by hand rather than with the C library, whose reading follows the user's locale.
double LineNumber(std::string_view line) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && line[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';

  std::string digits;  // the significant digits, leading zeros dropped
  int pointShift = 0;  // the value is digits * 10^(pointShift + exponent)
  bool anyDigit = false;
  for (; i < n && IsDigit(line[i]); ++i) {
    anyDigit = true;
    if (digits.empty() && line[i] == '0') continue;
    digits += line[i];
  }
  if (i < n && line[i] == '.') {
    for (++i; i < n && IsDigit(line[i]); ++i) {
      anyDigit = true;
      --pointShift;
      if (digits.empty() && line[i] == '0') continue;
      digits += line[i];
    }
  }
  if (!anyDigit || digits.empty()) return 0;

  int exponent = 0;
  if (i < n && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
    std::size_t j = i + 1;
    bool exponentNegative = false;
    if (j < n && (line[j] == '+' || line[j] == '-')) exponentNegative = line[j++] == '-';
    if (j < n && IsDigit(line[j])) {
      for (; j < n && IsDigit(line[j]); ++j)
        if (exponent < kExponentBound) exponent = exponent * 10 + (line[j] - '0');
      if (exponentNegative) exponent = -exponent;
    }
    // A marker without digits ends the number before it.
  }

  const int scale = pointShift + exponent;
  std::string text = digits + 'e' + std::to_string(scale);
  // The text is digits, 'e' and a signed exponent, with no decimal point, so the C library's
  // reading gives the same value under every locale.
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE) {
    // The magnitude's decimal exponent tells overflow from underflow.
    const long magnitude = static_cast<long>(digits.size()) + scale;
    if (magnitude <= 0) return 0;
    value = std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace vondalix

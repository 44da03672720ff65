#pragma once

#include <string>
#include <string_view>

namespace vondalix {

// The longest line ReadLine keeps.
inline constexpr std::size_t kMaxLineLength = 255;

// The text result of a typed line: leading blanks and tabs dropped; a text that then begins
// with a double quote yields what stands up to the next quote; otherwise everything up to
// the first comma.
std::string LineText(std::string_view line);

// The number result of a typed line: after leading blanks, an optional sign, digits, an
// optional point and fraction, an optional exponent (E or D, optional sign, digits), read up
// to the first character that cannot continue it. No number reads as 0. A value too large to
// hold is an infinity of its sign, so it compares beyond every limit.
double LineNumber(std::string_view line);

}  // namespace vondalix

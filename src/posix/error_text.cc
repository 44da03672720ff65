#include "posix/error_text.h"

#include <cstring>

namespace vondalix {
namespace {

// strerror_r comes in two forms: the XSI one returns an int and fills the buffer, the GNU one
// returns the text, which may or may not be in the buffer. Overloads pick whichever we got.
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* TextOf(const char* result, const char*) { return result; }

}  // namespace

std::string ErrorText(int error) {
  // The program takes only LC_CTYPE from the environment, so LC_MESSAGES stays "C" and the
  // texts stay English.
  char buffer[256] = {};
  const char* text = TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(error);
  return text;
}

}  // namespace vondalix

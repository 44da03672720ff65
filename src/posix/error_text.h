#pragma once

#include <string>

namespace vondalix {

// The English text of an errno value, whatever the locale and on any thread: it ends up on the
// game's code page 437 screen or in a one-line message on stderr.
std::string ErrorText(int error);

}  // namespace vondalix

#pragma once

#include <string>
#include <string_view>

namespace vondalix::soak {

// A broken invariant, or a screen the soak cannot answer; ends the game it happened in.
struct SoakFailure {
  std::string message;
};

// Bytes outside printable ASCII as \xNN, so that a report stays plain text.
inline std::string Printable(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      printable += c;
    } else {
      printable += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return printable;
}

}  // namespace vondalix::soak

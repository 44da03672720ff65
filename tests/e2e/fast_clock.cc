#include "e2e/fast_clock.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace vondalix::e2e {

std::optional<std::string> FakeTimeLibrary() {
  static constexpr std::array<std::string_view, 10> kDirectories = {
      "/usr/lib/x86_64-linux-gnu/faketime",
      "/usr/lib/aarch64-linux-gnu/faketime",
      "/usr/lib/i386-linux-gnu/faketime",
      "/usr/lib/arm-linux-gnueabihf/faketime",
      "/usr/lib/riscv64-linux-gnu/faketime",
      "/usr/lib/powerpc64le-linux-gnu/faketime",
      "/usr/lib/s390x-linux-gnu/faketime",
      "/usr/lib64/faketime",
      "/usr/lib/faketime",
      "/usr/local/lib/faketime",
  };
  for (const std::string_view dir : kDirectories) {
    const std::filesystem::path library = std::filesystem::path(dir) / "libfaketime.so.1";
    std::error_code ignored;
    if (std::filesystem::exists(library, ignored)) return library.string();
  }
  return std::nullopt;
}

std::vector<std::string> FastClockEnvironment(int speedUp) {
  const std::optional<std::string> library = FakeTimeLibrary();
  if (!library) return {};
  // "+0": the time of day stays as it is; only its pace changes. A program built with
  // AddressSanitizer would refuse to start behind another preloaded library.
  return {"LD_PRELOAD=" + *library, "FAKETIME=+0 x" + std::to_string(speedUp),
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace vondalix::e2e

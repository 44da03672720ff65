/*
 * Gives its owner a uniquely named temporary directory whose files are read and written whole,
 * byte for byte; failing to create or write throws, while a missing file is an ordinary answer.
 */
#include "e2e/scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vondalix::e2e {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the trailing X's with the name it chose, so it needs this writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vondalix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A destructor must not throw, so a failed removal is dropped.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool ScratchDir::Exists(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::exists(path_ / name, ignored);
}

std::optional<std::string> ScratchDir::Read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    char pair[4];
    (void)std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

}  // namespace vondalix::e2e

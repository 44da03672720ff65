#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vondalix::e2e {

// A fresh, empty directory of its own, removed with everything in it at the end of its life.
// The game under test runs with it as its working directory and keeps its files there; the
// host's tests of files and folders work in one too.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  bool Exists(std::string_view name) const;
  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> Read(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Bytes as spaced hex pairs ("04 00"), for readable comparisons.
std::string Hex(std::string_view bytes);

}  // namespace vondalix::e2e

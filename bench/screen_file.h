#pragma once

// A file of whole screens as a player saw them, one after another: written by terminal_bytes
// from what the game showed, read by curses_replay_screens to draw the same screens again.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace vondalix::bench {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct ScreenCell {
  std::int32_t ch = ' ';  // a Unicode code point
  std::int8_t fg = -1;    // a DOS colour 0-15, or -1 for the terminal's default
  std::int8_t bg = -1;
  bool operator==(const ScreenCell&) const = default;
};

struct ScreenShot {
  std::int32_t cursorRow = 1;  // 1-based
  std::int32_t cursorCol = 1;
  std::int32_t cursorVisible = 1;
  ScreenCell cells[kScreenRows][kScreenCols];
  bool operator==(const ScreenShot&) const = default;
};

inline bool WriteScreens(std::FILE* file, const std::vector<ScreenShot>& shots) {
  return std::fwrite(shots.data(), sizeof(ScreenShot), shots.size(), file) == shots.size();
}

inline std::vector<ScreenShot> ReadScreens(std::FILE* file) {
  std::vector<ScreenShot> shots;
  ScreenShot shot;
  while (std::fread(&shot, sizeof shot, 1, file) == 1) shots.push_back(shot);
  return shots;
}

}  // namespace vondalix::bench

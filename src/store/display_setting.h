#pragma once

#include <cstdint>

#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kDisplaySettingFile[] = "kwcolor.rdb";

// The highlight colour from "kwcolor.rdb"; asks "Do you have a color monitor?" on the message
// line while the file holds no colour, and stores a Y or N answer.
std::int16_t LoadHighlightColour(Console& console, FileSystem& files);

}  // namespace vondalix

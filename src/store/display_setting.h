#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kDisplaySettingFile[] = "kwcolor.rdb";
inline constexpr std::size_t kDisplaySettingRecordLength = 2;
inline constexpr std::size_t kHighlightColourOffset = 0;

inline constexpr std::int16_t kColourMonitorHighlight = 4;  // red
inline constexpr std::int16_t kMonochromeHighlight = 27;    // light cyan, blinking
inline constexpr std::int16_t kUnansweredHighlight = 15;    // bright white, not stored

// The highlight colour from "kwcolor.rdb"; asks "Do you have a color monitor?" on the message
// line while the file holds no colour, and stores a Y or N answer. A file that cannot be
// created or written leaves the question to be asked again at the next start; `notStored` is
// then told why, in one line, and the screen shows nothing of it.
std::int16_t LoadHighlightColour(Console& console, FileSystem& files,
                                 const std::function<void(std::string)>& notStored = {});

}  // namespace vondalix

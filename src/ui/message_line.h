#pragma once

#include <string>
#include <string_view>

#include "ui/console.h"

namespace vondalix {

inline constexpr int kMessageRow = 16;
// The last row of the input area that ClearInputArea blanks.
inline constexpr int kLastInputRow = 23;

// Blanks row 16, columns 1 to 79, in the current colours; the cursor ends at column 80.
void ClearMessageLine(Console& console);
// Blanks rows `firstRow` to 23, every column, in the current colours, without scrolling.
void ClearInputArea(Console& console, int firstRow);

// Writes at the cursor as PutText and PutNumber do, and keeps what it wrote: the whole text of a
// message written in several colours, for the event that tells it.
class WrittenText {
 public:
  explicit WrittenText(Console& console) : console_(console) {}
  WrittenText& Put(std::string_view text) {
    console_.PutText(text);
    text_ += text;
    return *this;
  }
  WrittenText& PutNumber(long value) { return Put(Console::NumberText(value)); }
  const std::string& text() const { return text_; }

 private:
  Console& console_;
  std::string text_;
};

}  // namespace vondalix

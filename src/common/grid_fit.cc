/*
 * Decides how much of the grid a window can show, words the notice for a window that is too small,
 * and strips delay marks from terminal strings. FitFor picks the case and VisibleRows turns it
 * into a row count; no state is kept.
 */
#include "common/grid_fit.h"

#include <algorithm>
#include <cctype>

#include "ui/screen.h"

namespace vondalix {
namespace {

// Screen columns a UTF-8 text takes (every character here is one column wide).
int Width(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx and are not counted, so the two bytes of "×" make
  // one column.
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

GridFit FitFor(int width, int height) {
  if (width < kColumns || height < kMinimumRows) return GridFit::TooSmall;
  return height < kRows ? GridFit::ShortByOneRow : GridFit::Full;
}

int VisibleRows(GridFit fit) {
  switch (fit) {
    case GridFit::Full:
      return kRows;
    case GridFit::ShortByOneRow:
      return kMinimumRows;
    case GridFit::TooSmall:
      break;
  }
  return 0;
}

std::vector<std::string> TooSmallNotice(int width, int height, bool utf8) {
  const char* times = utf8 ? "\u00D7" : "x";
  const std::string notice = std::string("Vondalix needs a terminal of at least 80") + times +
                             "24; this one is " + std::to_string(width) + times +
                             std::to_string(height) + ".";
  std::vector<std::string> wrapped(1);
  std::size_t start = 0;
  while (start < notice.size()) {
    std::size_t end = notice.find(' ', start);
    if (end == std::string::npos) end = notice.size();
    const std::string word = notice.substr(start, end - start);
    // The 1 is the blank between the words. A word wider than the window stays whole, and the test
    // for an empty row keeps it from leaving a blank row above it.
    if (!wrapped.back().empty() && Width(wrapped.back()) + 1 + Width(word) > width)
      wrapped.emplace_back();
    if (!wrapped.back().empty()) wrapped.back() += ' ';
    wrapped.back() += word;
    start = end + 1;
  }
  if (static_cast<int>(wrapped.size()) > height)
    wrapped.resize(static_cast<std::size_t>(std::max(height, 0)));
  return wrapped;
}

std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "$<") {
      std::size_t end = i + 2;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   text[end] == '.' || text[end] == '*' || text[end] == '/'))
        ++end;
      // At least one character must stand between the marks, so "$<>" and an unclosed "$<5" stay
      // as text.
      if (end > i + 2 && end < text.size() && text[end] == '>') {
        // This is the place of the '>', which the loop then steps over.
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace vondalix

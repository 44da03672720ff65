#include "terminal/plain_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vondalix {
namespace {

TEST(WrapRowsTest, BreaksAtBlanksAndCutsOnlyWhatCannotFit) {
  struct Case {
    std::string text;
    int column;
    int width;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"Ann rolls 5, 2", 0, 80, {"Ann rolls 5, 2"}},
      {"Ann rolls 5, 2", 0, 8, {"Ann ", "rolls 5,", "2"}},
      {"Ann rolls 5, 2", 0, 9, {"Ann rolls", "5, 2"}},  // filled to its last column
      {"exactly ten", 0, 11, {"exactly ten"}},
      {"abcdefghijkl", 0, 5, {"abcde", "fghij", "kl"}},  // a word longer than a row
      {"Name? ", 0, 80, {"Name? "}},                     // an open line keeps its blank
      {"more", 78, 80, {"", "more"}},                    // after what the row holds already
      {"", 0, 80, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.column) + " of " + std::to_string(c.width));
    EXPECT_EQ(WrapRows(c.text, c.column, c.width), c.rows);
  }
}

}  // namespace
}  // namespace vondalix

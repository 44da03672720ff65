/*
 * Builds a screen and a change by hand, parses the messages written for them with Boost.JSON, and
 * compares the parsed values, so spacing and key order do not matter.
 */
#include "server/wire.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace vondalix::server {
namespace {

namespace json = boost::json;

// The grid's messages are written by hand: they must still be the JSON that wire.h describes.
TEST(WireTest, TheGridAndItsChangesAreTheJsonTheyStandFor) {
  Screen screen;
  screen.At(1, 1) = Cell{'A', 27, 7};
  screen.At(25, 80) = Cell{0xB2, 3, 0};
  screen.cursorRow = 14;
  screen.cursorColumn = 46;
  screen.cursorVisible = true;
  // The version needs more than 32 bits, so a narrowed one would fail.
  const json::value grid = json::parse(GridMessage(screen, 12345678901ull));
  EXPECT_EQ(grid.at("t"), "grid");
  EXPECT_EQ(grid.at("v").to_number<std::uint64_t>(), 12345678901ull);
  const json::array& cells = grid.at("cells").as_array();
  // Two numbers for each of 25 x 80 cells: the character, then the cell's second value plus 32
  // times its third, here 27 + 32 * 7 = 251.
  ASSERT_EQ(cells.size(), 4000u);
  EXPECT_EQ(cells[0].to_number<int>(), 'A');
  EXPECT_EQ(cells[1].to_number<int>(), 27 + 32 * 7);
  EXPECT_EQ(cells[3998].to_number<int>(), 0xB2);
  EXPECT_EQ(cells[3999].to_number<int>(), 3);
  EXPECT_EQ(cells[2].to_number<int>(), ' ');
  EXPECT_EQ(grid.at("cursor"), (json::array{14, 46, true}));

  GridChange change;
  change.version = 7;
  change.cells = {{0, Cell{'x', 4, 0}}, {1999, Cell{'9', 15, 1}}};
  const json::value changed = json::parse(ChangeMessage(change));
  EXPECT_EQ(changed.at("t"), "change");
  // Changed cells are flat triples led by a zero-based, row-by-row index: 1999 is row 25, column
  // 80.
  EXPECT_EQ(changed.at("cells"), (json::array{0, 'x', 4, 1999, '9', 15 + 32}));
  EXPECT_EQ(changed.at("cursor"), (json::array{1, 1, false}));
  // With nothing changed, the key must still be there, holding an empty array.
  EXPECT_EQ(json::parse(ChangeMessage(GridChange{})).at("cells"), json::array{});
}

}  // namespace
}  // namespace vondalix::server

/*
 * Checks how a window's size decides what of the 80 by 25 grid is shown, how the notice for a
 * window too small is wrapped, and how padding marks are taken out of terminal strings.
 */
#include "common/grid_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vondalix {
namespace {

TEST(GridFitTest, SizeRule) {
  struct Case {
    int width, height;
    GridFit fit;
    int rows;
  };
  for (const Case& c :
       {Case{80, 25, GridFit::Full, 25}, Case{200, 60, GridFit::Full, 25},
        Case{80, 24, GridFit::ShortByOneRow, 24}, Case{79, 25, GridFit::TooSmall, 0},
        Case{80, 23, GridFit::TooSmall, 0}, Case{0, 0, GridFit::TooSmall, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(FitFor(c.width, c.height), c.fit);
    EXPECT_EQ(VisibleRows(FitFor(c.width, c.height)), c.rows);
  }
}

// The last argument chooses between "×" and a plain "x". A line may fill the window exactly:
// "terminal of at least" is 20 columns wide in a window of 20.
TEST(GridFitTest, NoticeWrapsAtBlanksAndIsCutToTheWindow) {
  EXPECT_EQ(TooSmallNotice(79, 25, true),
            (std::vector<std::string>{
                "Vondalix needs a terminal of at least 80\u00D724; this one is 79\u00D725."}));
  EXPECT_EQ(TooSmallNotice(20, 10, false),
            (std::vector<std::string>{"Vondalix needs a", "terminal of at least",
                                      "80x24; this one is", "20x10."}));
  EXPECT_EQ(TooSmallNotice(20, 2, false),
            (std::vector<std::string>{"Vondalix needs a", "terminal of at least"}));
  // "×" takes one column, not the two bytes it is made of.
  EXPECT_EQ(TooSmallNotice(17, 10, true).at(2), "least 80\u00D724; this");
}

TEST(GridFitTest, PaddingIsTakenOutAndAnythingElseKept) {
  EXPECT_EQ(WithoutPadding("\x1b[H\x1b[2J$<50>"), "\x1b[H\x1b[2J");
  EXPECT_EQ(WithoutPadding("a$<2.5*/>b"), "ab");
  // An empty mark and one that is never closed are not padding, so both stay as they are.
  EXPECT_EQ(WithoutPadding("$<>x$<5"), "$<>x$<5");
}

}  // namespace
}  // namespace vondalix

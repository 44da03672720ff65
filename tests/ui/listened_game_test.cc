#include "support/listened_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vondalix::testing {
namespace {

struct ListenedCase {
  const char* what;
  ListenedSetup setup;
};

class ListenedGameTest : public ::testing::TestWithParam<ListenedCase> {};

// Every roll said is the next one thrown, face for face, and every roll thrown is said; the
// game is answered to its end, the Hall of Fame included, by the lines alone.
TEST_P(ListenedGameTest, IsPlayedToItsEndByTheLinesAndSaysEveryRollThrownAndNoOther) {
  const ListenedGame game = PlayByEar(GetParam().setup);
  ASSERT_EQ(game.fault, "") << GetParam().what;
  EXPECT_GE(game.rounds, 1);
  EXPECT_GT(game.rollsSaid, game.rounds);
  EXPECT_EQ(game.facesSaid, game.facesThrown);
  const auto said = [&](const std::string& line) {
    return std::find(game.lines.begin(), game.lines.end(), line) != game.lines.end();
  };
  EXPECT_TRUE(said("GAME OVER."));
  EXPECT_TRUE(said("HALL OF FAME"));
}

INSTANTIATE_TEST_SUITE_P(
    Games, ListenedGameTest,
    ::testing::Values(ListenedCase{"three seats", {{"Ann", "Bob", "Cy"}, 20, 1}},
                      ListenedCase{"three seats, another seed", {{"Ann", "Bob", "Cy"}, 20, 7}},
                      ListenedCase{"a seat without a name", {{"Ann", "", "Cy"}, 20, 3}},
                      ListenedCase{"six seats with little money",
                                   {{"A", "B", "C", "D", "E", "F"}, 10, 5}},
                      ListenedCase{"two seats, long", {{"Ann", "Bob"}, 400, 11}}),
    [](const ::testing::TestParamInfo<ListenedCase>& info) {
      return "Game" + std::to_string(info.index);
    });

}  // namespace
}  // namespace vondalix::testing

#include "ui/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace vondalix {
namespace {

constexpr Micros kNoon = 12ll * 3600 * 1'000'000;

TEST(MixingRandomTest, SameTimeTwiceNeverRestartsTheSequence) {
  // Two rolls in the same instant: the second must not repeat the first.
  MixingRandom random;
  std::set<double> values;
  for (int roll = 0; roll < 100; ++roll) {
    random.Seed(kNoon);
    for (int die = 0; die < 5; ++die) values.insert(random.Next());
  }
  EXPECT_EQ(values.size(), 500u);
}

TEST(MixingRandomTest, SeedingMixesIntoTheRunningState) {
  MixingRandom fresh;
  fresh.Seed(kNoon);
  const double restart = fresh.Next();

  MixingRandom used;
  used.Seed(kNoon);
  used.Next();
  used.Seed(kNoon);
  EXPECT_NE(used.Next(), restart);

  // Different starting seeds stay apart after the same time.
  MixingRandom other(42);
  other.Seed(kNoon);
  EXPECT_NE(other.Next(), restart);
}

TEST(MixingRandomTest, SameHistoryGivesSameNumbers) {
  MixingRandom a(7);
  MixingRandom b(7);
  for (int i = 0; i < 10; ++i) {
    a.Seed(kNoon + i);
    b.Seed(kNoon + i);
    EXPECT_EQ(a.Next(), b.Next());
  }
}

TEST(MixingRandomTest, TheTimeOfDayChangesWhatFollows) {
  // Generators with one history up to the reseed, reseeded a microsecond, a second or hours
  // apart: each goes on differently.
  const Micros times[] = {kNoon, kNoon + 1, kNoon + 1'000'000, 0, 23ll * 3600 * 1'000'000};
  std::set<double> firsts;
  for (Micros time : times) {
    MixingRandom random(7);
    random.Seed(time);
    firsts.insert(random.Next());
  }
  EXPECT_EQ(firsts.size(), std::size(times));
}

TEST(MixingRandomTest, ZeroSeedsStillGiveNumbers) {
  MixingRandom random(0);
  random.Seed(0);
  std::set<double> values;
  for (int i = 0; i < 10; ++i) values.insert(random.Next());
  EXPECT_EQ(values.size(), 10u);
}

TEST(MixingRandomTest, UniformOnTheUnitIntervalWithFullResolution) {
  // Reseeded before every draw with one unchanging time, as fast rolls on a coarse clock are.
  MixingRandom random;
  constexpr int kDraws = 60'000;
  std::array<int, 6> sixths{};
  bool lowestBitSeen = false;
  for (int i = 0; i < kDraws; ++i) {
    random.Seed(kNoon);
    const double r = random.Next();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    ++sixths[static_cast<int>(r * 6)];
    if (std::fmod(std::ldexp(r, 53), 2.0) == 1.0) lowestBitSeen = true;
  }
  for (int count : sixths) EXPECT_NEAR(count, kDraws / 6.0, kDraws / 60.0);
  EXPECT_TRUE(lowestBitSeen);
}

}  // namespace
}  // namespace vondalix

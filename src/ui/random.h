#pragma once

#include <array>
#include <cstdint>

#include "ui/clock.h"

namespace vondalix {

// The game's chance: reseeded from the time of day before every roll.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Mixes the time of day into the generator.
  virtual void Seed(Micros timeOfDay) = 0;
  // The next number r, uniform, 0 <= r < 1.
  virtual double Next() = 0;
};

// xoshiro256** whose reseeding mixes the time into its running state instead of replacing
// it, so two seeds in the same instant never restart one sequence.
class MixingRandom final : public RandomSource {
 public:
  explicit MixingRandom(std::uint64_t initialSeed = 0x9E3779B97F4A7C15ull);
  void Seed(Micros timeOfDay) override;
  double Next() override;

 private:
  std::uint64_t NextBits();
  std::array<std::uint64_t, 4> state_{};
};

// SeedRandom: reseeds `random` from `clock`'s time of day.
inline void SeedRandom(RandomSource& random, Clock& clock) { random.Seed(clock.TimeOfDay()); }

}  // namespace vondalix

#include "ui/random.h"

namespace vondalix {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += kGolden);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Keeps the time's words apart from the initial seed's, so that equal numbers do not cancel.
constexpr std::uint64_t kTimeKey = 0xD1B54A32D192ED03ull;

void Fill(std::array<std::uint64_t, 4>& state, std::uint64_t seed) {
  for (std::uint64_t& word : state) word = SplitMix64(seed);
}

// xoshiro must never hold four zero words: it would give zeros for ever.
void GuardAgainstZero(std::array<std::uint64_t, 4>& state) {
  if ((state[0] | state[1] | state[2] | state[3]) == 0) Fill(state, kGolden);
}

}  // namespace

MixingRandom::MixingRandom(std::uint64_t initialSeed) {
  Fill(state_, initialSeed);
  GuardAgainstZero(state_);
}

void MixingRandom::Seed(Micros timeOfDay) {
  // Mixing instead of replacing: two rolls in the same instant go on from different states.
  std::uint64_t x = static_cast<std::uint64_t>(timeOfDay) ^ kTimeKey;
  for (std::uint64_t& word : state_) word ^= SplitMix64(x);
  GuardAgainstZero(state_);
  NextBits();
}

double MixingRandom::Next() { return static_cast<double>(NextBits() >> 11) * 0x1.0p-53; }

std::uint64_t MixingRandom::NextBits() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

}  // namespace vondalix

#pragma once

#include <cstdint>
#include <initializer_list>

namespace vondalix::soak {

// Every choice of the soak comes from one of these, so that one seed plays the same games on
// every machine: SplitMix64, whose sequence no library version changes.
class Chooser {
 public:
  explicit Chooser(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next();
  // A whole number from `low` to `high`, both included.
  int Between(int low, int high);
  // True with probability `p`.
  bool Chance(double p);
  // One of `options`, each as likely as the others.
  template <typename T>
  T Pick(std::initializer_list<T> options) {
    return options.begin()[Between(0, static_cast<int>(options.size()) - 1)];
  }

 private:
  std::uint64_t state_;
};

}  // namespace vondalix::soak

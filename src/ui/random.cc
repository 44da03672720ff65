#include "ui/random.h"

namespace vondalix {

MixingRandom::MixingRandom(std::uint64_t initialSeed) { state_[0] = initialSeed; }
void MixingRandom::Seed(Micros) {}
double MixingRandom::Next() { return 0; }
std::uint64_t MixingRandom::NextBits() { return 0; }

}  // namespace vondalix

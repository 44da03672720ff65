#include "ui/speaker.h"

namespace vondalix {

int PauseTicks(double seconds) { return static_cast<int>(seconds * kTicksPerSecond + 0.5); }
Speaker::Speaker(Clock& clock, Waiter& waiter, ToneSink& sink)
    : clock_(clock), waiter_(waiter), sink_(sink) {}
void Speaker::Tone(double, double) {}
void Speaker::Beep() {}
void Speaker::PlayTune(std::string_view) {}
void Speaker::Pause(double) {}

}  // namespace vondalix

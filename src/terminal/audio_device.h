#pragma once

#include <memory>
#include <string>

#include "ui/clock.h"
#include "ui/tone_sink.h"

namespace vondalix {

// The sound card as this build has it: a sink that plays the speaker's tones, or, without one,
// a short reason ("built without audio support", a device that did not open, ...).
struct AudioDevice {
  std::unique_ptr<ToneSink> sink;
  std::string failure;
};

// Opens the default audio device. `clock` is read from the audio thread and must allow that.
AudioDevice OpenAudioDevice(Clock& clock);

}  // namespace vondalix

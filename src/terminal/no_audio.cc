// The audio device of a build without a sound library: there is none, and it says so.

#include "terminal/audio_device.h"

namespace vondalix {

AudioDevice OpenAudioDevice(Clock&) { return {nullptr, "built without audio support"}; }

}  // namespace vondalix

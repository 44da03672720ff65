#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "ui/clock.h"
#include "ui/tone_sink.h"

namespace vondalix {

// How the speaker is heard: real audio, the terminal bell for beeps only, or nothing.
enum class SoundMode { Audio, Bell, Off };

// Picks the mode from VONDALIX_SOUND ("auto", "audio", "bell", "off"; unset or unknown means
// auto) and SSH_CONNECTION (null or empty when local). `audioOpens` tries the audio device and
// is called only when the choice depends on it. Over SSH, auto rings the bell: the audio
// device would be the remote machine's.
SoundMode ChooseSoundMode(const char* setting, const char* sshConnection,
                          const std::function<bool()>& audioOpens);

// Reads the environment and returns the sink to hand the Speaker. `ringBell` rings the
// terminal bell; it is called on the game thread, from Play.
std::unique_ptr<ToneSink> OpenSound(Clock& clock, std::function<void()> ringBell);

}  // namespace vondalix

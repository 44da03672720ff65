/*
 * Turns the sound setting and, where the choice depends on it, a trial opening of the audio device
 * into one ToneSink. ChooseSoundMode decides from its arguments alone, while OpenSound feeds it
 * the environment and a callback that keeps the sink it opened, so the device tried is the very
 * one returned. Silence is a sink too, so no mode yields null.
 */
#include "host/sound.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/alsa_sink.h"

namespace vondalix {
namespace {

class SilentSink final : public ToneSink {
 public:
  void Play(const ScheduledTone&) override {}
};

// The terminal bell stands in for beeps; notes and sweeps stay silent.
class BellSink final : public ToneSink {
 public:
  explicit BellSink(std::function<void()> ringBell) : ringBell_(std::move(ringBell)) {}
  void Play(const ScheduledTone& tone) override {
    // Calling an empty std::function would throw, so a missing bell makes beeps silent instead.
    if (tone.kind == ToneKind::Beep && ringBell_) ringBell_();
  }

 private:
  std::function<void()> ringBell_;
};

}  // namespace

SoundMode ChooseSoundMode(const char* setting, const char* sshConnection,
                          const std::function<bool()>& audioOpens) {
  const std::string_view value = setting != nullptr ? setting : "auto";
  if (value == "off") return SoundMode::Off;
  if (value == "bell") return SoundMode::Bell;
  // An explicit "audio" that fails ends in silence; only auto falls back to the bell.
  if (value == "audio") return audioOpens() ? SoundMode::Audio : SoundMode::Off;
  const bool overSsh = sshConnection != nullptr && *sshConnection != '\0';
  if (overSsh) return SoundMode::Bell;
  return audioOpens() ? SoundMode::Audio : SoundMode::Bell;
}

std::unique_ptr<ToneSink> OpenSound(Clock& clock, std::function<void()> ringBell) {
  std::unique_ptr<ToneSink> audio;
  // Read before the sound thread starts; nothing ever sets the environment.
  const char* setting = std::getenv("VONDALIX_SOUND");        // NOLINT(concurrency-mt-unsafe)
  const char* sshConnection = std::getenv("SSH_CONNECTION");  // NOLINT(concurrency-mt-unsafe)
  // Audio is chosen only after this callback returned true, so `audio` is not null in that case
  // below.
  const SoundMode mode = ChooseSoundMode(setting, sshConnection, [&] {
    audio = AlsaSink::Open(clock);
    return audio != nullptr;
  });
  switch (mode) {
    case SoundMode::Audio:
      return audio;
    case SoundMode::Bell:
      return std::make_unique<BellSink>(std::move(ringBell));
    case SoundMode::Off:
      break;
  }
  return std::make_unique<SilentSink>();
}

}  // namespace vondalix

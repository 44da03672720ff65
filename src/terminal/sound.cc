/*
 * Turns the sound setting into one sink for tones. OpenSound reads the environment and hands
 * ChooseSoundMode a callback that opens the device; the callback keeps the opened sink aside, so
 * the probe that settles the mode also supplies the sink returned. DeferredSound runs such an
 * opening on demand, then forwards tones to its result.
 */
#include "terminal/sound.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "terminal/audio_device.h"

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
    // Calling an empty std::function throws, so without a callback a beep is dropped.
    if (tone.kind == ToneKind::Beep && ringBell_) ringBell_();
  }

 private:
  std::function<void()> ringBell_;
};

}  // namespace

SoundChoice ChooseSoundMode(const char* setting, const char* sshConnection,
                            const AudioAttempt& tryAudio) {
  // getenv gives null for an unset variable, and a string_view must not be built from null.
  const std::string_view value = setting != nullptr ? setting : "";
  if (value == "off") return {SoundMode::Off, {}};
  if (value == "bell") return {SoundMode::Bell, {}};
  if (value == "audio") {
    if (std::optional<std::string> failure = tryAudio()) {
      return {SoundMode::Off, {"no sound: " + *failure}};
    }
    return {SoundMode::Audio, {}};
  }
  SoundChoice choice;
  if (!value.empty() && value != "auto") {
    // The value on a line of its own: it may be long.
    choice.notices.push_back("warning: unknown VONDALIX_SOUND, played as auto:\n  " +
                             std::string(value));
  }
  const bool overSsh = sshConnection != nullptr && *sshConnection != '\0';
  // An empty result from tryAudio means success, hence the negation. The && stops before the probe
  // over SSH; a local failure picks Bell and its reason is dropped.
  choice.mode = !overSsh && !tryAudio() ? SoundMode::Audio : SoundMode::Bell;
  return choice;
}

SoundSetup OpenSound(Clock& clock, std::function<void()> ringBell) {
  // Filled by the callback below. Audio mode is chosen only after the callback returned nullopt,
  // so the sink is set by then.
  std::unique_ptr<ToneSink> audio;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before the sound thread starts.
  const char* setting = std::getenv("VONDALIX_SOUND");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before the sound thread starts.
  const char* sshConnection = std::getenv("SSH_CONNECTION");
  SoundChoice choice = ChooseSoundMode(setting, sshConnection, [&]() -> std::optional<std::string> {
    AudioDevice device = OpenAudioDevice(clock);
    audio = std::move(device.sink);
    if (audio) return std::nullopt;
    return std::move(device.failure);
  });
  switch (choice.mode) {
    case SoundMode::Audio:
      return {std::move(audio), std::move(choice.notices)};
    case SoundMode::Bell:
      return {std::make_unique<BellSink>(std::move(ringBell)), std::move(choice.notices)};
    case SoundMode::Off:
      break;
  }
  return {std::make_unique<SilentSink>(), std::move(choice.notices)};
}

void DeferredSound::Open() {
  if (!open_) return;
  // open_ is emptied before the call runs, so a later or nested Open returns at once, and an
  // opening that throws is not tried again.
  SoundSetup setup = std::exchange(open_, nullptr)();
  sink_ = std::move(setup.sink);
  notices_ = std::move(setup.notices);
}

void DeferredSound::Play(const ScheduledTone& tone) {
  Open();
  if (sink_) sink_->Play(tone);
}

}  // namespace vondalix

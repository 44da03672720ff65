#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/clock.h"
#include "ui/screen.h"
#include "ui/tone_sink.h"

namespace vondalix {

// How the speaker is heard: real audio, the terminal bell for beeps only, or nothing.
enum class SoundMode { Audio, Bell, Off };

// Tries the audio device: nothing when it opened, or a short reason why it did not.
using AudioAttempt = std::function<std::optional<std::string>()>;

struct SoundChoice {
  SoundMode mode = SoundMode::Off;
  // Lines for stderr once the terminal is restored (never while the game owns the screen).
  std::vector<std::string> notices;
};

// Picks the mode from VONDALIX_SOUND ("auto", "audio", "bell", "off"; unset or empty means
// auto; anything else is warned about and played as auto) and SSH_CONNECTION (null or empty
// when local). `tryAudio` is called only when the choice depends on it. Over SSH, auto rings
// the bell: the audio device would be the remote machine's. Auto falls back to the bell
// without a word; "audio" without a device is silent and says why.
SoundChoice ChooseSoundMode(const char* setting, const char* sshConnection,
                            const AudioAttempt& tryAudio);

struct SoundSetup {
  std::unique_ptr<ToneSink> sink;  // never null
  std::vector<std::string> notices;
};

// Reads the environment and returns the sink to hand the Speaker, with what to tell the player
// at the exit. `ringBell` rings the terminal bell; it is called on the game thread, from Play.
SoundSetup OpenSound(Clock& clock, std::function<void()> ringBell);

// The sound, opened late: probing the sound card takes a millisecond or more, which the
// title screen need not wait for. `open` (OpenSound, in the game) runs once, at Open or at
// the first tone, whichever comes first; until then nothing sounds and nothing is probed.
class DeferredSound final : public ToneSink {
 public:
  explicit DeferredSound(std::function<SoundSetup()> open) : open_(std::move(open)) {}
  void Open();
  void Play(const ScheduledTone& tone) override;
  // What the opening had to tell the player; empty while it has not run.
  std::vector<std::string> TakeNotices() { return std::move(notices_); }

 private:
  std::function<SoundSetup()> open_;
  std::unique_ptr<ToneSink> sink_;
  std::vector<std::string> notices_;
};

// Presents through `screen`, then runs `tidyUp` once and opens `sound`: the first screen, the
// title, is up before the sound card is probed and before work the start need not wait for.
class SoundAfterFirstScreen final : public ScreenPresenter {
 public:
  SoundAfterFirstScreen(ScreenPresenter& screen, DeferredSound& sound,
                        std::function<void()> tidyUp = {})
      : screen_(screen), sound_(sound), tidyUp_(std::move(tidyUp)) {}
  void Present(const Screen& screen) override {
    screen_.Present(screen);
    if (tidyUp_) std::exchange(tidyUp_, nullptr)();
    sound_.Open();
  }

 private:
  ScreenPresenter& screen_;
  DeferredSound& sound_;
  std::function<void()> tidyUp_;
};

}  // namespace vondalix

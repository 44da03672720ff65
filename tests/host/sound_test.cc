/*
 * Checks how a sound mode is chosen and what the opened sink then does with tones. The choice is
 * tested as a table: a setting, an SSH value and a fake device opener go in, and the mode, the
 * notices and whether the opener ran come out. The sink tests go through the real environment, so
 * a guard object sets VONDALIX_SOUND before OpenSound is called, and they count the calls of the
 * bell callback.
 */
#include "host/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/system_clock.h"

namespace vondalix {
namespace {

constexpr const char* kSsh = "10.0.0.1 5000 10.0.0.2 22";
constexpr const char* kNoDevice = "the audio device did not open:\n  default\n  No such device";

TEST(ChooseSoundModeTest, SettingSshAndDevice) {
  // Unset behaves as auto: the device is tried, a failure gives Bell, and under SSH Bell is taken
  // without a try. Only "audio" tries the device under SSH too, and its failure gives Off with a
  // notice instead of Bell. Case matters, so "Audio" is an unknown value.
  const struct {
    const char* setting;
    const char* ssh;
    bool opens;
    SoundMode mode;
    bool tried;          // whether the device was tried
    const char* notice;  // the one line for stderr, if any
  } cases[] = {
      {nullptr, nullptr, true, SoundMode::Audio, true, nullptr},
      {nullptr, nullptr, false, SoundMode::Bell, true, nullptr},
      {"auto", nullptr, true, SoundMode::Audio, true, nullptr},
      {"auto", nullptr, false, SoundMode::Bell, true, nullptr},
      {"auto", "", true, SoundMode::Audio, true, nullptr},
      {"auto", kSsh, true, SoundMode::Bell, false, nullptr},
      {nullptr, kSsh, true, SoundMode::Bell, false, nullptr},
      {"", nullptr, true, SoundMode::Audio, true, nullptr},
      {"audio", nullptr, true, SoundMode::Audio, true, nullptr},
      {"audio", nullptr, false, SoundMode::Off, true,
       "no sound: the audio device did not open:\n  default\n  No such device"},
      {"audio", kSsh, true, SoundMode::Audio, true, nullptr},
      {"bell", nullptr, true, SoundMode::Bell, false, nullptr},
      {"off", nullptr, true, SoundMode::Off, false, nullptr},
      {"off", kSsh, true, SoundMode::Off, false, nullptr},
      // An unknown value is played as auto, with a warning whatever auto then picks.
      {"loud", nullptr, true, SoundMode::Audio, true,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  loud"},
      {"Audio", nullptr, false, SoundMode::Bell, true,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  Audio"},
      {"loud", kSsh, true, SoundMode::Bell, false,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  loud"},
  };
  for (const auto& c : cases) {
    bool tried = false;
    const SoundChoice choice =
        ChooseSoundMode(c.setting, c.ssh, [&]() -> std::optional<std::string> {
          // Tells a device that failed from one never tried, as both can end in Bell without a
          // notice.
          tried = true;
          if (c.opens) return std::nullopt;
          return kNoDevice;
        });
    const std::string label = std::string(c.setting ? c.setting : "(unset)") +
                              " ssh=" + (c.ssh ? c.ssh : "(unset)") +
                              " opens=" + (c.opens ? "1" : "0");
    EXPECT_EQ(choice.mode, c.mode) << label;
    EXPECT_EQ(tried, c.tried) << label;
    const std::vector<std::string> notices =
        c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{};
    EXPECT_EQ(choice.notices, notices) << label;
    // Each line fits an 80-column terminal after "vondalix: ", whatever value it quotes.
    for (const std::string& notice : choice.notices) {
      // Splits at newlines. On the last line end is npos, so substr takes the rest and the loop
      // stops.
      for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = notice.find('\n', start);
        const std::string line = notice.substr(start, end - start);
        // Indented lines quote a value as it is, so their length has no limit.
        if (!line.starts_with("  ")) {
          EXPECT_LE(line.size() + 10, 79u) << line;
        }
      }
    }
  }
}

// Sets VONDALIX_SOUND for one test and puts the old value back.
class SoundSetting {
 public:
  // The old value is copied, since setenv may invalidate the pointer from getenv.
  explicit SoundSetting(const char* value) {
    if (const char* old = std::getenv("VONDALIX_SOUND")) old_ = old;
    setenv("VONDALIX_SOUND", value, 1);
  }
  ~SoundSetting() {
    if (old_) {
      setenv("VONDALIX_SOUND", old_->c_str(), 1);
    } else {
      unsetenv("VONDALIX_SOUND");
    }
  }

 private:
  // Holds nothing when the variable was unset, so that the destructor unsets it again.
  std::optional<std::string> old_;
};

TEST(OpenSoundTest, BellRingsForBeepsOnly) {
  SoundSetting setting("bell");
  SystemClock clock;
  int rings = 0;
  auto sink = OpenSound(clock, [&] { ++rings; }).sink;
  ASSERT_NE(sink, nullptr);
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  sink->Play({540, 0, 5'000, ToneKind::Note});
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  EXPECT_EQ(rings, 2);
}

TEST(OpenSoundTest, OffIsSilent) {
  SoundSetting setting("off");
  SystemClock clock;
  int rings = 0;
  auto sink = OpenSound(clock, [&] { ++rings; }).sink;
  ASSERT_NE(sink, nullptr);
  // Off still hands out a sink, which takes the beep without ringing.
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  EXPECT_EQ(rings, 0);
}

}  // namespace
}  // namespace vondalix
